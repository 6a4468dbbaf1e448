// TManyBtn, a matrix of up to 255 caption cells drawn as raised buttons in one painted control: a press on a
// cell with a caption makes it the current cell (held down while pressed, or kept down as a radio choice
// with AllowRadio), and the captions can be filled from built-in sets (kana, alphabet, numbers, keypads).
// Cells are numbered from 1, row by row. Main thread only.
#pragma once

#include <array>

#include "platform/vcl/controls.h"

enum TAutoCaption {
  acNone, acHKana, acKKana, acAbcBig, acAbcSmall, acNumber, acNumber0, acOKorNo, acAbout, acCalc, acCalcSho,
  acAngou, acOKorNoorAb, acTnum, acTCG
};

class TManyBtn : public TGraphicControl {
 public:
  static constexpr Integer kMaxCells = 255;

  // 100 x 100, one cell in one column, no captions, the current cell 1.
  explicit TManyBtn(TComponent* AOwner);
  AnsiString ClassName() const override { return "TManyBtn"; }

  // taCenter centres each caption in its cell; any other value puts it 40 pixels from the cell's left edge.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value) { FAlignment = Value; }
  // 1 to 255; other values are ignored. Fewer cells clear the captions of the cells that go.
  Integer Cells() const { return FCells; }
  void SetCells(Integer Value);
  // 1 to Cells; other values are ignored. Rows follow: (Cells - 1) div Cols + 1.
  Integer Cols() const { return FCols; }
  void SetCols(Integer Value);
  Integer Rows() const { return (FCells - 1) / FCols + 1; }
  // Fills captions 1 to Cells from a set (see the .cpp); acNone changes none.
  TAutoCaption IsAutoCaption() const { return FAutoCaption; }
  void SetIsAutoCaption(TAutoCaption Value);
  // The current cell stays down.
  bool AllowRadio() const { return FAllowRadio; }
  void SetAllowRadio(bool Value);
  // No background: only the captioned cells' edges and captions are drawn.
  bool Trnsparent() const { return FTrnsparent; }
  void SetTrnsparent(bool Value);

  // The control's Caption is the current cell's; setting it sets that cell's caption.
  void SetText(const AnsiString& Value) override;
  // Blank while no cell has a caption.
  bool BlankButton() const override;
  // Caption Index (1..255), empty outside.
  AnsiString CellCaption(Integer Index) const;
  Integer CurrentCell() const { return FCurrent; }
  // The cell at (X, Y): its number when it has a caption, 0 when none (outside the cells, a cell without
  // caption, or a control smaller than its cells).
  Integer CellAt(Integer X, Integer Y) const;
  TRect CellRect(Integer Index) const;
  // The cell shows pressed.
  bool CellDown(Integer Index) const;

 protected:
  void Paint() override;
  // A press on a captioned cell makes it current and fires OnMouseDown; a press elsewhere does nothing.
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  // Ends a held press; OnMouseUp fires for every release.
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

 private:
  void DrawCell(Integer Index);
  void SyncCaption();
  TPoint CellSize() const;

  std::array<AnsiString, kMaxCells + 1> FCaptions;  // 1-based
  Integer FCells = 1;
  Integer FCols = 1;
  Integer FCurrent = 1;
  bool FHeld = false;  // a momentary press is under way
  TAlignment FAlignment = taCenter;
  TAutoCaption FAutoCaption = acNone;
  bool FAllowRadio = false;
  bool FTrnsparent = false;
};
