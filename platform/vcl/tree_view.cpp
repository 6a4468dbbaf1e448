// The tree view control: its rows, scrolling, selection and painting. Keys, mouse, label editing and
// dragging are in tree_view_input.cpp; the nodes and the text form in tree_nodes.cpp.
#include "platform/vcl/tree_view.h"

#include <QScrollBar>
#include <QWidget>

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/vcl/application.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/image_list.h"

namespace {

constexpr int kTreeScrollBarSize = 17;

}  // namespace

TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TCustomControl(AOwner), FNodes(std::make_unique<TTreeNodes>(this)) {
  SetTabStop(true);
  Widget()->setFocusPolicy(Qt::StrongFocus);
  FScrollBar = new QScrollBar(Qt::Vertical, Widget());
  FScrollBar->hide();
  // Keeps the keyboard focus on the tree when the user works the bar.
  FScrollBar->setFocusPolicy(Qt::NoFocus);
  // The bar's value is the index of the top row among the visible nodes. Changes made by
  // UpdateScrollBar itself are ignored through FUpdatingBar; otherwise SetTopItem and
  // UpdateScrollBar would call each other through this handler.
  QObject::connect(FScrollBar, &QScrollBar::valueChanged, [this](int value) {
    if (FUpdatingBar > 0) return;
    const std::vector<TTreeNode*> nodes = VisibleNodes();
    try {
      if (value >= 0 && value < static_cast<int>(nodes.size())) SetTopItem(nodes[static_cast<size_t>(value)]);
    } catch (...) {
      // An exception mustn't travel through Qt's signal delivery, so it is reported here.
      Application->HandleException(this);
    }
  });
  SetColor(clWindow);
  SetBounds(Left(), Top(), 121, 97);
}

TCustomTreeView::~TCustomTreeView() {
  // From here on NodesChanged and NodeDeleting return at once, so the nodes' end causes no repaint
  // and no OnDeletion event.
  FTearingDown = true;
  delete FEditor;
  FEditor = nullptr;
  // The nodes go before the control so that nothing they tell it finds it half gone.
  FSelected = nullptr;
  FSelections.clear();
  FNodes.reset();
}

// ---- Layout ----------------------------------------------------------------------------------------------

Integer TCustomTreeView::ItemHeight() const {
  // Measuring needs the control's font on the canvas, so each call replaces whatever font was set
  // there.
  Canvas()->SetFont(Font());
  // A text 13 high gives 15, raised to the minimum of 16; images 24 high would make it 26. All
  // rows share this height, which the position arithmetic relies on.
  Integer h = std::max<Integer>(16, Canvas()->TextHeight("Wg") + 2);
  if (FImages != nullptr) h = std::max(h, FImages->Height() + 2);
  if (FStateImages != nullptr) h = std::max(h, FStateImages->Height() + 2);
  return h;
}

// Counts whole rows: a height of 97 with rows of 16 gives 6. The minimum of 1 keeps the scrolling
// arithmetic valid in a window lower than one row.
Integer TCustomTreeView::VisibleCount() const { return std::max<Integer>(1, ClientHeight() / ItemHeight()); }

std::vector<TTreeNode*> TCustomTreeView::VisibleNodes() const {
  std::vector<TTreeNode*> nodes;
  // The list is gone once the destructor has reset it.
  if (!FNodes) return nodes;
  for (TTreeNode* n = FNodes->GetFirstNode(); n != nullptr; n = n->GetNextVisible()) nodes.push_back(n);
  return nodes;
}

// The row counted from the top of the window, or -1 when the node is in a collapsed branch, above
// the top item or below the client area. A row that is cut off at the bottom still counts, unlike
// in VisibleCount.
Integer TCustomTreeView::RowOf(const TTreeNode* Node) const {
  const std::vector<TTreeNode*> nodes = VisibleNodes();
  const auto it = std::find(nodes.begin(), nodes.end(), Node);
  if (it == nodes.end()) return -1;
  const auto top = std::find(nodes.begin(), nodes.end(), FTopItem);
  const Integer first = top == nodes.end() ? 0 : static_cast<Integer>(top - nodes.begin());
  const Integer row = static_cast<Integer>(it - nodes.begin()) - first;
  if (row < 0 || row * ItemHeight() >= ClientHeight()) return -1;
  return row;
}

