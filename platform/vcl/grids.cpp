// The grid's layout, counts, sizes, scrolling and painting. Keys, mouse and the in-place editor are in
// grids_input.cpp; the draw grid's events and the string grid's cells in grids_model.cpp.
#include "platform/vcl/grids.h"

#include <QScrollBar>
#include <QWidget>

#include <algorithm>

#include "platform/vcl/application.h"
#include "platform/vcl/canvas.h"

namespace {

// The width of a scroll bar, as the system metrics of the original platform give it at 96 dots an inch.
constexpr int kGridScrollBarSize = 17;

// Guards the public accessors that take an index, because TGridSizes and FTabStops use it
// unchecked. With a count of 5 it passes 0 to 4 and throws for -1 and 5.
void CheckIndex(Integer Index, Integer Count) {
  if (Index < 0 || Index >= Count) throw EInvalidGridOperation(vcl_msg::SGridIndexOutOfRange);
}

}  // namespace

// Sorts each coordinate on its own, so any two opposite corners give the same result: (3, 1) and
// (1, 4) give columns 1..3 and rows 1..4.
TGridRect GridRect(const TGridCoord& A, const TGridCoord& B) {
  TGridRect r;
  r.Left = std::min(A.X, B.X);
  r.Right = std::max(A.X, B.X);
  r.Top = std::min(A.Y, B.Y);
  r.Bottom = std::max(A.Y, B.Y);
  return r;
}

// ---- Sizes -----------------------------------------------------------------------------------------------

void TGridSizes::Set(Integer Index, Integer Value) {
  FSizes[static_cast<size_t>(Index)] = Value;
  Changed(Index);
}

// Count() still has to give the old count when the totals are marked, so Changed runs before the
// vector is resized. Going from 5 sizes to 3 keeps at most the totals 0 to 3, and going from 5 to
// 8 keeps at most 0 to 5.
void TGridSizes::Resize(Integer NewCount, Integer Value) {
  Changed(std::min(Count(), NewCount));
  FSizes.resize(static_cast<size_t>(NewCount), Value);
}

void TGridSizes::Fill(Integer Value) {
  std::fill(FSizes.begin(), FSizes.end(), Value);
  Changed(0);
}

// Rotates only the stretch between the two places. With sizes a b c d e, moving 1 to 3 gives a c d
// b e, and moving 3 to 1 gives a d b c e. Equal indexes leave the order alone. Both indexes must
// lie inside the vector.
void TGridSizes::Move(Integer From, Integer To) {
  const auto from = FSizes.begin() + From;
  const auto to = FSizes.begin() + To;
  if (From < To) {
    std::rotate(from, from + 1, to + 1);
  } else {
    std::rotate(to, from, from + 1);
  }
  // The totals up to the lower of the two places cover only sizes that did not shift.
  Changed(std::min(From, To));
}

// The totals before Index still hold; those after it do not.
void TGridSizes::Changed(Integer Index) { FValid = std::min(FValid, Index + 1); }

// Extends the totals from the first stale entry up to Index and no further. It is const because
// lookups call it, which is why the totals are mutable. Index may equal the count, which gives the
// total of all sizes.
void TGridSizes::BringUpTo(Integer Index) const {
  if (Index < FValid) return;
  // There is one more total than there are sizes, as entry 0 is the empty sum. The vectors are not
  // cut when the sizes shrink; FValid alone says which entries count.
  if (FSums.size() < FSizes.size() + 1) {
    FSums.resize(FSizes.size() + 1);
    FShown.resize(FSizes.size() + 1);
  }
  for (Integer i = FValid; i <= Index; ++i) {
    const Integer size = FSizes[static_cast<size_t>(i - 1)];
    // Sizes 64, 0, 30 give the sums 0, 64, 64, 94 and the shown counts 0, 1, 1, 2. The line width
    // is left out and multiplied in by SpanBefore, so changing it makes no total stale.
    FSums[static_cast<size_t>(i)] = FSums[static_cast<size_t>(i - 1)] + (size > 0 ? size : 0);
    FShown[static_cast<size_t>(i)] = FShown[static_cast<size_t>(i - 1)] + (size > 0 ? 1 : 0);
  }
  FValid = Index + 1;
}

// ---- Axis ------------------------------------------------------------------------------------------------

