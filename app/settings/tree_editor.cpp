/*
 * Edits a tree of texts in a window that works on its own copy of the caller's nodes.
 * PtreevItemSet_Call copies the nodes into TrV, shows the form modally and copies them back only
 * when the result is kTreeEditRegistered. In between, the selected node of TrV is the state the
 * handlers share: TrVChange shows it in LaEd1, Memo1 and the status bar, and RenameSelected writes
 * a typed text back to it. Typed texts pass through ClassNodeText, so they fit the
 * one-line-per-node form that the load and save buttons use. Mode decides which routine prints and
 * whether sub items can be made.
 */
#include "app/settings/tree_editor.h"

#include <memory>

#include "app/clients/class_tree.h"
#include "app/settings/tree_file.h"
#include "base/file_dialogs.h"
#include "base/folders.h"
#include "services/form_print.h"
#include "services/tree_print.h"
#include "base/help.h"
#include "base/ime.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/sounds.h"
#include "base/view_helpers.h"
#include "controls/cute_button.h"
#include "controls/pl_button.h"
#include "controls/tr_view.h"
#include "controls/win_place.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/tool_bar.h"

// In a dialog filter the part before the bar is the label shown to the person and the part after
// it is the file mask.
const char* const kTreeFileFilter = "TreeV|*.tvt";

namespace {

// The colour of a side button under the mouse.
constexpr TColor kHotButtonColor = 4227327;
// The print size the editor starts with until the person chooses another.
constexpr SmallInt kDefaultPrintSize = 15;
// Holds the 160 wide controls of the panel with a margin of 8 on both sides: 8 + 160 + 8 = 176.
// Changing it means changing the bounds given to those controls as well.
constexpr Integer kSideWidth = 176;

}  // namespace

