// The tree's content: loading and saving, numbered nodes and their lists, adding, deleting, moving,
// copying and expanding. The mouse, dragging and drawing are in tr_view_input.cpp.
#include "controls/tr_view.h"

#include <algorithm>

#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/clipboard.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sound.h"

namespace {

// Trees of more than this many nodes open collapsed when the loader asks for it.
constexpr Integer kLargeTree = 30;
// How many characters after the dot NextNodeNumber reads.
constexpr Integer kNumberChars = 6;

// A plain counter without locking, as lists are made and freed on the main thread.
Integer gLiveNodeLists = 0;

// Data counts as a string list only while FListHaveFlg is set. Neither this nor FreeNodeList
// checks the flag, so their callers do; the result is null for a node without a list.
TStrings* ListOf(const TTreeNode* Node) { return static_cast<TStrings*>(Node->Data()); }

// The node with its whole branch, in tree order.
std::vector<TTreeNode*> BranchOf(TTreeNode* Node) {
  // A branch is one unbroken run in tree order, so the walk ends at the first node that doesn't
  // have Node above it. A null Node gives an empty vector.
  std::vector<TTreeNode*> branch;
  for (TTreeNode* n = Node; n != nullptr && (n == Node || n->HasAsParent(Node)); n = n->GetNext()) {
    branch.push_back(n);
  }
  return branch;
}

}  // namespace

// ---- TNodeStrings ----------------------------------------------------------------------------------------

TNodeStrings::TNodeStrings() { ++gLiveNodeLists; }
TNodeStrings::~TNodeStrings() { --gLiveNodeLists; }
Integer TNodeStrings::LiveCount() { return gLiveNodeLists; }

// ---- TTrView ---------------------------------------------------------------------------------------------

TTrView::TTrView(TComponent* AOwner) : TTreeView(AOwner), FNodeNameBase("Nod") {}

// The nodes still exist in this body, before the base class is destroyed, so their lists can still
// be reached.
TTrView::~TTrView() {
  if (FListHaveFlg) {
    for (TTreeNode* n = Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) FreeNodeList(n);
  }
}

TTreeNode* TTrView::LastOfBranch(TTreeNode* Node) {
  TTreeNode* last = Node;
  while (last->GetLastChild() != nullptr) last = last->GetLastChild();
  return last;
}

void TTrView::FreeNodeList(TTreeNode* Node) {
  delete ListOf(Node);
  Node->SetData(nullptr);
}

void TTrView::FreeBranchLists(TTreeNode* Node) {
  if (!FListHaveFlg) return;
  for (TTreeNode* n : BranchOf(Node)) FreeNodeList(n);
}

// ---- Files and content -----------------------------------------------------------------------------------

void TTrView::LoadTreeFile(const AnsiString& FileName, bool CollapseLarge) {
  // Before the load, since the old lists can only be reached through the old nodes.
  ClearNodes();
  if (FileExists(FileName)) {
    LoadFromFile(FileName);
    const Integer count = Items()->Count();
    if (count > 0) {
      // 31 nodes collapse, 30 don't. The limit stays at 0, so nodes can be closed afterwards.
      if (CollapseLarge && count > kLargeTree) ExpandToLevel(0);
      TTreeNode* first = Items()->GetFirstNode();
      SetSelected(first);
      SetTopItem(first);
    } else {
      // The cleared tree has no selection, so this becomes its first top-level node.
      AddNode();
    }
  }
  Refresh();
}

void TTrView::SaveTreeFile(const AnsiString& FileName) {
  if (FileName.empty()) return;
  SaveToFile(FileName);
  // If SaveToFile throws, this isn't reached and FModified keeps its value.
  FModified = false;
}

void TTrView::ClearNodes() {
  try {
    if (FListHaveFlg) {
      for (TTreeNode* n = Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) FreeNodeList(n);
    }
    FDragSourceNode = nullptr;
    Items()->Clear();
  } catch (const Exception&) {
    MessageDlg("TreeErr!", mtError, mbOK, 0);
  }
}

// ---- Adding, editing, deleting ---------------------------------------------------------------------------

