// What moves the tree and what it draws: presses and clicks, range selection with its rubber band, dragging
// a node with its insert mark, keys, and the rows the owner has the tree draw itself. A gesture keeps its
// state (the band, the painted rows, the mark) and asks for the rows it touches to be painted; Paint draws
// that state over the platform's rows, the band by XOR.
#include <algorithm>
#include <cstdlib>

#include "controls/tr_view.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/image_list.h"

namespace {

// A press turns into a gesture once the pointer has moved this far.
constexpr Integer kGestureDistance = 5;
// Rows at least this wide take a drop as a child only right of the node's text.
constexpr Integer kWideRow = 400;

constexpr TColor kFocusedRowColor = clGreen;
constexpr TColor kSelectedRowColor = 13303754;
constexpr TColor kSelectedTextColor = 2047488;

// The pen and brush of a canvas, put back when the drawing is done.
class TToolsKeeper {
 public:
  // Of the font only the colour is kept, so a routine that changes the font's size or style under
  // this guard would leave that change on the canvas.
  explicit TToolsKeeper(TCanvas* Canvas) : FCanvas(Canvas) {
    FPen.Assign(Canvas->Pen());
    FBrush.Assign(Canvas->Brush());
    FFontColor = Canvas->Font()->Color();
  }
  ~TToolsKeeper() {
    FCanvas->Pen()->Assign(&FPen);
    FCanvas->Brush()->Assign(&FBrush);
    FCanvas->Font()->SetColor(FFontColor);
  }
  TToolsKeeper(const TToolsKeeper&) = delete;
  TToolsKeeper& operator=(const TToolsKeeper&) = delete;

 private:
  TCanvas* FCanvas;
  TPen FPen;
  TBrush FBrush;
  TColor FFontColor;
};

}  // namespace

// ---- Presses, clicks and range selection -----------------------------------------------------------------

void TTrView::TreeMouseDownWait(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // The kind stays 0 for every button but the left one; the left button makes it 1 for a single
  // press and 2 for the second press of a double click.
  FClickKind = 0;
  FPressPoint = Point(X, Y);
  FPressed = true;
  // A press is judged at once: the second press of a double click comes as a press of its own, with the
  // double-click flag, so nothing is gained by waiting for it.
  const size_t button = static_cast<size_t>(Button);
  FDblClickSeen[button] = (Shift & ssDouble) != 0;
  if (Button == mbLeft) {
    if (FDblClickSeen[button]) {
      FClickKind = 2;
    } else {
      FClickKind = 1;
      // On empty space the press gives up the extra selected nodes. TreeMouseDown is called from
      // here only with checks on, so without them the drag source is set later, by StartNodeDrag.
      if (GetNodeAt(X, Y) == nullptr) {
        ClearTreeSelection();
      } else if (FChekFlg) {
        TreeMouseDown(Button, Shift, X, Y);
      }
    }
  }
  if (FClickKind == 1 || FClickKind == 2) ResetRangeState();
}

void TTrView::TreeMouseDown(TMouseButton Button, TShiftState, Integer X, Integer Y) {
  if (Button != mbLeft) return;
  TTreeNode* node = GetNodeAt(X, Y);
  if (node == nullptr) return;
  // With one node there is no other node to drop on, so no drag source is noted.
  if (Items()->Count() > 1) FDragSourceNode = node;
  // The node's cut flag serves as its check mark; DrawTreeNode reads the same flag to choose the
  // picture and the background.
  if (FChekFlg && (GetHitTestInfoAt(X, Y) & htOnIcon)) node->SetCut(!node->Cut());
}

void TTrView::TreeMouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (!(Shift & ssLeft)) return;
  if (FRangeState == 2) {
    RangeSelectMove(X, Y);
    return;
  }
  // The comparison is strict and either axis is enough: 5 pixels are still a click, 6 start the
  // gesture. Clearing FPressed lets one press start only one gesture, which begins at the press
  // point and not where the pointer is now.
  if (FPressed && (std::abs(X - FPressPoint.X) > kGestureDistance || std::abs(Y - FPressPoint.Y) > kGestureDistance)) {
    ResetRangeState();
    FPressed = false;
    BeginPress(FPressPoint.X, FPressPoint.Y);
  }
}