// The horizontal positions shared by painting, hit testing and DisplayRect. With the root column
// shown and an indent of 19, a level 1 node has its button cell at 19 and its state icon at 38;
// images 16 wide put the text at 56.
TCustomTreeView::TRowLayout TCustomTreeView::LayoutOf(const TTreeNode* Node) const {
  TRowLayout l;
  const Integer cells = Node->Level() + (FShowRoot ? 1 : 0);
  // Without the root column a top-level node gets a negative value here, so users of it check
  // FShowRoot or the level first.
  l.ButtonLeft = (cells - 1) * FIndent;
  l.StateLeft = cells * FIndent;
  l.IconLeft = l.StateLeft;
  if (FStateImages != nullptr && Node->StateIndex() >= 0) l.IconLeft += FStateImages->Width();
  l.TextLeft = l.IconLeft + (FImages != nullptr ? FImages->Width() + 2 : 0);
  Canvas()->SetFont(Font());
  // The 4 extra pixels leave 2 on either side of the text, which DrawItem starts 2 to the right of
  // TextLeft.
  l.TextRight = l.TextLeft + Canvas()->TextWidth(Node->Text()) + 4;
  return l;
}

TTreeNode* TCustomTreeView::GetNodeAt(Integer X, Integer Y) const {
  if (X < 0 || Y < 0 || X >= ClientWidth() || Y >= ClientHeight()) return nullptr;
  const std::vector<TTreeNode*> nodes = VisibleNodes();
  const auto top = std::find(nodes.begin(), nodes.end(), FTopItem);
  const size_t first = top == nodes.end() ? 0 : static_cast<size_t>(top - nodes.begin());
  // Y is divided down to a row: 35 with rows of 16 is row 2, added to the index of the top item.
  const size_t index = first + static_cast<size_t>(Y / ItemHeight());
  return index < nodes.size() ? nodes[index] : nullptr;
}

THitTests TCustomTreeView::GetHitTestInfoAt(Integer X, Integer Y) const {
  // Outside the client area the flags combine, so a point past the top left corner gives both
  // htAbove and htToLeft. Inside it exactly one flag is returned.
  THitTests result = 0;
  if (Y < 0) result |= htAbove;
  if (Y >= ClientHeight()) result |= htBelow;
  if (X < 0) result |= htToLeft;
  if (X >= ClientWidth()) result |= htToRight;
  if (result != 0) return result;
  const TTreeNode* node = GetNodeAt(X, Y);
  if (node == nullptr) return htNowhere;
  const TRowLayout l = LayoutOf(node);
  // The tests run from right to left, so the first left edge that X has reached names the part. An
  // absent icon has no width and can't be hit.
  if (X >= l.TextRight) return htOnRight;
  if (X >= l.TextLeft) return htOnLabel;
  if (X >= l.IconLeft) return htOnIcon;
  if (X >= l.StateLeft) return htOnStateIcon;
  // The same conditions under which DrawItem draws the button. The whole indent cell reacts, not
  // just the small box.
  if (X >= l.ButtonLeft && FShowButtons && node->HasChildren() && (FShowRoot || node->Level() > 0)) {
    return htOnButton;
  }
  return htOnIndent;
}

// ---- Changes and scrolling -------------------------------------------------------------------------------

void TCustomTreeView::NodesChanged() {
  if (FTearingDown) return;
  // This also puts FTopItem right after nodes have come, gone or been hidden, so it must run
  // before the next paint.
  UpdateScrollBar();
  Invalidate();
}

void TCustomTreeView::NodeDeleting(TTreeNode* Node) {
  if (FTearingDown) return;
  // The handler runs first, while the node is still linked into the tree and its data can be read.
  if (OnDeletion) OnDeletion(this, Node);
  if (FEditingNode == Node) FinishEdit(true);
  FSelections.erase(std::remove(FSelections.begin(), FSelections.end(), Node), FSelections.end());
  if (FDropTarget == Node) FDropTarget = nullptr;
  if (FShiftAnchor == Node) FShiftAnchor = nullptr;
  // With no top item UpdateScrollBar falls back to the first row.
  if (FTopItem == Node) FTopItem = nullptr;
  if (FSelected == Node) {
    // The selection goes to the next sibling, else the one before, else the parent, of the node whose
    // branch is going (the first of its nodes that is not going).
    TTreeNode* gone = Node;
    while (gone->Parent() != nullptr && gone->Parent()->Deleting()) gone = gone->Parent();
    TTreeNode* next = gone->getNextSibling();
    if (next == nullptr) next = gone->getPrevSibling();
    if (next == nullptr) next = gone->Parent();
    // Set directly and not through SetSelected, because OnChanging mustn't be able to keep the
    // selection on a node that is about to be freed.
    FSelected = next;
    // Other nodes of a multiple selection stay selected; the new primary node joins the list only
    // when it would otherwise be empty.
    if (next != nullptr && FSelections.empty()) FSelections.push_back(next);
    Change(next);
  }
}

