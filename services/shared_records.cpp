/*
 * Holds the program-wide client, package and dish records and fills, copies and converts them. A
 * received package header becomes a client block by starting from InitTensouKozBody and
 * overwriting the fields the header carries, while MakeTensouKoz goes the other way, wrapping a
 * block with its period and file base name. Both line parsers read the shared Tokens that
 * SplitSepCount fills, so values must be taken before the next split.
 */
#include "services/shared_records.h"

#include <utility>

#include "base/date_texts.h"
#include "services/table_helpers.h"
#include "base/text_split.h"
#include "base/text_utils.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/seams.h"
#include "platform/rtl/strings.h"

TKokyakuKoz CurKokyaku;
// Bound to the member itself, so it stays valid and shows the new client when CurKokyaku is
// assigned as a whole.
TKojinKoz& CurKojin = CurKokyaku.Kojin;
TtensouKoz CurTensou;
std::vector<TSelRyouri0> SelRyouriCache;
std::vector<TSelRyouri0> SelRyouriCache2;
TStringList SelRyouriCodes;
TStringList CommaScratch;
TMokHyouVal MokHyouVals[kMokHyouCount];
TShokujiHyouka CurShokujiHyouka;
TMsavMokuhyou CurMsavMokuhyou;
TStringList MenuLabelTexts;
const AnsiString NutrientNames[kNutrientNamesHigh + 1] = {"水分", "重量", "ﾀﾝﾊﾟｸ", "脂質", "carbo", "ｶﾘｳﾑ", "りん"};

namespace {

std::function<void()> gClearKaradaValues;

// A whole number of the package that a signed byte must hold.
ShortInt PackageShortInt(const AnsiString& Text, const char* What) {
  // The range is tested on the full Integer before narrowing; a cast alone would turn 128 into
  // -128. Text that is no number already raises EConvertError here.
  const Integer value = StrToInt(Trim(Text));
  if (value < -128 || value > 127) {
    throw ERangeError(Format("%s %d は範囲 -128..127 の外です", {AnsiString(What), value}));
  }
  return static_cast<ShortInt>(value);
}

}  // namespace

TKokyakuKoz::TKokyakuKoz() : List(std::make_unique<TStringList>()) {}

TKokyakuKoz::TKokyakuKoz(const TKokyakuKoz& Other)
    : Tag(Other.Tag),
      Kojin(Other.Kojin),
      Chikucood(Other.Chikucood),
      SanshouF(Other.SanshouF),
      Br0(Other.Br0),
      Br1(Other.Br1),
      Br2(Other.Br2),
      Br3(Other.Br3),
      ICode(Other.ICode),
      Yubin(Other.Yubin),
      MeilId(Other.MeilId),
      List(std::make_unique<TStringList>()),
      N1(Other.N1),
      N2(Other.N2) {
  // A block that was moved from has no list; its copy gets an empty one.
  if (Other.List) List->Assign(Other.List.get());
}

TKokyakuKoz& TKokyakuKoz::operator=(const TKokyakuKoz& Other) {
  if (this != &Other) {
    // The copy is finished before this block changes, so an exception while copying leaves it as
    // it was. The move then uses the defaulted move assignment, not this operator again.
    TKokyakuKoz copy(Other);
    *this = std::move(copy);
  }
  return *this;
}

TKokyakuKoz::~TKokyakuKoz() = default;

void TReci_list::Clear() {
  std::vector<TItem> items;
  // The list is emptied before the items are freed, so an item's destructor that looks at the list
  // finds no half-freed entries. Free deletes through the type given to Add, which a void pointer
  // no longer knows.
  items.swap(FItems);
  for (const TItem& item : items) item.Free(item.Ptr);
}

AnsiString ShortText(const AnsiString& Text, size_t MaxBytes) { return CutToBytes(Text, MaxBytes); }

void SetClearKaradaValuesHook(std::function<void()> Hook) { gClearKaradaValues = std::move(Hook); }