void TTrView::BeginPress(Integer X, Integer Y) {
  TTreeNode* node = GetNodeAt(X, Y);
  if (FRangeState != 0) {
    if (node == nullptr) UncheckAll();
    return;
  }
  if (node == nullptr) {
    ClearTreeSelection();
    return;
  }
  SetSelected(node);
  const Integer imageWidth = Images() != nullptr ? Images()->Width() : 0;
  // The left side of the icon parts the two gestures. With text starting at 40 and images 16 wide,
  // a press at X 23 begins a range and one at X 24 drags the node. Without images the text's left
  // edge is the limit.
  if (X < node->DisplayRect(true).Left - imageWidth) {
    BeginRangeSelect(node, X, Y);
  } else {
    // The state has to be 1 before the drag begins: TreeStartDrag lets a drag pass on that value,
    // and TreeDragOver ignores drags in any other state.
    FRangeState = 1;
    StartNodeDrag();
  }
}

void TTrView::BeginRangeSelect(TTreeNode* Node, Integer X, Integer Y) {
  FRangeRect = Rect(X, Y, X, Y);
  FRangeState = 2;
  // The start node is not added to the painted rows. It becomes selected at the release, when the
  // range is read from the band's corners.
  FRangeStart = FRangeCurrent = Node->AbsoluteIndex();
  FRangePainted.clear();
}

void TTrView::StartNodeDrag() {
  // The node dragged is the selected one, so the caller has to select the pressed node first, as
  // BeginPress does.
  TTreeNode* node = Selected();
  if (node == nullptr) return;
  // The drag starts where the press was. (This platform shows no drag image, so the node keeps its text.)
  Mouse->SetCursorPos(ClientToScreen(FPressPoint));
  FDragSourceNode = node;
  BeginDrag(true);
}

void TTrView::RangeSelectMove(Integer X, Integer Y) {
  TTreeNode* node = GetNodeAt(X, Y);
  if (node == nullptr) return;
  // The old band is invalidated before its rectangle is overwritten; otherwise its lines would
  // stay on the screen. Over a place without a node the band simply keeps its last shape.
  InvalidateBand(FRangeRect);
  FRangeRect = Rect(FPressPoint.X, FPressPoint.Y, X, Y);
  InvalidateBand(FRangeRect);
  const Integer i = node->AbsoluteIndex();
  if (i == FRangeCurrent) return;
  // The range shrinks when the pointer comes back towards the start. With start 2 and current 5,
  // moving to 4 unpaints row 5, while moving to 6 paints row 6. With start 5 and current 2, moving
  // to 3 unpaints row 2. The painted rows are feedback only; FinishRangeSelect does not read them.
  const bool shrinks = (i < FRangeStart && FRangeCurrent < i) || (i >= FRangeStart && i < FRangeCurrent);
  if (shrinks) {
    if (FRangeCurrent >= 0 && FRangeCurrent < Items()->Count()) PaintRangeNode(Items()->Item(FRangeCurrent), false);
  } else {
    PaintRangeNode(node, true);
  }
  FRangeCurrent = i;
}

void TTrView::TreeMouseUp(TMouseButton, TShiftState, Integer, Integer) {
  FPressPoint = Point(0, 0);
  FPressed = false;
  if (FRangeState == 2) {
    // A band whose ends share the same X selects nothing, whatever its height. The selection has
    // to be made before ResetRangeState, which empties the rectangle.
    if (FRangeRect.Width() != 0) {
      FinishRangeSelect();
      Invalidate();
    }
    SetRowSelect(false);
  }
  ResetRangeState();
}

void TTrView::FinishRangeSelect() {
  TTreeNode* first = GetNodeAt(FRangeRect.Left, FRangeRect.Top);
  if (first == nullptr) return;
  TTreeNode* last = GetNodeAt(FRangeRect.Right, FRangeRect.Bottom);
  // The end reaches to the last descendant of the node under it, collapsed or not. If the band
  // ends where there is no node, the range runs to the last node of the tree.
  const Integer b = last != nullptr ? LastOfBranch(last)->AbsoluteIndex() : Items()->Count() - 1;
  SelectIndexRange(first->AbsoluteIndex(), b);
}

