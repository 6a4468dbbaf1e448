// TplDateEdit, the program's date and time entry: small digit fields with fixed labels (年 月 日 時 分 秒),
// a drop-down of "西暦" and the eras of the runtime's Japanese calendar, and an optional 午前/午後
// drop-down. It checks what was typed field by field, reports a refusal in a message box titled by the
// control and then ends the operation silently (EAbort). The control owns its parts, made the first time it
// gets a parent; TplDateEditLabel is the painted label between them. Main thread only.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/owner_draw.h"

class TComboBox;
class TCustomComboBox;
class TEdit;
class TplDateEdit;

// Which parts are shown.
enum TplDateEditStyle {
  desYearMonthDayHMS, desYearMonthDayHM, desYearMonthDayH, desYearMonthDay, desYearMonth, desYear,
  desHourMinuteSecond, desHourMinute, desHour
};
// Western years shown and typed with two or four digits.
enum TplYeardigitSet { yddigit2, yddigit4 };

// The parts, in the order a blank one is looked for.
enum TplDatePart { dpGengo, dpYear, dpMonth, dpDay, dpAmpm, dpHour, dpMinute, dpSecond };

// Which check refused the value last (ErrorState).
enum TplDateError {
  deNone, deAllEmpty, deBlankField, deHourRange, deMinuteSecondRange, deBadTime, deBadDate, deBeforeMinimum,
  deEraLimit, deBadValue, deBadSetValue
};

namespace pl_date_msg {
inline constexpr const char* SAllEmpty = "入力欄が全て空白です．　　";
inline constexpr const char* SBlankField = "空白の入力欄があります．　　";
inline constexpr const char* SHourLimit11 = "時刻の入力可能な値は11時59分59秒までです．　　";
inline constexpr const char* SHourLimit23 = "時刻の入力可能な値は23時59分59秒までです．　　";
inline constexpr const char* SBadTime = "時刻が正しくありません．　　";
inline constexpr const char* SBadDate = "日付に変換できない値です.　　　";
inline constexpr const char* SBeforeMinimum = "1873年1月1日(明治6年1月1日)より前の日付は処理できません．　　";
inline constexpr const char* SEraLimit = "2088年(平成100年)以降は元号に変換できません．　　";
inline constexpr const char* SBadValue = "日付または時刻が正しくありません．　　";
inline constexpr const char* SBadSetValue = "正しくない日付時刻型の値がセットされました．　　";
}  // namespace pl_date_msg

// The label between the fields: a flat edge around its text, centred on one line.
class TplDateEditLabel : public TCustomControl {
 public:
  // Colour 0xE4E4E4, black regular text, no tab stop, no controls on it.
  TplDateEditLabel(TComponent* AOwner, TplDateEdit* AEditor);
  AnsiString ClassName() const override { return "TplDateEditLabel"; }
  TplDateEdit* Editor() const { return FEditor; }

 protected:
  void Paint() override;

 private:
  TplDateEdit* FEditor;
};

class TplDateEdit : public TCustomControl {
 public:
  // No parts yet; no tab stop of its own; the parent's colour.
  explicit TplDateEdit(TComponent* AOwner);
  ~TplDateEdit() override;
  AnsiString ClassName() const override { return "TplDateEdit"; }

  // The first parent makes the parts and sets the defaults of the published properties.
  void SetParent(TWinControl* AParent) override;

  // ---- The value ----
  // Checks the fields (a refusal ends the caller silently) and returns the value; 0 while empty, and while
  // the form is being designed or loaded.
  TDateTime GetDateTime();
  // Shows Value (whole days when only the date is shown, the time of day when only the time is); 0 empties
  // the control. Nothing happens while loading or when the value is the current one.
  void SetDateTime(TDateTime Value);
  // Reads the fields into the value; a refusal shows its message, focuses the part and raises EAbort.
  void Validate();
  bool IsEmpty() const { return FEmpty; }
  TplDateError ErrorState() const { return FErrorState; }
  // While the focus is on one of the parts.
  bool Inside() const { return FInside; }

  // Whole years and months from Birth to To, as the base library counts ages.
  static bool AgeYearsMonths(bool MonthEndRule, Integer& Years, Integer& Months, TDateTime Birth, TDateTime To);