Integer TCustomGrid::TAxis::Size(Integer i) const {
  const Integer v = (*Sizes)[i];
  return v > 0 ? v : 0;
}

Integer TCustomGrid::TAxis::Step(Integer i) const { return Size(i) > 0 ? Size(i) + LineWidth : 0; }

// The difference of two running totals, so its cost does not grow with the distance once the
// totals are up to date.
Integer TCustomGrid::TAxis::Span(Integer From, Integer To) const {
  return Sizes->SpanBefore(To, LineWidth) - Sizes->SpanBefore(From, LineWidth);
}

Integer TCustomGrid::TAxis::FixedBoundary() const { return Span(0, FixedCount); }

// Fixed cells ignore the scrolling, and the scrollable ones start at First right after them. With
// 64-pixel columns, a line of 1, one fixed column and First 3, column 3 starts at 65 and column 4
// at 130.
Integer TCustomGrid::TAxis::Pos(Integer i) const {
  if (i < FixedCount) return Span(0, i);
  if (i < First) return -1;
  return FixedBoundary() + Span(First, i);
}

// Walks from First and stops at the first cell that is cut. With an Extent of 300, 64-pixel
// columns, a line of 1, one fixed column and First 1, columns 1 to 3 end at 129, 194 and 259,
// while column 4 would end at 324, so the result is 3.
Integer TCustomGrid::TAxis::LastFullVisible() const {
  Integer p = FixedBoundary();
  Integer last = First - 1;
  for (Integer i = First; i < Count; ++i) {
    // Only the cell itself has to fit; its line may fall outside the view.
    if (p + Size(i) > Extent) break;
    last = i;
    p += Step(i);
  }
  return last;
}

// Unlike LastFullVisible it takes a cell as soon as its start is on screen: in that same layout
// column 4 starts at 260, before 300, and is the result.
Integer TCustomGrid::TAxis::LastVisible() const {
  Integer p = FixedBoundary();
  Integer last = First - 1;
  for (Integer i = First; i < Count && p < Extent; ++i) {
    last = i;
    p += Step(i);
  }
  return last;
}

Integer TCustomGrid::TAxis::FirstToShow(Integer i) const {
  // Walk back from i while the cells from there to i still fit whole.
  const Integer room = Extent - FixedBoundary();
  // The cell to show always counts, even when it is larger than the room; the result is then the
  // cell itself, and its start is what shows.
  Integer first = i;
  Integer used = Size(i);
  // The last cell counts without its line, those before it with theirs. With a room of 235 and
  // 64-pixel cells with a line of 1, the sum goes 64, 129, 194 and would reach 259, so the walk
  // stops two cells before i. Hidden cells add 0 and are passed over.
  while (first > FixedCount && used + Step(first - 1) <= room) {
    --first;
    used += Step(first);
  }
  return first;
}

// With 5 columns, one of them fixed, and a room for three whole ones, this is column 2: columns 2,
// 3 and 4 then fill the view. It does not depend on First, so it can be asked before the scroll
// position is corrected.
Integer TCustomGrid::TAxis::MaxFirst() const { return FirstToShow(Count - 1); }

// A position on a grid line belongs to no cell: with a 64-pixel first column and a line of 1,
// positions 0 to 63 give column 0, 64 gives -1 and 65 the next column.
Integer TCustomGrid::TAxis::CellAt(Integer Position) const {
  if (Position < 0 || Position >= Extent) return -1;
  for (Integer i = 0; i < FixedCount; ++i) {
    const Integer p = Pos(i);
    if (Size(i) > 0 && Position >= p && Position < p + Size(i)) return i;
  }
  Integer p = FixedBoundary();
  for (Integer i = First; i < Count && p < Extent; ++i) {
    if (Size(i) > 0 && Position >= p && Position < p + Size(i)) return i;
    p += Step(i);
  }
  return -1;
}

// A snapshot of the layout: First, the counts and Extent are copied, so an axis taken before
// FTopLeft, the options or the bars change must be taken again. The sizes are only pointed to.
TCustomGrid::TAxis TCustomGrid::HorzAxis() const {
  TAxis a;
  a.Sizes = &FColWidths;
  a.Count = FColCount;
  a.FixedCount = FFixedCols;
  a.First = FTopLeft.X;
  a.LineWidth = (FOptions & goVertLine) ? FGridLineWidth : 0;
  // The vertical bar takes its room from the width, so FVertBarShown must be right before this is
  // called.
  a.Extent = std::max(0, ClientWidth() - (FVertBarShown ? kGridScrollBarSize : 0));
  return a;
}

