// The nodes of a tree view, their structure, and the text form a tree is saved in.
#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/tree_view.h"

// ---- TTreeNode -------------------------------------------------------------------------------------------

TTreeNode::TTreeNode(TTreeNodes* AOwner) : FOwner(AOwner) {}

// Frees the whole branch by recursion but neither unlinks the node from its parent nor tells the
// view. A single branch must therefore go through TTreeNodes::Delete, which does both before it
// reaches this destructor.
TTreeNode::~TTreeNode() {
  for (TTreeNode* child : FChildren) delete child;
}

TCustomTreeView* TTreeNode::TreeView() const { return FOwner->Owner(); }

// Copies the node's own data, not its children, its place in the tree, its expanded state or its
// cut mark; TTreeNodes::Assign rebuilds the structure and the expanded state itself. FData is
// copied as a pointer, so both nodes then refer to the same object.
void TTreeNode::Assign(const TPersistent* Source) {
  if (const auto* n = dynamic_cast<const TTreeNode*>(Source)) {
    FText = n->FText;
    FData = n->FData;
    FImageIndex = n->FImageIndex;
    FSelectedIndex = n->FSelectedIndex;
    FStateIndex = n->FStateIndex;
    FOverlayIndex = n->FOverlayIndex;
    FHasChildren = n->FHasChildren;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

// The setters report through here, so the node list can hold the refresh back while an update
// block is open.
void TTreeNode::Changed() { FOwner->Changed(); }

void TTreeNode::SetText(const AnsiString& Value) {
  if (Value == FText) return;
  FText = Value;
  Changed();
}

void TTreeNode::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  Changed();
}

void TTreeNode::SetSelectedIndex(Integer Value) {
  FSelectedIndex = Value;
  Changed();
}

void TTreeNode::SetStateIndex(Integer Value) {
  FStateIndex = Value;
  Changed();
}

// Counts the ancestors below the hidden root: a top-level node is 0 and its grandchild 2.
Integer TTreeNode::Level() const {
  Integer level = 0;
  for (const TTreeNode* p = FParent; p != nullptr && p != FOwner->FRoot; p = p->FParent) ++level;
  return level;
}

// Hides the internal root, so a walk over Parent() ends with nullptr after the top level. Code
// that needs the list a node sits in must use FParent, which for a top-level node is the root.
TTreeNode* TTreeNode::Parent() const { return FParent == FOwner->FRoot ? nullptr : FParent; }

// A linear search among the siblings; -1 for the root and for a detached node, which have no
// parent.
Integer TTreeNode::Index() const { return FParent != nullptr ? FParent->IndexOf(this) : -1; }

Integer TTreeNode::IndexOf(const TTreeNode* Child) const {
  const auto it = std::find(FChildren.begin(), FChildren.end(), Child);
  return it == FChildren.end() ? -1 : static_cast<Integer>(it - FChildren.begin());
}

// Counts the steps back to the first node, collapsed branches included, in the same order as
// TTreeNodes::Item. With A holding B, followed by C, the walk from C goes C, B, A and gives 2.
Integer TTreeNode::AbsoluteIndex() const {
  Integer index = -1;
  for (const TTreeNode* n = this; n != nullptr; n = n->GetPrev()) ++index;
  return index;
}

TTreeNode* TTreeNode::Item(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw ETreeViewError(Format(vcl_msg::STreeIndexError, {Index}));
  return FChildren[static_cast<size_t>(Index)];
}

TTreeNode* TTreeNode::getFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
TTreeNode* TTreeNode::GetLastChild() const { return FChildren.empty() ? nullptr : FChildren.back(); }

TTreeNode* TTreeNode::getNextSibling() const {
  const Integer i = Index();
  // The test on i comes first because FParent is null when Index() returned -1 for want of a
  // parent.
  return i >= 0 && i + 1 < FParent->Count() ? FParent->FChildren[static_cast<size_t>(i) + 1] : nullptr;
}

TTreeNode* TTreeNode::getPrevSibling() const {
  const Integer i = Index();
  return i > 0 ? FParent->FChildren[static_cast<size_t>(i) - 1] : nullptr;
}

// Steps through the tree parent first: the first child, else the next sibling of the node itself
// or of its nearest ancestor that has one. Expansion plays no part, so collapsed branches are
// visited too.
TTreeNode* TTreeNode::GetNext() const {
  if (!FChildren.empty()) return FChildren.front();
  for (const TTreeNode* n = this; n != nullptr && n != FOwner->FRoot; n = n->FParent) {
    if (TTreeNode* next = n->getNextSibling()) return next;
  }
  return nullptr;
}

// The reverse of GetNext: the deepest last descendant of the previous sibling, or the parent when
// there is no such sibling. The first top-level node gives nullptr.
TTreeNode* TTreeNode::GetPrev() const {
  TTreeNode* prev = getPrevSibling();
  if (prev == nullptr) return Parent();
  while (!prev->FChildren.empty()) prev = prev->FChildren.back();
  return prev;
}

// Like GetNext, but passes over the children of a collapsed node. It doesn't check that the
// starting node is itself visible; from a node in a collapsed branch it goes on to the siblings
// there.
TTreeNode* TTreeNode::GetNextVisible() const {
  if (FExpanded && !FChildren.empty()) return FChildren.front();
  for (const TTreeNode* n = this; n != nullptr && n != FOwner->FRoot; n = n->FParent) {
    if (TTreeNode* next = n->getNextSibling()) return next;
  }
  return nullptr;
}

TTreeNode* TTreeNode::GetPrevVisible() const {
  TTreeNode* prev = getPrevSibling();
  if (prev == nullptr) return Parent();
  while (prev->FExpanded && !prev->FChildren.empty()) prev = prev->FChildren.back();
  return prev;
}

void TTreeNode::SetHasChildren(bool Value) {
  FHasChildren = Value;
  Changed();
}

// True for an ancestor at any distance but not for the node itself, so callers that mean the whole
// branch compare with its top node separately.
bool TTreeNode::HasAsParent(const TTreeNode* Value) const {
  if (Value == nullptr) return false;
  for (const TTreeNode* p = Parent(); p != nullptr; p = p->Parent()) {
    if (p == Value) return true;
  }
  return false;
}

// Looks at the expansion of the ancestors alone; a node scrolled out of the window still counts as
// visible.
bool TTreeNode::IsVisible() const {
  for (const TTreeNode* p = Parent(); p != nullptr; p = p->Parent()) {
    if (!p->FExpanded) return false;
  }
  return true;
}

void TTreeNode::SetExpanded(bool Value) {
  if (Value) {
    Expand(false);
  } else {
    Collapse(false);
  }
}

// OnExpanding can refuse through CanExpand, in which case the node stays closed and OnExpanded
// isn't called. With Recurse the children are still visited, even when this node was refused or
// already open.
void TTreeNode::Expand(bool Recurse) {
  TCustomTreeView* view = TreeView();
  if (HasChildren() && !FExpanded && view->CanExpand(this)) {
    FExpanded = true;
    if (view->OnExpanded) view->OnExpanded(view, this);
    Changed();
  }
  if (Recurse) {
    // The loop runs over a copy because the expand events may add children, which could invalidate
    // iterators into FChildren.
    for (TTreeNode* child : std::vector<TTreeNode*>(FChildren)) child->Expand(true);
  }
}

void TTreeNode::Collapse(bool Recurse) {
  TCustomTreeView* view = TreeView();
  if (FExpanded && view->CanCollapse(this)) {
    // The flag is cleared before the selection moves. SetSelected calls MakeVisible on this node,
    // which opens its ancestors but not the node itself, so the collapse stands.
    FExpanded = false;
    // A selection hidden by the collapse comes up to the collapsed node.
    if (view->FSelected != nullptr && view->FSelected->HasAsParent(this)) view->SetSelected(this);
    if (view->OnCollapsed) view->OnCollapsed(view, this);
    Changed();
  }
  if (Recurse) {
    for (TTreeNode* child : std::vector<TTreeNode*>(FChildren)) child->Collapse(true);
  }
}

// An ancestor whose expansion is refused stays closed; ScrollIntoView then finds no row for the
// node and leaves the scroll position alone.
void TTreeNode::MakeVisible() {
  for (TTreeNode* p = Parent(); p != nullptr; p = p->Parent()) p->Expand(false);
  TreeView()->ScrollIntoView(this);
}

bool TTreeNode::Selected() const {
  const TCustomTreeView* view = FOwner->Owner();
  if (view->FSelected == this) return true;
  return std::find(view->FSelections.begin(), view->FSelections.end(), this) != view->FSelections.end();
}

// Deselecting the primary node clears the whole selection, whereas deselecting another node of a
// multiple selection takes out just that one.
void TTreeNode::SetSelected(bool Value) {
  TCustomTreeView* view = TreeView();
  if (Value) {
    view->SetSelected(this);
  } else if (view->FSelected == this) {
    view->SetSelected(nullptr);
  } else {
    view->RemoveFromSelection(this);
  }
}

void TTreeNode::SetCut(bool Value) {
  FCut = Value;
  Changed();
}

bool TTreeNode::DropTarget() const { return FOwner->Owner()->FDropTarget == this; }

void TTreeNode::SetDropTarget(bool Value) {
  TCustomTreeView* view = TreeView();
  if (Value) {
    view->SetDropTarget(this);
  } else if (view->FDropTarget == this) {
    view->SetDropTarget(nullptr);
  }
}

// Refuses a move onto the node itself or into its own branch, which would cut the branch off in a
// cycle. The node objects survive the move, so NodeDeleting isn't called and the selection is
// kept.
void TTreeNode::MoveTo(TTreeNode* Destination, TNodeAttachMode Mode) {
  if (Destination == this || (Destination != nullptr && Destination->HasAsParent(this))) return;
  // Detaching comes first so that Attach works out the position without the moved node. In A, B,
  // C, moving A with naInsert to C leaves B, C, finds C at 1 and gives B, A, C.
  FOwner->Detach(this);
  FOwner->Attach(this, Destination, Mode);
  FOwner->Changed();
}

void TTreeNode::Delete() { FOwner->Delete(this); }

void TTreeNode::DeleteChildren() {
  while (!FChildren.empty()) FOwner->Delete(FChildren.back());
}

bool TTreeNode::EditText() { return TreeView()->StartEdit(this); }

void TTreeNode::EndEdit(bool Cancel) {
  if (TreeView()->FEditingNode == this) TreeView()->FinishEdit(Cancel);
}

// Gives an empty rectangle when the node has no row in the window, being in a collapsed branch or
// scrolled out. Otherwise row 2 with a height of 18 spans 36 to 54, across the full client width
// or just the label.
TRect TTreeNode::DisplayRect(bool TextOnly) const {
  const TCustomTreeView* view = FOwner->Owner();
  const Integer row = view->RowOf(this);
  if (row < 0) return TRect{};
  const Integer h = view->ItemHeight();
  if (!TextOnly) return Rect(0, row * h, view->ClientWidth(), row * h + h);
  const auto layout = view->LayoutOf(this);
  return Rect(layout.TextLeft, row * h, layout.TextRight, row * h + h);
}

// ---- TTreeNodes ------------------------------------------------------------------------------------------

TTreeNodes::TTreeNodes(TCustomTreeView* AOwner) : FOwner(AOwner), FRoot(new TTreeNode(this)) {
  // The hidden root counts as open, and Detach leaves its flag alone when the last top-level node
  // goes.
  FRoot->FExpanded = true;
}

TTreeNodes::~TTreeNodes() { delete FRoot; }

// Walks the entire tree on each call, so avoid it as a loop bound. The hidden root isn't counted.
Integer TTreeNodes::Count() const {
  Integer n = 0;
  for (const TTreeNode* node = GetFirstNode(); node != nullptr; node = node->GetNext()) ++n;
  return n;
}

TTreeNode* TTreeNodes::Item(Integer Index) const {
  Integer i = 0;
  // A negative index skips the walk and reaches the same exception as one past the end.
  if (Index >= 0) {
    for (TTreeNode* node = GetFirstNode(); node != nullptr; node = node->GetNext(), ++i) {
      if (i == Index) return node;
    }
  }
  throw ETreeViewError(Format(vcl_msg::STreeIndexError, {Index}));
}

TTreeNode* TTreeNodes::GetFirstNode() const { return FRoot->getFirstChild(); }

// The node must be linked under a parent, since the result of the search is erased unchecked. On
// return it belongs to no list, and the caller has to attach or delete it.
void TTreeNodes::Detach(TTreeNode* Node) {
  TTreeNode* parent = Node->FParent;
  parent->FChildren.erase(std::find(parent->FChildren.begin(), parent->FChildren.end(), Node));
  // A parent that loses its last child also loses its expanded state and its child mark, so a
  // child added later starts out hidden below it.
  if (parent->FChildren.empty() && parent != FRoot) {
    parent->FExpanded = false;
    parent->FHasChildren = false;
  }
  Node->FParent = nullptr;
}

// Turns the mode into a parent and a position in its list; the sibling modes use FParent, so they
// also work at the top level. It fires no refresh, which is left to the caller.
void TTreeNodes::Attach(TTreeNode* Node, TTreeNode* Relative, TNodeAttachMode Mode) {
  TTreeNode* parent = FRoot;
  size_t at = 0;
  if (Relative == nullptr) {
    // Every mode but "first" goes to the end of the top level.
    at = (Mode == naAddFirst || Mode == naAddChildFirst) ? 0 : FRoot->FChildren.size();
  } else {
    switch (Mode) {
      case naAdd:
        parent = Relative->FParent;
        at = parent->FChildren.size();
        break;
      case naAddFirst:
        parent = Relative->FParent;
        at = 0;
        break;
      case naAddChild:
        parent = Relative;
        at = parent->FChildren.size();
        break;
      case naAddChildFirst:
        parent = Relative;
        at = 0;
        break;
      case naInsert:
        parent = Relative->FParent;
        // The new node takes the place of Relative, which moves back by one: inserting N at B in
        // A, B gives A, N, B.
        at = static_cast<size_t>(parent->IndexOf(Relative));
        break;
    }
  }
  parent->FChildren.insert(parent->FChildren.begin() + static_cast<std::ptrdiff_t>(at), Node);
  Node->FParent = parent;
}

TTreeNode* TTreeNodes::AddNode(TTreeNode* Relative, const AnsiString& S, void* Ptr, TNodeAttachMode Mode) {
  auto* node = new TTreeNode(this);
  node->FText = S;
  // The pointer is just stored; the node's destructor doesn't free what it points to.
  node->FData = Ptr;
  try {
    Attach(node, Relative, Mode);
  } catch (...) {
    // Until Attach succeeds no list owns the node, so a failed insertion must free it here.
    delete node;
    throw;
  }
  Changed();
  return node;
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const AnsiString& S, void* Ptr) {
  return AddNode(Sibling, S, Ptr, naAdd);
}

TTreeNode* TTreeNodes::AddObjectFirst(TTreeNode* Sibling, const AnsiString& S, void* Ptr) {
  return AddNode(Sibling, S, Ptr, naAddFirst);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const AnsiString& S, void* Ptr) {
  return AddNode(Parent, S, Ptr, naAddChild);
}

TTreeNode* TTreeNodes::AddChildObjectFirst(TTreeNode* Parent, const AnsiString& S, void* Ptr) {
  return AddNode(Parent, S, Ptr, naAddChildFirst);
}

TTreeNode* TTreeNodes::InsertObject(TTreeNode* Sibling, const AnsiString& S, void* Ptr) {
  return AddNode(Sibling, S, Ptr, naInsert);
}

void TTreeNodes::Delete(TTreeNode* Node) {
  // The FDeleting test stops a second deletion when an OnDeletion handler asks to delete a node
  // that is already going.
  if (Node == nullptr || Node == FRoot || Node->FDeleting) return;
  // The view lets go of the branch first (selection, editing, drop target, top row), children before
  // their parent.
  std::vector<TTreeNode*> branch;
  // In GetNext order a branch is one unbroken run, so the loop can stop at the first node outside
  // it.
  for (TTreeNode* n = Node; n != nullptr && (n == Node || n->HasAsParent(Node)); n = n->GetNext()) {
    branch.push_back(n);
  }
  // The whole branch is marked before the first notification, because NodeDeleting climbs over
  // marked ancestors to find a surviving node to select.
  for (TTreeNode* n : branch) n->FDeleting = true;
  for (auto it = branch.rbegin(); it != branch.rend(); ++it) FOwner->NodeDeleting(*it);
  Detach(Node);
  delete Node;
  Changed();
}

// Each top-level node goes through Delete, last first, so the view lets go of every node, while
// the update block holds the refreshes back to one.
void TTreeNodes::Clear() {
  BeginUpdate();
  try {
    while (FRoot->getFirstChild() != nullptr) Delete(FRoot->GetLastChild());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TTreeNodes::BeginUpdate() { ++FUpdateCount; }

// Blocks nest, and the refresh comes when the outermost one closes. An EndUpdate without a
// matching BeginUpdate is ignored.
void TTreeNodes::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TTreeNodes::Changed() {
  if (FUpdateCount == 0) FOwner->NodesChanged();
}

void TTreeNodes::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TTreeNodes*>(Source);
  if (other == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Assigning a list to itself has to stop here, as Clear would destroy the source.
  if (other == this) return;
  BeginUpdate();
  try {
    Clear();
    // Each source node's copy, found by the source's parent.
    std::vector<std::pair<const TTreeNode*, TTreeNode*>> copies;
    for (const TTreeNode* n = other->GetFirstNode(); n != nullptr; n = n->GetNext()) {
      TTreeNode* parent = nullptr;
      // A parent comes before its children in GetNext order, so its copy already exists. The
      // search runs backwards as the parent tends to be recent; a top-level node matches nothing
      // and keeps parent at nullptr, which adds it to the top level.
      for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
        if (it->first == n->Parent()) {
          parent = it->second;
          break;
        }
      }
      TTreeNode* copy = AddChild(parent, "");
      copy->Assign(n);
      // Set directly rather than through Expand, which would fire the expand events and would
      // refuse a node that has no children yet.
      copy->FExpanded = n->FExpanded;
      copies.emplace_back(n, copy);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- The text form ---------------------------------------------------------------------------------------

namespace {

struct TTextLine {
  Integer Level;
  AnsiString Text;
};

// One line per node, parents before children, with a tab for each level, so a grandchild of a
// top-level node starts with two tabs.
void TreeLines(const TTreeNodes* Nodes, TStringList& Lines) {
  for (const TTreeNode* n = Nodes->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    Lines.Add(AnsiString(static_cast<size_t>(n->Level()), '\t') + n->Text());
  }
}

// The nodes of the text form with the level each will have, checked before the tree is touched. The first
// line is a top-level node whatever its indent; a later one may go at most one level below the node before
// it.
std::vector<TTextLine> ParseTreeLines(const TStrings& Lines) {
  std::vector<TTextLine> nodes;
  Integer previous = -1;
  for (Integer i = 0; i < Lines.Count(); ++i) {
    const AnsiString line = Lines.Strings(i);
    // Empty lines are skipped and don't affect the level check. A line of nothing but tabs or
    // spaces does become a node, with an empty text.
    if (line.empty()) continue;
    size_t indent = 0;
    while (indent < line.size() && (line[indent] == '\t' || line[indent] == ' ')) ++indent;
    // A tab and a space each count as one level, so four spaces mean level 4. Leading blanks in a
    // node's own text are read back as indent for the same reason.
    Integer level = static_cast<Integer>(indent);
    const AnsiString text = line.substr(indent);
    // After a node on level 1 the next may be on level 2, but level 3 is rejected, since it would
    // have no parent.
    if (previous < 0) {
      level = 0;
    } else if (level > previous + 1) {
      throw ETreeViewError(Format(vcl_msg::SInvalidLevelEx, {level, text}));
    }
    nodes.push_back(TTextLine{level, text});
    previous = level;
  }
  return nodes;
}

void BuildTree(TTreeNodes* Nodes, const TStrings& Lines) {
  // Parsing comes before Clear, so a malformed text throws while the old tree is still whole.
  const std::vector<TTextLine> lines = ParseTreeLines(Lines);
  Nodes->BeginUpdate();
  try {
    Nodes->Clear();
    TTreeNode* last = nullptr;
    for (const TTextLine& line : lines) {
      if (last == nullptr) {
        last = Nodes->AddChild(nullptr, line.Text);
      } else if (line.Level == last->Level() + 1) {
        last = Nodes->AddChild(last, line.Text);
      } else {
        // The same level or higher: a sibling of the node before, or of its ancestor on that level.
        TTreeNode* sibling = last;
        while (sibling->Level() > line.Level) sibling = sibling->Parent();
        // After levels 0, 1, 2, a line on level 1 climbs once from the last node and is appended
        // beside its parent. Appending keeps the order of the lines.
        last = Nodes->Add(sibling, line.Text);
      }
    }
  } catch (...) {
    Nodes->EndUpdate();
    throw;
  }
  Nodes->EndUpdate();
}

}  // namespace

// Only the structure and the texts are written; images, data pointers and expansion are lost on a
// round trip.
void TCustomTreeView::SaveToStream(TStream* Stream) const {
  TStringList lines;
  TreeLines(FNodes.get(), lines);
  lines.SaveToStream(Stream);
}

void TCustomTreeView::SaveToFile(const AnsiString& FileName) const {
  TStringList lines;
  TreeLines(FNodes.get(), lines);
  lines.SaveToFile(FileName);
}

void TCustomTreeView::LoadFromStream(TStream* Stream) {
  TStringList lines;
  // The text is read in full before the tree is touched, so an exception from reading leaves the
  // nodes as they were.
  lines.LoadFromStream(Stream);
  BuildTree(FNodes.get(), lines);
}

void TCustomTreeView::LoadFromFile(const AnsiString& FileName) {
  TStringList lines;
  lines.LoadFromFile(FileName);
  BuildTree(FNodes.get(), lines);
}