void TCustomTreeView::Resize() {
  UpdateScrollBar();
  TCustomControl::Resize();
}

// Brings FTopItem and the bar into line with the visible nodes. It has to run after any change to
// the nodes, the row height or the control's size.
void TCustomTreeView::UpdateScrollBar() {
  // setRange and setValue can emit valueChanged, which the handler must ignore while this counter
  // is raised.
  ++FUpdatingBar;
  const std::vector<TTreeNode*> nodes = VisibleNodes();
  const Integer rows = VisibleCount();
  const Integer total = static_cast<Integer>(nodes.size());
  const auto top = std::find(nodes.begin(), nodes.end(), FTopItem);
  Integer first = top == nodes.end() ? 0 : static_cast<Integer>(top - nodes.begin());
  // Keeps the last page full: 20 nodes and 6 rows allow a top index of 14 at most, and 4 nodes
  // allow just 0.
  first = std::clamp<Integer>(first, 0, std::max<Integer>(0, total - rows));
  // A top item hidden by a collapse isn't found above, so it is replaced by the first node here.
  FTopItem = total > 0 ? nodes[static_cast<size_t>(first)] : nullptr;
  const bool show = total > rows;
  if (show) {
    const int inset = BorderInset();
    // The bar lies within the client width, over its right-hand edge.
    FScrollBar->setGeometry(inset + ClientWidth() - kTreeScrollBarSize, inset, kTreeScrollBarSize, ClientHeight());
    FScrollBar->setRange(0, total - rows);
    FScrollBar->setPageStep(rows);
    FScrollBar->setValue(first);
  }
  FScrollBar->setVisible(show);
  --FUpdatingBar;
}

void TCustomTreeView::SetTopItem(TTreeNode* Value) {
  // A node in a collapsed branch is refused, since UpdateScrollBar wouldn't find it and would jump
  // to the first row.
  if (Value != nullptr && !Value->IsVisible()) return;
  FTopItem = Value;
  UpdateScrollBar();
  Invalidate();
}

// Scrolls as little as needed: a node above the window becomes the top row, one below it the last
// whole row, and one already in view moves nothing.
void TCustomTreeView::ScrollIntoView(TTreeNode* Node) {
  const std::vector<TTreeNode*> nodes = VisibleNodes();
  const auto it = std::find(nodes.begin(), nodes.end(), Node);
  if (it == nodes.end()) return;
  const Integer index = static_cast<Integer>(it - nodes.begin());
  const auto top = std::find(nodes.begin(), nodes.end(), FTopItem);
  const Integer first = top == nodes.end() ? 0 : static_cast<Integer>(top - nodes.begin());
  const Integer rows = VisibleCount();
  if (index < first) {
    SetTopItem(Node);
  } else if (index >= first + rows) {
    // For index 10 with 6 rows the top item becomes index 5, so the window shows 5 to 10.
    SetTopItem(nodes[static_cast<size_t>(index - rows + 1)]);
  }
}

void TCustomTreeView::FullExpand() {
  // Each expansion asks for a refresh; the update block joins them into one at the end.
  FNodes->BeginUpdate();
  try {
    for (TTreeNode* n = FNodes->GetFirstNode(); n != nullptr; n = n->getNextSibling()) n->Expand(true);
  } catch (...) {
    FNodes->EndUpdate();
    throw;
  }
  FNodes->EndUpdate();
}