TCustomGrid::TAxis TCustomGrid::VertAxis() const {
  TAxis a;
  a.Sizes = &FRowHeights;
  a.Count = FRowCount;
  a.FixedCount = FFixedRows;
  a.First = FTopLeft.Y;
  a.LineWidth = (FOptions & goHorzLine) ? FGridLineWidth : 0;
  a.Extent = std::max(0, ClientHeight() - (FHorzBarShown ? kGridScrollBarSize : 0));
  return a;
}

// ---- Construction, counts and sizes ---------------------------------------------------------------------

TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  // Clicks come from the grid's own handling of presses and keys, not from every release.
  SetControlStyle((ControlStyle() & ~csClickEvents) | csOpaque);
  SetTabStop(true);
  // The size lists start empty, so they are filled here to match the default counts before
  // anything asks for a position.
  FColWidths.Resize(FColCount, FDefaultColWidth);
  FRowHeights.Resize(FRowCount, FDefaultRowHeight);
  FTabStops.assign(static_cast<size_t>(FColCount), true);
  Widget()->setFocusPolicy(Qt::StrongFocus);
  FHorzBar = new QScrollBar(Qt::Horizontal, Widget());
  FVertBar = new QScrollBar(Qt::Vertical, Widget());
  for (QScrollBar* bar : {FHorzBar, FVertBar}) {
    const bool vertical = bar == FVertBar;
    bar->hide();
    bar->setFocusPolicy(Qt::NoFocus);
    // Programmatic changes of the bar also emit valueChanged; the counter keeps them from coming
    // back as a scroll request.
    QObject::connect(bar, &QScrollBar::valueChanged, [this, bar, vertical](int value) {
      if (FUpdatingBars > 0) return;
      // Without thumb tracking the view follows the thumb only when it is let go.
      if (bar->isSliderDown() && !(FOptions & goThumbTracking)) return;
      ScrollBarMoved(vertical, value);
    });
    // Catches up with the thumb when the moves of a drag were ignored above. With thumb tracking
    // the view is already there, and MoveTopLeft returns without doing anything.
    QObject::connect(bar, &QScrollBar::sliderReleased, [this, bar, vertical]() {
      if (FUpdatingBars == 0) ScrollBarMoved(vertical, bar->value());
    });
  }
  SetColor(clWindow);
  // Both bars must exist before the grid is resized, because Resize leads to UpdateScrollBars,
  // which uses them without a check.
  SetBounds(Left(), Top(), 320, 120);
}

TCustomGrid::~TCustomGrid() {
  // The editor goes while the grid is still whole (its destructor tells the grid).
  delete FInplaceEdit;
}

// A bar's value is the index of a column or row, so it goes to MoveTopLeft as it is, with the
// other direction unchanged.
void TCustomGrid::ScrollBarMoved(bool Vertical, int Value) {
  // A slot of Qt's: nothing may escape into its loop.
  try {
    if (Vertical) {
      MoveTopLeft(FTopLeft.X, Value);
    } else {
      MoveTopLeft(Value, FTopLeft.Y);
    }
  } catch (...) {
    Application->HandleException(this);
  }
}

// Writes the fields directly: SelectCell is not asked, and neither OnClick nor TopLeftChanged is
// called. The callers refresh the bars, the editor and the picture afterwards.
void TCustomGrid::Initialize() {
  FTopLeft = TGridCoord{FFixedCols, FFixedRows};
  FCurrent = FTopLeft;
  FAnchor = FCurrent;
  if (FOptions & goRowSelect) FAnchor.X = FColCount - 1;
}

void TCustomGrid::SetColCount(Integer Value) {
  if (Value < 1) Value = 1;
  if (Value == FColCount) return;
  // The fixed count must stay below the count before ChangeSize lays the grid out. With 3 fixed
  // columns, a new count of 2 leaves 1 fixed, and a count of 1 leaves none.
  if (Value <= FFixedCols) FFixedCols = Value - 1;
  ChangeSize(Value, FRowCount);
}

