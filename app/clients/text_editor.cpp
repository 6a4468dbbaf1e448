/*
 * Builds a modal memo editor in code and prints lines of text. PFEdit_Call copies the caller's
 * lines into the memo, shows the form and copies them back only when the modal result is kEditOk.
 * The toolbar buttons set that result directly, while any other way of closing passes through
 * FormCloseQuery, which compares the memo with the text saved by FormShow. Menu commands are
 * actions made by NewAction, and printing goes through PrintTextLines, which does not depend on
 * the form.
 */
#include "app/clients/text_editor.h"

#include <algorithm>
#include <memory>

#include "app/clients/dish_classes.h"
#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/text_files.h"
#include "controls/win_place.h"
#include "services/yes_or_no3.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/application.h"
#include "platform/vcl/printers.h"

namespace {

const char* const kTextFilter = "Text File|*.Txt|すべてのファイル (*.*)|*.*";
// Replaces the first status panel's text once the memo has changed.
const char* const kEditedText = "編集後の結果を戻すには、OKボタンを押します。";

}  // namespace

// Creates the components with the form as owner, so it frees them. The form's events are connected
// near the end, because FormCreate already uses WinPlace1, SpinEdit1 and Memo1.
TPFEditF::TPFEditF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("PFEditF");
  SetCaption("エディタ－");
  SetClientWidth(560);
  SetClientHeight(420);

  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetName("MainMenu1");
  FileMenu = new TMenuItem(this);
  FileMenu->SetName("FileMenu");
  FileMenu->SetCaption("ファイル");
  MainMenu1->Items()->Add(FileMenu);
  EditMenu = new TMenuItem(this);
  EditMenu->SetName("EditMenu");
  EditMenu->SetCaption("編集");
  MainMenu1->Items()->Add(EditMenu);
  SetMenu(MainMenu1);

  FileNew = NewAction("FileNew", "新規作成(&N)", FileMenu, [this] { FileNewExecute(this); });
  FileOpen = NewAction("FileOpen", "開く(&O)...", FileMenu, [this] { FileOpenExecute(this); });
  FileSave = NewAction("FileSave", "上書き保存(&S)", FileMenu, [this] { FileSaveExecute(this); });
  FileSaveAs = NewAction("FileSaveAs", "名前をつけて保存(&A)...", FileMenu, [this] { FileSaveExecute(this); });
  FilePrint = NewAction("FilePrint", "印刷(&P)", FileMenu, [this] { FilePrintExecute(this); });
  // Closing a modal form this way gives mrCancel, so this command leads to the same question as
  // the window frame.
  FileExit = NewAction("FileExit", "終了(&X)", FileMenu, [this] { Close(); });
  // Memo1 is created further down. That is fine because the lambdas capture the form and read the
  // member only when the command runs.
  EditUndo = NewAction("EditUndo", "元に戻す(&U)", EditMenu, [this] { Memo1->Undo(); });
  EditCut = NewAction("EditCut", "切り取り(&T)", EditMenu, [this] { Memo1->CutToClipboard(); });
  EditCopy = NewAction("EditCopy", "コピー(&C)", EditMenu, [this] { Memo1->CopyToClipboard(); });
  EditPaste = NewAction("EditPaste", "貼り付け(&P)", EditMenu, [this] { Memo1->PasteFromClipboard(); });
  EditSelectAll = NewAction("EditSelectAll", "全てを選択(&L)", EditMenu, [this] { Memo1->SelectAll(); });

  ToolBar1 = new TToolBar(this);
  ToolBar1->SetName("ToolBar1");
  ToolBar1->SetParent(this);
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetHeight(30);

  SootBtn = new TSpeedButton(this);
  SootBtn->SetName("SootBtn");
  SootBtn->SetParent(ToolBar1);
  SootBtn->SetBounds(4, 2, 60, 26);
  SootBtn->SetCaption("ソ－ト");
  SootBtn->SetHint("文章の　\r\nソ－ト");
  SootBtn->OnClick = [this](TObject* s) { SootBtnClick(s); };

  SpinEdit1 = new TSpinEdit(this);
  SpinEdit1->SetName("SpinEdit1");
  SpinEdit1->SetParent(ToolBar1);
  SpinEdit1->SetBounds(70, 3, 50, 24);
  // The range comes before the value and also limits what is read from the settings later: 60
  // becomes 50.
  SpinEdit1->SetMinValue(5);
  SpinEdit1->SetMaxValue(50);
  SpinEdit1->SetValue(10);

  OkBtn = new TSpeedButton(this);
  OkBtn->SetName("OkBtn");
  OkBtn->SetParent(ToolBar1);
  OkBtn->SetBounds(400, 2, 70, 26);
  OkBtn->SetCaption("OK");
  OkBtn->SetHint("編集結果を呼び出し元に、反映します。");
  // A speed button has no modal result of its own, so the click sets it on the form.
  OkBtn->OnClick = [this](TObject*) { SetModalResult(kEditOk); };

  NoBtn = new TSpeedButton(this);
  NoBtn->SetName("NoBtn");
  NoBtn->SetParent(ToolBar1);
  NoBtn->SetBounds(476, 2, 70, 26);
  NoBtn->SetCaption("中止");
  NoBtn->SetHint("編集結果を破棄し、中断します。");
  // kEditDropped differs from mrCancel, and that is how FormCloseQuery tells this button, which
  // asks nothing, from the window frame.
  NoBtn->OnClick = [this](TObject*) { SetModalResult(kEditDropped); };

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->SetAlign(alBottom);
  StatusBar1->Panels()->Add()->SetWidth(400);
  StatusBar1->Panels()->Items(0)->SetText("呼び出し元に結果を戻すには、OKボタンをおします。");
  StatusBar1->Panels()->Add()->SetWidth(100);

  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  Memo1->SetParent(this);
  // The memo takes the space left between the toolbar and the status bar.
  Memo1->SetAlign(alClient);
  Memo1->SetImeMode(imHira);
  Memo1->SetScrollBars(ssBoth);

  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->SetName("OpenDialog1");
  OpenDialog1->SetFilter(kTextFilter);
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->SetName("SaveDialog1");
  SaveDialog1->SetFilter(kTextFilter);
  // A file name entered without an extension is saved with .Txt.
  SaveDialog1->SetDefaultExt("*.Txt");
  // A relative folder, in force until DirSet gives both dialogs a full one.
  SaveDialog1->SetInitialDir("Sanshou");
  PrintDialog1 = new TPrintDialog(this);
  PrintDialog1->SetName("PrintDialog1");

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  EndLoading();
}

