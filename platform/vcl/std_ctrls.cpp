/*
 * Ties each control's own state to the Qt widget that shows it. The control's fields are the
 * source: setters store the value first and then write it to the widget, and CMTextChanged passes
 * the caption on the same way. Clicks on check boxes and radio buttons arrive through
 * nextCheckState, which calls Toggle or SetChecked, and these end in Click. A button reaches Click
 * from the mouse through WidgetEvent, from Space through Qt's clicked signal and from Enter or
 * Escape through CMDialogKey; FInMouse keeps the first two from counting one click twice.
 */
#include "platform/vcl/std_ctrls.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"

namespace {

// The Qt boxes would turn their own marks; the control decides the next state instead.
class TQtCheckBox : public QCheckBox {
 public:
  explicit TQtCheckBox(TCustomCheckBox* Control) : FControl(Control) { setTristate(true); }

 protected:
  // Toggle ends in SetState, which sets the mark with setCheckState. Qt doesn't call
  // nextCheckState for that, so there is no loop.
  void nextCheckState() override { FControl->Toggle(); }

 private:
  TCustomCheckBox* FControl;
};

class TQtRadioButton : public QRadioButton {
 public:
  // With auto-exclusion on, Qt would uncheck sibling buttons by itself, leaving their FChecked
  // stale, and would refuse to uncheck the checked one. SetChecked does the grouping instead.
  explicit TQtRadioButton(TRadioButton* Control) : FControl(Control) { setAutoExclusive(false); }

 protected:
  void nextCheckState() override {
    if (!FControl->Checked()) FControl->SetChecked(true);
  }

 private:
  TRadioButton* FControl;
};

// A group box as the original platform draws it: the etched frame runs through the middle of the caption's
// line, the caption stands on it near the left, and the rest of the box is the buttons' room.
class TQtGroupBox : public QGroupBox {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int middle = metrics.height() / 2;
    // A one-pixel pen makes drawRect cover one pixel more than the rectangle's size, hence the
    // reductions. For a box of 185 x 105 and a font 16 high, middle is 8, the dark lines end at x
    // 183 and y 103, and the light ones, a pixel further right and down, at 184 and 104, the box's
    // last pixels.
    const QRect frame(0, middle, width() - 1, height() - middle - 1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, 0, 0));
    if (title().isEmpty()) return;
    const QRect caption(8, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    // Wipes the frame from behind the caption, so it has to come after both rectangles and before
    // the text.
    painter.fillRect(caption, palette().color(QPalette::Window));
    painter.setPen(palette().color(isEnabled() ? QPalette::WindowText : QPalette::Dark));
    painter.drawText(caption, Qt::AlignCenter, title());
  }
};

bool IsMouseEvent(const QEvent* Event) {
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return true;
    default:
      return false;
  }
}

Qt::CheckState QtState(TCheckBoxState State) {
  switch (State) {
    case cbChecked: return Qt::Checked;
    case cbGrayed: return Qt::PartiallyChecked;
    default: return Qt::Unchecked;
  }
}

// The part of a Qt button's face its style gives the caption: inside the frame, beside a mark.
TRect StyleCaptionRoom(const QWidget* Button, QStyle::SubElement Element) {
  QStyleOptionButton option;
  option.initFrom(Button);
  const QRect r = Button->style()->subElementRect(Element, &option, Button);
  // QRect's right() and bottom() name the last pixel inside, while a TRect ends one past it: left
  // 3 and width 20 give right() 22 and Right 23.
  return Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

}  // namespace

// ---- TButton ---------------------------------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TButton(AOwner, new QPushButton) {}

// AButton must be a QAbstractButton, because Init and CMTextChanged cast the widget to one
// unchecked. It needn't be a QPushButton: SetDefault tests for that, and CMDialogKey goes by
// FDefault alone.
TButton::TButton(TComponent* AOwner, QWidget* AButton)
    : TWinControl(AOwner, AButton), FSignals(std::make_unique<QObject>()) {
  Init();
}

void TButton::Init() {
  SetControlStyle((ControlStyle() | csSetCaption) & ~(csAcceptsControls | csDoubleClicks));
  SetTabStop(true);
  SetBounds(Left(), Top(), 75, 25);
  auto* button = static_cast<QAbstractButton*>(Widget());
  button->setFocusPolicy(Qt::StrongFocus);
  // The mouse's click already came through the control; the button's own signal is the keyboard's (Space).
  QObject::connect(button, &QAbstractButton::clicked, FSignals.get(), [this]() {
    if (!FInMouse) Click();
  });
}

TButton::~TButton() = default;

void TButton::SetDefault(bool Value) {
  FDefault = Value;
  if (auto* push = dynamic_cast<QPushButton*>(Widget())) push->setDefault(Value);
}

void TButton::Click() {
  // The result is set before the inherited Click runs OnClick, so a handler can still replace it,
  // for instance with mrNone to keep a modal form open.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TWinControl::Click();
}

bool TButton::CMDialogKey(Word Key, TShiftState Shift) {
  if (Shift != 0 || !CanFocus()) return false;
  const TCustomForm* form = GetParentForm(this);
  const TWinControl* focused = form != nullptr ? form->ActiveControl() : nullptr;
  // With the focus in an edit or on a check box, or nowhere, the default button takes Enter. With
  // it on another TButton the default one declines, and the focused button accepts through focused
  // == this.
  const bool active = focused == this || (FDefault && dynamic_cast<const TButton*>(focused) == nullptr);
  if ((Key == VK_RETURN && active) || (Key == VK_ESCAPE && FCancel)) {
    Click();
    return true;
  }
  return false;
}

