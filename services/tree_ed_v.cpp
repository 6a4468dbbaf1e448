/*
 * Builds the tree frame in code and turns button clicks, menu commands and keys into edits of Tv.
 * Commands that share a handler are told apart by the Tag of the button or menu item that sent
 * them. Cut, copy, delete and move down all fill TvDum through TvCutOrCopy, and TvPaste reads it
 * back without emptying it, so one buffer serves them all. Renaming through the panel takes two
 * steps: Tr_Chenji_NodeName_Call loads the selected text and NodeNameEDitChengi applies or drops
 * it. The system clipboard is a separate route that carries plain text only.
 */
#include "services/tree_ed_v.h"

#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/clipboard.h"

// Lines are appended, so what the list already holds stays. With "a\tb\r\nc" the TAB moves "a"
// into line, the CR moves "b" after it, the LF adds "ab", and the "c" left in cell is added after
// the loop. Empty text adds nothing, while a lone LF adds one empty line.
void Clipbord2List(const AnsiString& text, TStrings* list) {
  AnsiString line;
  AnsiString cell;
  // True once the current line has received any character, even a TAB or CR, and false again after
  // an LF. It keeps text that ends with a line feed from producing an extra empty line.
  bool pending = false;
  for (char c : text) {
    if (c == '\t') {
      line += cell;
      cell.clear();
      pending = true;
    } else if (c == '\r') {
      line += cell;
      cell.clear();
      pending = true;
    } else if (c == '\n') {
      line += cell;
      list->Add(line);
      line.clear();
      cell.clear();
      pending = false;
    } else {
      cell += c;
      pending = true;
    }
  }
  // A copied cell range usually ends with a line feed, but a text copied by hand often does not.
  if (pending) list->Add(line + cell);
}

