/*
 * Implements the list box on a QListWidget. FItems holds the strings and reports each change
 * through ItemInserted, ItemDeleted, ItemChanged and ItemsCleared, which repeat it on the widget's
 * rows, so a row number means the same in both. FItemIndex is the control's own record of the
 * chosen row: ShowItemIndex pushes it to Qt, and currentRowChanged brings the user's choices back
 * unless FProgramChange is set. Mouse events of the viewport pass through WidgetEvent, and
 * owner-drawn rows go from TListDelegate through PaintItemOn to DrawItem.
 */
#include "platform/vcl/std_lists.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/qt_text.h"

namespace {

TShiftState ShiftOfMouse(const QMouseEvent* Event) {
  TShiftState shift = 0;
  if (Event->modifiers() & Qt::ShiftModifier) shift |= ssShift;
  if (Event->modifiers() & Qt::ControlModifier) shift |= ssCtrl;
  if (Event->modifiers() & Qt::AltModifier) shift |= ssAlt;
  // buttons() is the state after the event: a press includes its own button, a release no longer
  // does.
  if (Event->buttons() & Qt::LeftButton) shift |= ssLeft;
  if (Event->buttons() & Qt::RightButton) shift |= ssRight;
  if (Event->buttons() & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

}  // namespace

// ---- TCustomListBox --------------------------------------------------------------------------------------

namespace {

// viewportEvent is protected in Qt; this opens it to WidgetEvent, which has to run the list's own
// handling at a moment it chooses.
class TQtListWidget : public QListWidget {
 public:
  // The scroll area's own handling of an event of its viewport.
  bool ViewportEvent(QEvent* Event) { return viewportEvent(Event); }
};

class TListDelegate : public QStyledItemDelegate {
 public:
  explicit TListDelegate(TCustomListBox* Control) : FControl(Control) {}
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    if (!FControl->OwnerDraw()) {
      QStyledItemDelegate::paint(Painter, Option, Index);
      return;
    }
    FControl->PaintItemOn(Painter, Option, Index.row());
  }
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize size = QStyledItemDelegate::sizeHint(Option, Index);
    // Only the height is replaced; the width still follows the caption, and WidthForColumns relies
    // on it.
    if (FControl->OwnerDraw()) size.setHeight(FControl->ItemHeight());
    return size;
  }

 private:
  TCustomListBox* FControl;
};

// The cast holds because the constructor hands TWinControl a TQtListWidget.
TQtListWidget* List(const TCustomListBox* Control) { return static_cast<TQtListWidget*>(Control->Widget()); }

}  // namespace

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner, new TQtListWidget),
      FItems(std::make_unique<TItemStrings>(this)),
      FCanvas(std::make_unique<TCanvas>()),
      FSignals(std::make_unique<QObject>()) {
  SetControlStyle(ControlStyle() & ~csAcceptsControls);
  SetTabStop(true);
  TQtListWidget* list = List(this);
  list->setFocusPolicy(Qt::StrongFocus);
  list->setUniformItemSizes(true);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* delegate = new TListDelegate(this);
  // setItemDelegate does not take ownership, so the list is made the parent and deletes the
  // delegate with itself.
  delegate->setParent(list);
  list->setItemDelegate(delegate);
  // Qt delivers a scroll area's mouse events to its viewport, so that is the widget to watch.
  WatchWidget(list->viewport());
  // FSignals is the connection's context object: once it is destroyed the lambda, which holds
  // this, is no longer called.
  QObject::connect(list, &QListWidget::currentRowChanged, FSignals.get(), [this](int Row) {
    if (FProgramChange) return;
    FItemIndex = Row;
    // During a mouse event only the index is taken over here; the click follows from WidgetEvent
    // when the button is released.
    if (!FInMouse) UserChoiceChanged();
  });
  ApplySelectionMode();
  SetColor(clWindow);
  SetBounds(Left(), Top(), 121, 97);
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::UserChoiceChanged() { Click(); }

void TCustomListBox::ApplySelectionMode() {
  QAbstractItemView::SelectionMode mode = QAbstractItemView::SingleSelection;
  if (FMultiSelect) mode = FExtendedSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::MultiSelection;
  List(this)->setSelectionMode(mode);
}

void TCustomListBox::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  ApplySelectionMode();
  ShowItemIndex();
}