void TCustomGrid::SetRowCount(Integer Value) {
  if (Value < 1) Value = 1;
  if (Value == FRowCount) return;
  if (Value <= FFixedRows) FFixedRows = Value - 1;
  ChangeSize(FColCount, Value);
}

// Counts, size lists and tab stops change together before any layout call, because the axes pair
// the count with the size list and would otherwise ask for totals past its end.
void TCustomGrid::ChangeSize(Integer NewColCount, Integer NewRowCount) {
  const Integer oldCols = FColCount;
  const Integer oldRows = FRowCount;
  FColCount = NewColCount;
  FRowCount = NewRowCount;
  FColWidths.Resize(FColCount, FDefaultColWidth);
  FRowHeights.Resize(FRowCount, FDefaultRowHeight);
  FTabStops.resize(static_cast<size_t>(FColCount), true);
  auto clamp = [](TGridCoord& c, Integer minX, Integer minY, Integer maxX, Integer maxY) {
    c.X = std::clamp(c.X, minX, maxX);
    c.Y = std::clamp(c.Y, minY, maxY);
  };
  // A current cell that fell outside goes to the nearest one left; its editor closes without storing,
  // as the cell it showed may be gone.
  const TGridCoord oldCurrent = FCurrent;
  clamp(FCurrent, 0, 0, FColCount - 1, FRowCount - 1);
  clamp(FAnchor, 0, 0, FColCount - 1, FRowCount - 1);
  if (FOptions & goRowSelect) FAnchor.X = FColCount - 1;
  if (FCurrent != oldCurrent && FInplaceEdit != nullptr) {
    FInplaceCol = -1;
    FInplaceRow = -1;
    HideEditorWindow();
  }
  // The bars come first: which ones are shown decides Extent, and with it the furthest scroll
  // position that ClampTopLeft allows.
  UpdateScrollBars();
  ClampTopLeft();
  SizeChanged(oldCols, oldRows);
  UpdateEdit();
  Invalidate();
}

// Both checks come before any change, so a refused value leaves the grid as it was. Initialize
// puts the scrolling at its lower limit, so no ClampTopLeft is needed.
void TCustomGrid::SetFixedCols(Integer Value) {
  if (Value < 0) throw EInvalidGridOperation(vcl_msg::SGridIndexOutOfRange);
  if (Value >= FColCount) throw EInvalidGridOperation(vcl_msg::SFixedColTooBig);
  if (Value == FFixedCols) return;
  FFixedCols = Value;
  Initialize();
  UpdateScrollBars();
  UpdateEdit();
  Invalidate();
}

void TCustomGrid::SetFixedRows(Integer Value) {
  if (Value < 0) throw EInvalidGridOperation(vcl_msg::SGridIndexOutOfRange);
  if (Value >= FRowCount) throw EInvalidGridOperation(vcl_msg::SFixedRowTooBig);
  if (Value == FFixedRows) return;
  FFixedRows = Value;
  Initialize();
  UpdateScrollBars();
  UpdateEdit();
  Invalidate();
}

void TCustomGrid::SetFixedColor(TColor Value) {
  FFixedColor = Value;
  Invalidate();
}

// Does not return early on an equal default, since single columns may have been given widths of
// their own that this call must overwrite.
void TCustomGrid::SetDefaultColWidth(Integer Value) {
  FDefaultColWidth = Value;
  FColWidths.Fill(Value);
  ColWidthsChanged();
}

void TCustomGrid::SetDefaultRowHeight(Integer Value) {
  FDefaultRowHeight = Value;
  FRowHeights.Fill(Value);
  RowHeightsChanged();
}

Integer TCustomGrid::ColWidths(Integer Index) const {
  CheckIndex(Index, FColCount);
  return FColWidths[Index];
}

// The comparison is with the stored value, so going from 0 to -5 still counts as a change though
// the column stays hidden.
void TCustomGrid::SetColWidths(Integer Index, Integer Value) {
  CheckIndex(Index, FColCount);
  if (FColWidths[Index] == Value) return;
  FColWidths.Set(Index, Value);
  ColWidthsChanged();
}

Integer TCustomGrid::RowHeights(Integer Index) const {
  CheckIndex(Index, FRowCount);
  return FRowHeights[Index];
}

void TCustomGrid::SetRowHeights(Integer Index, Integer Value) {
  CheckIndex(Index, FRowCount);
  if (FRowHeights[Index] == Value) return;
  FRowHeights.Set(Index, Value);
  RowHeightsChanged();
}