// Called here, while the members of this class still exist, and not left to a base destructor.
TPFEditF::~TPFEditF() { DoDestroy(); }

// Makes an action and a menu item bound to it, both owned by the form. The item takes its caption
// and click from the action, and its name is the action's name plus "Item", so FileOpen gives
// FileOpenItem; the names must stay unique within the form.
TAction* TPFEditF::NewAction(const AnsiString& Name, const AnsiString& Caption, TMenuItem* Menu,
                             std::function<void()> Run) {
  TAction* action = new TAction(this);
  action->SetName(Name);
  action->SetCaption(Caption);
  action->SetActionList(ActionList1);
  action->OnExecute = [Run](TObject*) { Run(); };
  TMenuItem* item = new TMenuItem(this);
  item->SetName(Name + "Item");
  item->SetAction(action);
  Menu->Add(item);
  return action;
}

void TPFEditF::FormCreate(TObject*) {
  WinPlace1->RestorePlacement();
  SpinEdit1->SetValue(IniReadInt(Name(), "SpinEdit1", 10));
  // Set directly, because the spin edit's change handler is not connected yet.
  Memo1->Font()->SetSize(SpinEdit1->Value());
  SetMemoMargins(Memo1, 50, 10);
  // Set after the first value so that reading the setting does not count as the person's change.
  SpinEdit1->OnChange = [this](TObject* s) { SpinEdit1Change(s); };
  Memo1->OnChange = [this](TObject* s) { Memo1Change(s); };
}

// PFEdit_Call fills the memo before showing the form, so this is the text as the caller handed it
// over.
void TPFEditF::FormShow(TObject*) { FShownText = Memo1->Text(); }

void TPFEditF::FormCloseQuery(TObject*, bool&) {
  // The texts are compared, not a changed flag, so an edit that was undone again raises no
  // question.
  if (ModalResult() != mrCancel || Memo1->Text() == FShownText) return;
  // Refusing leaves mrCancel in place. The form closes either way, since CanClose is not touched.
  if (AskOkNo(Caption(), ",編集結果を呼び出し元に、,反映しますか？,", 11)) SetModalResult(kEditOk);
}