void TCustomListBox::SetExtendedSelect(bool Value) {
  FExtendedSelect = Value;
  ApplySelectionMode();
}

void TCustomListBox::SetItemIndex(Integer Value) {
  // With three items, 7 becomes 2 and -5 becomes -1; an empty list leaves only -1.
  FItemIndex = std::clamp<Integer>(Value, -1, FItems->Count() - 1);
  ShowItemIndex();
}

void TCustomListBox::ShowItemIndex() {
  TQtListWidget* list = List(this);
  FProgramChange = true;
  {
    const QSignalBlocker blocker(list);
    const QSignalBlocker selection(list->selectionModel());
    if (FMultiSelect) {
      // In a multi-select list the current row moves without touching which rows are selected.
      list->setCurrentRow(FItemIndex, QItemSelectionModel::NoUpdate);
    } else if (FItemIndex < 0) {
      list->clearSelection();
      list->setCurrentIndex(QModelIndex());
    } else {
      list->setCurrentRow(FItemIndex, QItemSelectionModel::ClearAndSelect);
    }
  }
  FProgramChange = false;
  // The selection model was silenced above, so the view has not heard of the change and must be
  // told to repaint.
  list->viewport()->update();
}

bool TCustomListBox::Selected(Integer Index) const {
  if (Index < 0 || Index >= FItems->Count()) throw EListError(Format(rtl_msg::SListIndexError, {Index}));
  return List(this)->item(Index)->isSelected();
}

void TCustomListBox::SetSelected(Integer Index, bool Value) {
  if (Index < 0 || Index >= FItems->Count()) throw EListError(Format(rtl_msg::SListIndexError, {Index}));
  // In a single-select list the selection is the item index: selecting moves it, and deselecting
  // clears it only if this row holds it.
  if (!FMultiSelect) {
    if (Value) {
      SetItemIndex(Index);
    } else if (FItemIndex == Index) {
      SetItemIndex(-1);
    }
    return;
  }
  const QSignalBlocker blocker(List(this));
  List(this)->item(Index)->setSelected(Value);
}

Integer TCustomListBox::SelCount() const {
  // -1 tells a single-select list apart from a multi-select one with nothing selected, which gives
  // 0.
  if (!FMultiSelect) return -1;
  return static_cast<Integer>(List(this)->selectedItems().size());
}

void TCustomListBox::ClearSelection() {
  if (!FMultiSelect) {
    SetItemIndex(-1);
    return;
  }
  const QSignalBlocker blocker(List(this));
  List(this)->clearSelection();
}

void TCustomListBox::SelectAll() {
  if (!FMultiSelect) return;
  // Only the list's own signals are held back; the selection model still reports to the view,
  // which repaints the rows.
  const QSignalBlocker blocker(List(this));
  List(this)->selectAll();
}

Integer TCustomListBox::TopIndex() const {
  if (FColumns > 0) return 0;
  // Scrolling is per item, so the bar's value is a row number, not a distance in pixels.
  return List(this)->verticalScrollBar()->value();
}

void TCustomListBox::SetTopIndex(Integer Value) {
  if (Value < 0 || Value >= FItems->Count()) return;
  TQtListWidget* list = List(this);
  list->scrollToItem(list->item(Value), QAbstractItemView::PositionAtTop);
}

void TCustomListBox::SetStyle(TListBoxStyle Value) {
  FStyle = Value;
  // The row heights come from the delegate's sizeHint, which depends on the style, so the rows are
  // laid out again.
  List(this)->doItemsLayout();
}

void TCustomListBox::SetItemHeight(Integer Value) {
  if (Value <= 0) return;
  FItemHeight = Value;
  List(this)->doItemsLayout();
}

void TCustomListBox::SetColumns(Integer Value) {
  FColumns = std::max<Integer>(Value, 0);
  ApplyLayout();
}

Integer TCustomListBox::WidthForColumns() const {
  if (FColumns == 0) return Width();
  TQtListWidget* list = List(this);
  QStyleOptionViewItem option;
  option.initFrom(list);
  option.widget = list;
  option.font = list->font();
  int widest = 1;
  for (int i = 0; i < list->count(); ++i) {
    const QModelIndex index = list->model()->index(i, 0);
    widest = std::max(widest, list->itemDelegateForIndex(index)->sizeHint(option, index).width());
  }
  // The widest item times the columns, plus what the frame takes: 40 wide in 3 columns with 2
  // pixels lost on each side gives 124.
  return widest * FColumns + (Width() - list->contentsRect().width());
}