void TTrView::SelectIndexRange(Integer A, Integer B) {
  const Integer count = Items()->Count();
  if (count == 0) return;
  // The ends may come in either order and lie outside the tree: with 5 nodes, 7 and 2 become the
  // range 2 to 4. Nodes selected outside the range are left selected.
  if (A > B) std::swap(A, B);
  A = std::clamp<Integer>(A, 0, count - 1);
  B = std::clamp<Integer>(B, 0, count - 1);
  // The walk goes backwards because the node added last becomes the primary one, which should be
  // the first node of the range. If that node was selected already, the loop skips it and the step
  // below makes it primary.
  for (Integer i = B; i >= A; --i) {
    TTreeNode* node = Items()->Item(i);
    if (!node->Selected()) Select(node, ssCtrl);
  }
  TTreeNode* primary = Items()->Item(A);
  if (Selected() != primary) {
    // Taken out and added again, so that it becomes the primary node and the others stay.
    Select(primary, ssCtrl);
    Select(primary, ssCtrl);
  }
}

void TTrView::ResetRangeState() {
  if (FRangeState == 2) InvalidateBand(FRangeRect);
  for (Integer i : FRangePainted) {
    // The painted rows are kept as indexes, so a tree that has lost nodes meanwhile may no longer
    // have them all.
    if (i < Items()->Count()) InvalidateNode(Items()->Item(i));
  }
  FRangePainted.clear();
  FRangeRect = TRect{};
  FRangeState = 0;
  FRangeStart = FRangeCurrent = -1;
}

void TTrView::PaintRangeNode(TTreeNode* Node, bool On) {
  const Integer index = Node->AbsoluteIndex();
  if (On) {
    FRangePainted.insert(index);
  } else {
    FRangePainted.erase(index);
  }
  TRect r = Node->DisplayRect(true);
  // DrawRangeNode paints 30 pixels past the text, so the same strip is invalidated here. With text
  // ending at 80, the area reaches to 110 and the fill, drawn in by one pixel, to 109.
  r.Right += 30;
  if (!IsRectEmpty(r)) InvalidateRect(r);
}

void TTrView::DrawRangeNode(TTreeNode* Node) {
  TRect r = Node->DisplayRect(true);
  if (IsRectEmpty(r)) return;
  TCanvas* canvas = Canvas();
  TToolsKeeper keep(canvas);
  InflateRect(r, -1, -1);
  r.Right += 30;
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(FCutColor);
  canvas->FillRect(r);
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->SetColor(clRed);
  // The text is centred on the row's middle by its own height, so it stays centred whatever the
  // font's size.
  const Integer mid = (r.Top + r.Bottom) / 2;
  canvas->TextOut(r.Left + 1, mid - canvas->TextHeight(Node->Text()) / 2, Node->Text());
}

void TTrView::XorRect(const TRect& R, Integer Width, TPenStyle Style, TColor Color) {
  TCanvas* canvas = Canvas();
  TToolsKeeper keep(canvas);
  canvas->Pen()->SetWidth(Width);
  canvas->Pen()->SetStyle(Style);
  canvas->Pen()->SetColor(Color);
  // This pen mode gives the pen's own colour on white and a contrasting one on black, so the line
  // shows on either.
  canvas->Pen()->SetMode(pmNotXor);
  const Integer right = R.Right - Width;
  const Integer bottom = R.Bottom - Width;
  canvas->Polyline({Point(R.Left, R.Top), Point(right, R.Top), Point(right, bottom), Point(R.Left, bottom),
                    Point(R.Left, R.Top)});
}

void TTrView::InvalidateBand(const TRect& R) {
  if (R.Width() == 0 && R.Height() == 0) return;
  // The band may run in any direction, hence the minimum and maximum. The margin covers the line's
  // offset: a band pulled from X 60 back to 10 has an edge drawn at 9, which is the left side of
  // this area.
  InvalidateRect(Rect(std::min(R.Left, R.Right) - 1, std::min(R.Top, R.Bottom) - 1,
                      std::max(R.Left, R.Right) + 2, std::max(R.Top, R.Bottom) + 2));
}

void TTrView::ClearTreeSelection() { ClearSelection(true); }