void InitKojinKoz(TKojinKoz& K) {
  K = TKojinKoz();
  K.RegDate = TodayDate();
  // The day alone: the clock's time of day rounded would give tomorrow every afternoon.
  K.BirthDay = static_cast<Integer>(TodayDate());
  K.Age = 0;
  K.SexState = -1;
  K.Activity = -1;
  K.BodyDate = TodayDate();
  if (gClearKaradaValues) {
    gClearKaradaValues();
  } else {
    NoteSeamNotInstalled("ClearKaradaValues");
  }
}

void InitTensouKozBody(TKokyakuKoz& Block) {
  Block = TKokyakuKoz();
  // This also runs the installed body value reset, so reading a package header or clearing a
  // transfer record resets those values too.
  InitKojinKoz(Block.Kojin);
}

void ClearTensouKoz(TtensouKoz& T) {
  T = TtensouKoz();
  InitTensouKozBody(T.Block);
}

TtensouKoz MakeTensouKoz(const TKokyakuKoz& Block, Integer Days, TDateTime Date) {
  // The base name becomes the package's file name, so the code must not reach outside its folder.
  if (!IsPlainFileName(Block.ICode)) {
    throw EConvertError(Format("'%s' はファイル名に使えません", {Block.ICode}));
  }
  TtensouKoz t;
  t.Block = Block;
  t.StartDay = static_cast<Integer>(Round(Date));
  t.Days = Days;
  t.BaseName = NameWithDate(Block.ICode, Date);
  return t;
}

TKokyakuKoz TensouKozFromLines(const TStrings* Lines, const AnsiString& Code) {
  if (Lines->Count() < 8) throw EConvertError("週間パッケージの行が足りません");
  TKokyakuKoz block;
  InitTensouKozBody(block);
  TKojinKoz& k = block.Kojin;

  SplitSepCount(',', Lines->Strings(1));
  k.Name = ShortText(Tokens[1], 30);
  k.SexState = PackageShortInt(Tokens[2], "SexState");
  k.SexText = ShortText(Tokens[3], 10);
  k.Age = PackageShortInt(Tokens[4], "Age");
  k.RegDate = StrToDate(Tokens[5]);
  // The code comes from the caller; nothing in the header lines supplies it.
  k.Kcode = ShortText(Code, 10);

  SplitSepCount(',', Lines->Strings(2));
  block.Chikucood = ShortText(Tokens[1], 14);

  // These four lines are taken whole, not split, so a comma inside them stays part of the text.
  block.Br0 = ShortText(Lines->Strings(3), 80);
  block.Br1 = ShortText(Lines->Strings(4), 80);
  block.Br2 = ShortText(Lines->Strings(5), 80);
  block.Br3 = ShortText(Lines->Strings(6), 80);

  SplitSepCount(',', Lines->Strings(7));
  // This line has no leading number, so its fields start at token 0. Activity itself keeps -1, as
  // only its text is in the header.
  k.BodyDate = StrToDate(Tokens[0]);
  k.ActivityText = ShortText(Tokens[1], 10);
  k.Height = static_cast<Single>(StrToFloatLoose(Tokens[2]));
  k.TargetWeight = static_cast<Single>(StrToFloatLoose(Tokens[3]));
  k.Waist = static_cast<Single>(StrToFloatLoose(Tokens[4]));
  k.BMI = static_cast<Single>(StrToFloatLoose(Tokens[5]));
  return block;
}

void ClearSelRyouri0(TSelRyouri0& R) { R = TSelRyouri0(); }

void ClearRyouriVal(TRyouriVal& R) { R = TRyouriVal(); }

TRyouriVal SelRyouri0ToRyouriVal(const TSelRyouri0& Dish) {
  TRyouriVal r;
  r.Id = Dish.Id;
  r.Rcode = ShortText(Dish.Rcode, 10);
  r.Rname = ShortText(Dish.Rname, 40);
  r.Rkana = ShortText(Dish.Rkana, 20);
  r.Bunrui = ShortText(Dish.Bunrui, 40);
  SplitSepCount(',', Dish.Values);
  // Token i goes to Val[i + 1], so tokens 0 to 15 fill Val[1] to Val[16] and token 16 is the
  // picture; an empty text counts as 0.
  for (Integer i = 0; i <= 15; ++i) r.Val[i + 1] = StrToFloatLoose(Tokens[i]);
  r.Gazou = ShortText(Tokens[16], 20);
  return r;
}
