// The records that cross screens and both programs: a client's personal record and client block, the transfer
// record of a week package, the dish records of the dish cache, a target and the evaluation and targets of a
// day, with their initialisers, the reader of a received week package's header, and the program-wide records
// and lists the screens share. Fixed-length texts keep their byte limit on assignment and are never cut inside
// a double-byte character. Main thread only (the globals are plain).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

// A client's personal and body record (Kdata and K_Karada).
struct TKojinKoz {
  Integer Id = 0;
  AnsiString Kcode;           // 10 bytes
  TDateTime RegDate = 0;
  AnsiString Name;            // 30
  AnsiString Yomi;            // 14
  Integer BirthDay = 0;       // a day number
  ShortInt Age = 0;
  ShortInt SexState = -1;     // 0 男, 1 女, 2-4 妊娠初期-後期, 5 授乳期; -1 unset
  AnsiString SexText;         // 10
  ShortInt Activity = -1;     // 0-2; -1 unset
  AnsiString ActivityText;    // 13
  Single Height = 0;
  Single Weight = 0;
  Single StdWeight = 0;
  Single TargetWeight = 0;
  Single Waist = 0;
  Single BMI = 0;
  TDateTime BodyDate = 0;
};

// The client block. It owns its list: a copy has lines of its own.
struct TKokyakuKoz {
  TKokyakuKoz();
  TKokyakuKoz(const TKokyakuKoz& Other);
  TKokyakuKoz& operator=(const TKokyakuKoz& Other);
  TKokyakuKoz(TKokyakuKoz&&) noexcept = default;
  TKokyakuKoz& operator=(TKokyakuKoz&&) noexcept = default;
  ~TKokyakuKoz();

  Integer Tag = 0;
  TKojinKoz Kojin;
  AnsiString Chikucood;       // 14
  bool SanshouF = false;
  AnsiString Br0, Br1, Br2, Br3;  // 80 each
  AnsiString ICode;           // 5
  AnsiString Yubin;           // 40
  AnsiString MeilId;          // 20
  std::unique_ptr<TStringList> List;
  Integer N1 = 0;
  Integer N2 = 0;
};

// One client and period of a week package.
struct TtensouKoz {
  TKokyakuKoz Block;
  Integer StartDay = 0;
  Integer Days = 0;
  AnsiString BaseName;
};

// One dish of the dish cache; Values holds the texts of the dish's value fields and its picture, each
// followed by ",".
struct TSelRyouri0 {
  Integer Id = 0;
  AnsiString Rcode;   // 10
  AnsiString Rname;   // 40
  AnsiString Rkana;   // 20
  AnsiString Bunrui;  // 40
  AnsiString Values;
};

constexpr Integer kRyouriValHigh = 20;

// A dish with parsed values: Val[1..16] Shushoku ... P; Val[0] and Val[17..20] stay 0.
struct TRyouriVal {
  Integer Id = 0;
  AnsiString Rcode;   // 10
  AnsiString Rname;   // 40
  AnsiString Rkana;   // 20
  AnsiString Gazou;   // 20
  AnsiString Bunrui;  // 40
  double Val[kRyouriValHigh + 1] = {};
};

struct TMokHyouVal {
  AnsiString RangeText;
  double Packed = 0;
  double High = 0;
};

struct TShokujiHyouka {
  Integer Value = 0;
  AnsiString Text;
  Integer Level = 0;
};

struct TMsavMokuhyou {
  AnsiString Kcode;  // 10; empty when none was found
  Single TargetWeight = 0;
  AnsiString Text;
  TDateTime Hsday = 0;
};

// A list of blocks it owns: Clear and the destructor free every item the caller added.
class TReci_list : public TObject {
 public:
  TReci_list() = default;
  ~TReci_list() override { Clear(); }
  TReci_list(const TReci_list&) = delete;
  TReci_list& operator=(const TReci_list&) = delete;

  template <class T>
  Integer Add(T* Item) {
    FItems.push_back({Item, [](void* p) { delete static_cast<T*>(p); }});
    return static_cast<Integer>(FItems.size()) - 1;
  }
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  // REQUIRES: 0 <= Index < Count().
  void* Items(Integer Index) const { return FItems.at(Index).Ptr; }
  void Clear();

 private:
  struct TItem {
    void* Ptr;
    void (*Free)(void*);
  };
  std::vector<TItem> FItems;
};

// The text cut to MaxBytes bytes on a character boundary, as a fixed-length text field holds it.
AnsiString ShortText(const AnsiString& Text, size_t MaxBytes);

// Resets the body values of the body-metric calculations; InitKojinKoz calls it. Nothing until a program
// installs it (app/main/tavelin_seams.h, mail/start/lettrio_seams.h); a test run is told of a use before that
// (platform/rtl/seams.h).
void SetClearKaradaValuesHook(std::function<void()> Hook);

// Today as RegDate and BodyDate, the current time's day number as BirthDay, SexState and Activity -1, all
// else zero or empty; the body values are reset too.
void InitKojinKoz(TKojinKoz& K);
// A fresh client block: InitKojinKoz, empty texts and a new empty list.
void InitTensouKozBody(TKokyakuKoz& Block);
void ClearTensouKoz(TtensouKoz& T);
// The transfer record of Block for Days from Date; BaseName is the personal code followed by yymmdd. A
// personal code that would not stay a plain file name raises EConvertError.
TtensouKoz MakeTensouKoz(const TKokyakuKoz& Block, Integer Days, TDateTime Date);
// The client block from the header lines (1 to 7) of a week package; Code is the personal code taken from the
// package's file name. A date that does not convert raises EConvertError, a sex code or age outside
// -128..127 ERangeError, and a package of fewer than eight lines EConvertError.
TKokyakuKoz TensouKozFromLines(const TStrings* Lines, const AnsiString& Code);

void ClearSelRyouri0(TSelRyouri0& R);
void ClearRyouriVal(TRyouriVal& R);
TRyouriVal SelRyouri0ToRyouriVal(const TSelRyouri0& Dish);

// ---- Program-wide records ----

extern TKokyakuKoz CurKokyaku;
extern TKojinKoz& CurKojin;  // CurKokyaku.Kojin
extern TtensouKoz CurTensou;
// The dish cache, a second dish array and the dish codes parallel to the cache.
extern std::vector<TSelRyouri0> SelRyouriCache;
extern std::vector<TSelRyouri0> SelRyouriCache2;
extern TStringList SelRyouriCodes;
// Scratch list for comma splitting.
extern TStringList CommaScratch;
constexpr Integer kMokHyouCount = 9;
extern TMokHyouVal MokHyouVals[kMokHyouCount];
extern TShokujiHyouka CurShokujiHyouka;
extern TMsavMokuhyou CurMsavMokuhyou;
// The label texts of the main menu.
extern TStringList MenuLabelTexts;
constexpr Integer kNutrientNamesHigh = 6;
extern const AnsiString NutrientNames[kNutrientNamesHigh + 1];