TTreeNode* TTrView::AddByMode(TTreeNode* Relative, const AnsiString& Text, TNodeAttachMode Mode) {
  TTreeNodes* items = Items();
  switch (Mode) {
    case naAdd: return items->Add(Relative, Text);
    case naAddFirst: return items->AddFirst(Relative, Text);
    case naAddChild: return items->AddChild(Relative, Text);
    case naAddChildFirst: return items->AddChildFirst(Relative, Text);
    case naInsert: return items->Insert(Relative, Text);
  }
  return nullptr;
}

TTreeNode* TTrView::NewSiblingAfter(TTreeNode* Node, const AnsiString& Text) {
  if (Node == nullptr) return Items()->Add(nullptr, Text);
  TTreeNode* next = Node->getNextSibling();
  // Insert places a node before a sibling, so the place after Node is the one before its next
  // sibling. Without one, Add puts the text last among Node's siblings, which is the same place.
  return next != nullptr ? Items()->Insert(next, Text) : Items()->Add(Node, Text);
}

void TTrView::AddNode() {
  TTreeNode* node = NewSiblingAfter(Selected(), FNewNodeText);
  SetSelected(node);
  EditSelectedText();
}

void TTrView::AddChildNode() {
  if (Selected() == nullptr || Items()->Count() == 0) {
    PlayDefaultSound();
    return;
  }
  TTreeNode* node = Items()->AddChild(Selected(), FNewNodeText);
  SetSelected(node);
  EditSelectedText();
}

TTreeNode* TTrView::NewNodeAt(TTreeNode* Node, Integer Mode) {
  TTreeNode* node = nullptr;
  switch (Mode) {
    case 1:
      node = NewNumberedNode(Node, naInsert);
      break;
    case 2: {
      TTreeNode* next = Node != nullptr ? Node->getNextSibling() : nullptr;
      node = next != nullptr ? NewNumberedNode(next, naInsert) : NewNumberedNode(Node, naAdd);
      break;
    }
    case 3:
    case 4:
      node = NewNumberedNode(Node, naAddChildFirst);
      break;
    default:
      return nullptr;
  }
  AttachNodeList(node);
  return node;
}

// The number is taken before the node is added, so the count doesn't include it: the first node of
// an empty tree is "Nod･0".
TTreeNode* TTrView::NewNumberedNode(TTreeNode* Relative, TNodeAttachMode Mode) {
  return AddByMode(Relative, Format("%s･%d", {FNodeNameBase, NextNodeNumber()}), Mode);
}

// Starts from the count and goes past the largest number in use, so a new name doesn't repeat one
// after deletions: with 3 nodes, one of them "Nod･7", the result is 8.
Integer TTrView::NextNodeNumber() const {
  Integer result = Items()->Count();
  for (const TTreeNode* n = Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    const Integer dot = AnsiPos("･", n->Text());
    if (dot <= 1) continue;
    const Integer number = StrToIntDef(Copy(n->Text(), dot + 1, kNumberChars), 0);
    if (number + 1 > result) result = number + 1;
  }
  return result;
}

void TTrView::AttachNodeList(TTreeNode* Node) {
  if (!FListHaveFlg || Node == nullptr) return;
  FreeNodeList(Node);
  Node->SetData(new TNodeStrings);
}

bool TTrView::NewNodeAndEdit(Integer Mode) {
  if (Selected() == nullptr && Items()->Count() > 0) return false;
  TTreeNode* node = NewNodeAt(Selected(), Mode);
  if (node == nullptr) return false;
  SetSelected(node);
  EditSelectedText();
  return true;
}

bool TTrView::AddNodeRun(const AnsiString& Text) {
  TTreeNode* first = NewNodeAt(Selected(), kPlaceAfter);
  TTreeNode* last = NewNodeAt(first, kPlaceFirstChild);
  for (int i = 0; i < 6; ++i) last = NewNodeAt(last, kPlaceAfter);
  // Selecting the last child makes the platform open the new branch before the selection returns
  // to its first node.
  SetSelected(last);
  first->SetText(Text);
  SetSelected(first);
  EditSelectedText();
  return true;
}

void TTrView::EditSelectedText() {
  if (Selected() == nullptr) return;
  // The platform opens no editor in a read-only tree. FModified is set as soon as editing starts,
  // even if the user then cancels it.
  SetReadOnly(false);
  Selected()->EditText();
  FModified = true;
}

