// What the program's owner-drawn string grids draw alike: the text placement enumerations, the default
// drawing options a grid owns (TDefDrawOptions) and the options of the one cell being drawn (TDrawOptions,
// made afresh for every cell and handed to the host's OnDrawDefCell), the events of dropped files and of
// per-cell drawing, and the drawing routines for text flags, bevels, check boxes and the check mark. The
// routines draw on whatever canvas they are given and keep no state. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/classes.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/grids.h"

class TControl;
class TStrings;

enum TTextHPos { thpLeft, thpCenter, thpRight };
enum TTextVPos { tvpTop, tvpCenter, tvpBottom };
enum TTextFormat { tfSingleLine, tfWordBreak, tfAutoWidth };

using TBevelWidth = Integer;

class TDrawOptions;

// Files dropped on a grid: the drop point in client coordinates, the cell under it (-1, -1 when none), the
// whole file names in the order dropped (the list lives only during the call) and whether the point lies
// in the client area.
using TDropFilesEvent = std::function<void(TObject* Sender, Integer DropX, Integer DropY, Integer CellX,
                                           Integer CellY, TStrings* FileList, bool InClient)>;
// A cell about to be drawn: DefaultDraw starts true; clearing it leaves the cell to the handler. Changing
// DrawOptions changes how this one cell is drawn.
using TDrawDefCell = std::function<void(TObject* Sender, Integer DCol, Integer DRow, const TRect& DRect,
                                        TGridDrawState DState, bool& DefaultDraw, TDrawOptions* DrawOptions)>;

// Brush and font indexes of the shared write accessors.
inline constexpr int kDdoNormal = 1;
inline constexpr int kDdoFixed = 2;
inline constexpr int kDdoFocused = 3;
inline constexpr int kDdoSelected = 4;
inline constexpr int kDdoBevelHl = 5;
inline constexpr int kDdoBevelS = 6;

// A grid's default drawing options. It owns its six brushes and four fonts; every change of a value, a
// brush or a font fires OnChange (the grid repaints).
class TDefDrawOptions : public TPersistent {
 public:
  // ARectWidth is the initial ddoRectWidth: 0 for the smart grid, 1 for the calendar grid.
  explicit TDefDrawOptions(Integer ARectWidth = 0);
  ~TDefDrawOptions() override;
  AnsiString ClassName() const override { return "TDefDrawOptions"; }
  void Assign(const TPersistent* Source) override;

  TTextHPos ddoTextHPos() const { return FTextHPos; }
  void SetddoTextHPos(TTextHPos Value);
  TTextVPos ddoTextVPos() const { return FTextVPos; }
  void SetddoTextVPos(TTextVPos Value);
  TTextFormat ddoTextFormat() const { return FTextFormat; }
  void SetddoTextFormat(TTextFormat Value);

  TBrush* ddoBrush() const { return Brush(kDdoNormal); }
  TBrush* ddoFixedBrush() const { return Brush(kDdoFixed); }
  TBrush* ddoFocusedBrush() const { return Brush(kDdoFocused); }
  TBrush* ddoSelectedBrush() const { return Brush(kDdoSelected); }
  TBrush* ddoBevelHlBrush() const { return Brush(kDdoBevelHl); }
  TBrush* ddoBevelSBrush() const { return Brush(kDdoBevelS); }
  // Index 1 to 6 as the kDdo constants; nullptr for any other index.
  TBrush* Brush(int Index) const;
  // Assigns Value into the owned brush; a null value or an unknown index does nothing.
  void SetBrush(int Index, const TBrush* Value);

  TFont* ddoFont() const { return Font(kDdoNormal); }
  TFont* ddoFixedFont() const { return Font(kDdoFixed); }
  TFont* ddoFocusedFont() const { return Font(kDdoFocused); }
  TFont* ddoSelectedFont() const { return Font(kDdoSelected); }
  // Index 1 to 4; nullptr for any other index.
  TFont* Font(int Index) const;
  void SetFont(int Index, const TFont* Value);