void TButton::CMTextChanged() {
  static_cast<QAbstractButton*>(Widget())->setText(ToQString(Caption()));
  TWinControl::CMTextChanged();
}

bool TButton::BlankButton() const { return ShowsNoText(Caption()); }

TRect TButton::CaptionRoom() const { return StyleCaptionRoom(Widget(), QStyle::SE_PushButtonContents); }

bool TButton::WidgetEvent(QWidget* Watched, QEvent* Event) {
  if (!IsMouseEvent(Event)) return TWinControl::WidgetEvent(Watched, Event);
  // Mouse events can nest, for example when a click handler runs its own event loop. Restoring the
  // former value instead of false keeps the flag up until the outermost event is done.
  const bool outer = FInMouse;
  FInMouse = true;
  bool used = false;
  try {
    used = TWinControl::WidgetEvent(Watched, Event);
  } catch (...) {
    // If an exception left the flag set, the clicked handler in Init would go on ignoring Space.
    FInMouse = outer;
    throw;
  }
  FInMouse = outer;
  return used;
}

// ---- TCheckBox -------------------------------------------------------------------------------------------

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner)
    : TWinControl(AOwner, new TQtCheckBox(this)), FSignals(std::make_unique<QObject>()) {
  // The state turns (and OnClick fires) through Toggle, not through the control's own click of the mouse.
  SetControlStyle((ControlStyle() | csSetCaption) & ~(csAcceptsControls | csClickEvents | csDoubleClicks));
  SetTabStop(true);
  SetBounds(Left(), Top(), 97, 17);
  Widget()->setFocusPolicy(Qt::StrongFocus);
}

TCustomCheckBox::~TCustomCheckBox() = default;

void TCustomCheckBox::SetState(TCheckBoxState Value) {
  if (Value == FState) return;
  // Stored before the widget is set and Click runs, so an OnClick handler reads the new state, and
  // setting the same state again from there returns at once.
  FState = Value;
  static_cast<QCheckBox*>(Widget())->setCheckState(QtState(Value));
  Click();
}

void TCustomCheckBox::SetAllowGrayed(bool Value) {
  FAllowGrayed = Value;
  // Goes through SetState, so taking the grayed state away also fires OnClick.
  if (!Value && FState == cbGrayed) SetState(cbUnchecked);
}

void TCustomCheckBox::SetAlignment(TLeftRight Value) {
  FAlignment = Value;
  // A right-to-left layout makes Qt put the box at the right end, which leaves the caption on its
  // left.
  Widget()->setLayoutDirection(Value == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

void TCustomCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    // Doesn't depend on FAllowGrayed: a grayed state set by the program moves on to checked either
    // way.
    case cbGrayed: SetState(cbChecked); break;
  }
}

TRect TCustomCheckBox::CaptionRoom() const { return StyleCaptionRoom(Widget(), QStyle::SE_CheckBoxContents); }

void TCustomCheckBox::CMTextChanged() {
  static_cast<QAbstractButton*>(Widget())->setText(ToQString(Caption()));
  TWinControl::CMTextChanged();
}

// ---- TRadioButton ----------------------------------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* AOwner)
    : TWinControl(AOwner, new TQtRadioButton(this)), FSignals(std::make_unique<QObject>()) {
  SetControlStyle((ControlStyle() | csSetCaption) & ~(csAcceptsControls | csClickEvents | csDoubleClicks));
  SetBounds(Left(), Top(), 113, 17);
  Widget()->setFocusPolicy(Qt::StrongFocus);
}

TRadioButton::~TRadioButton() = default;

void TRadioButton::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  SetTabStop(Value);
  static_cast<QAbstractButton*>(Widget())->setChecked(Value);
  // Unchecking stops here, so the calls to siblings below neither loop back into this group nor
  // fire their OnClick.
  if (!Value) return;
  if (TWinControl* parent = Parent()) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      auto* sibling = dynamic_cast<TRadioButton*>(parent->Controls(i));
      if (sibling != nullptr && sibling != this) sibling->SetChecked(false);
    }
  }
  // Comes last so that an OnClick handler finds the siblings already unchecked. Without a parent
  // there are none to uncheck, but the click still fires.
  Click();
}

void TRadioButton::SetAlignment(TLeftRight Value) {
  FAlignment = Value;
  Widget()->setLayoutDirection(Value == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

TRect TRadioButton::CaptionRoom() const { return StyleCaptionRoom(Widget(), QStyle::SE_RadioButtonContents); }

void TRadioButton::CMTextChanged() {
  static_cast<QAbstractButton*>(Widget())->setText(ToQString(Caption()));
  TWinControl::CMTextChanged();
}

// ---- TGroupBox -------------------------------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TWinControl(AOwner, new TQtGroupBox) {
  SetControlStyle(ControlStyle() | csSetCaption);
  SetBounds(Left(), Top(), 185, 105);
}

void TCustomGroupBox::CMTextChanged() {
  static_cast<QGroupBox*>(Widget())->setTitle(ToQString(Caption()));
  TWinControl::CMTextChanged();
}

void TCustomGroupBox::AdjustClientRect(TRect& Rect) const {
  TWinControl::AdjustClientRect(Rect);
  // Below the caption line, inside the two-pixel etched frame.
  Rect.Top += QFontMetrics(Font()->ToQFont()).height();
  InflateRect(Rect, -2, -2);
}