// ---- Dragging a node -------------------------------------------------------------------------------------

Integer TTrView::InsertMarkKind(TTreeNode* Node, Integer X, Integer Y) const {
  if (Node == nullptr) return kMarkNone;
  const TRect r = Node->DisplayRect(false);
  Integer kind = Y < (r.Top + r.Bottom) / 2 ? kMarkBefore : kMarkAfter;
  // In a row from 0 to 300 the boundary is 200, so X 201 means a child whichever half Y is in.
  // Left of it the row's middle decides: in a row from 0 to 20, Y 9 is before and Y 10 is after.
  const Integer boundary = r.Right > kWideRow ? Node->DisplayRect(true).Right : r.Left + r.Width() * 2 / 3;
  if (X > boundary) kind = kMarkChild;
  return kind;
}

void TTrView::TreeDragOver(TObject*, Integer X, Integer Y, TDragState State, bool& Accept) {
  if (FRangeState != 1) return;
  if (State == dsDragLeave) {
    ClearInsertMark();
    return;
  }
  // Pointing at the top row scrolls up a row, below the view down a row.
  TTreeNode* top = TopItem();
  if (top != nullptr) {
    if (GetNodeAt(X, Y) == top && top != Items()->GetFirstNode()) {
      if (TTreeNode* prev = top->GetPrevVisible()) SetTopItem(prev);
    } else if (GetHitTestInfoAt(X, Y) & htBelow) {
      if (TTreeNode* next = top->GetNextVisible()) SetTopItem(next);
    }
  }
  // The node is looked up again because the scrolling above may have brought another row under the
  // pointer.
  TTreeNode* node = GetNodeAt(X, Y);
  // A node can't go into its own branch, so the node itself and its descendants are refused as
  // targets.
  if (node == nullptr || node == FDragSourceNode || node->HasAsParent(FDragSourceNode)) {
    Accept = false;
    ClearInsertMark();
    return;
  }
  // Pointing at a closed parent opens it instead of marking it, since the rows below are about to
  // move. Holding Ctrl keeps it closed and marks it.
  if (node->HasChildren() && !node->Expanded() && !(KeyboardShiftState() & ssCtrl)) {
    ClearInsertMark();
    node->Expand(false);
    Invalidate();
    return;
  }
  DrawInsertMark(node, X, Y);
}

void TTrView::DrawInsertMark(TTreeNode* Node, Integer X, Integer Y) {
  const Integer kind = InsertMarkKind(Node, X, Y);
  const Integer index = Node->AbsoluteIndex();
  // The mark is repainted only when its row or its kind changes, not at each move of the mouse.
  if (kind == FLastMarkKind && index == FMarkIndex) return;
  ClearInsertMark();
  FLastMarkKind = static_cast<Byte>(kind);
  FMarkIndex = index;
  InvalidateNode(Node);
}

void TTrView::ClearInsertMark() {
  if (FMarkIndex >= 0 && FMarkIndex < Items()->Count()) InvalidateNode(Items()->Item(FMarkIndex));
  FMarkIndex = -1;
  FLastMarkKind = kMarkNone;
}

void TTrView::DrawMarkShapes(const TRect& Row, Integer Kind) {
  TCanvas* canvas = Canvas();
  TToolsKeeper keep(canvas);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(FInsMarkColor);
  canvas->Pen()->SetColor(FInsMarkColor);
  canvas->Pen()->SetStyle(psClear);
  canvas->Pen()->SetMode(pmCopy);
  const Integer L = Row.Left, T = Row.Top, R = Row.Right, B = Row.Bottom;
  // A child mark is both brackets together, drawn by this block and the next.
  if (Kind == kMarkBefore || Kind == kMarkChild) {
    canvas->Polygon({Point(L + 2, T), Point(R - 2, T), Point(R - 2, T + 6), Point(R - 6, T + 2), Point(L + 6, T + 2),
                     Point(L + 2, T + 6)});
  }
  if (Kind == kMarkAfter || Kind == kMarkChild) {
    canvas->Polygon({Point(L + 2, B), Point(R - 2, B), Point(R - 2, B - 7), Point(R - 7, B - 2), Point(L + 7, B - 2),
                     Point(L + 2, B - 7)});
  }
}

