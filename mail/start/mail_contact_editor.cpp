/*
 * Converts a contact between a comma-separated line and five edit fields, while the base class
 * runs the list and its working copy Work. ShowLine splits a line into the fields, and PanelData
 * gathers them again for the line, the error check and Register. Nothing reaches IraiList or the
 * file until Register copies Work over.
 */
#include "mail/start/mail_contact_editor.h"

#include <memory>

#include "base/mouse_pointer.h"
#include "mail/mail_dialogs.h"
#include "mail/mail_sounds.h"
#include "platform/vcl/application.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_edit.h"

TMail_IraiMF::TMail_IraiMF(TComponent* AOwner)
    : TMailListEditorF(AOwner, "Mail_IraiMF", "デフォルト・連絡先", "連絡先名称", "44") {
  SetCaption("連絡帳");
  ContactPanel = new TPanel(this);
  ContactPanel->SetName("ContactPanel");
  ContactPanel->SetBounds(0, 0, 340, 200);
  ContactPanel->SetCaption("");
  struct Place {
    TEdit** Edit;
    const char* Name;
    const char* Label;
  };
  // Holds the addresses of the members, which the loop below fills. Rows are 32 apart, so the tops
  // run 8, 40, 72, 104, 136 and the last field ends at 160 in the 200 high panel.
  const Place places[kIraiFieldCount] = {
      {&NameEdit, "NameEdit", "名称"},           {&CodeEdit, "CodeEdit", "本人コ－ド"},
      {&UserNameEdit, "UserNameEdit", "ユーザー名"}, {&AddressEdit, "AddressEdit", "M・アドレス"},
      {&MemoEdit, "MemoEdit", "memo"},
  };
  Integer top = 8;
  for (const Place& p : places) {
    auto* label = new TLabel(this);
    label->SetParent(ContactPanel);
    label->SetCaption(p.Label);
    label->SetBounds(8, top + 4, 90, 18);
    auto* edit = new TEdit(this);
    edit->SetName(p.Name);
    edit->SetParent(ContactPanel);
    edit->SetBounds(100, top, 220, 24);
    edit->OnEnter = [](TObject* s) { HighlightControl(dynamic_cast<TControl*>(s)); };
    edit->OnExit = [](TObject* s) {
      if (HighlightedControlColor != clNone) dynamic_cast<TControl*>(s)->SetColor(HighlightedControlColor);
    };
    *p.Edit = edit;
    top += 32;
  }
  CodeEdit->SetCharCase(ecUpperCase);
  CodeEdit->SetMaxLength(5);
  AddressEdit->SetCharCase(ecLowerCase);
  UserNameEdit->OnExit = [this](TObject*) {
    if (HighlightedControlColor != clNone) UserNameEdit->SetColor(HighlightedControlColor);
    const AnsiString name = UserNameEdit->Text();
    if (name.find('@') != AnsiString::npos && AskYesNo("M・アドレスにコピ－しますか？")) AddressEdit->SetText(name);
  };
  MemoEdit->OnKeyDown = [this](TObject*, Word& Key, TShiftState) {
    if (Key != VK_RETURN) return;
    // Marks Enter as used up, so the edit does not handle it as well.
    Key = 0;
    StoreAndGoOn();
  };
  FinishLayout(ContactPanel);
}

void TMail_IraiMF::LoadSaved(TStrings* Lines) {
  LoadSavedLines(LoadContactBook, MailIraiFileName(), IraiList, CurIrai, Lines);
}

void TMail_IraiMF::ShowLine(const AnsiString& Line) {
  const TIRI_Data data = ContactLineToRecord(Line);
  // The order must match the kIrai indices and the same array in PanelData, or fields would change
  // places on saving.
  TEdit* const edits[kIraiFieldCount] = {NameEdit, CodeEdit, UserNameEdit, AddressEdit, MemoEdit};
  for (Integer i = 0; i < kIraiFieldCount; ++i) edits[i]->SetText(data.Items[i]);
}

TIRI_Data TMail_IraiMF::PanelData() const {
  TIRI_Data data;
  const TEdit* const edits[kIraiFieldCount] = {NameEdit, CodeEdit, UserNameEdit, AddressEdit, MemoEdit};
  for (Integer i = 0; i < kIraiFieldCount; ++i) data.Items[i] = edits[i]->Text();
  data.Items[kIraiCode] = NormalizePersonalCode(data.Items[kIraiCode]);
  return data;
}

AnsiString TMail_IraiMF::EditAreaLine() const { return ContactRecordToLine(PanelData()); }

AnsiString TMail_IraiMF::EditAreaError() const { return ContactRecordError(PanelData()); }

AnsiString TMail_IraiMF::EditAreaName() const { return NameEdit->Text(); }

bool TMail_IraiMF::Register() {
  // Five blank fields equal a default record and are not stored, so no blank contact gets into the
  // list.
  const bool empty = PanelData() == TIRI_Data{};
  if (!empty && !StoreEditArea()) return false;
  // SaveContactBook is given only a file name and writes IraiList, so the working copy has to be
  // taken over first.
  IraiList.Assign(&Work);
  const bool saved = SaveContactBook(MailIraiFileName());
  PlaySoundNoInMail(1);
  return saved;
}

bool ShowContactBookEditor() {
  // Declared before the form and so destroyed after it: the pointer goes back once the form is
  // gone.
  const TMousePosKeeper pointer;
  std::unique_ptr<TMail_IraiMF> form(new TMail_IraiMF(Application));
  return form->ShowModal() == mrOk;
}