TTreeEdVFm::TTreeEdVFm(TComponent* AOwner) : TFrame(AOwner) {
  SetName("TrdV");
  TBarUp = new TToolBar(this);
  TBarUp->SetName("TBarUp");
  TBarUp->SetParent(this);
  TBarUp->SetAlign(alTop);
  // The bars have no pictures: their buttons say what they do by their captions.
  TBarUp->SetShowCaptions(true);

  BarLtDispCk = new TCheckBox(this);
  BarLtDispCk->SetName("BarLtDispCk");
  BarLtDispCk->SetParent(TBarUp);
  BarLtDispCk->SetCaption("");
  BarLtDispCk->SetWidth(17);
  // The vertical bar is hidden when the viewer opens, so the box starts unchecked with it.
  BarLtDispCk->SetChecked(false);
  // Attached only after SetChecked, because the handler uses TBarLt, which is created further
  // down.
  BarLtDispCk->OnClick = [this](TObject* s) { BarLtDispCkClick(s); };

  // The tags 0 to 3 of these four buttons are the levels that TvOpenCloseButton hands to
  // SetExpandLevel. FontSetBtnClick does not read its tag.
  ToolButton11 = AddButton(TBarUp, "ToolButton11", "閉", "", 0, &TTreeEdVFm::TvOpenCloseButton);
  ToolButton12 = AddButton(TBarUp, "ToolButton12", "1", "", 1, &TTreeEdVFm::TvOpenCloseButton);
  ToolButton13 = AddButton(TBarUp, "ToolButton13", "2", "", 2, &TTreeEdVFm::TvOpenCloseButton);
  ToolButton14 = AddButton(TBarUp, "ToolButton14", "全", "", 3, &TTreeEdVFm::TvOpenCloseButton);
  FontSetBtn = AddButton(TBarUp, "FontSetBtn", "字", "", 0, &TTreeEdVFm::FontSetBtnClick);

  LbKensuu = new TLabel(this);
  LbKensuu->SetName("LbKensuu");
  LbKensuu->SetParent(TBarUp);
  LbKensuu->SetCaption(" 100");

  TBarLt = new TToolBar(this);
  TBarLt->SetName("TBarLt");
  TBarLt->SetParent(this);
  TBarLt->SetAlign(alLeft);
  // One button wide beside the tree: its buttons stand one under another.
  TBarLt->SetWidth(TBarLt->ButtonWidth() + 2);
  TBarLt->SetCaption("ツリー操作");
  TBarLt->SetShowCaptions(true);
  TBarLt->SetVisible(false);
  // The tag has to come from the family its handler expects: kPlace values for Tr_Add_Node_Call,
  // kMove values for Tr_Move_Node_Call. The 0 of the first two buttons is not read.
  Vnedititm = AddButton(TBarLt, "Vnedititm", "編", "テキスト編集", 0, &TTreeEdVFm::Tr_Chenji_NodeName_Call);
  VnAdd7Itm = AddButton(TBarLt, "VnAdd7Itm", "親", "子を持つ親を追加", 0, &TTreeEdVFm::Tr_Add_7Node_Call);
  VnAddAbItm = AddButton(TBarLt, "VnAddAbItm", "前", "前に追加", kPlaceBefore, &TTreeEdVFm::Tr_Add_Node_Call);
  VnAddBeItm = AddButton(TBarLt, "VnAddBeItm", "後", "後ろに追加", kPlaceAfter, &TTreeEdVFm::Tr_Add_Node_Call);
  VnAddChItm = AddButton(TBarLt, "VnAddChItm", "子", "下の階層に追加", kPlaceFirstChild, &TTreeEdVFm::Tr_Add_Node_Call);
  VnUpItm = AddButton(TBarLt, "VnUpItm", "↑", "上へ移動", kMoveUp, &TTreeEdVFm::Tr_Move_Node_Call);
  VnDnItm = AddButton(TBarLt, "VnDnItm", "↓", "下へ移動", kMoveDown, &TTreeEdVFm::Tr_Move_Node_Call);
  VnRtItm = AddButton(TBarLt, "VnRtItm", "→", "下の階層へ移動", kMoveIndent, &TTreeEdVFm::Tr_Move_Node_Call);
  VnLtItm = AddButton(TBarLt, "VnLtItm", "←", "上の階層へ移動", kMoveOutdent, &TTreeEdVFm::Tr_Move_Node_Call);
  VnDelItm = AddButton(TBarLt, "VnDelItm", "削", "削除", kMoveDelete, &TTreeEdVFm::Tr_Move_Node_Call);

  NodeNamePn = new TPanel(this);
  NodeNamePn->SetName("NodeNamePn");
  NodeNamePn->SetParent(this);
  NodeNamePn->SetAlign(alTop);
  NodeNamePn->SetHeight(30);
  NodeNamePn->SetCaption("項目名変更");
  NodeNamePn->SetVisible(false);
  NodeNameED = new TEdit(this);
  NodeNameED->SetName("NodeNameED");
  NodeNameED->SetParent(NodeNamePn);
  NodeNameED->SetBounds(2, 4, 120, 22);
  NodeNameED->SetImeMode(imHira);
  NodeNameED->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { NodeNameKeyDown(s, k, sh); };
  SpeedButton1 = new TSpeedButton(this);
  SpeedButton1->SetName("SpeedButton1");
  SpeedButton1->SetParent(NodeNamePn);
  SpeedButton1->SetBounds(124, 4, 22, 22);
  SpeedButton1->SetCaption("OK");
  SpeedButton1->SetHint("OK");
  // Both panel buttons call the same handler, which compares the sender with SpeedButton1 to
  // decide whether the new name is applied.
  SpeedButton1->OnClick = [this](TObject* s) { NodeNameEDitChengi(s); };
  SpeedButton2 = new TSpeedButton(this);
  SpeedButton2->SetName("SpeedButton2");
  SpeedButton2->SetParent(NodeNamePn);
  SpeedButton2->SetBounds(148, 4, 22, 22);
  SpeedButton2->SetCaption("×");
  SpeedButton2->SetHint("中止");
  SpeedButton2->OnClick = [this](TObject* s) { NodeNameEDitChengi(s); };
  PasteBtn = new TSpeedButton(this);
  PasteBtn->SetName("PasteBtn");
  PasteBtn->SetParent(NodeNamePn);
  PasteBtn->SetBounds(172, 4, 22, 22);
  PasteBtn->SetCaption("貼");
  PasteBtn->SetHint("ｸﾘｯﾌﾟﾎﾞ-ﾄﾞを貼り付ける");
  PasteBtn->OnClick = [this](TObject* s) { PasteBtnClick(s); };

  ProgressBar1 = new TProgressBar(this);
  ProgressBar1->SetName("ProgressBar1");
  ProgressBar1->SetParent(this);
  ProgressBar1->SetAlign(alBottom);
  ProgressBar1->SetHeight(8);

  // The buffer is a full tree view rather than a list, so that CopyBranchTo can carry whole
  // branches in either direction between it and Tv.
  TvDum = new TTrView(this);
  TvDum->SetName("TvDum");
  TvDum->SetParent(this);
  TvDum->SetfListHaveFlg(true);
  TvDum->SetVisible(false);

  Tv = new TTrView(this);
  Tv->SetName("Tv");
  Tv->SetParent(this);
  Tv->SetAlign(alClient);
  // With several nodes selectable at once, the commands must expect a node and its own descendants
  // to be selected together; SelectedRoots sorts that out.
  Tv->SetMultiSelect(true);
  // Keeps the selected node marked while the focus is in the rename panel, so the user still sees
  // which node will be renamed.
  Tv->SetHideSelection(false);
  Tv->SetfListHaveFlg(true);
  Tv->SetfChekFlg(false);
  Tv->OnChange = [this](TObject* s, TTreeNode* n) { TvChange(s, n); };
  Tv->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { TvKeyDown(s, k, sh); };
  // The end of an in-place edit makes the tree read-only, whichever command started the edit.
  Tv->OnEdited = [this](TObject*, TTreeNode*, AnsiString&) { Tv->SetReadOnly(true); };
  Tv->OnExpanded = [this](TObject*, TTreeNode* n) { Tv->InvalidateNode(n); };
  Tv->OnCollapsing = [this](TObject*, TTreeNode* n, bool& allow) { Tv->TreeCollapsing(n, allow); };
  Tv->OnStartDrag = [this](TObject*, TDragObject*& d) { Tv->TreeStartDrag(d); };
  Tv->OnDragOver = [this](TObject*, TObject* src, Integer x, Integer y, TDragState st, bool& accept) {
    Tv->TreeDragOver(src, x, y, st, accept);
  };
  Tv->OnDragDrop = [this](TObject*, TObject* src, Integer x, Integer y) { Tv->TreeDragDrop(src, x, y); };
  Tv->OnGetImageIndex = [this](TObject*, TTreeNode* n) { Tv->SetNodeImage(n); };
  Tv->OnGetSelectedIndex = [this](TObject*, TTreeNode* n) { Tv->SetNodeSelectedImage(n); };

  TreePopupMenu = new TPopupMenu(this);
  TreePopupMenu->SetName("TreePopupMenu");
  Tv->SetPopupMenu(TreePopupMenu);
  TMenuItem* root = TreePopupMenu->Items();
  // The submenu headings get no handler; they only hold the items added beneath them.
  TMenuItem* edit = AddItem(root, "N1", "編集", 0, nullptr);
  TvCutBtn = AddItem(edit, "TvCutBtn", "切り取り", 0, &TTreeEdVFm::TvCutBtnClick);
  TvCopyBtn = AddItem(edit, "TvCopyBtn", "コピ－", 0, &TTreeEdVFm::TvCopyBtnClick);
  // The paste items carry the same kPlace values as the add commands, and TvPasteBtnClick passes
  // them to TvPaste unchanged.
  TvPasteAp = AddItem(edit, "TvPasteAp", "前に貼り付け", kPlaceBefore, &TTreeEdVFm::TvPasteBtnClick);
  TvPasteBe = AddItem(edit, "TvPasteBe", "後ろに貼り付け", kPlaceAfter, &TTreeEdVFm::TvPasteBtnClick);
  TvPasteCd = AddItem(edit, "TvPasteCd", "下に貼り付け", kPlaceFirstChild, &TTreeEdVFm::TvPasteBtnClick);
  N15 = AddItem(edit, "N15", "名称変更", 0, &TTreeEdVFm::Tr_Chenji_NodeName_Call);
  pmnuClip2Node = AddItem(edit, "pmnuClip2Node", "新規ノ－ドに ← ｸﾘｯﾌﾟﾎﾞ-ﾄﾞ", 0, &TTreeEdVFm::pmnuClip2NodeClick);
  pmnuNode2Clip = AddItem(edit, "pmnuNode2Clip", " ノ－ド名を　→ ｸﾘｯﾌﾟﾎﾞ-ﾄﾞ", 0, &TTreeEdVFm::pmnuNode2ClipClick);
  TMenuItem* add = AddItem(root, "N2", "ノ－ドの追加", 0, nullptr);
  AddItem(add, "N3", "七つの子を持つ親を追加", 0, &TTreeEdVFm::Tr_Add_7Node_Call);
  AddItem(add, "N4", "前に追加", kPlaceBefore, &TTreeEdVFm::Tr_Add_Node_Call);
  AddItem(add, "N5", "後に追加", kPlaceAfter, &TTreeEdVFm::Tr_Add_Node_Call);
  AddItem(add, "N6", "子として下に追加", kPlaceFirstChild, &TTreeEdVFm::Tr_Add_Node_Call);
  TMenuItem* move = AddItem(root, "N7", "ノ－ドの移動", 0, nullptr);
  AddItem(move, "N8", "上に移動", 0, nullptr);
  AddItem(move, "N9", "下に移動", 0, nullptr);
  AddItem(move, "N10", "下の階層へ", 0, nullptr);
  AddItem(move, "N11", "上の階層へ", 0, nullptr);
  AddItem(root, "N12", "ﾌｫ-ｶｽ移動", 0, nullptr);

  FontDialog1 = new TFontDialog(this);
  FontDialog1->SetName("FontDialog1");
}