void TCustomListBox::ApplyLayout() {
  TQtListWidget* list = List(this);
  // Undoes the wrapping, grid and scroll bar settings that the column layout below makes, so that
  // Columns can go back to 0.
  if (FColumns == 0) {
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(false);
    list->setGridSize(QSize());
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return;
  }
  // The items run down a column and on into the next; the columns share the client area's width. Only
  // more items than the columns hold scroll sideways: no bar stands over items that fit. The sizes are the
  // control's own (the viewport follows them only once the list is laid out again).
  list->setFlow(QListView::TopToBottom);
  list->setWrapping(true);
  list->setResizeMode(QListView::Adjust);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // sizeHintForRow gives -1 for an empty list; FItemHeight then stands in, and the floor of 1
  // keeps the divisions below valid.
  const int row = std::max(list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : FItemHeight, 1);
  const QRect inner = list->contentsRect();
  const int count = list->count();
  auto columnsNeeded = [&](int Height) {
    const int perColumn = std::max(Height / row, 1);
    // Rounds up: a height of 93 with rows of 16 holds 5 per column, so 12 items need (12 + 4) / 5
    // = 3 columns and scroll if FColumns is 2.
    return (count + perColumn - 1) / perColumn;
  };
  const bool scrolls = columnsNeeded(inner.height()) > FColumns;
  list->setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  list->setGridSize(QSize(std::max(inner.width() / FColumns, 1), row));
}

void TCustomListBox::ApplyWidgetPalette() {
  TWinControl::ApplyWidgetPalette();
  KeepSystemScrollBars(Widget());
}

void TCustomListBox::Resize() {
  // The grid's cell width is a share of the client width, so it is worked out again for the new
  // size.
  if (FColumns > 0) ApplyLayout();
  TWinControl::Resize();
}

Integer TCustomListBox::ItemAtPos(const TPoint& Pos, bool Existing) const {
  TQtListWidget* list = List(this);
  // Pos is in the control's coordinates while indexAt expects the viewport's, which lies inside
  // the frame; ItemRect maps the other way.
  const QPoint at = list->viewport()->mapFrom(list, QPoint(Pos.X, Pos.Y));
  const QModelIndex index = list->indexAt(at);
  if (index.isValid()) return index.row();
  // Below three items, for example, the answer is -1 with Existing and 3 without it, the place
  // where a new item would be appended.
  return Existing ? -1 : FItems->Count();
}

TRect TCustomListBox::ItemRect(Integer Index) const {
  if (Index < 0 || Index >= FItems->Count()) return TRect();
  TQtListWidget* list = List(this);
  const QRect r = list->visualItemRect(list->item(Index));
  const QPoint origin = list->viewport()->mapTo(list, r.topLeft());
  return Bounds(origin.x(), origin.y(), r.width(), r.height());
}

void TCustomListBox::DrawItem(Integer Index, const TRect& Rect, TOwnerDrawState State) {
  // A handler replaces the default drawing entirely, background included.
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  FCanvas->FillRect(Rect);
  FCanvas->TextOut(Rect.Left + 2, Rect.Top, FItems->Strings(Index));
}

void TCustomListBox::PaintItemOn(QPainter* Painter, const QStyleOptionViewItem& Option, Integer Index) {
  TOwnerDrawState state = 0;
  if (Option.state & QStyle::State_Selected) state |= odSelected;
  if (Option.state & QStyle::State_HasFocus) state |= odFocused;
  if (!(Option.state & QStyle::State_Enabled)) state |= odDisabled;
  PaintThroughCanvas(this, FCanvas.get(), Painter, Option.rect, state, [&]() {
    // The row is checked against FItems, because DrawItem reads its string by this index.
    if (Index >= 0 && Index < FItems->Count()) DrawItem(Index, RectOf(Option.rect), state);
  });
}

bool TCustomListBox::WantsKey(Word Key, TShiftState) const {
  return Key == VK_UP || Key == VK_DOWN || Key == VK_LEFT || Key == VK_RIGHT;
}