// Runs for every way of closing, so the font size and the window position are kept even when the
// edit is dropped.
void TPFEditF::FormClose(TObject*, TCloseAction&) {
  IniWriteInt(Name(), "SpinEdit1", SpinEdit1->Value());
  WinPlace1->SavePlacement();
}

void TPFEditF::Memo1Change(TObject*) { StatusBar1->Panels()->Items(0)->SetText(kEditedText); }

void TPFEditF::SpinEdit1Change(TObject*) { Memo1->Font()->SetSize(SpinEdit1->Value()); }

// Sorts a copy, since the memo's own lines cannot sort themselves, and then replaces the whole
// text. Equal lines are all kept.
void TPFEditF::SootBtnClick(TObject*) {
  TStringList lines;
  lines.Assign(Memo1->Lines());
  lines.Sort();
  Memo1->Lines()->Assign(&lines);
}

void TPFEditF::FileNewExecute(TObject*) { Memo1->Lines()->Clear(); }

void TPFEditF::FileOpenExecute(TObject*) {
  if (OpenDialog1->Execute()) LoadMemoFromFile(Memo1, OpenDialog1->FileName());
}

void TPFEditF::FileSaveExecute(TObject*) {
  // Each save starts again from the open dialog's name, not from the name chosen at the last save.
  SaveDialog1->SetFileName(OpenDialog1->FileName());
  if (SaveDialog1->Execute()) SaveMemoToFile(Memo1, SaveDialog1->FileName());
}

void TPFEditF::FilePrintExecute(TObject*) {
  if (!PrintDialog1->Execute()) return;
  PrintTextLines(Memo1->Lines(), Memo1->Font()->Name(), Memo1->Font()->Size(), Caption());
}

// FileName is used as given and is not joined to the folder, so it needs its own path. An empty
// one sets only the folders and leaves the memo alone.
void TPFEditF::DirSet(const AnsiString& Base, const AnsiString& Sub, const AnsiString& FileName) {
  const AnsiString folder = ForceSubFolder(Base, Sub);
  OpenDialog1->SetInitialDir(folder);
  SaveDialog1->SetInitialDir(folder);
  if (FileName.empty()) return;
  OpenDialog1->SetFileName(FileName);
  SaveDialog1->SetFileName(FileName);
  LoadMemoFromFile(Memo1, FileName);
}

bool PFEdit_Call(TStrings* Lines) {
  // Application is the owner, yet the form is freed on return, even if showing it raises an
  // exception.
  std::unique_ptr<TPFEditF> form(new TPFEditF(Application));
  form->Memo1->Lines()->Assign(Lines);
  const bool ok = form->ShowModal() == kEditOk;
  if (ok) Lines->Assign(form->Memo1->Lines());
  return ok;
}

void PrintTextLines(const TStrings* Lines, const AnsiString& FontName, Integer FontSize, const AnsiString& Title) {
  TPrinter* printer = Printer();
  try {
    printer->SetTitle(Title);
    printer->BeginDoc();
    TCanvas* canvas = printer->Canvas();
    canvas->Font()->SetName(FontName);
    canvas->Font()->SetSize(FontSize);
    // Measured after the font is set, as the height depends on it; at least 1, so that y always
    // advances.
    const Integer lineHeight = std::max<Integer>(1, canvas->TextHeight("あ"));
    Integer y = 0;
    for (Integer i = 0; i < Lines->Count(); ++i) {
      // Breaks before a line that would cross the bottom edge. With a page height of 1000 and
      // lines of 300, three lines fit, and the fourth would end at 1200 and starts a new page. The
      // test y > 0 keeps a line taller than the page from producing an empty page before it.
      if (y > 0 && y + lineHeight > printer->PageHeight()) {
        printer->NewPage();
        y = 0;
      }
      canvas->TextOut(0, y, Lines->Strings(i));
      y += lineHeight;
    }
    printer->EndDoc();
  } catch (const Exception& e) {
    // BeginDoc itself may have failed, in which case there is no job to abort.
    if (printer->Printing()) printer->Abort();
    throw EInOutError(e.Message(), 103);
  }
}
