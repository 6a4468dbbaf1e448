#include "platform/vcl/std_lists.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QValidator>

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/vcl/application.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/qt_text.h"

namespace {

// Paints one owner-drawn item through Paint into Rect of Painter's device: the item is drawn on an image of
// its own (the device already has a painter) whose canvas shows Rect's coordinates.
template <class TPaint>
void PaintThroughCanvas(TControl* Control, TCanvas* Canvas, QPainter* Painter, const QRect& Rect,
                        TOwnerDrawState State, TPaint Paint) {
  if (Rect.width() <= 0 || Rect.height() <= 0) return;
  QImage image(Rect.size(), QImage::Format_RGB32);
  image.fill(ColorToQColor(Control->Color()));
  Canvas->BeginPaint(&image);
  try {
    Canvas->SetWindowOrg(Point(Rect.x(), Rect.y()));
    Canvas->SetFont(Control->Font());
    Canvas->Brush()->SetColor(Control->Color());
    if (State & odSelected) {
      Canvas->Brush()->SetColor(clHighlight);
      Canvas->Font()->SetColor(clHighlightText);
    }
    Paint();
  } catch (...) {
    Canvas->EndPaint();
    Canvas->SetWindowOrg(Point(0, 0));
    Application->HandleException(Control);
    return;
  }
  Canvas->EndPaint();
  Canvas->SetWindowOrg(Point(0, 0));
  Painter->drawImage(Rect.topLeft(), image);
}

TRect RectOf(const QRect& R) { return Rect(R.x(), R.y(), R.x() + R.width(), R.y() + R.height()); }

TShiftState ShiftOfMouse(const QMouseEvent* Event) {
  TShiftState shift = 0;
  if (Event->modifiers() & Qt::ShiftModifier) shift |= ssShift;
  if (Event->modifiers() & Qt::ControlModifier) shift |= ssCtrl;
  if (Event->modifiers() & Qt::AltModifier) shift |= ssAlt;
  if (Event->buttons() & Qt::LeftButton) shift |= ssLeft;
  if (Event->buttons() & Qt::RightButton) shift |= ssRight;
  if (Event->buttons() & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

// ---- The combo box's widgets ------------------------------------------------------------------------------

class TQtComboBox : public QComboBox {
 public:
  explicit TQtComboBox(TCustomComboBox* Control) : FControl(Control) {}
  void showPopup() override {
    FControl->DropDownShown();
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    FControl->DropDownHidden();
  }

 protected:
  void paintEvent(QPaintEvent* Event) override {
    if (!FControl->OwnerDraw()) {
      QComboBox::paintEvent(Event);
      return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect face = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    TOwnerDrawState state = odComboBoxEdit;
    if (hasFocus()) state |= odSelected | odFocused;
    FControl->PaintItemOn(&painter, face, FControl->ItemIndex(), state);
  }

 private:
  TCustomComboBox* FControl;
};

class TComboDelegate : public QStyledItemDelegate {
 public:
  explicit TComboDelegate(TCustomComboBox* Control) : FControl(Control) {}
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    if (!FControl->OwnerDraw()) {
      QStyledItemDelegate::paint(Painter, Option, Index);
      return;
    }
    TOwnerDrawState state = 0;
    if (Option.state & QStyle::State_Selected) state |= odSelected;
    if (Option.state & QStyle::State_HasFocus) state |= odFocused;
    FControl->PaintItemOn(Painter, Option.rect, Index.row(), state);
  }
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize size = QStyledItemDelegate::sizeHint(Option, Index);
    if (FControl->OwnerDraw()) size.setHeight(FControl->ItemHeight());
    return size;
  }

 private:
  TCustomComboBox* FControl;
};

}  // namespace

// The user's typing in a combo box's edit: case, then the byte limit.
class TComboValidator : public QValidator {
 public:
  explicit TComboValidator(TCustomComboBox* Combo) : FCombo(Combo) {}
  State validate(QString& Input, int& Pos) const override {
    if (FCombo->FProgramChange) return Acceptable;
    const QString cased = FCombo->FCharCase == ecNormal ? Input : CasedText(Input, FCombo->FCharCase == ecUpperCase);
    const TTextFit fit = FitTextChange(FCombo->FBefore, cased, FCombo->FMaxLength);
    const QString fitted = FCombo->FBefore.left(fit.Prefix) + fit.Middle + FCombo->FBefore.right(fit.Suffix);
    if (fitted != Input) {
      Input = fitted;
      Pos = fit.Prefix + static_cast<int>(fit.Middle.size());
    }
    return Acceptable;
  }