TPtreevItemSetF::TPtreevItemSetF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("PtreevItemSetF");
  SetCaption("");
  SetWidth(605);
  SetHeight(711);
  SetBorderIcons(0);

  ToolBar1 = new TToolBar(this);
  ToolBar1->SetName("ToolBar1");
  ToolBar1->SetParent(this);
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetHeight(30);
  ToolBar1->SetShowCaptions(true);
  // Wide enough for the two-character captions (削除, 印刷) beside the digits.
  ToolBar1->SetButtonWidth(32);
  // Addresses of the members, so that the loop can fill them. The index serves as name suffix,
  // caption and Tag, and the Tag is the level TrvOpenCloseButton hands to SetExpandLevel: the
  // button captioned 2 carries Tag 2 and opens the tree to level 2.
  TToolButton** expandButtons[] = {&ToolButton1, &ToolButton2, &ToolButton3, &ToolButton4};
  const char* const expandHints[] = {"全て閉じる", "第1階層まで開く", "第2階層まで開く", "全て開く"};
  for (Integer i = 0; i < 4; ++i) {
    TToolButton* b = new TToolButton(this);
    b->SetName("ToolButton" + IntToStr(i + 1));
    b->SetParent(ToolBar1);
    b->SetTag(i);
    b->SetCaption(IntToStr(i));
    b->SetHint(expandHints[i]);
    b->OnClick = [this](TObject* s) { TrvOpenCloseButton(s); };
    *expandButtons[i] = b;
  }
  ToolButton5 = new TToolButton(this);
  ToolButton5->SetName("ToolButton5");
  ToolButton5->SetParent(ToolBar1);
  ToolButton5->SetCaption("削除");
  ToolButton5->SetHint("削除");
  ToolButton5->OnClick = [this](TObject* s) { CuteButton3Click(s); };
  PrnSizBtn = new TSpinEdit(this);
  PrnSizBtn->SetName("PrnSizBtn");
  PrnSizBtn->SetParent(ToolBar1);
  PrnSizBtn->SetWidth(50);
  PrnSizBtn->SetMinValue(6);
  PrnSizBtn->SetMaxValue(40);
  PrnSizBtn->SetHint("文字の大きさ");
  ToolButton6 = new TToolButton(this);
  ToolButton6->SetName("ToolButton6");
  ToolButton6->SetParent(ToolBar1);
  ToolButton6->SetCaption("印刷");
  ToolButton6->SetHint("印刷");
  ToolButton6->OnClick = [this](TObject* s) { ToolButton6Click(s); };
  HelpBtn = new TSpeedButton(this);
  HelpBtn->SetName("HelpBtn");
  HelpBtn->SetParent(ToolBar1);
  HelpBtn->SetWidth(26);
  HelpBtn->SetCaption("?");
  HelpBtn->SetHint("Help");
  HelpBtn->OnClick = [this](TObject* s) { HelpBtnClick(s); };
  BtnScCopy = new TSpeedButton(this);
  BtnScCopy->SetName("BtnScCopy");
  BtnScCopy->SetParent(ToolBar1);
  BtnScCopy->SetWidth(40);
  BtnScCopy->SetCaption("ｺﾋﾟ-");
  BtnScCopy->SetHint("画面ｺﾋﾟ-");
  BtnScCopy->OnClick = [this](TObject* s) { BtnScCopyClick(s); };

  SidePn = new TPanel(this);
  SidePn->SetName("SidePn");
  SidePn->SetParent(this);
  SidePn->SetAlign(alRight);
  SidePn->SetWidth(kSideWidth);
  SidePn->SetCaption("");
  HeadLb = new TLabel(this);
  HeadLb->SetName("HeadLb");
  HeadLb->SetParent(SidePn);
  HeadLb->SetBounds(8, 8, 160, 18);
  HeadLb->SetCaption("文字列");
  LaEd1 = new TEdit(this);
  LaEd1->SetName("LaEd1");
  LaEd1->SetParent(SidePn);
  LaEd1->SetBounds(8, 30, 160, 24);
  LaEd1->SetImeMode(imHira);
  LaEd1->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { LaEd1KeyDown(s, k, sh); };
  // The side buttons stand 34 apart, 28 of height and 6 of gap: 64, 98, 132. The place at 166
  // stays empty, which sets the two file buttons at 200 and 234 apart from those that change
  // nodes.
  CuteButton1 = NewSideButton("CuteButton1", "新規作成", 64);
  CuteButton1->OnClick = [this](TObject* s) { CuteButton1Click(s); };
  CuteButton1->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { CuteButton1KeyDown(s, k, sh); };
  CuteButton2 = NewSideButton("CuteButton2", "ｻﾌﾞｱｲﾃﾑの作成", 98);
  CuteButton2->OnClick = [this](TObject* s) { CuteButton2Click(s); };
  CuteButton3 = NewSideButton("CuteButton3", "削　除", 132);
  CuteButton3->OnClick = [this](TObject* s) { CuteButton3Click(s); };
  LoadBtn = NewSideButton("LoadBtn", "読み込み（参照）", 200);
  LoadBtn->OnClick = [this](TObject* s) { LoadBtnClick(s); };
  SaveBtn = NewSideButton("SaveBtn", "書き込み（参照）", 234);
  SaveBtn->OnClick = [this](TObject* s) { SaveBtnClick(s); };
  BtnOK = new TSpeedButton(this);
  BtnOK->SetName("BtnOK");
  BtnOK->SetParent(SidePn);
  // Above the side panel's lower edge, which the memo and the status bar under it leave at 589.
  BtnOK->SetBounds(8, 548, 76, 32);
  BtnOK->SetCaption("登録");
  BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
  BtnNO = new TSpeedButton(this);
  BtnNO->SetName("BtnNO");
  BtnNO->SetParent(SidePn);
  BtnNO->SetBounds(92, 548, 76, 32);
  BtnNO->SetCaption("中止");
  BtnNO->OnClick = [this](TObject* s) { BtnNOClick(s); };

  MemoPn = new TPanel(this);
  MemoPn->SetName("MemoPn");
  MemoPn->SetParent(this);
  MemoPn->SetAlign(alBottom);
  MemoPn->SetHeight(72);
  MemoPn->SetCaption("");
  plButton2 = new TplButton(this);
  plButton2->SetName("plButton2");
  plButton2->SetParent(MemoPn);
  plButton2->SetAlign(alRight);
  plButton2->SetWidth(60);
  plButton2->CaptionA()->SetCaption("適用");
  plButton2->OnClick = [this](TObject* s) { plButton2Click(s); };
  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  Memo1->SetParent(MemoPn);
  Memo1->SetAlign(alClient);
  Memo1->SetImeMode(imHira);

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->SetTop(Height());  // below the memo
  StatusBar1->SetAlign(alBottom);
  StatusBar1->Panels()->Add()->SetWidth(400);
  StatusBar1->Panels()->Add()->SetWidth(100);

  TrV = new TTrView(this);
  TrV->SetName("TrV");
  TrV->SetParent(this);
  // Takes the room left over by the tool bar, the side panel, the memo panel and the status bar,
  // which are aligned to the edges.
  TrV->SetAlign(alClient);
  TrV->SetMultiSelect(true);
  TrV->SetRowSelect(true);
  TrV->SetHideSelection(false);
  TrV->SetDragMode(dmAutomatic);
  TrV->Font()->SetName("ＭＳ Ｐゴシック");
  TrV->Font()->SetHeight(-18);
  TrV->Font()->SetStyle(fsBold);
  TrV->OnChange = [this](TObject* s, TTreeNode* n) { TrVChange(s, n); };
  TrV->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { TrVKeyDown(s, k, sh); };
  // A text edited in the tree itself is corrected through the reference S, so it follows the same
  // rule as one entered through LaEd1 or Memo1.
  TrV->OnEdited = [](TObject*, TTreeNode*, AnsiString& S) { S = ClassNodeText(S); };
  TrV->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    TrV->TreeMouseDown(b, sh, x, y);
  };
  TrV->OnDragOver = [this](TObject*, TObject* src, Integer x, Integer y, TDragState st, bool& accept) {
    TrV->TreeDragOver(src, x, y, st, accept);
  };
  TrV->OnDragDrop = [this](TObject*, TObject* src, Integer x, Integer y) { TrV->TreeDragDrop(src, x, y); };
  TrV->OnCustomDrawItem = [this](TCustomTreeView*, TTreeNode* n, TCustomDrawState st, bool& defaultDraw) {
    defaultDraw = false;
    TrV->DrawTreeNode(n, st, defaultDraw);
  };
  TrV->OnCollapsing = [this](TObject*, TTreeNode* n, bool& allow) { TrV->TreeCollapsing(n, allow); };

  PrintDialog1 = new TPrintDialog(this);
  PrintDialog1->SetName("PrintDialog1");
  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  // Connected only now because PrnSizBtnChange uses TrV, which is created long after the spin box.
  PrnSizBtn->OnChange = [this](TObject* s) { PrnSizBtnChange(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnResize = [this](TObject* s) { FormResize(s); };
  EndLoading();
}

// DoDestroy is called here, while the members of this class still exist; when a base destructor
// runs they are already gone.
TPtreevItemSetF::~TPtreevItemSetF() { DoDestroy(); }

// Makes one button of the side column; the caller adds the click handler. SidePn must exist by
// then, since it becomes the parent whose colour CuteBtnMouseLeave reads.
TCuteButton* TPtreevItemSetF::NewSideButton(const char* Name, const char* Caption, Integer Top) {
  TCuteButton* b = new TCuteButton(this);
  b->SetName(Name);
  b->SetParent(SidePn);
  b->SetBounds(8, Top, 160, 28);
  b->SetCaption(Caption);
  b->OnMouseEnter = [this](TObject* s) { CuteBtnMouseEnter(s); };
  b->OnMouseLeave = [this](TObject* s) { CuteBtnMouseLeave(s); };
  return b;
}

void TPtreevItemSetF::FormCreate(TObject*) {
  WinPlace1->RestorePlacement();
  // Setting the value also sets the tree's font, through PrnSizBtnChange. The form's name is the
  // settings section, so renaming the form would lose the stored size.
  PrnSizBtn->SetValue(IniReadShort(Name(), "PrnSizBtn", kDefaultPrintSize));
  EnsureProgramFolders();
}

void TPtreevItemSetF::FormActivate(TObject*) {
  // Shows the top nodes with their children and selects the first node, so that the edits have a
  // node to work on at once. An empty tree has no first node and keeps no selection.
  TrV->SetExpandLevel(1);
  TTreeNode* first = TrV->Items()->GetFirstNode();
  if (first != nullptr) TrV->SetSelected(first);
}

// Runs for a dropped edit too, so the print size and the window place are kept whether or not the
// tree is registered.
void TPtreevItemSetF::FormClose(TObject*, TCloseAction&) {
  IniWriteShort(Name(), "PrnSizBtn", static_cast<SmallInt>(PrnSizBtn->Value()));
  WinPlace1->SavePlacement();
}

void TPtreevItemSetF::FormResize(TObject*) { StatusBar1->Panels()->Items(0)->SetWidth(TrV->Width()); }

void TPtreevItemSetF::PrnSizBtnChange(TObject*) { TrV->Font()->SetSize(PrnSizBtn->Value()); }

void TPtreevItemSetF::TrvOpenCloseButton(TObject* Sender) {
  TrV->SetExpandLevel(static_cast<TComponent*>(Sender)->Tag());
}

// Moves the focus to LaEd1 so that the next text typed there names the new node. This relies on
// AddNode leaving that node selected, because RenameSelected writes to the selection.
void TPtreevItemSetF::Tr_Add_Call() {
  TrV->AddNode();
  LaEd1->SetFocus();
}

void TPtreevItemSetF::CuteButton1Click(TObject*) { Tr_Add_Call(); }

void TPtreevItemSetF::CuteButton1KeyDown(TObject*, Word& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  // A zeroed key counts as handled; otherwise the button could answer the same Enter with a click
  // and add a second node.
  Key = 0;
  Tr_Add_Call();
}

void TPtreevItemSetF::CuteButton2Click(TObject*) { TrV->AddChildNode(); }

void TPtreevItemSetF::CuteButton3Click(TObject*) { TrV->DeleteSelectedNode(); }

// Puts the text into the selected node and returns to the add button, which lets a person add and
// name nodes with Enter alone. Without a selection the text goes nowhere, but the pointer still
// moves.
void TPtreevItemSetF::RenameSelected(const AnsiString& Text) {
  TTreeNode* node = TrV->Selected();
  if (node != nullptr) {
    node->SetText(ClassNodeText(Text));
    TrV->SetModified(true);
    // A new text is no change of selection, so the display is refreshed by hand. The edits then
    // show the text as stored: " 麺" typed in LaEd1 comes back as "麺".
    TrVChange(TrV, node);
  }
  PutPointerOnControl(CuteButton1, 1);
}

void TPtreevItemSetF::LaEd1KeyDown(TObject*, Word& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  RenameSelected(LaEd1->Text());
}

// The memo can hold several lines, but a node cannot: ClassNodeText joins them, so "a" and "b" on
// two lines become "ab".
void TPtreevItemSetF::plButton2Click(TObject*) { RenameSelected(Memo1->Text()); }

void TPtreevItemSetF::TrVKeyDown(TObject*, Word& Key, TShiftState Shift) {
  // The right arrow leads to the side edit instead of opening the node, so it must be caught
  // before TreeKeyDown sees it.
  if (Key == VK_RIGHT) {
    LaEd1->SetFocus();
    return;
  }
  TrV->TreeKeyDown(Key, Shift);
}

// Brings everything that mirrors the selection up to date; a null Node empties the edits and the
// status panel. Text typed but not yet applied is overwritten.
void TPtreevItemSetF::TrVChange(TObject*, TTreeNode* Node) {
  const AnsiString text = Node != nullptr ? Node->Text() : AnsiString();
  Memo1->SetText(text);
  LaEd1->SetText(text);
  AnsiString panel;
  // A node with children shows its whole branch, such as "主食,ご飯,白飯,パン"; a leaf shows just its own
  // text.
  if (Node != nullptr && Node->HasChildren()) {
    TreeNodeTexts(Node, panel);
  } else {
    panel = text;
  }
  StatusBar1->Panels()->Items(0)->SetText(panel);
  // Sub items can be made only under a top node and only in mode 3. PtreevItemSet_Call sets mode
  // 1, so the button stays hidden there.
  CuteButton2->SetVisible(Mode == 3 && Node != nullptr && Node->Level() == 0);
}

void TPtreevItemSetF::LoadBtnClick(TObject*) {
  EnsureProgramFolders();
  const AnsiString file = OpenFileDialog(BTextFolder, kTreeFileFilter, "tvt", "");
  if (file.empty()) return;
  LoadClassTree(TrV, file);
  // The nodes on display have been replaced, so the edits and the status bar are refilled from the
  // new selection, or emptied if there is none.
  TrVChange(TrV, TrV->Selected());
}

void TPtreevItemSetF::SaveBtnClick(TObject*) {
  EnsureProgramFolders();
  const AnsiString file = SaveFileDialog(BTextFolder, kTreeFileFilter, "tvt", "");
  // An empty name means the dialog was cancelled. Saving writes a file only; the caller's nodes
  // still wait for the form to be registered.
  if (!file.empty()) SaveClassTree(TrV, file);
}

void TPtreevItemSetF::ToolButton6Click(TObject*) {
  if (!PrintDialog1->Execute()) return;
  if (Mode == 4) {
    PrnTreeView(Caption(), TrV, PrnSizBtn->Value(), 4);
  } else {
    PrintTreeOutline(TrV, Caption(), PrnSizBtn->Value(), 4);
  }
}

// A modal form ends through its result, which ShowModal returns to the caller. A form shown
// otherwise has nobody waiting for the result and is simply closed.
void TPtreevItemSetF::Finish(TModalResult Result) {
  if (Modal()) {
    SetModalResult(Result);
  } else {
    Close();
  }
}

void TPtreevItemSetF::BtnOKClick(TObject*) { Finish(kTreeEditRegistered); }

void TPtreevItemSetF::BtnNOClick(TObject*) { Finish(kTreeEditDropped); }

void TPtreevItemSetF::HelpBtnClick(TObject*) { ShowHelpContext(0, "46"); }

void TPtreevItemSetF::BtnScCopyClick(TObject*) { PrintFormLast(this); }

void TPtreevItemSetF::CuteBtnMouseEnter(TObject* Sender) {
  static_cast<TControl*>(Sender)->SetColor(kHotButtonColor);
}

void TPtreevItemSetF::CuteBtnMouseLeave(TObject* Sender) {
  TControl* button = static_cast<TControl*>(Sender);
  // The resting colour is taken from the parent and not remembered, so a button given a colour of
  // its own would lose it after the first hover.
  button->SetColor(button->Parent()->Color());
}

// The unique_ptr deletes the form on return although Application owns it, so the edited nodes must
// be copied out before that. Mode and the nodes are set before ShowModal because the form's
// handlers read them while it is shown.
bool PtreevItemSet_Call(TTreeNodes* Nodes, const AnsiString& Caption) {
  std::unique_ptr<TPtreevItemSetF> form(new TPtreevItemSetF(Application));
  form->Mode = 1;
  form->SetCaption(Caption);
  form->TrV->Items()->Assign(Nodes);
  const bool registered = form->ShowModal() == kTreeEditRegistered;
  PlayOkSound(registered);
  if (registered) Nodes->Assign(form->TrV->Items());
  return registered;
}