bool TCustomGrid::TabStops(Integer Index) const {
  CheckIndex(Index, FColCount);
  return FTabStops[static_cast<size_t>(Index)];
}

void TCustomGrid::SetTabStops(Integer Index, bool Value) {
  CheckIndex(Index, FColCount);
  FTabStops[static_cast<size_t>(Index)] = Value;
}

// Bars, scroll position and editor are refreshed in this order because each step reads what the
// one before it settled.
void TCustomGrid::ColWidthsChanged() {
  UpdateScrollBars();
  ClampTopLeft();
  PlaceEditor();
  Invalidate();
}

void TCustomGrid::RowHeightsChanged() {
  UpdateScrollBars();
  ClampTopLeft();
  PlaceEditor();
  Invalidate();
}

void TCustomGrid::SetDefaultDrawing(bool Value) {
  FDefaultDrawing = Value;
  Invalidate();
}

// The line width counts in both directions. ColWidthsChanged is enough for that, as
// UpdateScrollBars and ClampTopLeft always handle both axes.
void TCustomGrid::SetGridLineWidth(Integer Value) {
  FGridLineWidth = std::max(0, Value);
  ColWidthsChanged();
}

void TCustomGrid::SetOptions(TGridOptions Value) {
  if (Value == FOptions) return;
  const TGridOptions old = FOptions;
  FOptions = Value;
  // Runs after FOptions is set, so whatever closing the editor calls already sees the new options.
  if (!(FOptions & goEditing)) HideEditor();
  // Row selection stretches from the first scrollable column to the anchor in the last one. When
  // it is switched off, the anchor falls back on the current cell and the selection is a single
  // cell.
  if ((FOptions & goRowSelect) && !(old & goRowSelect)) {
    FCurrent.X = FFixedCols;
    FAnchor = TGridCoord{FColCount - 1, FCurrent.Y};
  } else if (!(FOptions & goRowSelect) && (old & goRowSelect)) {
    FAnchor = FCurrent;
  }
  if ((FOptions & goAlwaysShowEditor) && (FOptions & goEditing)) FEditorMode = true;
  // The line options decide whether a line takes room between cells, so a change of options can
  // change which bars are needed.
  UpdateScrollBars();
  ClampTopLeft();
  UpdateEdit();
  Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  UpdateScrollBars();
  ClampTopLeft();
  Invalidate();
}

void TCustomGrid::SetCtl3D(bool Value) {
  FCtl3D = Value;
  Invalidate();
}

void TCustomGrid::SetBorderStyle(TBorderStyle Value) {
  // Any style other than bsNone counts as bsSingle, so BorderInset has just two cases, 2 and 0.
  Value = Value == bsNone ? bsNone : bsSingle;
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  UpdateScrollBars();
  ClampTopLeft();
  PlaceEditor();
  Invalidate();
}

// The grid's own layout is settled before the inherited Resize runs.
void TCustomGrid::Resize() {
  UpdateScrollBars();
  ClampTopLeft();
  PlaceEditor();
  TCustomControl::Resize();
}

// ---- Scrolling -------------------------------------------------------------------------------------------

Integer TCustomGrid::VisibleColCount() const {
  const TAxis h = HorzAxis();
  return std::max(0, h.LastFullVisible() - FTopLeft.X + 1);
}

Integer TCustomGrid::VisibleRowCount() const {
  const TAxis v = VertAxis();
  return std::max(0, v.LastFullVisible() - FTopLeft.Y + 1);
}

void TCustomGrid::SetTopRow(Integer Value) {
  if (Value != FTopLeft.Y) MoveTopLeft(FTopLeft.X, Value);
}

void TCustomGrid::SetLeftCol(Integer Value) {
  if (Value != FTopLeft.X) MoveTopLeft(Value, FTopLeft.Y);
}

// Every scroll request ends here, and out-of-range values are clamped, not refused: with one fixed
// column and a MaxFirst of 2, asking for 4 gives 2. The new position is stored before the bars and
// the editor are updated, as both depend on it, and TopLeftChanged comes last, when the view is
// consistent.
void TCustomGrid::MoveTopLeft(Integer ALeft, Integer ATop) {
  const TAxis h = HorzAxis();
  const TAxis v = VertAxis();
  ALeft = std::clamp(ALeft, FFixedCols, std::max(FFixedCols, h.MaxFirst()));
  ATop = std::clamp(ATop, FFixedRows, std::max(FFixedRows, v.MaxFirst()));
  if (ALeft == FTopLeft.X && ATop == FTopLeft.Y) return;
  FTopLeft = TGridCoord{ALeft, ATop};
  UpdateScrollBars();
  PlaceEditor();
  Invalidate();
  TopLeftChanged();
}

