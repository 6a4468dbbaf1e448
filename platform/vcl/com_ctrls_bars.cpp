/*
 * Keeps the range, position and look of a progress bar and a slider in plain fields and pushes
 * them to the Qt widget under each control. Setters correct the fields first and then call Apply,
 * which writes the state as a whole, so the fields are the source and the widget is a copy. The
 * slider also feeds back: a move made on the widget arrives through valueChanged, and FApplying
 * tells it apart from the echo of the control's own writes.
 */
#include "platform/vcl/com_ctrls_bars.h"

#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

// ---- TProgressBar ----------------------------------------------------------------------------------------

namespace {
QProgressBar* Bar(const TProgressBar* Control) { return static_cast<QProgressBar*>(Control->Widget()); }
QSlider* Slider(const TTrackBar* Control) { return static_cast<QSlider*>(Control->Widget()); }
}  // namespace

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner, new QProgressBar) {
  SetControlStyle(ControlStyle() & ~csAcceptsControls);
  Bar(this)->setTextVisible(false);
  Apply();
  SetBounds(Left(), Top(), 150, 16);
}

void TProgressBar::Apply() {
  QProgressBar* bar = Bar(this);
  bar->setRange(FMin, std::max(FMin, FMax));
  bar->setValue(FPosition);
  bar->setOrientation(FOrientation == pbHorizontal ? Qt::Horizontal : Qt::Vertical);
}

void TProgressBar::SetMin(Integer Value) {
  FMin = Value;
  // Max is dragged along because std::clamp needs its low bound to be no higher than its high one:
  // SetMin(120) on 0..100 gives the range 120..120 and position 120.
  if (FMax < FMin) FMax = FMin;
  FPosition = std::clamp(FPosition, FMin, FMax);
  Apply();
}

void TProgressBar::SetMax(Integer Value) {
  FMax = Value;
  if (FMin > FMax) FMin = FMax;
  FPosition = std::clamp(FPosition, FMin, FMax);
  Apply();
}

void TProgressBar::SetPosition(Integer Value) {
  FPosition = std::clamp(Value, FMin, FMax);
  Apply();
}

void TProgressBar::StepBy(Integer Delta) { SetPosition(FPosition + Delta); }

void TProgressBar::StepIt() {
  Integer position = FPosition + FStep;
  // The overshoot carries over: in 0..100 with step 10, 95 gives 105 and then 0 + 105 % 100 = 5.
  // Landing exactly on Max does not wrap, and FMax > FMin keeps the divisor from being zero.
  if (position > FMax && FMax > FMin) position = FMin + (position - FMin) % (FMax - FMin);
  SetPosition(position);
}

void TProgressBar::SetOrientation(TProgressBarOrientation Value) {
  FOrientation = Value;
  Apply();
}

// ---- TTrackBar -------------------------------------------------------------------------------------------

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner, new QSlider), FSignals(std::make_unique<QObject>()) {
  SetControlStyle(ControlStyle() & ~csAcceptsControls);
  SetTabStop(true);
  QSlider* slider = Slider(this);
  slider->setFocusPolicy(Qt::StrongFocus);
  // FSignals is the connection's context object, so the lambda is cut off when the fields are
  // destroyed, before the TWinControl base goes.
  QObject::connect(slider, &QSlider::valueChanged, FSignals.get(), [this](int Value) {
    // In Apply, setRange may emit a value forced into the new range before setValue has run;
    // taking it would overwrite FPosition and fire OnChange once too often.
    if (FApplying) return;
    FPosition = Value;
    if (OnChange) OnChange(this);
  });
  Apply();
  ApplyTicks();
  SetBounds(Left(), Top(), 150, 45);
}

// Defined here because unique_ptr needs the complete QObject to delete it, and the header only
// declares that class.
TTrackBar::~TTrackBar() = default;

void TTrackBar::Apply() {
  QSlider* slider = Slider(this);
  FApplying = true;
  slider->setOrientation(FOrientation == trHorizontal ? Qt::Horizontal : Qt::Vertical);
  slider->setRange(FMin, std::max(FMin, FMax));
  slider->setSingleStep(FLineSize);
  slider->setPageStep(FPageSize);
  slider->setValue(FPosition);
  FApplying = false;
}

void TTrackBar::ApplyTicks() {
  QSlider* slider = Slider(this);
  QSlider::TickPosition ticks = QSlider::NoTicks;
  if (FTickStyle != tsNone) {
    switch (FTickMarks) {
      // Qt names the sides by orientation, which is why SetOrientation calls ApplyTicks as well as
      // Apply.
      case tmBottomRight: ticks = FOrientation == trHorizontal ? QSlider::TicksBelow : QSlider::TicksRight; break;
      case tmTopLeft: ticks = FOrientation == trHorizontal ? QSlider::TicksAbove : QSlider::TicksLeft; break;
      case tmBoth: ticks = QSlider::TicksBothSides; break;
    }
  }
  slider->setTickPosition(ticks);
  slider->setTickInterval(std::max<Integer>(FFrequency, 1));
}

void TTrackBar::SetMin(Integer Value) {
  FMin = Value;
  if (FMax < FMin) FMax = FMin;
  // Fires OnChange only if the new range moves the position. When it does not, SetPosition returns
  // early and the Apply below is what takes the range to the widget.
  SetPosition(FPosition);
  Apply();
}

void TTrackBar::SetMax(Integer Value) {
  FMax = Value;
  if (FMin > FMax) FMin = FMax;
  SetPosition(FPosition);
  Apply();
}

void TTrackBar::SetPosition(Integer Value) {
  Value = std::clamp(Value, FMin, FMax);
  // Compared after the clamp, so SetPosition(30) on a slider already at 10 of 0..10 fires nothing.
  if (Value == FPosition) return;
  FPosition = Value;
  Apply();
  if (OnChange) OnChange(this);
}

void TTrackBar::SetFrequency(Integer Value) {
  FFrequency = Value;
  ApplyTicks();
}

void TTrackBar::SetLineSize(Integer Value) {
  FLineSize = Value;
  Apply();
}

void TTrackBar::SetPageSize(Integer Value) {
  FPageSize = Value;
  Apply();
}

void TTrackBar::SetOrientation(TTrackBarOrientation Value) {
  FOrientation = Value;
  Apply();
  ApplyTicks();
}

void TTrackBar::SetTickMarks(TTickMark Value) {
  FTickMarks = Value;
  ApplyTicks();
}

void TTrackBar::SetTickStyle(TTickStyle Value) {
  FTickStyle = Value;
  ApplyTicks();
}

bool TTrackBar::WantsKey(Word Key, TShiftState) const {
  return Key == VK_UP || Key == VK_DOWN || Key == VK_LEFT || Key == VK_RIGHT;
}
