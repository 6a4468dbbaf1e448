#include "mail/send/mail_package.h"

#include <vector>

#include "app/data_module.h"
#include "db/components/table_component.h"
#include "app/meal_record_eval.h"
#include "base/folders.h"
#include "services/table_helpers.h"
#include "base/input_fields.h"
#include "base/text_utils.h"
#include "mail/mail_files.h"
#include "mail/mail_program.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "base/text_split.h"

TPackagePeriod CurPackagePeriod;
TStringList PackageLines;
TShokujiRows PackageDayRows;
AnsiString PackagePhotoNames[4];

namespace {

// The chosen-nutrient number of potassium.
constexpr Integer kPakNutrientPotassium = 5;

// Sets a program-wide value for the scope and puts the old one back.
template <class T>
class TPakScope {
 public:
  TPakScope(T& Value, T Scoped) : FValue(Value), FSaved(Value) { Value = Scoped; }
  ~TPakScope() { FValue = FSaved; }
  TPakScope(const TPakScope&) = delete;
  TPakScope& operator=(const TPakScope&) = delete;

 private:
  T& FValue;
  T FSaved;
};

const char* const kPakPhotoFields[4] = {"imgA", "imgH", "imgY", "imgK"};

// A body value as the screens show it (one decimal, none for a whole value), "0" for none: the 4-byte value
// widened would read 72.5999984741211 for 72.6. The receiving side reads either as the same value.
AnsiString PakBodyValue(Single Value) {
  return Value == 0 ? AnsiString("0") : Trim(FloatToFixedText(5, 1, Value));
}

// The four photo names of the day record K_Ssav stands on.
void ReadPakPhotoNames() {
  TROVADATable* ssav = D_M1->K_SsavTb;
  for (Integer m = 0; m < 4; ++m) PackagePhotoNames[m] = ssav->FieldByName(kPakPhotoFields[m])->AsString();
}

void ClearPakPhotoNames() {
  for (AnsiString& name : PackagePhotoNames) name.clear();
}

// Lines 0 to 7: the file name line, the client and the body data.
void AddPakClientLines(TStrings* Lines, const TtensouKoz& Tensou) {
  const TKokyakuKoz& b = Tensou.Block;
  const TKojinKoz& k = b.Kojin;
  Word year = 0, month = 0, day = 0;
  DecodeDate(Tensou.StartDay, year, month, day);
  Lines->Add(Format("%.2d%.2d%s.csv", {Integer(month), Integer(day), k.Kcode}));
  Lines->Add(Format("%d,%s, %d,%s,%d,%s",
                    {1, ShortText(PackageFieldText(k.Name), 30), Integer(k.SexState),
                     ShortText(PackageFieldText(k.SexText), 10), Integer(k.Age), PackageShortDate(k.BirthDay)}));
  Lines->Add(Format("%s,%s", {PackageShortDate(k.RegDate), ShortText(PackageFieldText(b.Chikucood), 14)}));
  for (const AnsiString* text : {&b.Br0, &b.Br1, &b.Br2, &b.Br3}) Lines->Add(ShortText(PackageFieldText(*text), 80));
  // The fourth number is the target weight (K_Karada.K1): the receiving side's reader, and the week viewer's
  // 目標体重 over it, take it so.
  Lines->Add(Format("%s,%s,%s,%s,%s,%s",
                    {PackageShortDate(k.BodyDate), ShortText(PackageFieldText(k.ActivityText), 10),
                     PakBodyValue(k.Height), PakBodyValue(k.TargetWeight), PakBodyValue(k.Waist),
                     PakBodyValue(k.BMI)}));
}

// The day block of Day for the client Code; false (nothing added) without a day record or target record.
bool AddPakDayBlock(TStrings* Lines, const AnsiString& Code, Integer Day) {
  // The targets are those the day record names, else the client's last ones.
  TMsavMokuhyou targets;
  {
    const TPakScope<bool> useDayTargets(UseCurTargets, false);
    const TPakScope<Integer> potassium(Sys_SelEiyou, kPakNutrientPotassium);
    targets = LoadDayTargets(Day);
  }
  if (targets.Kcode.empty()) return false;
  Integer hyouka = 0;
  if (!LocateDay(Code, Day, hyouka)) return false;
  Lines->Add(Format("%g,%d,%s", {double(Day), hyouka, targets.Text}));
  LoadDayRows(SetSsavKey(0, "", Day));
  DayDishLines(Lines);
  return true;
}

}  // namespace

TPackagePeriod PackagePeriodOf(Integer Start, Integer Days) {
  TPackagePeriod p;
  if (Days < 1) Days = 7;
  p.Start = Start;
  p.End = Start + Days - 1;
  p.WeightFrom = Start - 5;
  p.WeightTo = p.End + 2;
  return p;
}

AnsiString PackageWorkRoot() {
  SetProgramFoldersInMail();
  return MailBoxFolder;
}

bool IsPackagePersonalCode(const AnsiString& Code) {
  if (Code.size() != 5) return false;
  for (char c : Code) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return false;
  }
  return true;
}