 private:
  TCustomComboBox* FCombo;
};

// ---- TCustomComboBox -------------------------------------------------------------------------------------

namespace {
QComboBox* Combo(const TCustomComboBox* Control) { return static_cast<QComboBox*>(Control->Widget()); }
}  // namespace

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner, new TQtComboBox(this)),
      FItems(std::make_unique<TItemStrings>(this)),
      FCanvas(std::make_unique<TCanvas>()),
      FSignals(std::make_unique<QObject>()),
      FValidator(std::make_unique<TComboValidator>(this)) {
  // OnClick belongs to the choice of an item, not to a click anywhere on the box.
  SetControlStyle(ControlStyle() & ~(csAcceptsControls | csClickEvents));
  SetTabStop(true);
  QComboBox* combo = Combo(this);
  combo->setFocusPolicy(Qt::StrongFocus);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setItemDelegate(new TComboDelegate(this));
  combo->setMaxVisibleItems(FDropDownCount);
  QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), FSignals.get(),
                   [this](int Index) { UserActivated(Index); });
  FStyle = csDropDownList;
  SetStyle(csDropDown);
  SetColor(clWindow);
  SetBounds(Left(), Top(), 145, 21);
}

TCustomComboBox::~TCustomComboBox() {
  if (QLineEdit* edit = Combo(this)->lineEdit()) edit->setValidator(nullptr);
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  if (Value == FStyle) return;
  const AnsiString text = Text();
  FStyle = Value;
  QComboBox* combo = Combo(this);
  if (HasEdit() != combo->isEditable()) {
    FProgramChange = true;
    combo->setEditable(HasEdit());
    FProgramChange = false;
    if (QLineEdit* edit = combo->lineEdit()) {
      combo->setCompleter(nullptr);
      edit->setValidator(static_cast<QValidator*>(FValidator.get()));
      WatchWidget(edit);
      QObject::connect(edit, &QLineEdit::textChanged, FSignals.get(), [this](const QString& Now) {
        const bool user = !FProgramChange && Now != FBefore;
        FBefore = Now;
        if (user) EditTextChanged();
      });
      ApplyImeMode(this, FImeMode);
    }
  }
  ShowItemIndex();
  if (HasEdit()) SetText(text);
  combo->update();
}

void TCustomComboBox::SetItemIndex(Integer Value) {
  Value = std::clamp<Integer>(Value, -1, FItems->Count() - 1);
  FItemIndex = Value;
  FProgramChange = true;
  {
    const QSignalBlocker blocker(Combo(this));
    Combo(this)->setCurrentIndex(Value);
    if (QLineEdit* edit = Combo(this)->lineEdit()) {
      edit->setText(Value >= 0 ? ToQString(FItems->Strings(Value)) : QString());
      FBefore = edit->text();
    }
  }
  FProgramChange = false;
  Invalidate();
}

// The widget's current row follows ItemIndex; an edit keeps what it shows.
void TCustomComboBox::ShowItemIndex() {
  QComboBox* combo = Combo(this);
  QLineEdit* edit = combo->lineEdit();
  const QString shown = edit != nullptr ? edit->text() : QString();
  FProgramChange = true;
  {
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(FItemIndex);
    if (edit != nullptr && edit->text() != shown) edit->setText(shown);
  }
  FProgramChange = false;
  Invalidate();
}

AnsiString TCustomComboBox::Text() const {
  if (QLineEdit* edit = Combo(this)->lineEdit()) return FromQString(edit->text());
  return FItemIndex >= 0 ? FItems->Strings(FItemIndex) : AnsiString();
}

void TCustomComboBox::SetText(const AnsiString& Value) {
  QLineEdit* edit = Combo(this)->lineEdit();
  if (edit == nullptr) {
    const Integer index = FItems->IndexOf(Value);
    if (index >= 0) SetItemIndex(index);
    return;
  }
  QString text = ToQString(Value);
  if (FCharCase != ecNormal) text = CasedText(text, FCharCase == ecUpperCase);
  FProgramChange = true;
  edit->setText(text);
  FBefore = edit->text();
  FProgramChange = false;
  TWinControl::SetText(Value);
}

bool TCustomComboBox::DroppedDown() const { return Combo(this)->view()->isVisible(); }

