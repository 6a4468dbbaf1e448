/*
 * Runs a combo box on top of a QComboBox. The control's own item list and chosen index are the
 * truth; each change to them is mirrored into the widget's rows, and the user's choices and typing
 * come back through Qt signals and a validator. FProgramChange is raised around the control's own
 * writes to the edit, so that they are neither limited nor reported as typing. FBefore holds the
 * edit's last known text, against which the next typing is measured. Owner-drawn items are painted
 * on an image through the control's canvas and then copied to the widget.
 */
#include "platform/vcl/std_lists.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QValidator>

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/vcl/application.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/qt_text.h"

namespace {

}  // namespace

// The item is drawn on an image of its own (the device already has a painter) whose canvas shows Rect's
// coordinates.
void PaintThroughCanvas(TControl* Control, TCanvas* Canvas, QPainter* Painter, const QRect& Rect,
                        TOwnerDrawState State, const std::function<void()>& Paint) {
  // An image without width or height cannot be painted on.
  if (Rect.width() <= 0 || Rect.height() <= 0) return;
  QImage image(Rect.size(), QImage::Format_RGB32);
  image.fill(ColorToQColor(Control->Color()));
  Canvas->BeginPaint(&image);
  try {
    // The origin maps the item's coordinates onto the image: for an item at (0, 48), drawing at y
    // 48 lands on image row 0.
    Canvas->SetWindowOrg(Point(Rect.x(), Rect.y()));
    Canvas->SetFont(Control->Font());
    Canvas->Brush()->SetColor(Control->Color());
    // The highlight colours come after the control's own font and colour because they replace
    // them.
    if (State & odSelected) {
      Canvas->Brush()->SetColor(clHighlight);
      Canvas->Font()->SetColor(clHighlightText);
    }
    Paint();
  } catch (...) {
    // The canvas must let go of the image before this function returns, since the image is local.
    // The exception ends here because Qt does not support exceptions leaving its event handlers.
    // The unfinished image is not copied to the device.
    Canvas->EndPaint();
    Canvas->SetWindowOrg(Point(0, 0));
    Application->HandleException(Control);
    return;
  }
  Canvas->EndPaint();
  Canvas->SetWindowOrg(Point(0, 0));
  Painter->drawImage(Rect.topLeft(), image);
}

// A TRect's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
// itself. With x 2 and width 10 the result runs from 2 to 12, where right() would give 11.
TRect RectOf(const QRect& R) { return Rect(R.x(), R.y(), R.x() + R.width(), R.y() + R.height()); }

namespace {

// ---- The combo box's widgets ------------------------------------------------------------------------------

class TQtComboBox : public QComboBox {
 public:
  explicit TQtComboBox(TCustomComboBox* Control) : FControl(Control) {}
  void showPopup() override {
    // The event fires before Qt lays the list out, so items that an OnDropDown handler adds are
    // already in the list when it appears.
    FControl->DropDownShown();
    QComboBox::showPopup();
  }
  void hidePopup() override {
    // The list is closed first, so an OnCloseUp handler finds the box no longer dropped down.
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
    // The style supplies the frame and the arrow; the item itself is painted afterwards into the
    // edit field's area.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect face = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    TOwnerDrawState state = odComboBoxEdit;
    // A closed box with the focus shows its item highlighted, as PaintThroughCanvas gives
    // odSelected the highlight colours.
    if (hasFocus()) state |= odSelected | odFocused;
    FControl->PaintItemOn(&painter, face, FControl->ItemIndex(), state);
  }

