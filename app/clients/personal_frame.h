// The rules of the personal-data frame that collects what the targets need: the field-by-field check of the
// entries and the birthday that an age typed over it gives. Plain routines over texts and records, so the
// forms that place the frame and their tests share one set of rules. Main thread, as the date layer.
#pragma once

#include <array>
#include <functional>

#include "services/shared_records.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

// The entries the frame checks, as the edits hold them; the two lists by item index (-1 none chosen).
struct TKnjEntries {
  AnsiString Name;
  AnsiString Age;
  Integer SexIndex = -1;       // 0-5: 男, 女, 妊娠初期, 妊娠中期, 妊娠後期, 授乳期
  Integer ActivityIndex = -1;  // 0-2: 低い, 普通, 高い
  AnsiString Height;
  AnsiString Weight;
  AnsiString Waist;
};

// The numbers of the entries, in the order they are checked and focused: 1 name, 2 age, 3 sex or life
// stage, 4 activity, 5 height, 6 weight, 7 waist; 0 when all are valid.
enum TKnjEntryNo : Integer {
  keOk = 0, keName = 1, keAge = 2, keSex = 3, keActivity = 4, keHeight = 5, keWeight = 6, keWaist = 7
};

// The values of the record: age 1-120, sex or life stage 0-5, activity 0-2, height 1-220 cm, weight
// 1-250 kg, waist 10-200 cm; the first one out of its range, else keOk.
Integer KjInpValCheck(const TKojinKoz& K);

// The first empty (trimmed) entry; when all are filled, their values are read into K (a number that cannot
// be read counts as out of range) and checked by KjInpValCheck. K keeps its other fields.
Integer KjInpEntryCheck(const TKnjEntries& E, TKojinKoz& K);

// Leaving the age edit: when Age differs from the age today of BirthDay (a day number, 0 unset), the
// birthday becomes 31 December of the year before the day Age years ago; otherwise BirthDay stays.
Integer BirthDayForTypedAge(Integer Age, Integer BirthDay);

// The elements of the data module's client array and body array that the frame reads.
enum TKnjArrayElement : Integer {
  kKnjId = 0, kKnjCode = 1, kKnjName = 2, kKnjYomi = 3, kKnjSex = 4, kKnjBday = 5, kKnjAge = 6, kKnjTday = 7,
  kKnjSanshou = 24
};
enum TKaradaArrayElement : Integer {
  kKrdActivity = 3, kKrdHeight = 4, kKrdWeight = 5, kKrdWaist = 6, kKrdBmi = 7, kKrdTarget = 8
};

// The client record of a registered client from the data module's client and body arrays: the client array's
// code, name, reading, sex/state and age, the two dates as the table holds them, and, when HasBody, the body
// array's activity, height, weight, waist, BMI and target weight. The body date stays 0 (today when saved).
TKojinKoz KojinOfClientArrays(const AnsiString* Knj, const AnsiString* Karada, bool HasBody, TDateTime BirthDay,
                              TDateTime RegDate);

// The two lines of the hint for an input of the tag (1-12); the default's second line asks for the
// required entries, or, once they are complete, for changes.
std::array<AnsiString, 2> KnjHintLines(Integer Tag, bool Complete);
// The hint text: line 1, line 2, an empty line, then line 3 or, when it is empty, the note on the marked
// inputs; lines end in CR LF.
AnsiString KnjHintText(const AnsiString& Line1, const AnsiString& Line2, const AnsiString& Line3);

// ---- The frame ----

class TComboBox;
class TEdit;
class TLabel;
class TPanel;
class TSpeedButton;
class TStaticText;
class TplDateEdit;

// The personal-data frame TKnjFM: the entries the targets need, converted to and from a TKojinKoz record
// and checked field by field; the standard weight and BMI are shown from the height and weight. The host
// form places it and drives it.
class TKnjFM : public TFrame {
 public:
  explicit TKnjFM(TComponent* AOwner);
  AnsiString ClassName() const override { return "TKnjFM"; }