// The lists are freed here in the destructor body, while both trees still exist; the owned
// controls go later, when the base class is destroyed.
TTreeEdVFm::~TTreeEdVFm() { TveFrameDestroy(); }

// The frame owns the button, while the bar is its parent on screen. Handler is bound to this frame
// and receives the button itself as Sender, which is how the shared handlers get at Tag.
TToolButton* TTreeEdVFm::AddButton(TToolBar* Bar, const AnsiString& Name, const AnsiString& Caption,
                                   const AnsiString& Hint, Integer Tag,
                                   void (TTreeEdVFm::*Handler)(TObject*)) {
  auto* button = new TToolButton(this);
  button->SetName(Name);
  button->SetParent(Bar);
  button->SetCaption(Caption);
  button->SetHint(Hint);
  button->SetTag(Tag);
  button->OnClick = [this, Handler](TObject* s) { (this->*Handler)(s); };
  return button;
}

TMenuItem* TTreeEdVFm::AddItem(TMenuItem* Parent, const AnsiString& Name, const AnsiString& Caption, Integer Tag,
                               void (TTreeEdVFm::*Handler)(TObject*)) {
  auto* item = new TMenuItem(this);
  item->SetName(Name);
  item->SetCaption(Caption);
  item->SetTag(Tag);
  // With a null Handler, OnClick stays unset instead of calling through a null member pointer.
  if (Handler != nullptr) item->OnClick = [this, Handler](TObject* s) { (this->*Handler)(s); };
  Parent->Add(item);
  return item;
}