void TTrView::DeleteSelectedNode() {
  TTreeNode* node = Selected();
  if (node == nullptr) return;
  CopySelectedText();
  // Both neighbours are found while the branch still exists. With A holding A1 and A2, then B:
  // deleting A selects B, deleting B selects A2.
  TTreeNode* after = LastOfBranch(node)->GetNext();
  TTreeNode* before = node->GetPrev();
  FreeBranchLists(node);
  // The drag source goes with the branch if it is the node or lies at any depth below it, and the
  // pointer must not outlive it.
  if (FDragSourceNode == node || (FDragSourceNode != nullptr && FDragSourceNode->HasAsParent(node))) {
    FDragSourceNode = nullptr;
  }
  node->Delete();
  SetSelected(after != nullptr ? after : before);
  FModified = true;
}

void TTrView::CopySelectedText() {
  if (Selected() != nullptr) Clipboard()->SetAsText(Selected()->Text());
}

void TTrView::SelectedInOrder(std::vector<TTreeNode*>& All, std::vector<TTreeNode*>& Roots) const {
  All.clear();
  Roots.clear();
  for (TTreeNode* n = Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    if (!n->Selected()) continue;
    All.push_back(n);
    // Checking the last root is enough, since branches are unbroken in tree order. With A, its
    // child A1 and B selected, All is A, A1, B and Roots is A, B.
    if (Roots.empty() || !n->HasAsParent(Roots.back())) Roots.push_back(n);
  }
}

void TTrView::DeleteSelectedNodes(bool Recreate) {
  // A selected node inside a selected branch goes with that branch, so each branch is deleted once.
  std::vector<TTreeNode*> all, roots;
  SelectedInOrder(all, roots);
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) DeleteNodeAndData(*it);
  if (!roots.empty()) FModified = true;
  if (Recreate && Items()->Count() == 0) {
    TTreeNode* node = NewNumberedNode(nullptr, naAdd);
    AttachNodeList(node);
    SetSelected(node);
  }
}

void TTrView::DeleteNodeAndData(TTreeNode* Node) {
  if (Node == nullptr) return;
  if (FDragSourceNode == Node || (FDragSourceNode != nullptr && FDragSourceNode->HasAsParent(Node))) {
    FDragSourceNode = nullptr;
  }
  if (!FListHaveFlg) {
    Node->Delete();
    return;
  }
  const std::vector<TTreeNode*> branch = BranchOf(Node);
  // From last to first, so children go before their parent. Deleting a node takes its children
  // with it, and a forward walk would go on to deleted nodes.
  for (auto it = branch.rbegin(); it != branch.rend(); ++it) {
    FreeNodeList(*it);
    (*it)->Delete();
  }
}

Integer TTrView::CountDescendants(TTreeNode* Node, Integer& Count) const {
  // BranchOf counts Node too, hence the 1 off: a node with two children raises a Count of 5 to 7.
  if (Node != nullptr) Count += static_cast<Integer>(BranchOf(Node).size()) - 1;
  return Count;
}

void TTrView::SetNodeCheck(Integer Index, Integer Value) { Items()->Item(Index)->SetCut(Value > 0); }

void TTrView::UncheckAll() {
  for (TTreeNode* n = Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) n->SetCut(false);
}

// ---- Moving and copying ----------------------------------------------------------------------------------