  TEdit* E_Name;          // tag 1
  TComboBox* E_Yomi;      // tag 2
  TplDateEdit* E_Bday;    // tag 3
  TEdit* E_Tosi;          // tag 4
  TComboBox* E_Sex;       // tag 5
  TComboBox* E_Kyoud;     // tag 6
  TEdit* E_Sinchou;       // tag 7
  TEdit* E_GTaijyu;       // tag 8
  TEdit* E_HTaijyu;       // tag 9, read-only
  TEdit* E_BMI;           // tag 10, read-only
  TEdit* E_Fukui;         // tag 11
  TEdit* E_MTaijyu;       // tag 12
  // The header: "初登録", the record number, the code, the registration date and the hidden body date.
  TPanel* KnjCPnL;
  TLabel* Label22;
  TEdit* E_Id;
  TEdit* E_Code;
  TplDateEdit* E_Tday;
  TplDateEdit* E_Hkday2;
  // The inputs.
  TPanel* KnjPnL;
  TSpeedButton* MtaijyuuCallBtn;
  TSpeedButton* HakariBtn;
  TSpeedButton* OkBtn;
  // The reference buttons: activity levels (tag 0), body measurement (1), metabolic syndrome (2).
  TSpeedButton* HelpKyoud;
  TSpeedButton* SansBtn2;
  TSpeedButton* SansBtn3;
  // The hint panel with the hint text, and a hidden panel with the body and the target dates.
  TPanel* KPnL2;
  TStaticText* Stxt;
  TPanel* DatePnL;
  TplDateEdit* E_Hkday;
  TplDateEdit* E_Hsday;

  // The host allows the "食事量" button.
  bool HakariBtnFlg = false;
  // Hints are shown only in input mode.
  bool InpModeFlg = false;
  // A key was typed in an input since the host cleared it.
  bool KeyTyped = false;
  // The goal help window on a page (0 activity levels, 1 body measurement, 2 metabolic syndrome) with the
  // activity page's item count and preselected item; the activity picked, else -1. The host binds it.
  std::function<Integer(Integer Page, Integer Count, Integer Index)> OnMokuhyouSub;
  // All required entries were valid at the last completion check.
  bool Complete() const { return FComplete; }

  // The edits into K; the body date stays 0.
  void Frame2Knj(TKojinKoz& K);
  // K into the edits, birthday and age brought in step first.
  void Knj2Frame(const TKojinKoz& K);
  // True when every entry is valid (the body values then computed into the frame's record and shown);
  // with Focus the first offending input takes the focus.
  bool KjInpCheck(bool Focus);
  // Complete := KjInpCheck with focus; shows the target-weight button (and the servings button when
  // allowed) only when complete.
  bool Knj_JyouHouSetCheck();
  const TKojinKoz& Kojin() const { return FKojin; }

  // A fresh record shown in the frame and handed back in K, its age remembered; the goal wizard's
  // unsaved-input flag is cleared.
  void KjInp_Init(TKojinKoz& K);
  // Clears the complete flag, the input mode and the goal wizard's unsaved-input flag, body-loaded flag and
  // previous target text, then shows the look of the wizard's mode (new client when MokMode is 1).
  void KnjFM_InitFlgClear();
  // A registered client from the data module's arrays, as KojinOfClientArrays reads them.
  void KnjH2Frame(const AnsiString* Knj, const AnsiString* Karada, bool HasBody, TDateTime BirthDay,
                  TDateTime RegDate);
  // Leaving the waist: when the entries are complete, the edits go into the wizard's working record and the
  // target-weight window opens; false when they are not complete.
  bool FukuiEndCheck();
  // The target-weight window for the entries (for a new client while the wizard handles one); its answer
  // shows the new target weight and puts the working target weight back as noted when input started.
  void MtaijyuuSet_Call();
  // The body date of E_Hkday, today when it is empty.
  TDateTime BodyDate();

  // A new client hides the header's record fields and turns the hint panel green.
  void NewKnjDpOnOff(bool NewClient);
  // Input mode (with the hint panel when asked), sound 6 and the focus on the name.
  void Knj_InpStart(bool WithHints);
  void Knj_InpEnd();
  // The hint text, in input mode only.
  void InpStxt_TextOut(const AnsiString& Line1, const AnsiString& Line2, const AnsiString& Line3);
  void InpStxt_InpEnd();
  // The height of the header, the inputs and the hint panel together.
  static Integer FullHeight();
  // The frame's height: the inputs, the header when shown and the hint panel when Show; OkBtn hidden.
  void InputComentoOnOff(bool Show);

  void E_Enter(TObject* Sender);
  void E_Exit(TObject* Sender);
  void E_BdayExit(TObject* Sender);
  void E_EdClick(TObject* Sender);
  void EditKeyPress(TObject* Sender, char& Key);
  void EditKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void plBtn_MokuhyouSub_Call(TObject* Sender);

 private:
  void BindInput(TWinControl* Control);
  TEdit* NewEdit(TWinControl* Parent, const char* Name, Integer Tag, Integer Left, Integer Top, Integer Width);
  TComboBox* NewList(const char* Name, Integer Tag, Integer Left, Integer Top, const char* const* Items,
                     Integer Count);
  TplDateEdit* NewDate(TWinControl* Parent, const char* Name, Integer Tag, Integer Left, Integer Top);
  TWinControl* EntryControl(Integer No) const;

  TKojinKoz FKojin;
  bool FComplete = false;
};