// For use after a layout change, once UpdateScrollBars has run. A position that is still allowed
// causes no repaint and no TopLeftChanged.
void TCustomGrid::ClampTopLeft() {
  const TAxis h = HorzAxis();
  const TAxis v = VertAxis();
  const TGridCoord clamped{std::clamp(FTopLeft.X, FFixedCols, std::max(FFixedCols, h.MaxFirst())),
                           std::clamp(FTopLeft.Y, FFixedRows, std::max(FFixedRows, v.MaxFirst()))};
  if (clamped != FTopLeft) MoveTopLeft(clamped.X, clamped.Y);
}

// Each direction is settled separately, and a fixed column or row asks for no scrolling in its
// own. A cell before the view becomes the first one; a cell past the last whole one scrolls just
// far enough. With columns 1 to 3 whole on screen and equal widths, showing column 4 makes column
// 2 the first.
void TCustomGrid::ClampInView(const TGridCoord& Coord) {
  const TAxis h = HorzAxis();
  const TAxis v = VertAxis();
  Integer left = FTopLeft.X;
  Integer top = FTopLeft.Y;
  if (Coord.X >= FFixedCols) {
    if (Coord.X < left) {
      left = Coord.X;
    } else if (Coord.X > h.LastFullVisible()) {
      left = h.FirstToShow(Coord.X);
    }
  }
  if (Coord.Y >= FFixedRows) {
    if (Coord.Y < top) {
      top = Coord.Y;
    } else if (Coord.Y > v.LastFullVisible()) {
      top = v.FirstToShow(Coord.Y);
    }
  }
  MoveTopLeft(left, top);
}

void TCustomGrid::TopLeftChanged() {}

void TCustomGrid::SizeChanged(Integer, Integer) {}

// Shows a bar while its direction has cells off screen. Each bar takes room from the other direction, so
// the question is asked twice.
void TCustomGrid::UpdateScrollBars() {
  // A counter, not a flag, so nested updates work. Without it, setRange or setValue could emit
  // valueChanged and scroll the grid in the middle of the update.
  ++FUpdatingBars;
  const bool allowH = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
  const bool allowV = FScrollBars == ssVertical || FScrollBars == ssBoth;
  bool h = false;
  bool v = false;
  // The first pass assumes no bars, the second counts the room taken by those the first one found.
  // A bar only makes the room smaller, so one found needed stays needed, and the second pass can
  // only add the other.
  for (int pass = 0; pass < 2; ++pass) {
    FHorzBarShown = h;
    FVertBarShown = v;
    TAxis ha = HorzAxis();
    TAxis va = VertAxis();
    ha.First = FFixedCols;
    va.First = FFixedRows;
    h = allowH && ha.MaxFirst() > FFixedCols;
    v = allowV && va.MaxFirst() > FFixedRows;
  }
  // The final answer must be stored before the axes below are taken, as their Extent depends on
  // it.
  FHorzBarShown = h;
  FVertBarShown = v;
  const int inset = BorderInset();
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  if (h) {
    const TAxis ha = HorzAxis();
    // When both bars show, each stops 17 pixels short and leaves the corner free. Positions
    // include the border inset because the bars are placed in the whole widget.
    FHorzBar->setGeometry(inset, inset + ch - kGridScrollBarSize, cw - (v ? kGridScrollBarSize : 0), kGridScrollBarSize);
    // The range is set before the value, because Qt cuts a value to the range in force at that
    // moment.
    FHorzBar->setRange(FFixedCols, std::max(FFixedCols, ha.MaxFirst()));
    FHorzBar->setPageStep(std::max(1, VisibleColCount()));
    FHorzBar->setValue(FTopLeft.X);
  }
  if (v) {
    const TAxis va = VertAxis();
    FVertBar->setGeometry(inset + cw - kGridScrollBarSize, inset, kGridScrollBarSize, ch - (h ? kGridScrollBarSize : 0));
    FVertBar->setRange(FFixedRows, std::max(FFixedRows, va.MaxFirst()));
    FVertBar->setPageStep(std::max(1, VisibleRowCount()));
    FVertBar->setValue(FTopLeft.Y);
  }
  FHorzBar->setVisible(h);
  FVertBar->setVisible(v);
  --FUpdatingBars;
}

