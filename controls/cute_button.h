// TCuteButton, a panel that behaves as a push button: its outer bevel is flat at rest, raised under the
// mouse or with the focus and lowered while pressed; its inner bevel is raised unless Flat. Space, Enter and
// the caption's shortcut letter click it. Main thread only.
#pragma once

#include <memory>

#include "platform/vcl/panel.h"

class TCuteButton : public TCustomPanel {
 public:
  // 75 x 25, a tab stop that holds no other controls, outer bevel none and inner bevel raised.
  explicit TCuteButton(TComponent* AOwner);
  ~TCuteButton() override;
  AnsiString ClassName() const override { return "TCuteButton"; }

  // On, the inner bevel goes too.
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);

  void CMMouseEnter() override;
  void CMMouseLeave() override;
  bool BlankButton() const override;
  bool CMDialogChar(Word Key) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void DoEnter() override;
  void DoExit() override;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

 private:
  bool FFlat = false;
  std::shared_ptr<bool> FAlive;
};
