// TJvCaptionPanel: a floating panel with a caption bar of its own. A left press on the bar and the pointer's
// moves while it is held move the panel on its parent; the bar's buttons fire OnButtonClick, and the close
// button then hides the panel. Its aligned children share the part under the bar. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/vcl/controls.h"

// The buttons of the bar, a set: `capClose | capMin`. They stand at the bar's right end, close rightmost.
enum TJvCapBtnStyle : unsigned { capClose = 1, capMin = 2 };
using TJvCapBtnStyles = unsigned;
using TJvCapBtnEvent = std::function<void(TObject* Sender, TJvCapBtnStyle Button)>;

class TJvCaptionPanel : public TCustomControl {
 public:
  // 185 x 105, a close button, the bar in the active caption's colours with a white bold caption.
  explicit TJvCaptionPanel(TComponent* AOwner);
  ~TJvCaptionPanel() override;
  AnsiString ClassName() const override { return "TJvCaptionPanel"; }

  TJvCapBtnStyles Buttons() const { return FButtons; }
  void SetButtons(TJvCapBtnStyles Value);
  TColor CaptionColor() const { return FCaptionColor; }
  void SetCaptionColor(TColor Value);
  TFont* CaptionFont() const { return FCaptionFont.get(); }
  void SetCaptionFont(const TFont* Value);

  // The bar, and a button of it (an empty rectangle for a button the bar does not show), in client
  // coordinates.
  TRect CaptionRect() const;
  TRect ButtonRect(TJvCapBtnStyle Button) const;

  TJvCapBtnEvent OnButtonClick;

  static constexpr Integer kCaptionHeight = 20;
  static constexpr Integer kBorder = 1;

 protected:
  void Paint() override;
  void AdjustClientRect(TRect& Rect) const override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

 private:
  // The button at the client point, 0 for none.
  unsigned ButtonAt(const TPoint& P) const;

  TJvCapBtnStyles FButtons = capClose;
  TColor FCaptionColor = clActiveCaption;
  std::unique_ptr<TFont> FCaptionFont;
  unsigned FPressedButton = 0;
  bool FMoving = false;
  TPoint FMoveStart;   // the pointer on the screen when the move began
  TPoint FStartPlace;  // the panel's left and top then
};