void TTrView::TreeDragDrop(TObject*, Integer X, Integer Y) {
  TTreeNode* target = GetNodeAt(X, Y);
  const Integer kind = InsertMarkKind(target, X, Y);
  ClearInsertMark();
  // The node moved is the selected one, not FDragSourceNode, so this also works for a drag the
  // platform started by itself.
  TTreeNode* node = Selected();
  if (node != nullptr && target != nullptr) {
    switch (kind) {
      case kMarkChild:
        node->MoveTo(target, naAddChildFirst);
        break;
      case kMarkBefore:
        node->MoveTo(target, naInsert);
        break;
      case kMarkAfter: {
        // There is no mode for inserting after a node, so the node goes before the target's next
        // sibling, or to the end of the level when the target is the last one.
        TTreeNode* next = target->getNextSibling();
        if (next != nullptr) {
          node->MoveTo(next, naInsert);
        } else {
          node->MoveTo(target, naAdd);
        }
        break;
      }
      default:
        break;
    }
  }
  FModified = true;
  // The release that ended the drag went to the drag, not to the tree.
  ResetRangeState();
}

void TTrView::TreeStartDrag(TDragObject*&) {
  if (FRangeState == 1) return;  // the tree's own node drag
  // The drag came from the platform, not from StartNodeDrag, so an older source node must not stay
  // on record.
  FDragSourceNode = nullptr;
  TTreeNode* node = GetNodeAt(FPressPoint.X, FPressPoint.Y);
  if (node == nullptr || !(GetHitTestInfoAt(FPressPoint.X, FPressPoint.Y) & htOnIcon)) return;
  // A drag from a node's icon selects a range instead.
  EndDrag(false);
  // The button is still down, so the following moves reach TreeMouseMove, which carries the range
  // on in state 2.
  SetSelected(node);
  BeginRangeSelect(node, FPressPoint.X, FPressPoint.Y);
}

// ---- Keys ------------------------------------------------------------------------------------------------

void TTrView::TreeKeyDown(Word& Key, TShiftState) {
  FModified = true;
  TTreeNode* node = Selected();
  switch (Key) {
    case VK_RETURN:
      AddNode();
      break;
    case VK_UP:
      if (node != nullptr && node->GetPrevVisible() != nullptr) SetSelected(node->GetPrevVisible());
      // The key is used up here; left as it is, the tree view would handle it too and move the
      // selection a second time.
      Key = 0;
      break;
    case VK_DOWN:
      if (node != nullptr && node->GetNextVisible() != nullptr) SetSelected(node->GetNextVisible());
      Key = 0;
      break;
    default:
      break;
  }
}

TPoint TTrView::CursorToSelected() {
  if (Selected() == nullptr) return Point(0, 0);
  const TRect text = Selected()->DisplayRect(true);
  const TPoint at = Point(text.Left + 40, text.Bottom);
  Mouse->SetCursorPos(ClientToScreen(at));
  // The result is in client coordinates although the cursor is placed in screen coordinates.
  // Without a selection the cursor stays where it is and the result is (0, 0).
  return at;
}

// ---- Drawing ---------------------------------------------------------------------------------------------

void TTrView::Paint() {
  TTreeView::Paint();
  const Integer count = Items()->Count();
  for (Integer i : FRangePainted) {
    if (i < count) DrawRangeNode(Items()->Item(i));
  }
  if (FLastMarkKind != kMarkNone && FMarkIndex >= 0 && FMarkIndex < count) {
    TRect row = Items()->Item(FMarkIndex)->DisplayRect(false);
    if (!IsRectEmpty(row)) {
      InflateRect(row, -1, -1);
      DrawMarkShapes(row, FLastMarkKind);
    }
  }
  // The band comes last because its pen mixes with what is already on the canvas.
  if (FRangeState == 2 && (FRangeRect.Width() != 0 || FRangeRect.Height() != 0)) {
    XorRect(FRangeRect, 1, psSolid, clGray);
  }
}

void TTrView::SetNodeImage(TTreeNode* Node) {
  const Integer index = Node->HasChildren() ? (Node->Expanded() ? 3 : 2) : (Node->Selected() ? 1 : 0);
  // Only a change is stored: the view asks while it paints, and a stored index repaints.
  if (Node->ImageIndex() != index) Node->SetImageIndex(index);
}

