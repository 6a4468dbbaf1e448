/*
 * Collapses a panel to its header and expands it again by changing its height in steps. A click,
 * or SetCollapse outside loading, goes through ToggleCollapse, which leaves the animation to
 * StepTo, then sets the exact end height itself, switches the child controls and refreshes the
 * sign. During loading the state is just stored, and Loaded applies it once the child controls are
 * there.
 */
#include "controls/collapse_panel.h"

#include <algorithm>

#include "platform/os/system_info.h"

TCollapsePanel::TCollapsePanel(TComponent* AOwner)
    : TPanel(AOwner), FButton(new TButton(this)), FLabel(new TLabel(this)) {
  // The panel shows no caption of its own, not even its name.
  SetControlStyle(ControlStyle() & ~static_cast<unsigned>(csSetCaption));
  SetCaption("");
  FButton->SetParent(this);
  FButton->SetAlign(alTop);
  FButton->OnClick = [this](TObject* Sender) { ToggleCollapse(Sender); };
  FLabel->SetParent(FButton);
  FLabel->SetAutoSize(false);
  FLabel->SetTransparent(true);
  FLabel->SetAlignment(taCenter);
  FLabel->SetLayout(tlCenter);
  FLabel->SetAlign(alRight);
  FLabel->SetWidth(FButton->Height());
  FLabel->OnClick = [this](TObject* Sender) { ToggleCollapse(Sender); };
  SetHeight(4 * FButton->Height());
  FExpandHeight = Height();
  SetLabelCaption("Label");
}

// Both handlers capture this, and the button and label, as owned components, outlive this body.
TCollapsePanel::~TCollapsePanel() {
  FLabel->OnClick = nullptr;
  FButton->OnClick = nullptr;
}

void TCollapsePanel::ShowSign() { FLabel->SetCaption(FCollapse ? "＋" : "－"); }

void TCollapsePanel::SetLabelCaption(const AnsiString& Value) {
  FLabelCaption = Value;
  ShowSign();
  FButton->SetCaption(Value);
}

void TCollapsePanel::SetCollapse(bool Value) {
  if (Value == FCollapse) return;
  if (ComponentState().Contains(csLoading)) {
    FCollapse = Value;
    return;
  }
  ToggleCollapse(this);
}

void TCollapsePanel::SetPanelHeight(Integer AHeight, Integer AExpandHeight) {
  SetHeight(AHeight);
  FExpandHeight = AExpandHeight;
}

void TCollapsePanel::Loaded() {
  TPanel::Loaded();
  for (int i = 0; i < ControlCount(); ++i) {
    if (Controls(i) != FButton) Controls(i)->SetVisible(!FCollapse);
  }
  ShowSign();
}

// Steps of Step pixels towards Target, each shown for the pause; the last stops at Target.
void TCollapsePanel::StepTo(Integer Target, Integer Step) {
  // The integer division in ToggleCollapse gives 0 when the distance is smaller than the number of
  // steps; the caller then jumps to the target.
  if (Step <= 0) return;
  while (Height() != Target) {
    const Integer next = Target < Height() ? std::max(Height() - Step, Target) : std::min(Height() + Step, Target);
    SetHeight(next);
    if (Height() != next) return;  // the panel refused the size
    Repaint();
    if (FStepPause > 0) Sleep(FStepPause);
  }
}

void TCollapsePanel::ToggleCollapse(TObject* Sender) {
  const Integer header = FButton->Height();
  if (!FCollapse) {
    // Taken before the steps shrink the panel, as this is the height it opens to again.
    FExpandHeight = Height();
    // The distance counts the header as two pixels shorter than the height the panel ends at.
    if (FDivide > 0) StepTo(header + 2, (Height() - header + 2) / FDivide);
    SetHeight(header + 2);
    for (int i = 0; i < ControlCount(); ++i) {
      if (Controls(i) != FButton) Controls(i)->Hide();
    }
    FCollapse = true;
  } else {
    if (FDivide > 0) StepTo(FExpandHeight, (FExpandHeight - Height()) / FDivide);
    SetHeight(FExpandHeight);
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->Show();
    FCollapse = false;
  }
  // Has to follow the change of FCollapse, from which it also picks the sign.
  SetLabelCaption(FLabelCaption);
  if (OnClick) OnClick(Sender);
}
