// The mail program's choice dialog "PselCboxF": a prompt, a combo box of the texts to choose from and the
// buttons "はい" and "いいえ". ShowChoiceDialog creates it, shows it modally through the dialog service and
// frees it before returning, so every question gets a fresh form. Main thread only.
#pragma once

#include "platform/rtl/string_list.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/label.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_lists.h"

class TPselCboxF : public TForm {
 public:
  explicit TPselCboxF(TComponent* AOwner);
  AnsiString ClassName() const override { return "TPselCboxF"; }

  TLabel* Label1;        // the prompt, font size 11
  TComboBox* ComboBox1;  // the texts; 20 rows dropped down, hiragana input
  TButton* OkBtn;        // "はい", mrYes, the default button
  TButton* NoBtn;        // "いいえ", mrCancel

  // A choice closes the dialog at once with mrYes instead of carrying the pointer to OkBtn.
  bool AutoAccept = false;

  // The pointer goes to OkBtn (sound 3, middle) when the combo already has a text or nothing to choose
  // from; else the combo drops its list down.
  void FormActivate(TObject* Sender);
  void ComboBox1Select(TObject* Sender);
  // Enter in the combo counts as a choice.
  void ComboBox1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
};

// Asks Prompt with the texts of List (the combo starts with Initial); true with Text := the combo's text when
// the user answers "はい", false (Text unchanged) otherwise. Width is accepted for the callers' sake; the
// dialog keeps its own width.
bool ShowChoiceDialog(AnsiString& Text, const AnsiString& Prompt, const AnsiString& Initial, bool AutoAccept,
                      Integer Width, const TStrings* List);