void TCustomComboBox::SetDroppedDown(bool Value) {
  if (Value == DroppedDown()) return;
  if (Value) {
    Combo(this)->showPopup();
  } else {
    Combo(this)->hidePopup();
  }
}

void TCustomComboBox::SetDropDownCount(Integer Value) {
  FDropDownCount = std::max<Integer>(Value, 1);
  Combo(this)->setMaxVisibleItems(FDropDownCount);
}

void TCustomComboBox::SetItemHeight(Integer Value) {
  if (Value <= 0) return;
  FItemHeight = Value;
  Combo(this)->update();
}

void TCustomComboBox::SetCharCase(TEditCharCase Value) {
  FCharCase = Value;
  if (Value != ecNormal && HasEdit()) SetText(Text());
}

void TCustomComboBox::SetImeMode(TImeMode Value) {
  FImeMode = Value;
  ApplyImeMode(this, Value);
}

void TCustomComboBox::SelectAll() {
  if (QLineEdit* edit = Combo(this)->lineEdit()) edit->selectAll();
}

void TCustomComboBox::Clear() {
  FItems->Clear();
  SetText("");
}

void TCustomComboBox::DrawItem(Integer Index, const TRect& Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  FCanvas->FillRect(Rect);
  FCanvas->TextOut(Rect.Left + 2, Rect.Top, FItems->Strings(Index));
}

void TCustomComboBox::PaintItemOn(QPainter* Painter, const QRect& R, Integer Index, TOwnerDrawState State) {
  PaintThroughCanvas(this, FCanvas.get(), Painter, R, State, [&]() {
    if (Index >= 0 && Index < FItems->Count()) {
      DrawItem(Index, RectOf(R), State);
    } else {
      FCanvas->FillRect(RectOf(R));
    }
  });
}

void TCustomComboBox::DropDownShown() {
  FDropped = true;
  if (OnDropDown) OnDropDown(this);
}

// Qt closes the list whenever the box is hidden, dropped down or not (a form going away hides it too).
void TCustomComboBox::DropDownHidden() {
  if (!FDropped) return;
  FDropped = false;
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::Select() {
  if (OnSelect) {
    OnSelect(this);
  } else {
    Change();
  }
}

void TCustomComboBox::EditTextChanged() {
  TWinControl::SetText(FromQString(FBefore));
  Change();
}

void TCustomComboBox::UserActivated(int Index) {
  if (Index < 0 || Index >= FItems->Count()) return;
  FItemIndex = Index;
  if (QLineEdit* edit = Combo(this)->lineEdit()) {
    FProgramChange = true;
    edit->setText(ToQString(FItems->Strings(Index)));
    FBefore = edit->text();
    FProgramChange = false;
  }
  Click();
  Select();
}

bool TCustomComboBox::WantsKey(Word Key, TShiftState) const {
  return Key == VK_UP || Key == VK_DOWN || ((Key == VK_LEFT || Key == VK_RIGHT) && HasEdit()) ||
         ((Key == VK_RETURN || Key == VK_ESCAPE) && DroppedDown());
}

void TCustomComboBox::ItemInserted(Integer Index) {
  {
    const QSignalBlocker blocker(Combo(this));
    Combo(this)->insertItem(Index, ToQString(FItems->Strings(Index)));
  }
  FItemIndex = IndexAfterInsert(FItemIndex, Index);
  ShowItemIndex();
}

void TCustomComboBox::ItemDeleted(Integer Index) {
  {
    const QSignalBlocker blocker(Combo(this));
    FProgramChange = true;
    QLineEdit* edit = Combo(this)->lineEdit();
    const QString shown = edit != nullptr ? edit->text() : QString();
    Combo(this)->removeItem(Index);
    if (edit != nullptr) edit->setText(shown);
    FProgramChange = false;
  }
  FItemIndex = IndexAfterDelete(FItemIndex, Index);
  ShowItemIndex();
}

void TCustomComboBox::ItemChanged(Integer Index) {
  {
    const QSignalBlocker blocker(Combo(this));
    Combo(this)->setItemText(Index, ToQString(FItems->Strings(Index)));
  }
  ShowItemIndex();
}

void TCustomComboBox::ItemsCleared() {
  // The edit keeps its text, as it did when the list was emptied under it.
  QLineEdit* edit = Combo(this)->lineEdit();
  const QString shown = edit != nullptr ? edit->text() : QString();
  FProgramChange = true;
  {
    const QSignalBlocker blocker(Combo(this));
    Combo(this)->clear();
    if (edit != nullptr) edit->setText(shown);
  }
  FProgramChange = false;
  FItemIndex = -1;
  Invalidate();
}

// ---- TCustomListBox --------------------------------------------------------------------------------------

namespace {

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
    if (FControl->OwnerDraw()) size.setHeight(FControl->ItemHeight());
    return size;
  }

 private:
  TCustomListBox* FControl;
};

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
  delegate->setParent(list);
  list->setItemDelegate(delegate);
  WatchWidget(list->viewport());
  QObject::connect(list, &QListWidget::currentRowChanged, FSignals.get(), [this](int Row) {
    if (FProgramChange) return;
    FItemIndex = Row;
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
      list->setCurrentRow(FItemIndex, QItemSelectionModel::NoUpdate);
    } else if (FItemIndex < 0) {
      list->clearSelection();
      list->setCurrentIndex(QModelIndex());
    } else {
      list->setCurrentRow(FItemIndex, QItemSelectionModel::ClearAndSelect);
    }
  }
  FProgramChange = false;
  list->viewport()->update();
}