// ---- Geometry --------------------------------------------------------------------------------------------

TRect TCustomGrid::CellRect(Integer ACol, Integer ARow) const {
  if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount) return TRect{};
  const TAxis h = HorzAxis();
  const TAxis v = VertAxis();
  // Pos reads the running totals of the sizes: a cell far down a long grid costs no more than the first.
  const Integer x = h.Pos(ACol);
  const Integer y = v.Pos(ARow);
  if (x < 0 || y < 0 || x >= h.Extent || y >= v.Extent || h.Size(ACol) == 0 || v.Size(ARow) == 0) {
    return TRect{};
  }
  return Rect(x, y, std::min(x + h.Size(ACol), h.Extent), std::min(y + v.Size(ARow), v.Extent));
}

// Both directions must hit: a point on a line or beyond the last cell in one of them gives -1 for
// both, never a half-valid pair.
TGridCoord TCustomGrid::MouseCoord(Integer X, Integer Y) const {
  const Integer col = HorzAxis().CellAt(X);
  const Integer row = VertAxis().CellAt(Y);
  if (col < 0 || row < 0) return TGridCoord{-1, -1};
  return TGridCoord{col, row};
}

void TCustomGrid::MouseToCell(Integer X, Integer Y, Integer& ACol, Integer& ARow) const {
  const TGridCoord c = MouseCoord(X, Y);
  ACol = c.X;
  ARow = c.Y;
}

void TCustomGrid::InvalidateCell(Integer ACol, Integer ARow) {
  const TRect r = CellRect(ACol, ARow);
  if (IsRectEmpty(r)) return;
  const Integer inset = BorderInset();
  // CellRect is in client coordinates, while Qt's update takes those of the widget, border
  // included.
  Widget()->update(r.Left + inset, r.Top + inset, r.Width(), r.Height());
}

// The index is ignored and the whole grid is repainted; the same goes for rows.
void TCustomGrid::InvalidateCol(Integer) { Invalidate(); }
void TCustomGrid::InvalidateRow(Integer) { Invalidate(); }

// ---- Painting --------------------------------------------------------------------------------------------

void TCustomGrid::DrawLines(const TAxis& H, const TAxis& V, const std::vector<Integer>& Cols,
                            const std::vector<Integer>& Rows, bool VertLines, bool HorzLines,
                            TColor LineColor) {
  // The block's edges come from the first and last entries, so both lists must be in ascending
  // order and not empty.
  if (Cols.empty() || Rows.empty()) return;
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(LineColor);
  // The block the cells of this area cover, their last lines included.
  const Integer left = H.Pos(Cols.front());
  const Integer right = std::min(H.Extent, H.Pos(Cols.back()) + H.Step(Cols.back()));
  const Integer top = V.Pos(Rows.front());
  const Integer bottom = std::min(V.Extent, V.Pos(Rows.back()) + V.Step(Rows.back()));
  if (VertLines && H.LineWidth > 0) {
    for (Integer c : Cols) {
      if (H.Size(c) == 0) continue;
      // The line lies directly after its cell: a column at 65 with a width of 64 has its line at
      // 129. Lines are filled rectangles, so any line width works.
      const Integer x = H.Pos(c) + H.Size(c);
      canvas->FillRect(Rect(x, top, std::min(x + H.LineWidth, H.Extent), bottom));
    }
  }
  if (HorzLines && V.LineWidth > 0) {
    for (Integer r : Rows) {
      if (V.Size(r) == 0) continue;
      const Integer y = V.Pos(r) + V.Size(r);
      canvas->FillRect(Rect(left, y, right, std::min(y + V.LineWidth, V.Extent)));
    }
  }
}

