// TCollapsePanel, a panel with a header button along its top that collapses the panel to the header and
// expands it again in a few animated steps; a square label at the header's right shows "＋" while collapsed
// and "－" while expanded. The panel owns its header button and label. Main thread only: the animation
// blocks the thread for a short pause after each step.
#pragma once

#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_ctrls.h"

class TCollapsePanel : public TPanel {
 public:
  // Expanded, four header heights tall, no panel caption, header "Label", 6 steps.
  explicit TCollapsePanel(TComponent* AOwner);
  ~TCollapsePanel() override;
  AnsiString ClassName() const override { return "TCollapsePanel"; }

  // Setting it to the other state collapses or expands as a click of the header does. While the form is
  // being loaded it is only kept, and Loaded hides the panel's controls when it is collapsed.
  bool Collapse() const { return FCollapse; }
  void SetCollapse(bool Value);
  // The header's caption.
  const AnsiString& LabelCaption() const { return FLabelCaption; }
  void SetLabelCaption(const AnsiString& Value);
  // The number of animation steps; below 1 the panel changes at once.
  Integer Divide() const { return FDivide; }
  void SetDivide(Integer Value) { FDivide = Value; }

  // The height the panel expands to. SetPanelHeight is the stored pair: the panel's height and that height,
  // so that a panel kept collapsed opens to its former height.
  Integer ExpandHeight() const { return FExpandHeight; }
  void SetPanelHeight(Integer AHeight, Integer AExpandHeight);

  // The pause after each step, in milliseconds (10).
  Cardinal StepPause() const { return FStepPause; }
  void SetStepPause(Cardinal Value) { FStepPause = Value; }

  // Collapses an expanded panel, expands a collapsed one, then fires the panel's OnClick with Sender.
  // The header button and its label call it when clicked. No step passes the height it goes to.
  void ToggleCollapse(TObject* Sender);

  TButton* HeaderButton() const { return FButton; }
  TLabel* HeaderLabel() const { return FLabel; }

 protected:
  void Loaded() override;

 private:
  void StepTo(Integer Target, Integer Step);
  void ShowSign();

  TButton* FButton;
  TLabel* FLabel;
  bool FCollapse = false;
  AnsiString FLabelCaption;
  Integer FDivide = 6;
  Integer FExpandHeight = 0;
  Cardinal FStepPause = 10;
};
