// TStaticText: a line of text like a label, but in a window of its own, so that it stands above painted
// controls, can be shown over other windows and has a window that the pointer can be sent to. With AutoSize
// it takes the size its caption needs (a right-aligned one keeps its right edge). It never takes the focus.
// Main thread only.
#pragma once

#include "platform/vcl/controls.h"

class TStaticText : public TCustomControl {
 public:
  // 65 x 17, left-aligned, AutoSize and ShowAccelChar on. Naming it sets its caption while the caption
  // still equals the old name.
  explicit TStaticText(TComponent* AOwner);
  AnsiString ClassName() const override { return "TStaticText"; }

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);

  void CMTextChanged() override;
  void CMFontChanged() override;

 protected:
  void Paint() override;

 private:
  void AdjustBounds();

  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = true;
  bool FShowAccelChar = true;
};