void TTrView::SetNodeSelectedImage(TTreeNode* Node) {
  const Integer index = Node->HasChildren() ? (Node->Expanded() ? 4 : 2) : 1;
  if (Node->SelectedIndex() != index) Node->SetSelectedIndex(index);
}

void TTrView::DrawTreeNode(TTreeNode* Node, TCustomDrawState State, bool DefaultDraw) {
  if (DefaultDraw) return;
  TRect r = Node->DisplayRect(false);
  if (IsRectEmpty(r)) return;
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsClear);
  // The left edge moves right as the parts are drawn. At level 2 with an indent of 20 the lines
  // start at 40, the icon at 65, and the text after the icon.
  r.Left += Node->Level() * Indent();
  DrawTreeLines(r, Node);
  r.Left += Indent() + 5;
  if (State & cdsSelected) {
    canvas->Brush()->SetColor((State & cdsFocused) ? kFocusedRowColor : kSelectedRowColor);
    canvas->Font()->SetColor((State & cdsFocused) ? clWhite : kSelectedTextColor);
    canvas->FillRect(r);
  } else {
    canvas->Font()->SetColor(Font()->Color());
  }
  if (TImageList* images = Images()) {
    Integer image = 0;
    if (FChekFlg) {
      image = Node->Cut() ? 1 : 0;
    } else if (Node->HasChildren()) {
      image = Node->Expanded() ? 1 : 0;
    } else {
      // A leaf at level 1 shows image 2, the same as one at level 2; other leaves use their level
      // as the image index.
      image = Node->Level() == 1 ? 2 : Node->Level();
    }
    images->Draw(canvas, r.Left, r.Top + (r.Height() - images->Height()) / 2, image);
    r.Left += images->Width();
  }
  if (Node->Cut()) {
    canvas->Brush()->SetColor(FCutColor);
    canvas->FillRect(Rect(r.Left, r.Top + 1, r.Right - 4, r.Bottom - 2));
    canvas->Font()->SetColor(clWhite);
  }
  // Setting a colour makes a clear brush solid, so it is cleared again; otherwise the text would
  // paint a box behind itself.
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextOut(r.Left, r.Top, Node->Text());
}

void TTrView::DrawTreeLines(const TRect& R, TTreeNode* Node) {
  TCanvas* canvas = Canvas();
  canvas->Pen()->SetColor(clHighlight);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetMode(pmCopy);
  canvas->Pen()->SetWidth(1);
  const Integer indent = Indent();
  Integer e = R.Left + indent / 2;
  const Integer m = (R.Top + R.Bottom) / 2;
  const bool parent = Node->HasChildren();
  // A parent's arm starts at the rim of its circle, 5 pixels from the trunk, and so doesn't cross
  // the inside.
  canvas->MoveTo(parent ? e + 5 : e, m);
  canvas->LineTo(R.Left + indent + 5, m);
  canvas->MoveTo(e, m);
  canvas->LineTo(e, R.Top - 1);
  const TTreeNode* next = Node->GetNextVisible();
  // The lower half of the trunk is drawn only when the branch goes on below this row, so the last
  // child ends in a corner.
  if ((next != nullptr && next->Level() == Node->Level()) || Node->getNextSibling() != nullptr) {
    canvas->MoveTo(e, m);
    canvas->LineTo(e, R.Bottom + 1);
  }
  if (parent) {
    canvas->Ellipse(e - 5, m - 5, e + 5, m + 5);
    canvas->MoveTo(e - 3, m);
    canvas->LineTo(e + 3, m);
    if (!Node->Expanded()) {
      canvas->MoveTo(e, m - 3);
      canvas->LineTo(e, m + 3);
    }
  }
  // Each step up moves one indent to the left. An ancestor with a later sibling gets a line
  // through the whole row, which joins it to that sibling further down.
  for (const TTreeNode* a = Node->Parent(); a != nullptr; a = a->Parent()) {
    e -= indent;
    if (a->getNextSibling() != nullptr) {
      canvas->MoveTo(e, R.Top);
      canvas->LineTo(e, R.Bottom);
    }
  }
}
