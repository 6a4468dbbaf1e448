// TJvPanel: a panel that can show its caption on several lines and let what stands behind it show through.
// Like every panel it holds other controls. Main thread only.
#pragma once

#include "platform/vcl/panel.h"

class TJvPanel : public TCustomPanel {
 public:
  // As a panel: caption centred on one line, opaque.
  explicit TJvPanel(TComponent* AOwner);
  AnsiString ClassName() const override { return "TJvPanel"; }

  // The caption broken at its line breaks (CR LF, CR or LF) and, where a line is wider than the panel, between
  // words; each line placed by Alignment, the lines together centred in the height.
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value);
  // No background of its own: the parent, and the controls that stand under the panel, show through; the
  // bevels and the caption are drawn over them.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);

 protected:
  void Paint() override;

 private:
  bool FMultiLine = false;
  bool FTransparent = false;
};