void TCustomTreeView::FullCollapse() {
  FNodes->BeginUpdate();
  try {
    // Parents close before their children, so a selection deep in a branch moves straight to its
    // outermost open ancestor, unless a handler refuses.
    for (TTreeNode* n = FNodes->GetFirstNode(); n != nullptr; n = n->getNextSibling()) n->Collapse(true);
  } catch (...) {
    FNodes->EndUpdate();
    throw;
  }
  FNodes->EndUpdate();
}

void TCustomTreeView::Toggle(TTreeNode* Node) {
  if (Node == nullptr) return;
  if (Node->Expanded()) {
    Node->Collapse(false);
  } else {
    Node->Expand(false);
  }
}

// ---- Properties ------------------------------------------------------------------------------------------

void TCustomTreeView::SetIndent(Integer Value) {
  FIndent = std::max<Integer>(0, Value);
  Invalidate();
}

void TCustomTreeView::SetShowLines(bool Value) {
  FShowLines = Value;
  Invalidate();
}

void TCustomTreeView::SetShowRoot(bool Value) {
  FShowRoot = Value;
  Invalidate();
}

void TCustomTreeView::SetShowButtons(bool Value) {
  FShowButtons = Value;
  Invalidate();
}

void TCustomTreeView::SetHideSelection(bool Value) {
  FHideSelection = Value;
  Invalidate();
}

void TCustomTreeView::SetRowSelect(bool Value) {
  FRowSelect = Value;
  Invalidate();
}

void TCustomTreeView::SetImages(TImageList* Value) {
  FImages = Value;
  // Images can change the row height, so the scroll bar has to be worked out again, not just the
  // picture.
  NodesChanged();
}

void TCustomTreeView::SetStateImages(TImageList* Value) {
  FStateImages = Value;
  NodesChanged();
}

// ---- Selection -------------------------------------------------------------------------------------------

bool TCustomTreeView::CanChange(TTreeNode* Node) {
  bool allow = true;
  if (OnChanging) OnChanging(this, Node, allow);
  return allow;
}

// Reports a change that has already been made; callers set the selection fields first so that the
// handler sees the new state.
void TCustomTreeView::Change(TTreeNode* Node) {
  Invalidate();
  if (OnChange) OnChange(this, Node);
}

bool TCustomTreeView::CanExpand(TTreeNode* Node) {
  bool allow = true;
  if (OnExpanding) OnExpanding(this, Node, allow);
  return allow;
}

bool TCustomTreeView::CanCollapse(TTreeNode* Node) {
  bool allow = true;
  if (OnCollapsing) OnCollapsing(this, Node, allow);
  return allow;
}

void TCustomTreeView::SetSelected(TTreeNode* Value) {
  // Nothing to do only when the value is already the whole selection. If three nodes are selected
  // and Value is the primary one, the call goes on and reduces them to one.
  if (Value == FSelected && (FSelections.size() == (Value != nullptr ? 1u : 0u))) return;
  if (!CanChange(Value)) return;
  FSelected = Value;
  FSelections.clear();
  if (Value != nullptr) FSelections.push_back(Value);
  // The next Shift selection starts from this node.
  FShiftAnchor = Value;
  if (Value != nullptr) Value->MakeVisible();
  Change(Value);
}

void TCustomTreeView::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  if (!Value) {
    // Leaving multiple selection keeps the primary node and drops the others, without an event.
    FSelections.clear();
    if (FSelected != nullptr) FSelections.push_back(FSelected);
  }
  Invalidate();
}

TTreeNode* TCustomTreeView::Selections(Integer Index) const {
  if (Index < 0 || Index >= SelectionCount()) throw ETreeViewError(Format(vcl_msg::STreeIndexError, {Index}));
  return FSelections[static_cast<size_t>(Index)];
}

// Keeps the list free of duplicates; the primary node and the repaint are left to the caller.
void TCustomTreeView::AddToSelection(TTreeNode* Node) {
  if (std::find(FSelections.begin(), FSelections.end(), Node) == FSelections.end()) FSelections.push_back(Node);
}

void TCustomTreeView::RemoveFromSelection(TTreeNode* Node) {
  FSelections.erase(std::remove(FSelections.begin(), FSelections.end(), Node), FSelections.end());
  // When the primary node goes, the last one remaining in the list takes over. OnChange isn't
  // fired here, so a caller that wants it calls Change.
  if (FSelected == Node) FSelected = FSelections.empty() ? nullptr : FSelections.back();
  Invalidate();
}