// The viewport's mouse: the list chooses first (as the list did before the program heard the press), then
// the events; a left press released over the list is a click.
bool TCustomListBox::WidgetEvent(QWidget* Watched, QEvent* Event) {
  TQtListWidget* list = List(this);
  const QEvent::Type type = Event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                     type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
  if (Watched != list->viewport() || !mouse) return TWinControl::WidgetEvent(Watched, Event);
  // A disabled list gets neither its own handling nor the program's events.
  if (!Enabled()) return false;
  auto* press = static_cast<QMouseEvent*>(Event);
  const QPoint at = Watched->mapTo(list, press->position().toPoint());
  const TShiftState shift = ShiftOfMouse(press);
  TMouseButton button = mbLeft;
  if (press->button() == Qt::RightButton) button = mbRight;
  if (press->button() == Qt::MiddleButton) button = mbMiddle;
  const bool known = press->button() == Qt::LeftButton || press->button() == Qt::RightButton ||
                     press->button() == Qt::MiddleButton;
  QPointer<QWidget> guard(list);
  // Any handler may destroy the control. The pointer notices a deleted widget, the lookup one that
  // no longer belongs to this object; no member may be touched after a handler until this has been
  // asked.
  auto live = [&]() { return !guard.isNull() && TControl::FromWidget(list) == this; };
  FInMouse = true;
  // Runs the list's own choice first, so that handlers already see the new ItemIndex; FInMouse
  // keeps that choice from raising a click of its own.
  list->ViewportEvent(Event);
  if (!live()) return true;
  // Written only after the check, since it is a member of an object that may be gone.
  FInMouse = false;
  switch (type) {
    case QEvent::MouseButtonPress:
      if (known) MouseDown(button, shift, at.x(), at.y());
      break;
    case QEvent::MouseButtonDblClick:
      if (button == mbLeft) DblClick();
      // The second press of a double click is reported as a MouseDown too, marked with ssDouble.
      if (known && live()) MouseDown(button, shift | ssDouble, at.x(), at.y());
      break;
    case QEvent::MouseButtonRelease:
      if (!known) break;
      if (button == mbLeft && PtInRect(ClientRect(), Point(at.x(), at.y()))) Click();
      if (live()) MouseUp(button, shift, at.x(), at.y());
      break;
    default:
      MouseMove(shift, at.x(), at.y());
      break;
  }
  Event->accept();
  // The list has already handled the event through ViewportEvent; true keeps Qt from delivering it
  // a second time.
  return true;
}

void TCustomListBox::ItemInserted(Integer Index) {
  TQtListWidget* list = List(this);
  FProgramChange = true;
  {
    const QSignalBlocker blocker(list);
    // The string is read back from FItems, so it must already stand at Index there when this is
    // called.
    list->insertItem(Index, ToQString(FItems->Strings(Index)));
    RowMade(Index);
  }
  FProgramChange = false;
  // An insertion can shift the chosen row, so the index is adjusted and then shown again,
  // replacing whatever current row Qt settled on.
  FItemIndex = IndexAfterInsert(FItemIndex, Index);
  ShowItemIndex();
  if (FColumns > 0) ApplyLayout();
}

void TCustomListBox::ItemDeleted(Integer Index) {
  TQtListWidget* list = List(this);
  FProgramChange = true;
  {
    const QSignalBlocker blocker(list);
    const QSignalBlocker selection(list->selectionModel());
    // takeItem removes the row and hands over its ownership, so the item has to be deleted here.
    delete list->takeItem(Index);
  }
  FProgramChange = false;
  FItemIndex = IndexAfterDelete(FItemIndex, Index);
  // Qt picks a new current row of its own when the current one goes; this puts back the control's
  // index.
  ShowItemIndex();
  if (FColumns > 0) ApplyLayout();
}

void TCustomListBox::ItemChanged(Integer Index) {
  const QSignalBlocker blocker(List(this));
  List(this)->item(Index)->setText(ToQString(FItems->Strings(Index)));
}

void TCustomListBox::ItemsCleared() {
  TQtListWidget* list = List(this);
  FProgramChange = true;
  {
    const QSignalBlocker blocker(list);
    const QSignalBlocker selection(list->selectionModel());
    list->clear();
  }
  FProgramChange = false;
  // No row is left to show, so the index is reset directly, and no click is raised.
  FItemIndex = -1;
  if (FColumns > 0) ApplyLayout();
}