 private:
  TCustomComboBox* FControl;
};

// The keys of the open list go to the box's OnKeyDown first.
class TComboListKeys : public QObject {
 public:
  explicit TComboListKeys(TCustomComboBox* Control) : FControl(Control) {}
  bool eventFilter(QObject*, QEvent* Event) override {
    // Returning true keeps the key from the list view. The type is tested first because only a key
    // press may be cast to QKeyEvent.
    return Event->type() == QEvent::KeyPress && FControl->ListKeyDown(static_cast<QKeyEvent*>(Event));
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
  // The width stays Qt's own measure of the text; owner drawing replaces only the height.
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
    // Text set by the program is exempt from the limit. Qt also runs the validator on setText, so
    // it has to be let through here.
    if (FCombo->FProgramChange) return Acceptable;
    const QString cased = FCombo->FCharCase == ecNormal ? Input : CasedText(Input, FCombo->FCharCase == ecUpperCase);
    // The new text is rebuilt from the kept start and end of the old one with the fitting part
    // between them. With "abcd", a limit of 5 and "xy" typed at the end, prefix 4, middle "x" and
    // suffix 0 give "abcdx" with the caret at 5.
    const TTextFit fit = FitTextChange(FCombo->FBefore, cased, FCombo->FMaxLength);
    const QString fitted = FCombo->FBefore.left(fit.Prefix) + fit.Middle + FCombo->FBefore.right(fit.Suffix);
    if (fitted != Input) {
      // The input is rewritten and accepted, not refused: Invalid would throw away a whole paste
      // of which a part still fits.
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
      FValidator(std::make_unique<TComboValidator>(this)),
      FListKeys(std::make_unique<TComboListKeys>(this)) {
  // OnClick belongs to the choice of an item, not to a click anywhere on the box.
  SetControlStyle(ControlStyle() & ~(csAcceptsControls | csClickEvents));
  SetTabStop(true);
  QComboBox* combo = Combo(this);
  combo->setFocusPolicy(Qt::StrongFocus);
  // Qt must not add typed text as a row of its own on Enter, or its rows would no longer match
  // FItems.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setItemDelegate(new TComboDelegate(this));
  combo->view()->installEventFilter(FListKeys.get());
  combo->setMaxVisibleItems(FDropDownCount);
  // activated comes only from the user, not from setCurrentIndex. FSignals as the context ends the
  // connection when this object's members are destroyed.
  QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), FSignals.get(),
                   [this](int Index) { UserActivated(Index); });
  // SetStyle returns at once when the style is unchanged, and FStyle starts as csDropDown. Another
  // value first makes the next call really create and set up the edit.
  FStyle = csDropDownList;
  SetStyle(csDropDown);
  SetColor(clWindow);
  SetBounds(Left(), Top(), 145, 21);
}

TCustomComboBox::~TCustomComboBox() {
  // The validator is a member and goes before the base class is destroyed, so the edit must not
  // keep pointing to it.
  if (QLineEdit* edit = Combo(this)->lineEdit()) edit->setValidator(nullptr);
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  if (Value == FStyle) return;
  // Read before anything changes: turning the edit off destroys it together with its text.
  const AnsiString text = Text();
  FStyle = Value;
  QComboBox* combo = Combo(this);
  if (HasEdit() != combo->isEditable()) {
    FProgramChange = true;
    combo->setEditable(HasEdit());
    FProgramChange = false;
    // setEditable(true) creates a new line edit, so the validator, the event watching and the
    // signal have to be attached each time. Between csDropDown and csSimple the same edit stays
    // and this is skipped.
    if (QLineEdit* edit = combo->lineEdit()) {
      combo->setCompleter(nullptr);
      edit->setValidator(static_cast<QValidator*>(FValidator.get()));
      WatchWidget(edit);
      QObject::connect(edit, &QLineEdit::textChanged, FSignals.get(), [this](const QString& Now) {
        const bool user = !FProgramChange && Now != FBefore;
        // FBefore is updated for program changes too, and before EditTextChanged, which passes it
        // on as the new text.
        FBefore = Now;
        if (user) EditTextChanged();
      });
      ApplyImeMode(this, FImeMode);
    }
  }
  ShowItemIndex();
  // A box that gains an edit starts with the text of the item chosen before.
  if (HasEdit()) SetText(text);
  combo->update();
}

void TCustomComboBox::SetItemIndex(Integer Value) {
  // With an empty list the upper bound is -1 as well, so no item is the only possible result.
  Value = std::clamp<Integer>(Value, -1, FItems->Count() - 1);
  FItemIndex = Value;
  FProgramChange = true;
  {
    // The blocker silences the combo box but not its line edit, which is a separate object;
    // FProgramChange covers that one.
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
  // Moving the current row makes Qt write that row's text into the edit, so what the user typed is
  // saved here and put back below.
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
    // Without an edit the text can only name an existing item; an unknown text leaves the choice
    // as it was.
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
  // Setting the text again converts what is already in the edit. The items keep their own case.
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
  // Clearing the items deliberately leaves the edit's text alone, so it is emptied separately.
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
    // The closed box passes -1 when nothing is chosen. Only the background is filled then, and
    // DrawItem is not called with an index outside the list.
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
  // Cleared before the event, so a handler that hides the box again does not fire OnCloseUp a
  // second time.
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
  // The index and the edit are settled before the events, so handlers read the new choice.
  // FProgramChange keeps the text written below from counting as typing as well.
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

bool TCustomComboBox::ListKeyDown(const QKeyEvent* Event) {
  Word key = VirtualKeyOf(Event);
  if (key == 0) return false;
  // The key handler may destroy the box. The pointer then turns null and the key counts as taken,
  // so that it goes no further; otherwise a handler takes the key by setting it to 0.
  const QPointer<QWidget> alive = Widget();
  KeyDown(key, ShiftStateOf(Event));
  return alive.isNull() || key == 0;
}

// Left and Right matter only where there is a caret to move. Enter and Escape are claimed only
// while the list is open, to choose or close; otherwise they are left to the form.
bool TCustomComboBox::WantsKey(Word Key, TShiftState) const {
  return Key == VK_UP || Key == VK_DOWN || ((Key == VK_LEFT || Key == VK_RIGHT) && HasEdit()) ||
         ((Key == VK_RETURN || Key == VK_ESCAPE) && DroppedDown());
}

void TCustomComboBox::ItemInserted(Integer Index) {
  {
    const QSignalBlocker blocker(Combo(this));
    // The first item of an empty box becomes the widget's current one, and its edit would show it.
    FProgramChange = true;
    QLineEdit* edit = Combo(this)->lineEdit();
    const QString shown = edit != nullptr ? edit->text() : QString();
    Combo(this)->insertItem(Index, ToQString(FItems->Strings(Index)));
    if (edit != nullptr && edit->text() != shown) edit->setText(shown);
    FProgramChange = false;
  }
  // The index follows its item: with item 2 chosen, an insertion at 0 makes it 3. ShowItemIndex
  // then corrects the current row that Qt picked by itself.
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
    // Removing the current row makes Qt move to another one and show its text, so the edit's own
    // text is put back.
    if (edit != nullptr) edit->setText(shown);
    FProgramChange = false;
  }
  // With item 3 chosen, deleting item 1 gives 2, and deleting item 3 itself gives -1.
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
    // Putting the text back also brings FBefore back to it through textChanged, so the next typing
    // is compared with what the edit shows.
    if (edit != nullptr) edit->setText(shown);
  }
  FProgramChange = false;
  FItemIndex = -1;
  Invalidate();
}

