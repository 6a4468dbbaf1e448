// TPFEditF, the plain modal text editor ("エディタ－") of a list of lines: a memo with file, edit and print
// commands, sorting, a font size kept in the settings file, and OK / 中止 to hand the lines back or drop
// them (closing it otherwise, by its frame or "終了", asks which when the lines were changed). Also the
// printer's text output the editor and the tree outline print through. Main thread only.
#pragma once

#include "platform/vcl/action_list.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/tool_bar.h"

class TWinPlace;

// The modal results of OkBtn and NoBtn.
inline constexpr TModalResult kEditOk = 1;
inline constexpr TModalResult kEditDropped = 3;

class TPFEditF : public TForm {
 public:
  explicit TPFEditF(TComponent* AOwner);
  ~TPFEditF() override;
  AnsiString ClassName() const override { return "TPFEditF"; }

  TMainMenu* MainMenu1;
  TMenuItem* FileMenu;
  TMenuItem* EditMenu;
  TActionList* ActionList1;
  TAction* FileNew;
  TAction* FileOpen;
  TAction* FileSave;
  TAction* FileSaveAs;
  TAction* FilePrint;
  TAction* FileExit;
  TAction* EditUndo;
  TAction* EditCut;
  TAction* EditCopy;
  TAction* EditPaste;
  TAction* EditSelectAll;
  TToolBar* ToolBar1;
  TSpeedButton* SootBtn;
  TSpinEdit* SpinEdit1;
  TSpeedButton* OkBtn;
  TSpeedButton* NoBtn;
  TMemo* Memo1;
  TStatusBar* StatusBar1;
  TOpenDialog* OpenDialog1;
  TSaveDialog* SaveDialog1;
  TPrintDialog* PrintDialog1;
  TWinPlace* WinPlace1;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  // Closed neither with OK nor with 中止 (by the frame or "終了") after the lines were changed: asks
  // whether to hand them back, and closes with OK's result when told so.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Memo1Change(TObject* Sender);
  void SpinEdit1Change(TObject* Sender);
  void SootBtnClick(TObject* Sender);
  void FileNewExecute(TObject* Sender);
  void FileOpenExecute(TObject* Sender);
  // Both save commands: the save dialog from the open dialog's file name, then the memo into that file.
  void FileSaveExecute(TObject* Sender);
  void FilePrintExecute(TObject* Sender);
  // Both dialogs start in the folder sub of base (made when missing); with a file name both take it and
  // the memo loads it.
  void DirSet(const AnsiString& Base, const AnsiString& Sub, const AnsiString& FileName);

 private:
  TAction* NewAction(const AnsiString& Name, const AnsiString& Caption, TMenuItem* Menu,
                     std::function<void()> Run);

  // The memo's text as the editor was shown with it.
  AnsiString FShownText;
};

// Prints the lines one under another from the page's top-left corner in the font given, on as many pages
// as they fill, in one job titled Title. A printer failure gives the job up and raises EInOutError.
void PrintTextLines(const TStrings* Lines, const AnsiString& FontName, Integer FontSize, const AnsiString& Title);
