// One behaviour for the input fields of every screen, called from the fields' own events: the entry and
// exit looks (colours, a labelled edit's label, the panel button's gradation, combo boxes that open and
// remember), Enter and the arrow keys moving between fields, numeric fields that take only digits, a
// reading combo box filled from the name before it, and the small combo, list and code-name helpers.
// A numeric field is one whose font is "MS Sans Serif". Main thread, as the controls.
#pragma once

#include "platform/rtl/sys_types.h"

class TControl;
class TCustomComboBox;
class TCustomForm;
class TStrings;
class TWinControl;

// The entry colours: a field with the focus, a numeric one, a memo, and any field without the focus.
constexpr int kEntryColor = 0x4080FF;
constexpr int kNumericEntryColor = 0xEAFFEC;
constexpr int kMemoEntryColor = 0xFFF4FF;
constexpr int kExitColor = 0xFFEDDB;

// The font name that marks a numeric field.
inline constexpr const char* kNumericFieldFont = "MS Sans Serif";

// The Shift state of the last key CtrlKeyDownArrows saw; CtrlKeyPressFilter moves back while it holds Shift.
extern unsigned LastFieldShiftState;

// From a field's OnEnter: the entry colour (edits and combo boxes; a memo its own), a labelled edit's label
// red and bold, the panel button's gradation off with the pointer on it and sound 3; a combo box with tag 5,
// automatic drop-down and no text opens (DropDownCombo), and any combo box without a text shows its first
// item.
void CtrlEnterStyle(TControl* control);
// From OnExit: the exit colour, the label black and regular, the gradation back; a combo box closes, and a
// sorted one puts its text at the top of its list (AddComboText). When next is a combo box whose name
// holds "yomi" (any case) and this field has a text, the combo takes its readings (FillReadingCombo) and
// the focus.
void CtrlExitStyle(TControl* control, TControl* next);
// From OnKeyPress: Enter moves to the next field of the active form (the previous one while
// LastFieldShiftState holds Shift) and is consumed; a numeric field consumes every character but
// "-0123456789." and Backspace.
void CtrlKeyPressFilter(TControl* control, char& key);
// From OnKeyDown: keeps the Shift state; Down on a combo box opens its list (consumed, false); otherwise
// Up moves to the previous field and Down to the next (consumed, true); other keys false.
bool CtrlKeyDownArrows(TControl* control, Word& key, unsigned shift);

// Shows and focuses the box, opens its list and puts the pointer on its centre with sound 3.
void DropDownCombo(TCustomComboBox* combo);
// False for an empty text; else adds it when the list lacks it and, with toTop, moves it to the first place
// and selects the first item; true.
bool AddComboItem(TCustomComboBox* combo, const AnsiString& text, bool toTop);
// AddComboItem of the box's own text, to the top.
void AddComboText(TCustomComboBox* combo);
// Selects the item equal to the box's text and answers its index (-1, nothing selected and the text kept,
// when there is none).
Integer ComboSyncIndex(TCustomComboBox* combo);
// A text already listed: mode 1 moves it to the top, false. A new one: mode 1 puts it at the top, mode 2 at
// the end, other modes leave the list; true.
bool AddRecentItem(Integer mode, TStrings* list, const AnsiString& text);
// When the system numbers 5 or less (WindowsVersionNo) and the source's trimmed text is not empty: the
// combo's list takes the source's readings (ImeReadingsOfControl), and an empty combo text the first of
// them with the list opened; without readings the combo's text becomes the half-width reading of the
// trimmed text (MsImeReading).
void FillReadingCombo(TControl* source, TCustomComboBox* combo);

// Mode 0 closes the window's input method, mode 1 switches it to hiragana input.
void SetImeOnOff(TWinControl* window, Integer mode);
void SetImeOnOffForm(TCustomForm* form, Integer mode);

// True for the filter "全"; false for an empty text; otherwise whether the first byte of the trimmed text
// occurs in the filter (half-width katakana rows such as "ｱｲｳｴｵ", digits, letters).
bool MatchesInputFilter(const AnsiString& filter, const AnsiString& text);

// 0 男, 1 女, 2 妊娠初期, 3 妊娠中期, 4 妊娠後期, 5 授乳期; "" for other codes.
void SexStateName(Integer code, AnsiString& text);
// 0 低い, 1 普通, 2 高い; "" for other codes.
void ActivityLevelName(Integer code, AnsiString& text);
