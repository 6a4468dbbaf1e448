// Pages laid out in centimetres on the print canvas (print_job.h): a layout record that divides the page
// into a header band, a body of equal rows and a footer band, and the routines that draw texts, lines,
// boxes, tables, pictures, page headers and page marks into it. Lengths in centimetres convert with
// PrnCmToDotX across the page and PrnCmToDotY down it; everything else is in printer dots. Sizes and colours
// of -1 keep the canvas's own. Main thread, during a job (before one, the drawing paints nothing).
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"
#include "platform/vcl/graphics.h"

class TBitmap;
class TCanvas;

// A page layout, every value in printer dots.
struct TPrnLayout {
  Integer Left = 0;             // left and right margins
  Integer Right = 0;
  Integer UpperBandEdge = 0;    // the header band's upper edge below the page top
  Integer Top = 0;              // the top margin: the body starts here
  Integer Bottom = 0;           // the bottom margin
  Integer LowerBandHeight = 0;  // the footer band's height
  TRect FrameRect;              // Left, Top, page width - Right, page height - Bottom
  TRect HeaderRect;
  TRect BodyRect;
  TRect FooterRect;
  Integer ExtraHeight = 0;      // one heading row of a boxed table
  Integer RowHeight = 0;
  Integer Rows = 0;
  Integer PageHeight = 0;       // the printer's page as the layout saw it
  Integer PageWidth = 0;
};

// The layout the running list printout works in (the page headers read its footer).
extern TPrnLayout PrnLayout;

// A column of a printed table: its left edge in dots and its title. A table of n columns has n + 1 boxes,
// the last holding the right edge.
struct PBoxTdat {
  Integer X = 0;
  AnsiString Title;
};

// ---- Layouts ---------------------------------------------------------------------------------------------
// Rows 0 means 30 in landscape and 80 in portrait; a row height of 0 divides the body evenly into the rows.
// The page is the printer's in the job's orientation. Each sets the canvas font name to "ＭＳ ゴシック".

// Header, body and footer all the frame rectangle.
TPrnLayout PrnLayoutPage(Integer rows, double left, double right, double upperBandEdge, double top,
                         double lowerBandHeight, double bottom, double rowHeight);
// For lists: the header band from the upper band edge to the top margin, the body from the top margin to
// the frame's bottom less the bottom margin and the footer band, the footer band above the bottom margin.
// showFrames draws nothing.
TPrnLayout PrnPageLayout(Integer rows, Integer showFrames, double left, double right, double upperBandEdge,
                         double top, double lowerBandHeight, double bottom, double rowHeight, double extraHeight);
// Only the body: from the margins, cut to a whole number of rows.
TPrnLayout PrnLayoutCalendar(Integer rows, double left, double right, double upperBandEdge, double top,
                             double lowerBandHeight, double bottom, double rowHeight);
// For calendars: the header band above the top margin, the body of the rows below it, the footer band
// after the body (as high as the bottom margin less the footer band height). showFrames draws nothing.
TPrnLayout PrnCalendarLayout(Integer rows, Integer showFrames, double left, double right, double upperBandEdge,
                             double top, double lowerBandHeight, double bottom, double rowHeight);

// ---- Texts -----------------------------------------------------------------------------------------------
void PrnTextOut(Integer x, Integer y, const AnsiString& text, Integer size, TColor colour);
// Centred both ways in the rectangle.
void PrnTextInBox(const TRect& rect, const AnsiString& text, Integer size, TColor colour);
// The text without its trailing blanks at (x, y), clipped to the rectangle.
void PrnTextRect(const TRect& rect, Integer x, Integer y, const AnsiString& text);
// The width of the text at the size PrnTextOut prints it; the canvas keeps that size.
Integer PrnTextWidth(const AnsiString& text, Integer size);

// ---- Lines and boxes -------------------------------------------------------------------------------------
// From the rectangle's top-left to its bottom-right point; the pen colour goes back to black.
void PrnLine(const TRect& rect, Integer penWidth, TPenStyle penStyle, TColor colour);
// The brush style goes back to clear.
void PrnRect(const TRect& rect, TPenStyle penStyle, Integer penWidth, TBrushStyle brushStyle, TColor brushColour);
void PrnRoundRect(const TRect& rect, Integer cornerWidth, Integer cornerHeight, Integer penWidth,
                  TBrushStyle brushStyle, TColor brushColour);
// PrnRect with the thinnest solid pen, then PrnTextOut at (x, y).
void PrnBoxText(const TRect& rect, Integer x, Integer y, const AnsiString& text, Integer size, TColor textColour,
                TBrushStyle brushStyle, TColor brushColour);
// A white box framed 2 dots wide; kinds 1 and 3 add a black line every rowStep below the top plus rowOffset,
// kinds 2 and 3 one every colStep from the left (a step of 0 or less draws none).
void PrnGridLines(const TRect& rect, Integer colStep, Integer rowStep, Integer kind, Integer rowOffset);

// ---- Tables ----------------------------------------------------------------------------------------------
// n = the highest index of offsets: box i below n at the frame's left + PrnCmToDotX(offsets[i]) with
// titles[i], box n at the frame's right (with titles[n] when there is one). Returns n (-1, no boxes, for no
// offsets).
Integer PrnBoxColumns(const TRect& frame, std::vector<PBoxTdat>& boxes, const std::vector<double>& offsets,
                      const std::vector<AnsiString>& titles);
// The layout's body as a grid (PrnGridLines of kind gridKind, rows of the layout's row height, columns every
// 0.5 cm); with headingRows above 0 a band of that many heading rows above the body filled with bandColour;
// with framedColumns above 0 a frame in frameColour around the band and body up to that box; a black line
// 2 dots wide down the band and body at each box from 0 to lastTitledColumn, with its title in the band.
void PrnBoxTable(const TPrnLayout& layout, const std::vector<PBoxTdat>& boxes, Integer titleSize, Integer gridKind,
                 Integer framedColumns, Integer headingRows, Integer lastTitledColumn, TColor frameColour,
                 TColor bandColour);

// ---- Pictures --------------------------------------------------------------------------------------------
// A rectangle wider than 200 dots gets a rounded black frame; then a bitmap or JPEG file is drawn stretched
// into it. True when a picture was drawn: false for a missing, empty or unreadable file.
bool PrnPictureFile(const TRect& rect, const AnsiString& fileName);
// The bitmap stretched into the rectangle through a 24-bit copy of its pixels (its colour table applied).
void StretchBitmapDIB(TCanvas* canvas, const TRect& rect, const TBitmap* bitmap);

// ---- Page headers and marks ------------------------------------------------------------------------------
// A rounded frame over the header rectangle, the title underlined, "Pno:%4d" and the date at its right;
// kind 1 adds the subtitle under the title, kind 3 at the top of PrnLayout's footer band.
void PrnPageHeader(const TRect& rect, const AnsiString& title, const AnsiString& subtitle, TDateTime date,
                   Integer pageNo, Integer kind, Integer titleSize, Integer subtitleSize);
// The title underlined and the subtitle after it, then PrnDatePageMark with the job's page number.
void PrnCalendarTitle(const TRect& rect, const AnsiString& title, const AnsiString& subtitle);
// Today's date and "p.%2d" of the page number, right-aligned 0.5 cm inside the rectangle's right edge and
// 0.15 cm below its top, in size 8 black.
void PrnDatePageMark(const TRect& rect, Integer pageNo);
