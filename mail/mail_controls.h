// The mail program's editions of the panel button and the smart grid, smaller than the main program's: the
// button fires its pointer enter and leave events and keeps its gradient as it is; the grid paints every
// cell from its draw options, with check-box columns, and leaves the keys to the plain grid. Also the test
// whether a point lies on a cell's corner mark. Each control owns what it creates. Main thread only.
#pragma once

#include <memory>

#include "platform/vcl/canvas.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/picture.h"

// ---- Panel button ----------------------------------------------------------------------------------------
// One caption line of the button.
struct TplBtnCaptionInMail {
  AnsiString Caption;
  TAlignment Alignment = taCenter;
  Integer Left = 0;   // margin of a left-justified line
  Integer Right = 0;  // margin of a right-justified line
};

// A painted push button: a vertical gradient from GradBeginColor to GradEndColor (or the plain Color), an
// optional picture, two caption lines and a raised edge. A click hands ModalResult to its form; Enter while
// focused and Escape on a Cancel button click it.
class TplButtonInMail : public TCustomControl {
 public:
  // 75 x 26, gradient on from white to 0xC0C0C0, focusable.
  explicit TplButtonInMail(TComponent* AOwner);
  ~TplButtonInMail() override;
  AnsiString ClassName() const override { return "TplButton"; }

  TplBtnCaptionInMail& CaptionA() { return FCaptionA; }
  TplBtnCaptionInMail& CaptionB() { return FCaptionB; }
  // The picture drawn at (ImageLeft, its vertical centre); bitmaps and icons only.
  TPicture* Image() const { return FImage.get(); }
  Integer ImageLeft = 10;

  bool Gradation() const { return FGradation; }
  void SetGradation(bool Value);
  TColor GradBeginColor() const { return FGradBeginColor; }
  void SetGradBeginColor(TColor Value);
  TColor GradEndColor() const { return FGradEndColor; }
  void SetGradEndColor(TColor Value);
  Integer CaptionLineSpace() const { return FCaptionLineSpace; }
  void SetCaptionLineSpace(Integer Value);
  // The first line's y; setting it switches CaptionVertCenter off.
  Integer CaptionTop() const { return FCaptionTop; }
  void SetCaptionTop(Integer Value);
  bool CaptionVertCenter() const { return FCaptionVertCenter; }
  void SetCaptionVertCenter(bool Value);
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }

  // The pointer entering and leaving, with the shift state and the pointer in client coordinates. (They
  // stand in for the plain control's events of these names.)
  TMouseMoveEvent OnMouseEnter;
  TMouseMoveEvent OnMouseLeave;

  // Where the captions were drawn at the last paint.
  Integer CaptionAY() const { return FCaptionAY; }
  Integer CaptionBY() const { return FCaptionBY; }

  void Click() override;
  void CMMouseEnter() override;
  void CMMouseLeave() override;
  bool CMDialogKey(Word Key, TShiftState Shift) override;

 protected:
  void Paint() override;

 private:
  void PaintCaption(const TplBtnCaptionInMail& Line, Integer Y);

  TplBtnCaptionInMail FCaptionA;
  TplBtnCaptionInMail FCaptionB;
  std::unique_ptr<TPicture> FImage;
  bool FGradation = true;
  TColor FGradBeginColor = static_cast<TColor>(0xFFFFFF);
  TColor FGradEndColor = static_cast<TColor>(0xC0C0C0);
  Integer FCaptionLineSpace = 4;
  Integer FCaptionTop = 0;
  bool FCaptionVertCenter = true;
  TModalResult FModalResult = mrNone;
  bool FCancel = false;
  Integer FCaptionAY = 0;
  Integer FCaptionBY = 0;
};

// ---- Smart grid ------------------------------------------------------------------------------------------
// How one cell is painted: its text, the brushes and fonts of its states, and two options.
struct TMailDrawOptions {
  TMailDrawOptions();
  TMailDrawOptions(const TMailDrawOptions& Other);
  TMailDrawOptions& operator=(const TMailDrawOptions& Other);

  AnsiString doText;
  TColor doBrush = clWindow;
  TColor doFixedBrush = clBtnFace;
  TColor doFocusedBrush = clHighlight;
  TColor doSelectedBrush = clInfoBk;
  std::unique_ptr<TFont> doFont;
  std::unique_ptr<TFont> doFixedFont;
  std::unique_ptr<TFont> doFocusedFont;
  std::unique_ptr<TFont> doSelectedFont;
  bool doAutoWidth = false;  // the column widens to the text width + 4
  bool do3D = false;         // a raised bevel round the cell (fixed cells have it)
};

// DefaultDraw starts true; a handler that clears it paints the cell itself.
using TMailDrawDefCellEvent = std::function<void(TObject* Sender, Integer ACol, Integer ARow, const TRect& Rect,
                                                 TGridDrawState State, bool& DefaultDraw, TMailDrawOptions& Options)>;

// A string grid painted from draw options. A column whose row-0 cell contains "ck" shows its cells below the
// fixed rows as check boxes (checked for the text "1") while column 0 is wider than 1 px.
class TSmartGridInMail : public TStringGrid {
 public:
  explicit TSmartGridInMail(TComponent* AOwner);
  AnsiString ClassName() const override { return "TSmartGrid"; }

  // Copied for each cell with its text before OnDrawDefCell; a change repaints from the next paint on.
  TMailDrawOptions& DefDrawOptions() { return FDefDrawOptions; }
  // The pen colour of the check marks (clRed).
  TColor ChekColor() const { return FChekColor; }
  void SetChekColor(TColor Value) { FChekColor = Value; }

  TMailDrawDefCellEvent OnDrawDefCell;

  // True for a cell painted as a check box.
  bool IsCheckCell(Integer ACol, Integer ARow) const;
  // The default painting of one cell with its options.
  virtual void DrawDefCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                           TMailDrawOptions& DrawOptions);

 protected:
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override;

 private:
  void DrawCheckBox(const TRect& ARect, bool Checked);

  TMailDrawOptions FDefDrawOptions;
  TColor FChekColor = clRed;
};

// The 10 x 10 mark at a cell's top-right corner (right - 14 .. right - 4, top + 4 .. top + 14).
TRect CellCornerMarkRectInMail(const TCustomGrid* Grid, Integer ACol, Integer ARow);
// Whether the client point lies on the cell's corner mark, its edges included.
bool PointInCellMarkInMail(const TCustomGrid* Grid, Integer ACol, Integer ARow, const TPoint& Point);