AnsiString PackageShortDate(TDateTime Day) {
  if (Day < 1) return "00/00/00";
  Word year = 0, month = 0, day = 0;
  DecodeDate(Day, year, month, day);
  const Integer yy = year < 2000 ? year - 1900 : year - 2000;
  return Format("%.2d/%.2d/%.2d", {yy, Integer(month), Integer(day)});
}

AnsiString PackageFieldText(const AnsiString& Text) {
  // Neither "," nor CR or LF can be the second byte of a double-byte character, so bytes are safe to test.
  AnsiString out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == ',') {
      out += "，";
    } else if (c == '\r' || c == '\n') {
      out += ' ';
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

Integer EvalMarkIndex(Integer Value) {
  if (Value >= 9 && Value <= 11) return 0;
  if (Value == 8 || Value == 12) return 1;
  if (Value == 7 || Value == 13) return 2;
  return 3;
}

void LoadDayRows(const TSsavKeyKoz& Key) {
  InitMatrix(PackageDayRows);
  ClearPakPhotoNames();
  if (Key.Kcode.empty() || !LocateDay(Key.Kcode, Key.Sday)) return;
  // A package always carries potassium as its chosen nutrient.
  const TPakScope<Integer> potassium(Sys_SelEiyou, kPakNutrientPotassium);
  TStringList lines;
  FilteredRowsToList(D_M1->K_SsavSubTb, "K_SsavId", D_M1->K_SsavTb->FieldByName("Id")->AsInteger(), &lines);
  for (Integer i = 0; i < lines.Count(); ++i) {
    // The servings come from the dish master; a portion index outside 0-5 counts as 0.
    TShokujiRow row = RowFromLine(lines[i]);
    if (row.RowNo < 1 || row.RowNo > kShokujiDishRows) continue;
    const std::vector<AnsiString> f = SplitFields(',', lines[i]);
    if (f.size() > 5) row.Rcode = ShortText(f[5], 10);
    PackageDayRows[row.RowNo] = row;
  }
  ReadPakPhotoNames();
}

bool LoadDayPhotoNames(const AnsiString& Code, TDateTime Day) {
  ClearPakPhotoNames();
  if (Code.empty() || !LocateDay(Code, Day)) return false;
  ReadPakPhotoNames();
  return true;
}

Integer DayDishLines(TStrings* Lines) {
  Lines->Add(PackagePhotoNames[0] + "," + PackagePhotoNames[1] + "," + PackagePhotoNames[2] + "," +
             PackagePhotoNames[3]);
  Integer n = 0;
  for (Integer r = 1; r <= kShokujiDishRows; ++r) {
    const TShokujiRow& row = PackageDayRows[r];
    if (row.DishNo <= 0) continue;
    AnsiString line = Format("%d,%s,%s,%s,%d,", {row.DishNo, ShortText(row.Rcode, 10),
                                                 ShortText(PackageFieldText(row.DispName), 40),
                                                 ShortText(row.Gazou, 20), r});
    for (Integer v = 0; v <= 19; ++v) line += Format("%g,", {row.Val[v]});
    Lines->Add(line);
    ++n;
  }
  Lines->Add(">");
  return n;
}

Integer BuildWeekPackageLines(Integer Start) {
  PackageLines.Clear();
  CurPackagePeriod = PackagePeriodOf(Start, CurTensou.Days);
  const AnsiString code = CurTensou.Block.Kojin.Kcode;
  // The day routines read the current client's records.
  CurKojin.Kcode = code;
  AddPakClientLines(&PackageLines, CurTensou);
  Integer blocks = 0;
  if (!code.empty()) {
    for (Integer d = CurPackagePeriod.Start; d <= CurPackagePeriod.End; ++d) {
      if (AddPakDayBlock(&PackageLines, code, d)) ++blocks;
    }
  }
  PackageLines.Add("Weight");
  for (Integer d = CurPackagePeriod.WeightFrom; d <= CurPackagePeriod.WeightTo; ++d) {
    PackageLines.Add(WeightLine(code, false, d));
  }
  PackageLines.Add(">");
  return blocks;
}

AnsiString PackageDayFromLines(const TStrings* Lines, Integer& Index, TShokujiRows& Rows) {
  const AnsiString header = DayBlockFromLines(Lines, Index, Rows);
  // A block cut off before its ">" leaves the index on the last line, never past the list.
  if (Index >= Lines->Count()) Index = Lines->Count() - 1;
  return header;
}

Integer CopyPackagePhotos(const AnsiString& Folder) {
  const AnsiString code = CurTensou.Block.Kojin.Kcode;
  Integer copied = 0;
  for (Integer d = CurPackagePeriod.Start; d <= CurPackagePeriod.End; ++d) {
    if (!LoadDayPhotoNames(code, d)) continue;
    for (const AnsiString& name : PackagePhotoNames) {
      // A stored name is only ever a file of the photo folder; anything else would copy from elsewhere.
      if (name.empty() || !IsPlainFileName(name)) continue;
      if (CopyFileIfExistsInMail(ScrJpgFolder + "\\" + name, Folder + "\\" + name)) ++copied;
    }
  }
  return copied;
}