bool TCustomListBox::Selected(Integer Index) const {
  if (Index < 0 || Index >= FItems->Count()) throw EListError(Format(rtl_msg::SListIndexError, {Index}));
  return List(this)->item(Index)->isSelected();
}

void TCustomListBox::SetSelected(Integer Index, bool Value) {
  if (Index < 0 || Index >= FItems->Count()) throw EListError(Format(rtl_msg::SListIndexError, {Index}));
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
  const QSignalBlocker blocker(List(this));
  List(this)->selectAll();
}

Integer TCustomListBox::TopIndex() const {
  if (FColumns > 0) return 0;
  return List(this)->verticalScrollBar()->value();
}

void TCustomListBox::SetTopIndex(Integer Value) {
  if (Value < 0 || Value >= FItems->Count()) return;
  TQtListWidget* list = List(this);
  list->scrollToItem(list->item(Value), QAbstractItemView::PositionAtTop);
}

void TCustomListBox::SetStyle(TListBoxStyle Value) {
  FStyle = Value;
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

void TCustomListBox::ApplyLayout() {
  TQtListWidget* list = List(this);
  if (FColumns == 0) {
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(false);
    list->setGridSize(QSize());
    return;
  }
  list->setFlow(QListView::TopToBottom);
  list->setWrapping(true);
  list->setResizeMode(QListView::Adjust);
  const int row = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : FItemHeight;
  list->setGridSize(QSize(std::max(list->viewport()->width() / FColumns, 1), row));
}

void TCustomListBox::ApplyWidgetPalette() {
  TWinControl::ApplyWidgetPalette();
  KeepSystemScrollBars(Widget());
}

void TCustomListBox::Resize() {
  if (FColumns > 0) ApplyLayout();
  TWinControl::Resize();
}

Integer TCustomListBox::ItemAtPos(const TPoint& Pos, bool Existing) const {
  TQtListWidget* list = List(this);
  const QPoint at = list->viewport()->mapFrom(list, QPoint(Pos.X, Pos.Y));
  const QModelIndex index = list->indexAt(at);
  if (index.isValid()) return index.row();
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
  auto live = [&]() { return !guard.isNull() && TControl::FromWidget(list) == this; };
  FInMouse = true;
  list->ViewportEvent(Event);
  if (!live()) return true;
  FInMouse = false;
  switch (type) {
    case QEvent::MouseButtonPress:
      if (known) MouseDown(button, shift, at.x(), at.y());
      break;
    case QEvent::MouseButtonDblClick:
      if (button == mbLeft) DblClick();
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
  return true;
}

void TCustomListBox::ItemInserted(Integer Index) {
  TQtListWidget* list = List(this);
  FProgramChange = true;
  {
    const QSignalBlocker blocker(list);
    list->insertItem(Index, ToQString(FItems->Strings(Index)));
    RowMade(Index);
  }
  FProgramChange = false;
  FItemIndex = IndexAfterInsert(FItemIndex, Index);
  ShowItemIndex();
}

void TCustomListBox::ItemDeleted(Integer Index) {
  TQtListWidget* list = List(this);
  FProgramChange = true;
  {
    const QSignalBlocker blocker(list);
    const QSignalBlocker selection(list->selectionModel());
    delete list->takeItem(Index);
  }
  FProgramChange = false;
  FItemIndex = IndexAfterDelete(FItemIndex, Index);
  ShowItemIndex();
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
  FItemIndex = -1;
}