void TCustomGrid::Paint() {
  TCanvas* canvas = Canvas();
  const TAxis h = HorzAxis();
  const TAxis v = VertAxis();
  std::vector<Integer> fixedCols, fixedRows, cols, rows;
  for (Integer c = 0; c < FFixedCols; ++c) fixedCols.push_back(c);
  for (Integer r = 0; r < FFixedRows; ++r) fixedRows.push_back(r);
  // Cells partly on screen are included. When there is no room, LastVisible is First - 1 and the
  // list stays empty.
  for (Integer c = FTopLeft.X, last = h.LastVisible(); c <= last; ++c) cols.push_back(c);
  for (Integer r = FTopLeft.Y, last = v.LastVisible(); r <= last; ++r) rows.push_back(r);

  const bool active = IsActiveControl();
  const TGridRect sel = Selection();
  const bool alwaysEditing = (FOptions & goEditing) && (FOptions & goAlwaysShowEditor);
  // Draws the cells where two lists cross. The rectangle given to DrawCell is the whole cell, not
  // cut to the view as in CellRect.
  auto drawCells = [&](const std::vector<Integer>& cs, const std::vector<Integer>& rs) {
    for (Integer r : rs) {
      for (Integer c : cs) {
        if (h.Size(c) == 0 || v.Size(r) == 0) continue;
        const Integer x = h.Pos(c);
        const Integer y = v.Pos(r);
        // Fixed cells are listed without regard to the room, so those beyond the edge are skipped
        // here.
        if (x >= h.Extent || y >= v.Extent) continue;
        const TRect where = Bounds(x, y, h.Size(c), v.Size(r));
        TGridDrawState state = 0;
        if (c < FFixedCols || r < FFixedRows) {
          state |= gdFixed;
        } else {
          if (active && c == FCurrent.X && r == FCurrent.Y) state |= gdFocused;
          if (c >= sel.Left && c <= sel.Right && r >= sel.Top && r <= sel.Bottom) state |= gdSelected;
        }
        // Set again for each cell, because the one before may have changed the font color for the
        // highlight or in its DrawCell.
        canvas->SetFont(Font());
        canvas->Brush()->SetStyle(bsSolid);
        if (state & gdFixed) {
          canvas->Brush()->SetColor(FFixedColor);
        } else if ((state & gdSelected) &&
                   (!(state & gdFocused) || (FOptions & (goDrawFocusSelected | goRowSelect)))) {
          canvas->Brush()->SetColor(clHighlight);
          canvas->Font()->SetColor(clHighlightText);
        } else {
          canvas->Brush()->SetColor(Color());
        }
        if (FDefaultDrawing) canvas->FillRect(where);
        // The text a cell paints is measured against the cell (the control's own trace resumes after it).
        const bool traced = TextCutObserver() != nullptr;
        if (traced) canvas->SetTextTrace(TextCutTrace(this, where));
        DrawCell(c, r, where, state);
        if (traced) canvas->SetTextTrace(TextCutTrace(this, CaptionRoom(), true));
        if (FDefaultDrawing && (state & gdFixed) && FCtl3D && FGridLineWidth > 0) {
          TRect edge = where;
          canvas->Frame3D(edge, clBtnHighlight, clBtnShadow, 1);
        }
        // No focus frame when the editor is always shown or whole rows are selected.
        if (FDefaultDrawing && (state & gdFocused) && !alwaysEditing && !(FOptions & goRowSelect)) {
          canvas->DrawFocusRect(where);
        }
      }
    }
  };
  // Four areas in turn: the fixed corner, the fixed rows, the fixed columns and the data cells.
  // The lines follow once all cells are done, so no cell's drawing covers them.
  drawCells(fixedCols, fixedRows);
  drawCells(cols, fixedRows);
  drawCells(fixedCols, rows);
  drawCells(cols, rows);

  const bool fixedVert = (FOptions & goFixedVertLine) != 0;
  const bool fixedHorz = (FOptions & goFixedHorzLine) != 0;
  DrawLines(h, v, fixedCols, fixedRows, fixedVert, fixedHorz, clBlack);
  DrawLines(h, v, cols, fixedRows, fixedVert, fixedHorz, clBlack);
  DrawLines(h, v, fixedCols, rows, fixedVert, fixedHorz, clBlack);
  // Data lines in silver, in grey on a silver grid where silver would not show.
  const TColor lines = ColorToRGB(Color()) == clSilver ? clGray : clSilver;
  DrawLines(h, v, cols, rows, (FOptions & goVertLine) != 0, (FOptions & goHorzLine) != 0, lines);
}
