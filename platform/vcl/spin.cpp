/*
 * The code keeps a whole-number edit in step with the QSpinBox that does the typing and stepping.
 * A change of the box's text arrives through one handler, which passes the text to the base class
 * and then fires OnChange. Changes made by the program run through SetValue, whose flag lets the
 * handler report them even on a hidden form. Range changes are made with the box's signals
 * blocked, and the value is checked again afterwards.
 */
#include "platform/vcl/spin.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <climits>

#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"

namespace {
// The cast holds because the constructor hands TWinControl a QSpinBox as its widget.
QSpinBox* Spin(const TSpinEdit* Control) { return static_cast<QSpinBox*>(Control->Widget()); }
}  // namespace

// FSignals is the context object of the connection. As a member it is destroyed before the
// TWinControl base, so the handler can no longer run on a half-destroyed control.
TSpinEdit::TSpinEdit(TComponent* AOwner) : TWinControl(AOwner, new QSpinBox), FSignals(std::make_unique<QObject>()) {
  SetControlStyle(ControlStyle() & ~csAcceptsControls);
  SetTabStop(true);
  SetColor(clWindow);
  QSpinBox* spin = Spin(this);
  spin->setFocusPolicy(Qt::StrongFocus);
  spin->setKeyboardTracking(true);
  spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  if (QLineEdit* edit = spin->findChild<QLineEdit*>()) WatchWidget(edit);
  QObject::connect(spin, &QSpinBox::textChanged, FSignals.get(), [this](const QString& Now) {
    // The box puts a value back into an emptied text when its window goes (hidden or freed): that is no
    // change of the user's, and the form's own members may be gone by then.
    const TCustomForm* form = GetParentForm(this);
    if (!FProgramChange && (form == nullptr || !form->Visible())) return;
    // The qualified call skips this class's SetText, which would parse the text and set the box
    // again.
    TWinControl::SetText(FromQString(Now));
    if (OnChange) OnChange(this);
  });
  ApplyRange();
  {
    const QSignalBlocker blocker(spin);
    spin->setValue(0);
  }
  TWinControl::SetText("0");
  SetBounds(Left(), Top(), 121, 22);
}

// Defined here because the header only forward-declares QObject, and unique_ptr needs the full
// type to delete it.
TSpinEdit::~TSpinEdit() = default;

Integer TSpinEdit::CheckValue(Integer Value) const {
  if (FMaxValue == FMinValue) return Value;
  if (Value < FMinValue) return FMinValue;
  if (Value > FMaxValue) return FMaxValue;
  return Value;
}

// While one bound is set before the other they can be crossed: MinValue 5 with MaxValue 0 gives
// the box the range 0 to 5.
void TSpinEdit::ApplyRange() {
  QSpinBox* spin = Spin(this);
  const QSignalBlocker blocker(spin);
  if (FMaxValue == FMinValue) {
    spin->setRange(INT_MIN, INT_MAX);
  } else {
    spin->setRange(std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
  }
  spin->setSingleStep(FIncrement);
}

void TSpinEdit::SetMinValue(Integer Value) {
  FMinValue = Value;
  // Read before ApplyRange, since setRange may clamp it. On a new control SetMinValue(5) leaves
  // the box at 0 within 0 to 5; CheckValue gives 5, so SetValue moves it there.
  const Integer value = Spin(this)->value();
  ApplyRange();
  if (CheckValue(value) != Spin(this)->value()) SetValue(value);
}

void TSpinEdit::SetMaxValue(Integer Value) {
  FMaxValue = Value;
  const Integer value = Spin(this)->value();
  ApplyRange();
  if (CheckValue(value) != Spin(this)->value()) SetValue(value);
}

void TSpinEdit::SetIncrement(Integer Value) {
  FIncrement = Value;
  Spin(this)->setSingleStep(Value);
}

// Reads the text rather than the box's value, so a text emptied while typing gives MinValue.
Integer TSpinEdit::Value() const {
  Integer value = 0;
  if (!TryStrToInt(Trim(FromQString(Spin(this)->cleanText())), value)) return FMinValue;
  return CheckValue(value);
}

void TSpinEdit::SetValue(Integer Value) {
  FProgramChange = true;
  Spin(this)->setValue(CheckValue(Value));
  FProgramChange = false;
}

void TSpinEdit::SetEditorEnabled(bool Value) {
  FEditorEnabled = Value;
  if (QLineEdit* edit = Spin(this)->findChild<QLineEdit*>()) edit->setReadOnly(!Value);
}

AnsiString TSpinEdit::Text() const { return FromQString(Spin(this)->text()); }

// A text that is no number is ignored and the box keeps its value.
void TSpinEdit::SetText(const AnsiString& Value) {
  Integer value = 0;
  if (TryStrToInt(Trim(Value), value)) SetValue(value);
}

bool TSpinEdit::WantsKey(Word Key, TShiftState) const {
  return Key == VK_UP || Key == VK_DOWN || Key == VK_LEFT || Key == VK_RIGHT;
}
