/*
 * Gives edits, memos, combo boxes, labelled edits and panel buttons their common look and keyboard
 * behaviour. Form event handlers pass the control in, and the functions choose what to do by
 * dynamic_cast, so an unsuitable control passes through a step untouched. Key-down runs before
 * key-press: CtrlKeyDownArrows leaves the Shift state in LastFieldShiftState, and
 * CtrlKeyPressFilter reads it when Enter arrives. The combo box helpers below serve the enter and
 * exit steps and can also be called directly.
 */
#include "base/input_fields.h"

#include "base/entry_look_button.h"
#include "base/ime.h"
#include "base/kana.h"
#include "base/mouse_pointer.h"
#include "base/screen_services.h"
#include "base/sounds.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"

// A key-press event carries only a character, so the Shift state has to be kept here from the
// key-down before it.
unsigned LastFieldShiftState = 0;

namespace {

// The font is the only mark of a numeric field, so changing a field's font also changes its entry
// colour and its key filter.
bool IsNumericField(const TControl* control) { return control->Font()->Name() == kNumericFieldFont; }

// An edit or a combo box: the controls that take the entry colours.
bool TakesEntryColor(const TControl* control) {
  return dynamic_cast<const TCustomEdit*>(control) != nullptr ||
         dynamic_cast<const TCustomComboBox*>(control) != nullptr;
}

// The next (or previous) field of the foreground form, as the dialog manager moves on Enter and the arrows.
void MoveToNextField(const TControl* control, bool forward) {
  // The move starts from the form's active control; the control passed in serves only to find a
  // form when no form is active.
  TCustomForm* form = Screen->ActiveForm();
  if (form == nullptr) form = GetParentForm(control);
  if (form != nullptr) form->SelectNext(form->ActiveControl(), forward, true);
}

void SetLabelLook(TControl* control, TColor color, TFontStyles style) {
  if (auto* labelled = dynamic_cast<TLabeledEdit*>(control)) {
    labelled->EditLabel()->Font()->SetColor(color);
    labelled->EditLabel()->Font()->SetStyle(style);
  }
}

}  // namespace

void CtrlEnterStyle(TControl* control) {
  if (control == nullptr) return;
  // A memo is itself a custom edit, so it must be tested first; otherwise it would take the plain
  // or numeric colour.
  if (dynamic_cast<TMemo*>(control) != nullptr) {
    control->SetColor(kMemoEntryColor);
  } else if (TakesEntryColor(control)) {
    control->SetColor(IsNumericField(control) ? kNumericEntryColor : kEntryColor);
  }
  SetLabelLook(control, clRed, fsBold);
  if (auto* button = dynamic_cast<TEntryLookButton*>(control)) {
    button->SetEntryGradation(false);
    button->MovePointerToCentre();
    PlaySoundNo(3);
  }
  if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) {
    // Opening comes before the first item is chosen, because that choice fills the text and this
    // test for an empty text would then fail.
    if (combo->Tag() == 5 && combo->Text().empty() && combo->AutoDropDown()) DropDownCombo(combo);
    if (combo->Text().empty() && combo->Items()->Count() > 0) combo->SetItemIndex(0);
  }
}

void CtrlExitStyle(TControl* control, TControl* next) {
  if (control == nullptr) return;
  if (TakesEntryColor(control)) control->SetColor(kExitColor);
  SetLabelLook(control, clBlack, 0);
  if (auto* button = dynamic_cast<TEntryLookButton*>(control)) button->SetEntryGradation(true);
  if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) {
    combo->SetDroppedDown(false);
    // Sorted acts as the sign that a box remembers its entries. An empty text adds nothing, as
    // AddComboItem refuses it.
    if (combo->Sorted()) AddComboText(combo);
  }
  auto* reading = dynamic_cast<TCustomComboBox*>(next);
  // Pos counts from 1 and gives 0 when nothing is found; the lower-casing lets a name such as
  // "KnameYomiCb" match.
  if (reading != nullptr && Pos("yomi", LowerCase(reading->Name())) > 0 && !control->Text().empty()) {
    FillReadingCombo(control, reading);
    // The focus moves even when FillReadingCombo found no reading or returned early.
    if (reading->CanFocus()) reading->SetFocus();
  }
}

void CtrlKeyPressFilter(TControl* control, char& key) {
  if (control == nullptr) return;
  if (key == '\r') {
    MoveToNextField(control, (LastFieldShiftState & ssShift) == 0);
    key = '\0';
    return;
  }
  // Characters are judged one at a time, so the order and number of signs and points in the text
  // are not checked here.
  if (IsNumericField(control) && key != '\b' && std::string("-0123456789.").find(key) == std::string::npos) {
    key = '\0';
  }
}

