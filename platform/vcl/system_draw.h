// Drawing calls of the window system that the canvas itself lacks: the 3-D edges of frames, a picture in the
// system's disabled look, and a line of text turned to run upwards. Each draws on the canvas it is given with
// that canvas's font and brush and leaves the canvas's tools as they were. Main thread, as every canvas.
#pragma once

#include "platform/vcl/canvas.h"

class TGraphic;

// The edge kinds of DrawEdge: an outer and an inner line, each raised or sunken.
inline constexpr Cardinal BDR_RAISEDOUTER = 0x0001;
inline constexpr Cardinal BDR_SUNKENOUTER = 0x0002;
inline constexpr Cardinal BDR_RAISEDINNER = 0x0004;
inline constexpr Cardinal BDR_SUNKENINNER = 0x0008;
inline constexpr Cardinal EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr Cardinal EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr Cardinal EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr Cardinal EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;

inline constexpr Cardinal BF_LEFT = 0x0001;
inline constexpr Cardinal BF_TOP = 0x0002;
inline constexpr Cardinal BF_RIGHT = 0x0004;
inline constexpr Cardinal BF_BOTTOM = 0x0008;
inline constexpr Cardinal BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
// The edge drawn flat: the outer line in clBtnShadow, the inner one in clBtnFace.
inline constexpr Cardinal BF_FLAT = 0x4000;

// The edge around the whole of Rect (BF_RECT; a call without all four sides draws nothing), one pixel for
// each of its lines, the outer line on Rect's own edge pixels. Top and left of a line:
//   raised outer cl3DLight, sunken outer clBtnShadow, raised inner clBtnHighlight, sunken inner cl3DDkShadow;
// bottom and right: raised outer cl3DDkShadow, sunken outer clBtnHighlight, raised inner clBtnShadow, sunken
// inner cl3DLight.
void DrawEdge(TCanvas* Canvas, const TRect& Rect, Cardinal Edge, Cardinal Flags);

// The graphic at its own size with its top-left at (X, Y), in the disabled look: its shape (every pixel that
// is neither transparent nor white) in clBtnHighlight one pixel down and right, and over it in clBtnShadow.
// Nothing for a missing or empty graphic.
void DrawGraphicDisabled(TCanvas* Canvas, Integer X, Integer Y, const TGraphic* Graphic);

// Text turned by 90 degrees so that it runs upwards from (X, Y): the text cell that TextOut would put at
// (X, Y) turned about that point, so it covers X .. X + TextHeight and Y - TextWidth .. Y. With a solid brush
// the cell is filled first, as TextOut does.
void TextOutUpwards(TCanvas* Canvas, Integer X, Integer Y, const AnsiString& Text);