bool TTrView::MoveSelectedNodes(Integer Command) {
  if (Selected() == nullptr || Command < kMoveUp || Command > kMoveDelete) return false;
  if (Command == kMoveDelete) {
    DeleteSelectedNodes(true);
    return true;
  }
  std::vector<TTreeNode*> all, roots;
  SelectedInOrder(all, roots);
  if (roots.empty()) return true;
  bool moved = false;
  switch (Command) {
    case kMoveUp: {
      TTreeNode* focused = Selected();
      // A primary node inside a selected branch stands for the root of that branch, since its own
      // siblings move with the branch.
      for (TTreeNode* root : roots) {
        if (focused == root || focused->HasAsParent(root)) focused = root;
      }
      TTreeNode* before = focused->getPrevSibling();
      if (before == nullptr) break;
      for (TTreeNode* n : roots) n->MoveTo(before, naInsert);
      moved = true;
      break;
    }
    case kMoveDown: {
      // Coming after the last root in tree order, neither this sibling nor the one after it is a
      // moved node. With A and B selected among A, B, C, D, both go before D, giving C, A, B, D.
      TTreeNode* next = roots.back()->getNextSibling();
      if (next == nullptr) break;
      // In their own order, before the sibling after the next one, or last when the next one is last.
      TTreeNode* target = next->getNextSibling();
      for (TTreeNode* n : roots) {
        if (target != nullptr) {
          n->MoveTo(target, naInsert);
        } else {
          n->MoveTo(next, naAdd);
        }
      }
      moved = true;
      break;
    }
    case kMoveIndent: {
      // The sibling before the first root can't be selected, or it would itself be an earlier
      // root. Adding in tree order keeps the nodes' order as last children.
      TTreeNode* parent = roots.front()->getPrevSibling();
      if (parent == nullptr) break;
      for (TTreeNode* n : roots) n->MoveTo(parent, naAddChild);
      moved = true;
      break;
    }
    case kMoveOutdent:
      // Backwards, because each node lands directly after its parent: with B and C under P, C goes
      // after P, then B before C, giving P, B, C. A top-level node stays.
      for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        TTreeNode* n = *it;
        TTreeNode* parent = n->Parent();
        if (parent == nullptr) continue;
        TTreeNode* next = parent->getNextSibling();
        if (next != nullptr) {
          n->MoveTo(next, naInsert);
        } else {
          n->MoveTo(parent, naAdd);
        }
        moved = true;
      }
      break;
    default:
      break;
  }
  if (moved) {
    FModified = true;
    if (Command == kMoveIndent || Command == kMoveOutdent) {
      // The moved nodes stand together again: select them where they are now.
      Integer low = roots.front()->AbsoluteIndex();
      Integer high = low;
      for (const TTreeNode* n : all) {
        low = std::min(low, n->AbsoluteIndex());
        high = std::max(high, n->AbsoluteIndex());
      }
      SelectIndexRange(low, high);
    }
  }
  // True means the command was accepted, not that nodes moved: moving up a first sibling changes
  // nothing and leaves FModified alone.
  return true;
}

bool TTrView::CopySelectedBranch(Integer Mode) {
  TTreeNode* source = Selected();
  if (source == nullptr && Items()->Count() > 0) return false;
  if (Mode == 3) Mode = 4;
  TTreeNode* copy = NewNodeAt(source, Mode);
  if (copy == nullptr) return false;
  auto copyLines = [this](const TTreeNode* From, TTreeNode* To) {
    if (FListHaveFlg && ListOf(From) != nullptr && ListOf(To) != nullptr) ListOf(To)->Assign(ListOf(From));
  };
  if (source != nullptr) copyLines(source, copy);
  TTreeNode* last = copy;
  if (source != nullptr && (Mode == 1 || Mode == 2)) {
    // Each descendant goes after the copy of its previous sibling, or first under the copy of its parent.
    std::vector<std::pair<TTreeNode*, TTreeNode*>> copies{{source, copy}};
    // Tree order guarantees a hit, since a node's parent and previous sibling are copied before
    // it.
    auto copyOf = [&copies](const TTreeNode* Node) {
      for (const auto& c : copies) {
        if (c.first == Node) return c.second;
      }
      return static_cast<TTreeNode*>(nullptr);
    };
    // The copy stands beside source, so this branch doesn't grow during the loop. For A with
    // children B (holding D) and C the order is A, B, D, C: B's copy goes first under A's, D's
    // first under B's, C's after B's.
    const std::vector<TTreeNode*> branch = BranchOf(source);
    for (size_t i = 1; i < branch.size(); ++i) {
      TTreeNode* d = branch[i];
      TTreeNode* prev = d->getPrevSibling();
      TTreeNode* made = prev != nullptr ? NewNodeAt(copyOf(prev), kPlaceAfter)
                                        : NewNodeAt(copyOf(d->Parent()), kPlaceFirstChild);
      copyLines(d, made);
      copies.emplace_back(d, made);
      last = made;
    }
  }
  SetSelected(last);
  FModified = true;
  return true;
}