void TTreeEdVFm::TveFrameDestroy() {
  Tv->ClearNodes();
  TvDum->ClearNodes();
}

// GetNext visits a node's descendants directly after it, so comparing with the last root found is
// enough. If A, its child B and A's sibling D are selected, B is skipped as lying under A, and the
// result is A, D. Without this a branch would be copied twice, once inside its parent and once by
// itself.
std::vector<TTreeNode*> TTreeEdVFm::SelectedRoots() const {
  std::vector<TTreeNode*> roots;
  for (TTreeNode* n = Tv->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    if (!n->Selected()) continue;
    if (roots.empty() || !n->HasAsParent(roots.back())) roots.push_back(n);
  }
  return roots;
}

void TTreeEdVFm::BarLtDispCkClick(TObject*) { TBarLt->SetVisible(BarLtDispCk->Checked()); }

void TTreeEdVFm::TvOpenCloseButton(TObject* Sender) {
  Tv->SetExpandLevel(static_cast<TComponent*>(Sender)->Tag());
}

void TTreeEdVFm::FontSetBtnClick(TObject*) {
  // The dialog starts from the tree's present font, and cancelling it leaves the tree as it was.
  FontDialog1->SetFont(Tv->Font());
  if (FontDialog1->Execute()) Tv->SetFont(FontDialog1->Font());
}

