// TProgressBar (a bar that fills from Min to Max as Position grows, over a QProgressBar) and TTrackBar (a
// slider between Min and Max with tick marks, over a QSlider). Positions are kept within Min..Max. Main
// thread only.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"

class QObject;

enum TProgressBarOrientation { pbHorizontal, pbVertical };
enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

class TProgressBar : public TWinControl {
 public:
  // 150 x 16, 0 to 100, at 0, step 10; no text in the bar.
  explicit TProgressBar(TComponent* AOwner);
  AnsiString ClassName() const override { return "TProgressBar"; }

  Integer Min() const { return FMin; }
  void SetMin(Integer Value);
  Integer Max() const { return FMax; }
  void SetMax(Integer Value);
  Integer Position() const { return FPosition; }
  // Brought within Min..Max.
  void SetPosition(Integer Value);
  Integer Step() const { return FStep; }
  void SetStep(Integer Value) { FStep = Value; }
  // Position + Step; past Max it starts again from Min, as the bar wraps.
  void StepIt();
  // Position + Delta, kept within Min..Max.
  void StepBy(Integer Delta);
  TProgressBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TProgressBarOrientation Value);
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool Value) { FSmooth = Value; }

 private:
  void Apply();

  Integer FMin = 0;
  Integer FMax = 100;
  Integer FPosition = 0;
  Integer FStep = 10;
  TProgressBarOrientation FOrientation = pbHorizontal;
  bool FSmooth = false;
};

class TTrackBar : public TWinControl {
 public:
  // 150 x 45, 0 to 10, at 0, a tick at every position below, TabStop on.
  explicit TTrackBar(TComponent* AOwner);
  ~TTrackBar() override;
  AnsiString ClassName() const override { return "TTrackBar"; }

  Integer Min() const { return FMin; }
  void SetMin(Integer Value);
  Integer Max() const { return FMax; }
  void SetMax(Integer Value);
  Integer Position() const { return FPosition; }
  // Brought within Min..Max; a change fires OnChange, whether the user or the program made it.
  void SetPosition(Integer Value);
  Integer Frequency() const { return FFrequency; }
  void SetFrequency(Integer Value);
  Integer LineSize() const { return FLineSize; }
  void SetLineSize(Integer Value);
  Integer PageSize() const { return FPageSize; }
  void SetPageSize(Integer Value);
  TTrackBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTrackBarOrientation Value);
  TTickMark TickMarks() const { return FTickMarks; }
  void SetTickMarks(TTickMark Value);
  TTickStyle TickStyle() const { return FTickStyle; }
  void SetTickStyle(TTickStyle Value);

  TNotifyEvent OnChange;

 protected:
  bool WantsKey(Word Key, TShiftState Shift) const override;

 private:
  void Apply();
  void ApplyTicks();

  std::unique_ptr<QObject> FSignals;
  Integer FMin = 0;
  Integer FMax = 10;
  Integer FPosition = 0;
  Integer FFrequency = 1;
  Integer FLineSize = 1;
  Integer FPageSize = 2;
  TTrackBarOrientation FOrientation = trHorizontal;
  TTickMark FTickMarks = tmBottomRight;
  TTickStyle FTickStyle = tsAuto;
  bool FApplying = false;
};
