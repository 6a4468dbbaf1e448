/*
 * Builds a small modal dialog in code and runs it for one question. ShowChoiceDialog fills the
 * form before showing it; on activation the form either leads the pointer to the yes button or
 * opens the list. Picking a text or pressing Enter takes the same path, which closes the dialog or
 * points to the yes button.
 */
#include "mail/pselcbox_form.h"

#include <memory>

#include "mail/mail_sounds.h"
#include "platform/vcl/application.h"

namespace {

// The combo box shown, focused and dropped down, with the pointer on its centre (sound 3).
void DropDownCombo(TComboBox* Combo) {
  Combo->SetVisible(true);
  // VCL raises an exception when a control that cannot take the focus is given it, hence the test.
  if (Combo->CanFocus()) Combo->SetFocus();
  Combo->SetDroppedDown(true);
  MoveMouseToControlInMail(Combo, 3, 1);
}

}  // namespace

TPselCboxF::TPselCboxF(TComponent* AOwner) : TForm(AOwner) {
  SetName("PselCboxF");
  SetCaption("");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(360);
  SetClientHeight(120);

  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(this);
  Label1->SetBounds(16, 12, 328, 20);
  Label1->Font()->SetSize(11);
  Label1->SetCaption("貴方の名前を教えてください。");

  ComboBox1 = new TComboBox(this);
  ComboBox1->SetName("ComboBox1");
  ComboBox1->SetParent(this);
  ComboBox1->SetBounds(16, 40, 328, 21);
  ComboBox1->SetDropDownCount(20);
  ComboBox1->SetImeMode(imHira);
  ComboBox1->OnSelect = [this](TObject* Sender) { ComboBox1Select(Sender); };
  ComboBox1->OnKeyDown = [this](TObject* Sender, Word& Key, TShiftState Shift) {
    ComboBox1KeyDown(Sender, Key, Shift);
  };

  OkBtn = new TButton(this);
  OkBtn->SetName("OkBtn");
  OkBtn->SetParent(this);
  OkBtn->SetBounds(88, 76, 80, 28);
  OkBtn->SetCaption("はい");
  OkBtn->SetModalResult(mrYes);
  OkBtn->SetDefault(true);

  NoBtn = new TButton(this);
  NoBtn->SetName("NoBtn");
  NoBtn->SetParent(this);
  NoBtn->SetBounds(192, 76, 80, 28);
  NoBtn->SetCaption("いいえ");
  NoBtn->SetModalResult(mrCancel);

  OnActivate = [this](TObject* Sender) { FormActivate(Sender); };
  // Comes last, when the controls and handlers are in place.
  DoCreate();
}

void TPselCboxF::FormActivate(TObject*) {
  if (!ComboBox1->Text().empty() || ComboBox1->Items()->Count() == 0) {
    MoveMouseToControlInMail(OkBtn, 3, 1);
  } else {
    DropDownCombo(ComboBox1);
  }
}

void TPselCboxF::ComboBox1Select(TObject*) {
  // Looked up at the moment of the choice, so the caller can set it after the form is constructed.
  if (AutoAccept) {
    SetModalResult(mrYes);
  } else {
    MoveMouseToControlInMail(OkBtn, 3, 1);
  }
}

void TPselCboxF::ComboBox1KeyDown(TObject* Sender, Word& Key, TShiftState) {
  if (Key == VK_RETURN) {
    // A key of 0 counts as handled, so the combo does not process Enter a second time.
    Key = 0;
    ComboBox1Select(Sender);
  }
}

bool ShowChoiceDialog(AnsiString& Text, const AnsiString& Prompt, const AnsiString& Initial, bool AutoAccept,
                      Integer, const TStrings* List) {
  std::unique_ptr<TPselCboxF> form(new TPselCboxF(Application));
  form->AutoAccept = AutoAccept;
  form->Label1->SetCaption(Prompt);
  form->SetHeight(150);
  if (List != nullptr) form->ComboBox1->SetItems(List);
  // Items and text must be set before ShowModal, because FormActivate decides by them where to
  // lead the user.
  form->ComboBox1->SetText(Initial);
  const bool chosen = form->ShowModal() == mrYes;
  // Read while the form still exists; it is freed on return.
  if (chosen) Text = form->ComboBox1->Text();
  return chosen;
}