  // ---- Published properties ----
  TplDateEditStyle EditStyle() const { return FEditStyle; }
  void SetEditStyle(TplDateEditStyle Value);
  bool EditGengo() const { return FEditGengo; }
  void SetEditGengo(bool Value);
  bool EditAmpm() const { return FEditAmpm; }
  void SetEditAmpm(bool Value);
  // Labels 1 to 6: year, month, day, hour, minute, second.
  AnsiString LabelText(Integer Index) const;
  void SetLabelText(Integer Index, const AnsiString& Value);
  AnsiString LabelYear() const { return LabelText(1); }
  void SetLabelYear(const AnsiString& Value) { SetLabelText(1, Value); }
  AnsiString LabelMonth() const { return LabelText(2); }
  void SetLabelMonth(const AnsiString& Value) { SetLabelText(2, Value); }
  AnsiString LabelDay() const { return LabelText(3); }
  void SetLabelDay(const AnsiString& Value) { SetLabelText(3, Value); }
  AnsiString LabelHour() const { return LabelText(4); }
  void SetLabelHour(const AnsiString& Value) { SetLabelText(4, Value); }
  AnsiString LabelMinute() const { return LabelText(5); }
  void SetLabelMinute(const AnsiString& Value) { SetLabelText(5, Value); }
  AnsiString LabelSecond() const { return LabelText(6); }
  void SetLabelSecond(const AnsiString& Value) { SetLabelText(6, Value); }
  // The gap between the date and the time; negative puts the time on a second line.
  Integer SpaceWidth() const { return FSpaceWidth; }
  void SetSpaceWidth(Integer Value);
  TplYeardigitSet Yeardigit() const { return FYeardigit; }
  void SetYeardigit(TplYeardigitSet Value);
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  bool CanEmpty() const { return FCanEmpty; }
  void SetCanEmpty(bool Value) { FCanEmpty = Value; }
  bool Gengo() const { return FGengo; }
  void SetGengo(bool Value);
  TColor DisableColor() const { return FDisableColor; }
  void SetDisableColor(TColor Value);
  TColor DisableFontColor() const { return FDisableFontColor; }
  void SetDisableFontColor(TColor Value);
  bool DropDownKey() const { return FDropDownKey; }
  void SetDropDownKey(bool Value) { FDropDownKey = Value; }
  bool EnterNext() const { return FEnterNext; }
  void SetEnterNext(bool Value) { FEnterNext = Value; }
  bool ExitCheck() const { return FExitCheck; }
  void SetExitCheck(bool Value) { FExitCheck = Value; }
  bool DisplayError() const { return FDisplayError; }
  void SetDisplayError(bool Value) { FDisplayError = Value; }
  TColor FocusedColor() const { return FFocusedColor; }
  void SetFocusedColor(TColor Value) { FFocusedColor = Value; }
  const AnsiString& DialogCaption() const { return FDialogCaption; }
  void SetDialogCaption(const AnsiString& Value) { FDialogCaption = Value; }
  // The parts' place in the form's tab order; the control itself never is a tab stop.
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value);

  // Fires for every change of a part, with the part as sender (OnKeyPress, OnKeyDown and OnClick too).
  TNotifyEvent OnChange;

  // ---- The parts (nullptr before the first parent) ----
  TComboBox* GengoBox() const { return FGengoBox; }
  TComboBox* AmpmBox() const { return FAmpmBox; }
  // dpYear .. dpSecond (not the drop-downs).
  TEdit* Field(TplDatePart Part) const;
  TplDateEditLabel* Label(Integer Index) const;
  TWinControl* Part(TplDatePart Part) const;

  // Focuses the first shown and enabled part of: era, year, AM/PM, hour.
  void SetFocus() override;
  void CMEnabledChanged() override;
  void CMFontChanged() override;
  void CMColorChanged() override;
  void DoExit() override;

 protected:
  // The parts' events, in this order of the original's slots.
  virtual void PartKeyPress(TObject* Sender, char& Key);
  virtual void PartKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  virtual void PartChange(TObject* Sender);
  virtual void PartClick(TObject* Sender);
  virtual void PartEnter(TObject* Sender);

  // The parts for the stored style once the stored properties are in.
  void Loaded() override;
  // Only the layout changes the size: another size asked becomes the current one; moving is free, also
  // when a size comes with it.
  bool CanResize(Integer& NewWidth, Integer& NewHeight) override;
  bool WantsKey(Word Key, TShiftState Shift) const override;

 private:
  void CreateParts();
  // Every event of a part goes to the part handlers.
  template <class T>
  void BindPart(T* Part);
  void ArrangeParts(bool Clear);
  void ClearParts();
  void FillHiddenDate();
  void UpdateDisplay();
  void Recolour();
  void SetPartsTabStop(bool Value);
  void PartExit(TObject* Sender);
  void DrawComboItem(TCustomComboBox* Combo, Integer Index, const TRect& Rect, TOwnerDrawState State);
  [[noreturn]] void Refuse(TplDateError Error, const char* Message, TWinControl* Focus);
  TWinControl* FirstShownPart() const;
  bool Shown(TplDatePart Part) const;
  bool Loading() const { return ComponentState().Contains(csLoading); }
  TDateTime EmptyValue() const { return FMinDate - 1; }

  TComboBox* FGengoBox = nullptr;
  TComboBox* FAmpmBox = nullptr;
  TEdit* FFields[8] = {};  // by TplDatePart; the drop-downs' slots stay empty
  TplDateEditLabel* FLabels[6] = {};
  bool FPartsMade = false;

  TDateTime FValue = 0;
  TDateTime FMinDate = 0;
  bool FEmpty = true;
  bool FInside = false;
  bool FSavedTabStop = true;
  Integer FLineHeight = 0;
  bool FArranging = false;
  TplDateError FErrorState = deNone;

  TplDateEditStyle FEditStyle = desYearMonthDay;
  bool FEditGengo = true;
  bool FEditAmpm = false;
  AnsiString FLabelTexts[6];
  Integer FSpaceWidth = 7;
  TplYeardigitSet FYeardigit = yddigit4;
  bool FAutoSelect = true;
  bool FCanEmpty = true;
  bool FGengo = true;
  TColor FDisableColor = clGray;
  TColor FDisableFontColor = clWhite;
  bool FDropDownKey = true;
  bool FEnterNext = true;
  bool FExitCheck = false;
  bool FDisplayError = true;
  TColor FFocusedColor = clAqua;
  AnsiString FDialogCaption;
  bool FTabStop = true;
};
