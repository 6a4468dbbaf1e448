// TUpDown: a pair of arrow buttons that step a number (Position) between Min and Max by Increment, up (or
// right) to the next value, down (or left) to the previous one; at an end it stays there, or with Wrap goes
// round to the other end. An Associate control (an edit, mostly) shows the number: the buttons move to its
// right edge, taking their width from it, and a press first takes up a number typed into it. A press asks
// OnChanging first and then fires OnClick with the button, also when the number stays at an end. Main
// thread only.
#pragma once

#include <functional>

#include "platform/vcl/controls.h"

enum TUDOrientation { udHorizontal, udVertical };
enum TUDBtnType { btNext, btPrev };

using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;
// AllowChange starts true; clearing it keeps Position and fires no OnClick.
using TUDChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class TUpDown : public TCustomControl {
 public:
  // 17 x 25, vertical, 0 to 100 at 0, steps of 1, no wrap.
  explicit TUpDown(TComponent* AOwner);
  ~TUpDown() override;
  AnsiString ClassName() const override { return "TUpDown"; }

  TWinControl* Associate() const { return FAssociate; }
  // Puts the buttons at the right edge of Value (on its parent, as high as it, Value narrower by their
  // width) and shows Position in it; nullptr lets go. The association ends when the control is freed.
  void SetAssociate(TWinControl* Value);
  Integer Min() const { return FMin; }
  void SetMin(Integer Value);
  Integer Max() const { return FMax; }
  void SetMax(Integer Value);
  Integer Position() const { return FPosition; }
  // Brought within Min..Max; shown in the associate. Fires no event.
  void SetPosition(Integer Value);
  Integer Increment() const { return FIncrement; }
  void SetIncrement(Integer Value) { FIncrement = Value; }
  bool Wrap() const { return FWrap; }
  void SetWrap(bool Value) { FWrap = Value; }
  TUDOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TUDOrientation Value);

  // A press on that button, as the mouse gives it.
  void ClickButton(TUDBtnType Button);

  TUDClickEvent OnClick;
  TUDChangingEvent OnChanging;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // The button under a client point.
  TUDBtnType ButtonAt(Integer X, Integer Y) const;
  TRect ButtonRect(TUDBtnType Button) const;
  void ShowPosition();

  TWinControl* FAssociate = nullptr;
  Integer FMin = 0;
  Integer FMax = 100;
  Integer FPosition = 0;
  Integer FIncrement = 1;
  bool FWrap = false;
  TUDOrientation FOrientation = udVertical;
};