// Only fills and shows the panel; the node keeps its text until NodeNameEDitChengi is called with
// SpeedButton1.
void TTreeEdVFm::Tr_Chenji_NodeName_Call(TObject*) {
  if (Tv->Selected() == nullptr) return;
  NodeNamePn->SetVisible(true);
  NodeNameED->SetText(Tv->Selected()->Text());
  NodeNameED->SelectAll();
  // The panel has to be visible by now, since an edit inside a hidden parent cannot take the focus
  // and SetFocus would raise an exception.
  if (NodeNameED->CanFocus()) NodeNameED->SetFocus();
}

void TTreeEdVFm::Tr_Add_7Node_Call(TObject*) { Tv->AddNodeRun(""); }

void TTreeEdVFm::Tr_Add_Node_Call(TObject* Sender) {
  Tv->NewNodeAndEdit(static_cast<TComponent*>(Sender)->Tag());
}

void TTreeEdVFm::Tr_Move_Node_Call(TObject* Sender) {
  const Integer tag = static_cast<TComponent*>(Sender)->Tag();
  // Moving down is a cut followed by a paste after the node selected once the cut is done, so it
  // replaces the contents of the buffer.
  if (tag == kMoveDown) {
    TvCutPaste(kPlaceAfter);
  } else if (tag == kMoveDelete) {
    TvCutOrCopy(1);
  } else {
    Tv->MoveSelectedNodes(tag);
  }
}

void TTreeEdVFm::TvCutBtnClick(TObject*) { TvCutOrCopy(1); }
void TTreeEdVFm::TvCopyBtnClick(TObject*) { TvCutOrCopy(2); }
void TTreeEdVFm::TvPasteBtnClick(TObject* Sender) { TvPaste(static_cast<TComponent*>(Sender)->Tag()); }

void TTreeEdVFm::TvCutOrCopy(Integer Mode) {
  const std::vector<TTreeNode*> roots = SelectedRoots();
  // With nothing selected the buffer keeps its earlier contents, hence the test before ClearNodes.
  if (roots.empty()) return;
  TvDum->ClearNodes();
  TTreeNode* last = nullptr;
  for (TTreeNode* root : roots) {
    Tv->CopyBranchTo(TvDum, root, last, 0);
    // Each copy goes after the one before it, which keeps the roots in tree order. This relies on
    // CopyBranchTo leaving the new copy selected in the destination tree.
    last = TvDum->Selected();
  }
  // Has to follow the loop, because the branches are copied from the very nodes that are deleted
  // here. Any Mode other than 1 leaves them in place.
  if (Mode == 1) Tv->MoveSelectedNodes(kMoveDelete);
}

