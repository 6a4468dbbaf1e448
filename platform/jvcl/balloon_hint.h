// TJvBalloonHint: shows a hint in a balloon at a control on request, with an optional bold header over the
// text, until it is cancelled, the next hint replaces it, its time runs out or the pointer leaves the control.
// The balloon is the platform's tool tip window. Main thread only.
#pragma once

#include <string>

#include "platform/rtl/classes.h"

class TControl;

class TJvBalloonHint : public TComponent {
 public:
  explicit TJvBalloonHint(TComponent* AOwner);
  ~TJvBalloonHint() override;
  AnsiString ClassName() const override { return "TJvBalloonHint"; }

  // The balloon points at the middle of the control's bottom edge; VisibleTime in milliseconds, 0 for as
  // long as it is not cancelled. An empty Hint and Header show nothing.
  void ActivateHint(TControl* Control, const AnsiString& Hint, const AnsiString& Header = AnsiString(),
                    Integer VisibleTime = 0);
  void CancelHint();
  // True while this component's balloon is shown.
  bool Active() const;
  // What the balloon shows (empty when none).
  const AnsiString& Hint() const { return FHint; }
  const AnsiString& Header() const { return FHeader; }

 private:
  AnsiString FHint;
  AnsiString FHeader;
  std::string FShownText;  // the tool tip's text while it is ours (UTF-8)
};
