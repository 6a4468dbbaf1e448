// TSpinEdit: a whole-number edit with up and down buttons over a QSpinBox. The value is the number its text
// reads (MinValue when the text is no number); MinValue and MaxValue bound it unless both are equal (then
// anything goes). Main thread only.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"

class QObject;

class TSpinEdit : public TWinControl {
 public:
  // 121 x 22, TabStop on, bounds 0 and 0 (none), value 0, increment 1.
  explicit TSpinEdit(TComponent* AOwner);
  ~TSpinEdit() override;
  AnsiString ClassName() const override { return "TSpinEdit"; }

  Integer MinValue() const { return FMinValue; }
  void SetMinValue(Integer Value);
  Integer MaxValue() const { return FMaxValue; }
  void SetMaxValue(Integer Value);
  Integer Increment() const { return FIncrement; }
  void SetIncrement(Integer Value);
  Integer Value() const;
  // Brought within the bounds; a change fires OnChange.
  void SetValue(Integer Value);
  bool EditorEnabled() const { return FEditorEnabled; }
  // Off: the text cannot be typed in, only stepped.
  void SetEditorEnabled(bool Value);
  AnsiString Text() const override;
  void SetText(const AnsiString& Value) override;

  // The text changed: typed, stepped or set.
  TNotifyEvent OnChange;

 protected:
  bool WantsKey(Word Key, TShiftState Shift) const override;

 private:
  Integer CheckValue(Integer Value) const;
  void ApplyRange();

  std::unique_ptr<QObject> FSignals;
  Integer FMinValue = 0;
  Integer FMaxValue = 0;
  Integer FIncrement = 1;
  bool FEditorEnabled = true;
  bool FProgramChange = false;
};