  TBevelWidth ddoBevelWidth() const { return FBevelWidth; }
  void SetddoBevelWidth(TBevelWidth Value);
  Integer ddoRectWidth() const { return FRectWidth; }
  void SetddoRectWidth(Integer Value);
  bool ddoBevelRL() const { return FBevelRL; }
  void SetddoBevelRL(bool Value);

  TNotifyEvent OnChange;

 private:
  void Changed();

  TTextHPos FTextHPos = thpLeft;
  TTextVPos FTextVPos = tvpTop;
  TTextFormat FTextFormat = tfSingleLine;
  std::unique_ptr<TBrush> FBrushes[6];
  std::unique_ptr<TFont> FFonts[4];
  TBevelWidth FBevelWidth = 1;
  Integer FRectWidth = 0;
  bool FBevelRL = false;
};

// The options of one cell while it is drawn, filled from the grid's defaults; it owns its brushes and
// fonts.
class TDrawOptions : public TObject {
 public:
  TDrawOptions();
  ~TDrawOptions() override;
  TDrawOptions(const TDrawOptions&) = delete;
  TDrawOptions& operator=(const TDrawOptions&) = delete;

  // Takes the cell's text, copies every value, brush and font of Defaults, and sets doFixed from the state.
  void Fill(const TDefDrawOptions* Defaults, const AnsiString& Text, TGridDrawState State);

  AnsiString doText;
  TTextHPos doTextHPos = thpLeft;
  TTextVPos doTextVPos = tvpTop;
  TTextFormat doTextFormat = tfSingleLine;
  TBrush* doBrush;
  TBrush* doFixedBrush;
  TBrush* doFocusedBrush;
  TBrush* doSelectedBrush;
  bool doFixed = false;
  TBrush* doBevelHlBrush;
  TBrush* doBevelSBrush;
  Integer doBevelWidth = 1;
  Integer doRectWidth = 0;
  bool doBevelRL = false;
  TFont* doFont;
  TFont* doFixedFont;
  TFont* doFocusedFont;
  TFont* doSelectedFont;
};

// The DrawText flags of the options' text placement: thpCenter DT_CENTER, thpRight DT_RIGHT, tvpCenter
// DT_VCENTER | DT_SINGLELINE, tvpBottom DT_BOTTOM | DT_SINGLELINE, tfWordBreak DT_WORDBREAK.
Cardinal DrawTextFlags(const TDrawOptions* Options);

// The canvas brush and font a cell is drawn with: the normal ones, or the first that applies of fixed,
// focused (only with goDrawFocusSelected among Options) and selected.
void SelectCellTools(TCanvas* Canvas, const TDrawOptions* DrawOptions, TGridDrawState State,
                     TGridOptions Options);

// A raised bevel of Width pixels inside R: the light side top and left, the shadow side bottom and right
// (the other way round with Reverse). Nothing for a width of 0 or less.
void DrawCellBevel(TCanvas* Canvas, const TRect& R, const TBrush* LightBrush, const TBrush* ShadowBrush,
                   Integer Width, bool Reverse);

// The raised, then sunken, button-face frame of a check cell filling R, and the 13-pixel box in the middle
// of what it leaves, filled with BoxColor and framed sunken twice. Returns the box inside its frames.
TRect DrawCheckBoxFrame(TCanvas* Canvas, const TRect& R, TColor BoxColor);

// A check box in the middle of R on a raised, then sunken, button-face frame; "1" ticks it in CheckColor.
// A RowNumber of 0 or more is written centred at the top of the cell.
void DrawCheckCell(TCanvas* Canvas, const TRect& R, const AnsiString& Text, TColor CheckColor,
                   Integer RowNumber = -1);

// A filled check mark 8 pixels wide and 7 high centred in R, in the canvas's pen and brush. The control is
// not used for drawing.
void DrawCheckMark(TControl* Control, TCanvas* Canvas, const TRect& R);
