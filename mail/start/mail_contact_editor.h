// The contact book editor TMail_IraiMF ("連絡帳") over "MailIrai.txt": the shared list editor with a panel
// of one contact's five fields. It changes the program-wide contact book only on "登録". Main thread only.
#pragma once

#include "mail/start/mail_host_editor.h"

class TMail_IraiMF : public TMailListEditorF {
 public:
  explicit TMail_IraiMF(TComponent* AOwner);
  AnsiString ClassName() const override { return "TMail_IraiMF"; }

  TPanel* ContactPanel;
  TEdit* NameEdit;
  TEdit* CodeEdit;  // "本人コ－ド": upper case, at most five characters
  TEdit* UserNameEdit;
  TEdit* AddressEdit;
  TEdit* MemoEdit;  // Enter keeps the contact without asking

 protected:
  void LoadSaved(TStrings* Lines) override;
  void ShowLine(const AnsiString& Line) override;
  AnsiString EditAreaLine() const override;
  AnsiString EditAreaError() const override;
  AnsiString EditAreaName() const override;
  // The panel's contact first replaces the shown line (unless the panel is empty), then IraiList := the
  // working copy, saved; sound 1.
  bool Register() override;

 private:
  TIRI_Data PanelData() const;
};

// Shows the contact book editor; true when it was closed with "登録". The pointer is put back afterwards.
bool ShowContactBookEditor();