bool TTrView::CopyBranchTo(TTrView* View, TTreeNode* Source, TTreeNode* Target, Integer Mode) {
  if (View == nullptr || Source == nullptr) return false;
  // A copy placed inside the branch would become part of what is being copied.
  if (Target != nullptr && (Target == Source || Target->HasAsParent(Source))) return false;
  TTreeNode* copy = nullptr;
  if (Target == nullptr) {
    copy = View->NewNodeAt(nullptr, kPlaceBefore);
  } else {
    switch (Mode) {
      case 0: copy = View->NewNodeAt(Target, kPlaceAfter); break;
      case 1: copy = View->NewNumberedNode(Target, naAddFirst); break;
      case 2: copy = View->NewNumberedNode(Target, naAddChild); break;
      case 3: copy = View->NewNumberedNode(Target, naAddChildFirst); break;
      default: copy = View->NewNumberedNode(Target, naInsert); break;
    }
    // Mode 0 went through NewNodeAt, which attaches the list itself; NewNumberedNode doesn't.
    if (Mode != 0) View->AttachNodeList(copy);
  }
  View->CopyNodeContent(Source, copy);
  std::vector<TTreeNode*> children;
  for (TTreeNode* c = Source->getFirstChild(); c != nullptr; c = c->getNextSibling()) children.push_back(c);
  // Mode 2 appends, so the children keep their order. Each inner call also selects its own copy;
  // the selection below comes last and ends on the top one.
  for (TTreeNode* child : children) CopyBranchTo(View, child, copy, 2);
  View->SetSelected(copy);
  View->SetModified(true);
  return true;
}

void TTrView::CopyNodeContent(TTreeNode* Source, TTreeNode* Copy) {
  if (Source == nullptr || Copy == nullptr) return;
  Copy->SetText(Source->Text());
  if (!FListHaveFlg || ListOf(Source) == nullptr) return;
  if (ListOf(Copy) == nullptr) Copy->SetData(new TNodeStrings);
  ListOf(Copy)->Assign(ListOf(Source));
}

// ---- Expansion -------------------------------------------------------------------------------------------

void TTrView::SetExpandLevel(Integer Command) {
  switch (Command) {
    case 0: CollapseAllNodes(); break;
    case 1: ExpandToLevel(1); break;
    case 2: ExpandToLevel(2); break;
    case 3: ExpandAllNodes(); break;
    default: break;
  }
  // The helpers can leave the limit at 1, 2 or 100, and TreeCollapsing would go on refusing to
  // close nodes at levels below it.
  FExpandLimit = 0;
}

void TTrView::ExpandToLevel(Integer Level) {
  Items()->BeginUpdate();
  try {
    FullExpand();
    // Set between the two calls: FullCollapse asks the owner's OnCollapsing, and with
    // TreeCollapsing there, nodes at levels below the limit stay open. Level 1 keeps level 0 open,
    // so levels 0 and 1 show.
    FExpandLimit = Level;
    FullCollapse();
  } catch (...) {
    Items()->EndUpdate();
    throw;
  }
  Items()->EndUpdate();
}

void TTrView::ExpandAllNodes() {
  Items()->BeginUpdate();
  try {
    FExpandLimit = 100;
    FullExpand();
    if (Selected() != nullptr) SetTopItem(Selected());
  } catch (...) {
    Items()->EndUpdate();
    throw;
  }
  Items()->EndUpdate();
}

void TTrView::CollapseAllNodes() {
  // Before FullCollapse, or a limit left from an earlier call would keep upper nodes open.
  FExpandLimit = 0;
  FullCollapse();
}

void TTrView::TreeCollapsing(TTreeNode* Node, bool& AllowCollapse) {
  // With a limit of 2, nodes at levels 0 and 1 stay open and those at level 2 may close.
  AllowCollapse = Node->Level() >= FExpandLimit;
  InvalidateNode(Node);
}

void TTrView::InvalidateNode(TTreeNode* Node) {
  if (Node == nullptr) return;
  // The whole row, not just the text; empty for a node under a collapsed parent.
  const TRect row = Node->DisplayRect(false);
  if (!IsRectEmpty(row)) InvalidateRect(row);
}
