// Outlines drawn on a canvas with the caller's pen width, style and colour: a line across a rectangle, a
// rectangle's frame, and a two-coloured bevel frame. Rectangles have exclusive right and bottom edges, as
// on every canvas. Main thread, as the canvas.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/graphics.h"

class TCanvas;

// One line from the rectangle's top-left point to its bottom-right point; the pen keeps the new look.
void DrawCanvasLine(TCanvas* canvas, const TRect& rect, Integer width, TPenStyle style, TColor color);
// The outline of the rectangle with its right and bottom pulled in by the pen width, as one closed
// polyline; the pen is as before afterwards.
void DrawFrameRect(TCanvas* canvas, const TRect& rect, Integer width, TPenStyle style, TColor color);
// The left and top edges in topLeft, the right and bottom edges in bottomRight; each corner pixel belongs
// to the edge that starts there going clockwise from the bottom-left.
void DrawBevelFrame(TCanvas* canvas, const TRect& rect, Integer width, TPenStyle style, TColor topLeft,
                    TColor bottomRight);