// Replaces the selection with the visible nodes between the two, ends included, listed from From
// towards To. If either is in a collapsed branch the selection stays as it was.
void TCustomTreeView::SelectRange(TTreeNode* From, TTreeNode* To) {
  const std::vector<TTreeNode*> nodes = VisibleNodes();
  const auto a = std::find(nodes.begin(), nodes.end(), From);
  const auto b = std::find(nodes.begin(), nodes.end(), To);
  if (a == nodes.end() || b == nodes.end()) return;
  FSelections.clear();
  if (a <= b) {
    FSelections.assign(a, b + 1);
  } else {
    // The test sits after the push so that b is included and the iterator isn't moved back past
    // the beginning when b is the first node.
    for (auto it = a;; --it) {
      FSelections.push_back(*it);
      if (it == b) break;
    }
  }
}

void TCustomTreeView::Select(TTreeNode* Node, TShiftState ShiftState) {
  // Without multiple selection, without Ctrl or Shift, or with no node, this is a plain single
  // selection, with its own OnChanging call.
  if (!FMultiSelect || !(ShiftState & (ssCtrl | ssShift)) || Node == nullptr) {
    SetSelected(Node);
    return;
  }
  if (!CanChange(Node)) return;
  if (ShiftState & ssShift) {
    // The anchor isn't moved by a Shift selection, so several in a row turn on the same node: from
    // anchor row 3, choosing row 6 selects 3 to 6, and then row 1 selects 3 to 1.
    TTreeNode* anchor = FShiftAnchor != nullptr ? FShiftAnchor : (FSelected != nullptr ? FSelected : Node);
    // Must come before SelectRange, which finds visible nodes only.
    Node->MakeVisible();
    SelectRange(anchor, Node);
    FSelected = Node;
  } else if (std::find(FSelections.begin(), FSelections.end(), Node) != FSelections.end()) {
    // Ctrl on a selected node takes it out. The anchor and the event follow the new primary node,
    // which is nullptr when nothing is left selected.
    RemoveFromSelection(Node);
    FShiftAnchor = FSelected;
    Change(FSelected);
    return;
  } else {
    Node->MakeVisible();
    AddToSelection(Node);
    FSelected = Node;
    FShiftAnchor = Node;
  }
  Change(Node);
}

// Changes the selection without asking OnChanging or firing OnChange.
void TCustomTreeView::ClearSelection(bool KeepPrimary) {
  FSelections.clear();
  if (KeepPrimary && FSelected != nullptr) {
    FSelections.push_back(FSelected);
  } else {
    FSelected = nullptr;
  }
  FShiftAnchor = FSelected;
  Invalidate();
}

void TCustomTreeView::SetDropTarget(TTreeNode* Value) {
  if (Value == FDropTarget) return;
  FDropTarget = Value;
  Invalidate();
}

// ---- Painting --------------------------------------------------------------------------------------------

void TCustomTreeView::Paint() {
  TCanvas* canvas = Canvas();
  bool defaultDraw = true;
  // The handler can take over the painting of the whole control by clearing defaultDraw.
  if (OnCustomDraw) OnCustomDraw(this, ClientRect(), defaultDraw);
  if (!defaultDraw) return;
  const TCustomForm* form = GetParentForm(this);
  const bool active = form != nullptr && form->ActiveControl() == this;
  const Integer h = ItemHeight();
  const std::vector<TTreeNode*> nodes = VisibleNodes();
  const auto top = std::find(nodes.begin(), nodes.end(), FTopItem);
  size_t index = top == nodes.end() ? 0 : static_cast<size_t>(top - nodes.begin());
  // Starts at the top item and stops at the first row that begins below the client area, so a row
  // cut off at the bottom is still drawn.
  for (Integer y = 0; index < nodes.size() && y < ClientHeight(); ++index, y += h) {
    TTreeNode* node = nodes[index];
    // The handlers can set the image indexes just before the node is drawn.
    if (OnGetImageIndex) OnGetImageIndex(this, node);
    if (OnGetSelectedIndex) OnGetSelectedIndex(this, node);
    TCustomDrawState state = 0;
    if (node->Selected()) state |= cdsSelected;
    if (active && node == FSelected) state |= cdsFocused;
    if (node->Cut()) state |= cdsMarked;
    if (node == FDropTarget) state |= cdsHot;
    // The font and brush are set afresh for each row, as the row before may have left highlight
    // colours in them.
    canvas->SetFont(Font());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    // FHideSelection drops the highlight while the control isn't the active one; a drop target is
    // highlighted regardless.
    if (((state & cdsSelected) && (active || !FHideSelection)) || node == FDropTarget) {
      canvas->Brush()->SetColor(clHighlight);
      canvas->Font()->SetColor(clHighlightText);
    }
    bool itemDefault = true;
    // Called after the colours are set, so a handler can alter the canvas and still leave the
    // drawing to DrawItem, which takes the row's background from the brush.
    if (OnCustomDrawItem) OnCustomDrawItem(this, node, state, itemDefault);
    if (itemDefault) DrawItem(node, Rect(0, y, ClientWidth(), y + h), state);
  }
}

