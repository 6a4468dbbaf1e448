// TCompoString watches one windowed control (an edit) and hands the reading of each text the user confirms
// through the input method to OnCompositionStr, in half-width katakana, so that a form can fill a reading
// field while a name is typed in kanji. A text the reading service has no reading for fires nothing. The
// component chains itself into the control's input-method commits and takes itself out again when the
// control changes or either of them goes. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/vcl/controls.h"

using TCompositionStrEvent = std::function<void(TObject* Sender, const AnsiString& Value)>;

class TCompoString : public TComponent {
 public:
  explicit TCompoString(TComponent* AOwner) : TComponent(AOwner) {}
  ~TCompoString() override;
  AnsiString ClassName() const override { return "TCompoString"; }

  TWinControl* Control() const { return FControl; }
  // Lets go of the control watched before and watches Value (nullptr: none). Nothing is watched at design
  // time.
  void SetControl(TWinControl* Value);

  TCompositionStrEvent OnCompositionStr;

 protected:
  // The watched control going leaves the component without a control.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  struct THook;
  struct THandler;
  void Unhook();

  TWinControl* FControl = nullptr;
  // Shared with the handler put into the control, which outlives the link when something chained itself
  // in after it: it then only passes the commits on.
  std::shared_ptr<THook> FHook;
};