bool CtrlKeyDownArrows(TControl* control, Word& key, unsigned shift) {
  // Stored before any return, so that keys which move nothing, Shift itself among them, still
  // update the state.
  LastFieldShiftState = shift;
  if (control == nullptr) return false;
  if (key == VK_DOWN) {
    if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) {
      combo->SetDroppedDown(true);
      key = 0;
      // False although the key is consumed: the focus has stayed on the box.
      return false;
    }
  }
  if (key != VK_UP && key != VK_DOWN) return false;
  MoveToNextField(control, key == VK_DOWN);
  key = 0;
  return true;
}

void DropDownCombo(TCustomComboBox* combo) {
  if (combo == nullptr) return;
  // An invisible control cannot take the focus, so it is shown before CanFocus is asked.
  combo->SetVisible(true);
  if (combo->CanFocus()) combo->SetFocus();
  combo->SetDroppedDown(true);
  MoveMouseToCentre(combo);
}

bool AddComboItem(TCustomComboBox* combo, const AnsiString& text, bool toTop) {
  if (combo == nullptr || text.empty()) return false;
  TStrings* items = combo->Items();
  Integer index = items->IndexOf(text);
  if (index < 0) index = items->Add(text);
  if (toTop) {
    // With "a,b,c,d" and the text "c", index is 2 and the list becomes "c,a,b,d".
    items->Move(index, 0);
    combo->SetItemIndex(0);
  }
  return true;
}

void AddComboText(TCustomComboBox* combo) {
  if (combo != nullptr) AddComboItem(combo, combo->Text(), true);
}

Integer ComboSyncIndex(TCustomComboBox* combo) {
  if (combo == nullptr) return -1;
  // Copied first, since selecting -1 below empties the edit.
  const AnsiString text = combo->Text();
  const Integer index = combo->Items()->IndexOf(text);
  combo->SetItemIndex(index);
  // Choosing no item empties a box's edit; what the user typed stays.
  if (index < 0) combo->SetText(text);
  return index;
}

bool AddRecentItem(Integer mode, TStrings* list, const AnsiString& text) {
  if (list == nullptr) return false;
  const Integer index = list->IndexOf(text);
  if (index >= 0) {
    if (mode == 1) list->Move(index, 0);
    return false;
  }
  if (mode == 1) {
    list->Insert(0, text);
  } else if (mode == 2) {
    list->Add(text);
  }
  // True means the text was new, not that it was stored: a mode other than 1 or 2 also gets here
  // with the list unchanged.
  return true;
}

void FillReadingCombo(TControl* source, TCustomComboBox* combo) {
  if (WindowsVersionNo() > 5) return;
  if (source == nullptr || combo == nullptr) return;
  const AnsiString name = Trim(source->Text());
  if (name.empty()) return;
  TStrings* items = combo->Items();
  if (ImeReadingsOfControl(source, items, false)) {
    // A text already in the box is kept and the list stays closed; only an empty box takes the
    // first reading.
    if (items->Count() > 0 && combo->Text().empty()) {
      combo->SetItemIndex(0);
      combo->SetDroppedDown(true);
    }
    return;
  }
  const AnsiString reading = MsImeReading(name, true);
  // Unlike the branch above, this replaces a text already in the box; an empty reading leaves it
  // alone.
  if (!reading.empty()) combo->SetText(reading);
}

void SetImeOnOff(TWinControl* window, Integer mode) {
  if (mode == 0) ApplyImeModeToWindow(window, imClose);
  if (mode == 1) ApplyImeModeToWindow(window, imHira);
}

void SetImeOnOffForm(TCustomForm* form, Integer mode) { SetImeOnOff(form, mode); }

bool MatchesInputFilter(const AnsiString& filter, const AnsiString& text) {
  if (filter == "全") return true;
  const AnsiString trimmed = Trim(text);
  if (trimmed.empty()) return false;
  // One byte is compared, so for a double-byte character only its lead byte counts.
  return filter.find(trimmed[0]) != AnsiString::npos;
}

void SexStateName(Integer code, AnsiString& text) {
  static const char* const kNames[] = {"男", "女", "妊娠初期", "妊娠中期", "妊娠後期", "授乳期"};
  // Codes outside the table clear the text, so a caller's earlier value does not remain.
  text = code >= 0 && code < 6 ? kNames[code] : "";
}

void ActivityLevelName(Integer code, AnsiString& text) {
  static const char* const kNames[] = {"低い", "普通", "高い"};
  text = code >= 0 && code < 3 ? kNames[code] : "";
}