void TCustomTreeView::DrawItem(TTreeNode* Node, const TRect& Row, TCustomDrawState) {
  TCanvas* canvas = Canvas();
  // Read before anything is drawn, because the button changes the brush colour.
  const TColor back = canvas->Brush()->Color();
  const TRowLayout l = LayoutOf(Node);
  const Integer mid = (Row.Top + Row.Bottom) / 2;
  const bool ownCell = FShowRoot || Node->Level() > 0;
  if (FShowLines) {
    canvas->Pen()->SetColor(clGray);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetWidth(1);
    const Integer x = l.ButtonLeft + FIndent / 2;
    if (ownCell) {
      canvas->MoveTo(x, mid);
      canvas->LineTo(l.StateLeft, mid);
      const bool first = Node->Parent() == nullptr && Node->getPrevSibling() == nullptr;
      // The very first node has nothing above it, so its line starts at the middle of the row.
      canvas->MoveTo(x, first ? mid : Row.Top);
      // With a sibling below, the line runs on to the next row; the last sibling's line ends at
      // the middle and forms a corner.
      canvas->LineTo(x, Node->getNextSibling() != nullptr ? Row.Bottom : mid + 1);
    }
    Integer ax = x;
    // Each step outwards moves one indent to the left. An ancestor gets a vertical line through
    // this row only if it has a later sibling for the line to reach.
    for (const TTreeNode* a = Node->Parent(); a != nullptr; a = a->Parent()) {
      ax -= FIndent;
      if (a->getNextSibling() != nullptr && (FShowRoot || a->Level() > 0)) {
        canvas->MoveTo(ax, Row.Top);
        canvas->LineTo(ax, Row.Bottom);
      }
    }
  }
  if (FShowButtons && Node->HasChildren() && ownCell) {
    const Integer cx = l.ButtonLeft + FIndent / 2;
    canvas->Brush()->SetColor(clWindow);
    canvas->Pen()->SetColor(clGray);
    canvas->Rectangle(cx - 4, mid - 4, cx + 5, mid + 5);
    canvas->Pen()->SetColor(clBlack);
    canvas->MoveTo(cx - 2, mid);
    canvas->LineTo(cx + 3, mid);
    // The horizontal stroke alone makes the minus of an open node; a closed one gets the vertical
    // stroke as well, making a plus.
    if (!Node->Expanded()) {
      canvas->MoveTo(cx, mid - 2);
      canvas->LineTo(cx, mid + 3);
    }
  }
  // A negative state index means no state icon, and LayoutOf reserves no room for one in that
  // case.
  if (FStateImages != nullptr && Node->StateIndex() >= 0) {
    FStateImages->Draw(canvas, l.StateLeft, mid - FStateImages->Height() / 2, Node->StateIndex());
  }
  if (FImages != nullptr) {
    const Integer image = Node->Selected() ? Node->SelectedIndex() : Node->ImageIndex();
    FImages->Draw(canvas, l.IconLeft, mid - FImages->Height() / 2, image);
  }
  canvas->Brush()->SetColor(back);
  if (back != Color()) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(FRowSelect ? Row : Rect(l.TextLeft, Row.Top, l.TextRight, Row.Bottom));
  }
  // A clear brush keeps TextOut from painting a background of its own behind the letters.
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextOut(l.TextLeft + 2, mid - canvas->TextHeight(Node->Text()) / 2, Node->Text());
  canvas->Brush()->SetStyle(bsSolid);
}
