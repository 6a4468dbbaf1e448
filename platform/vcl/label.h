// TLabel: a painted line (or lines, with WordWrap) of text on its parent. With AutoSize it takes the size its
// caption needs (a right-aligned one keeps its right edge; a wrapped one breaks at its present width); without Transparent it fills itself with Color
// (the parent's unless set). "&" marks a shortcut letter unless ShowAccelChar is off. Main thread only.
#pragma once

#include "platform/vcl/controls.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };

class TCanvas;

// Draws (or with DT_CALCRECT measures) a control's caption into Rect in Font, the way labels and static
// texts do: an empty caption measures one blank high, "&" marks a shortcut letter unless ShowAccelChar is
// off, and a disabled caption is drawn embossed.
void DrawCaption(TCanvas* Canvas, const TFont* Font, const AnsiString& Caption, TRect& Rect, Cardinal Flags,
                 bool Enabled, bool ShowAccelChar);

class TCustomLabel : public TGraphicControl {
 public:
  // 65 x 17, left-aligned at the top, AutoSize and ShowAccelChar on. Naming the label sets its caption
  // while the caption still equals the old name.
  explicit TCustomLabel(TComponent* AOwner);
  AnsiString ClassName() const override { return "TCustomLabel"; }

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  // The control a shortcut letter focuses.
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value) { FFocusControl = Value; }

  void CMTextChanged() override;
  void CMFontChanged() override;

 protected:
  void Paint() override;
  // The size the caption needs (with WordWrap, its lines broken at the present width), applied when
  // AutoSize is on.
  void AdjustBounds();
  // Draws (or with DT_CALCRECT measures) the caption into Rect.
  void DoDrawText(TRect& Rect, Cardinal Flags);

 private:
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FWordWrap = false;
  bool FTransparent = false;
  bool FAutoSize = true;
  bool FShowAccelChar = true;
  TWinControl* FFocusControl = nullptr;
};

class TLabel : public TCustomLabel {
 public:
  explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
  AnsiString ClassName() const override { return "TLabel"; }
};