// Keeps the buffer's order in every mode. For entries X, Y and a selected node T, pasting before
// leaves T as the target and gives X, Y, T. Pasting after moves the target on to X and gives T, X,
// Y. As children, X goes under T first and Y then follows X as its sibling.
void TTreeEdVFm::TvPaste(Integer Mode) {
  std::vector<TTreeNode*> entries;
  for (TTreeNode* n = TvDum->Items()->GetFirstNode(); n != nullptr; n = n->getNextSibling()) entries.push_back(n);
  if (entries.empty()) return;
  TTreeNode* target = Tv->Selected();
  bool first = true;
  for (TTreeNode* entry : entries) {
    // CopyBranchTo has its own numbers for the place, so the kPlace value is translated and must
    // not be passed on directly.
    Integer copyMode = 0;  // after the target
    if (Mode == kPlaceBefore) {
      copyMode = 4;
    } else if (Mode == kPlaceFirstChild && first) {
      copyMode = 3;
    }
    TvDum->CopyBranchTo(Tv, entry, target, copyMode);
    // When pasting before, the target must stay the original node; moving it to each new copy
    // would reverse the entries.
    if (Mode != kPlaceBefore) target = Tv->Selected();
    first = false;
  }
}

void TTreeEdVFm::TvCutPaste(Integer Mode) {
  // Without this test an empty selection would make the cut do nothing, and the paste would then
  // insert whatever an earlier cut or copy had left in the buffer.
  if (SelectedRoots().empty()) return;
  TvCutOrCopy(1);
  TvPaste(Mode);
}

void TTreeEdVFm::pmnuClip2NodeClick(TObject*) {
  TStringList lines;
  Clipbord2List(Clipboard()->AsText(), &lines);
  // Each new node becomes the reference for the next, so the lines "a", "b" end up below the
  // selected node in that order. An empty line still makes a node, with empty text.
  TTreeNode* prev = Tv->Selected();
  for (Integer i = 0; i < lines.Count(); ++i) {
    prev = Tv->NewNodeAt(prev, kPlaceAfter);
    prev->SetText(Trim(lines[i]));
  }
}

void TTreeEdVFm::pmnuNode2ClipClick(TObject*) {
  AnsiString text;
  // Unlike SelectedRoots, this takes every selected node, including those under a selected parent,
  // but not the unselected children of a selected one.
  for (TTreeNode* n = Tv->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    if (n->Selected()) text += n->Text() + "\r\n";
  }
  Clipboard()->SetAsText(text);
}

// Any sender other than SpeedButton1 closes the panel without renaming. The selection is read
// again at this point, so the name goes to the node selected now, which may differ from the one
// the panel was opened for.
void TTreeEdVFm::NodeNameEDitChengi(TObject* Sender) {
  if (Sender == SpeedButton1 && Tv->Selected() != nullptr) Tv->Selected()->SetText(NodeNameED->Text());
  NodeNamePn->SetVisible(false);
  if (Tv->CanFocus()) Tv->SetFocus();
}

// Fills the edit box only; the rename still has to be confirmed.
void TTreeEdVFm::PasteBtnClick(TObject*) { NodeNameED->SetText(Clipboard()->AsText()); }

void TTreeEdVFm::NodeNameKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key == VK_RETURN) {
    // A zero key tells the control that the key has been dealt with, so Return and Escape get no
    // further handling.
    Key = 0;
    NodeNameEDitChengi(SpeedButton1);
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    NodeNameEDitChengi(SpeedButton2);
  }
}

// The letters are virtual key codes, which equal the capital letters whatever the state of Shift.
// Only Ctrl is tested, so Ctrl+Shift+A acts like Ctrl+A.
void TTreeEdVFm::TvKeyDown(TObject*, Word& Key, TShiftState Shift) {
  if ((Shift & ssCtrl) == 0) return;
  switch (Key) {
    case 'A': Tv->NewNodeAndEdit(kPlaceBefore); break;
    case 'B': Tv->NewNodeAndEdit(kPlaceAfter); break;
    case 'C': Tv->NewNodeAndEdit(kPlaceFirstChild); break;
    case 'M': TreePopupMenu->Popup(20, 50); break;
    case 'T': Tv->EditSelectedText(); break;
    // Leaves Key untouched, so other Ctrl combinations still reach the tree's own handling.
    default: return;
  }
  Key = 0;
}

// Counts all nodes of the tree, not just the selected ones, right-aligned to four places: 7 gives
// three blanks and "7".
void TTreeEdVFm::TvChange(TObject*, TTreeNode*) { LbKensuu->SetCaption(Format("%4d", {Tv->Items()->Count()})); }
