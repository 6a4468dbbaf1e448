/*
 * Works out page layouts in printer dots and paints texts, lines, tables, pictures and page
 * headers. The layout functions build on StartLayout, which reads fresh metrics, and return their
 * record without storing it in PrnLayout, though PrnPageHeader reads that shared record.
 * PrnBoxColumns turns column offsets into the positions PrnBoxTable draws. The drawing routines
 * share the pen, brush and font of PrintCanvas(), so what one leaves set carries into the next.
 * Layouts need the job's orientation set first, since page size and default row count follow it.
 */
#include "base/print_layout.h"

#include "base/date_texts.h"
#include "base/print_job.h"
#include "base/text_utils.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/jpeg_image.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/printers.h"

TPrnLayout PrnLayout;

namespace {

constexpr const char* kLayoutFontName = "ＭＳ ゴシック";

Integer X(double cm) { return PrnCmToDotX(cm); }
Integer Y(double cm) { return PrnCmToDotY(cm); }

bool Landscape() { return Printer()->Orientation() == poLandscape; }
Integer DefaultRows() { return Landscape() ? 30 : 80; }

// Steps 1 to 3 of every layout: fresh metrics, an empty record on the printer's page in the job's
// orientation (the printer turns a landscape page itself), the layout font and the margins.
TPrnLayout StartLayout(double left, double right, double upperBandEdge, double top, double lowerBandHeight,
                       double bottom) {
  // Must come before the X and Y calls below: they convert with the shared metrics and would
  // otherwise use those of an earlier paper or orientation.
  PrnInitMetrics();
  TPrnLayout layout;
  // A lasting change to the shared canvas: texts drawn after the layout is made use this font
  // until another name is set.
  PrintCanvas()->Font()->SetName(kLayoutFontName);
  layout.PageHeight = Printer()->PageHeight();
  layout.PageWidth = Printer()->PageWidth();
  layout.Left = X(left);
  layout.Right = X(right);
  layout.UpperBandEdge = Y(upperBandEdge);
  layout.Top = Y(top);
  layout.LowerBandHeight = Y(lowerBandHeight);
  layout.Bottom = Y(bottom);
  return layout;
}

// Zero and negative counts both take the default, which keeps the divisor of the row height above
// 0.
Integer RowsOrDefault(Integer rows) { return rows > 0 ? rows : DefaultRows(); }

void SetUnderline(bool on) {
  TFont* font = PrintCanvas()->Font();
  // Changes the underline bit alone, so bold or italic stay as they were.
  font->SetStyle(on ? (font->Style() | fsUnderline) : (font->Style() & ~static_cast<TFontStyles>(fsUnderline)));
}

}  // namespace

// ---- Layouts ---------------------------------------------------------------------------------------------

TPrnLayout PrnLayoutPage(Integer rows, double left, double right, double upperBandEdge, double top,
                         double lowerBandHeight, double bottom, double rowHeight) {
  TPrnLayout layout = StartLayout(left, right, upperBandEdge, top, lowerBandHeight, bottom);
  layout.Rows = RowsOrDefault(rows);
  // The right and bottom margins are distances from the page's far edges, hence the subtraction;
  // Left and Top serve as coordinates directly.
  layout.FrameRect = Rect(layout.Left, layout.Top, layout.PageWidth - layout.Right, layout.PageHeight - layout.Bottom);
  layout.HeaderRect = layout.BodyRect = layout.FooterRect = layout.FrameRect;
  // Whole-dot division: a frame of 6450 dots with 80 rows gives rows of 80 and leaves 50 dots at
  // the bottom. A height given in centimetres is taken as it is, whether or not the rows then fit
  // the frame.
  layout.RowHeight = rowHeight != 0 ? Y(rowHeight) : layout.FrameRect.Height() / layout.Rows;
  return layout;
}

// Takes margins, rows and frame from PrnLayoutPage, then replaces the header, body and footer,
// which that function leaves equal to the frame. The header runs from UpperBandEdge, measured from
// the top of the page, down to Top. ExtraHeight is the height of one heading row, which
// PrnBoxTable stacks above the body.
TPrnLayout PrnPageLayout(Integer rows, Integer /*showFrames*/, double left, double right, double upperBandEdge,
                         double top, double lowerBandHeight, double bottom, double rowHeight, double extraHeight) {
  TPrnLayout layout = PrnLayoutPage(rows, left, right, upperBandEdge, top, lowerBandHeight, bottom, rowHeight);
  layout.ExtraHeight = Y(extraHeight);
  const TRect& frame = layout.FrameRect;
  layout.HeaderRect = Rect(frame.Left, layout.UpperBandEdge, frame.Right, layout.Top);
  layout.BodyRect = Rect(frame.Left, layout.Top, frame.Right, frame.Bottom - layout.Bottom - layout.LowerBandHeight);
  layout.FooterRect = Rect(frame.Left, layout.PageHeight - layout.Bottom - layout.LowerBandHeight, frame.Right,
                           layout.PageHeight - layout.Bottom);
  // The rows share the body, which is shorter than the frame: rows of the frame's height would run past
  // the table into the footer band.
  if (rowHeight == 0) layout.RowHeight = layout.BodyRect.Height() / layout.Rows;
  return layout;
}

TPrnLayout PrnLayoutCalendar(Integer rows, double left, double right, double upperBandEdge, double top,
                             double lowerBandHeight, double bottom, double rowHeight) {
  TPrnLayout layout = StartLayout(left, right, upperBandEdge, top, lowerBandHeight, bottom);
  layout.BodyRect = Rect(layout.Left, layout.Top, layout.PageWidth - layout.Right, layout.PageHeight - layout.Bottom);
  layout.RowHeight = Y(rowHeight);
  layout.Rows = RowsOrDefault(rows);
  // Tested in dots, not centimetres, so a height that rounds to 0 is replaced as well: 0.002 cm at
  // 600 dots an inch on A4 is 0.47, so 0.
  if (layout.RowHeight == 0) layout.RowHeight = layout.BodyRect.Height() / layout.Rows;
  // Fits the body to a whole number of rows. With 6450 dots and 80 rows of 80 it ends after 6400;
  // with a given row height it can also end lower than the bottom margin.
  layout.BodyRect.Bottom = layout.BodyRect.Top + layout.RowHeight * layout.Rows;
  return layout;
}

TPrnLayout PrnCalendarLayout(Integer rows, Integer /*showFrames*/, double left, double right, double upperBandEdge,
                             double top, double lowerBandHeight, double bottom, double rowHeight) {
  TPrnLayout layout = PrnLayoutCalendar(rows, left, right, upperBandEdge, top, lowerBandHeight, bottom, rowHeight);
  const TRect body = layout.BodyRect;
  layout.HeaderRect = Rect(body.Left, layout.UpperBandEdge, body.Right, layout.Top);
  layout.BodyRect.Top = layout.Top;
  // Back to the bottom margin, undoing the fit PrnLayoutCalendar made; the lines below fit the
  // body again with the same row height and count.
  layout.BodyRect.Bottom = layout.PageHeight - layout.Bottom;
  layout.RowHeight = Y(rowHeight);
  layout.Rows = RowsOrDefault(rows);
  if (layout.RowHeight == 0) layout.RowHeight = layout.BodyRect.Height() / layout.Rows;
  layout.BodyRect.Bottom = layout.BodyRect.Top + layout.RowHeight * layout.Rows;
  // Placed last because it hangs directly under the last row, wherever the fitted body ends, and
  // not at a fixed height on the page.
  layout.FooterRect = Rect(body.Left, layout.BodyRect.Bottom, body.Right,
                           layout.BodyRect.Bottom + layout.Bottom - layout.LowerBandHeight);
  return layout;
}

// ---- Texts -----------------------------------------------------------------------------------------------

void PrnTextOut(Integer x, Integer y, const AnsiString& text, Integer size, TColor colour) {
  PrnSetFont(size, colour);
  PrintCanvas()->TextOut(x, y, text);
}

// Centres the text both ways. The font is set before measuring, as the width and height depend on
// it. A text of 400 dots in a box of 1000 starts 300 in; one of 1200 starts 100 to the left of the
// box and overhangs both sides alike.
void PrnTextInBox(const TRect& rect, const AnsiString& text, Integer size, TColor colour) {
  PrnSetFont(size, colour);
  TCanvas* canvas = PrintCanvas();
  const Integer x = rect.Left + (rect.Width() - canvas->TextWidth(text)) / 2;
  const Integer y = rect.Top + (rect.Height() - canvas->TextHeight(text)) / 2;
  canvas->TextOut(x, y, text);
}

// Sets no font, so size and colour are those of the last call that did. TextRect clips the text to
// the rectangle.
void PrnTextRect(const TRect& rect, Integer x, Integer y, const AnsiString& text) {
  PrintCanvas()->TextRect(rect, x, y, WideTrimRight(text));
}

// Measuring changes the canvas: the size stays set for later texts that pass -1.
Integer PrnTextWidth(const AnsiString& text, Integer size) {
  PrnSetFont(size, -1);
  return PrintCanvas()->TextWidth(text);
}

// ---- Lines and boxes -------------------------------------------------------------------------------------

void PrnLine(const TRect& rect, Integer penWidth, TPenStyle penStyle, TColor colour) {
  TCanvas* canvas = PrintCanvas();
  canvas->Pen()->SetWidth(penWidth);
  canvas->Pen()->SetStyle(penStyle);
  canvas->Pen()->SetColor(colour);
  canvas->MoveTo(rect.Left, rect.Top);
  canvas->LineTo(rect.Right, rect.Bottom);
  // The colour goes back to black because PrnRect and PrnRoundRect draw with whatever pen colour
  // they find. Width and style stay as set here.
  canvas->Pen()->SetColor(clBlack);
}

void PrnRect(const TRect& rect, TPenStyle penStyle, Integer penWidth, TBrushStyle brushStyle, TColor brushColour) {
  TCanvas* canvas = PrintCanvas();
  canvas->Pen()->SetStyle(penStyle);
  canvas->Pen()->SetWidth(penWidth);
  // A colour makes the brush solid, so the style comes after it.
  canvas->Brush()->SetColor(brushColour);
  canvas->Brush()->SetStyle(brushStyle);
  canvas->Rectangle(rect);
  // Left clear so that texts drawn next do not paint a filled background over the page.
  canvas->Brush()->SetStyle(bsClear);
}

// Pen colour and style are taken as they stand, and the brush keeps brushStyle afterwards, unlike
// in PrnRect. Callers that need a black outline set the pen first.
void PrnRoundRect(const TRect& rect, Integer cornerWidth, Integer cornerHeight, Integer penWidth,
                  TBrushStyle brushStyle, TColor brushColour) {
  TCanvas* canvas = PrintCanvas();
  canvas->Pen()->SetWidth(penWidth);
  canvas->Brush()->SetColor(brushColour);
  canvas->Brush()->SetStyle(brushStyle);
  canvas->RoundRect(rect.Left, rect.Top, rect.Right, rect.Bottom, cornerWidth, cornerHeight);
}

void PrnBoxText(const TRect& rect, Integer x, Integer y, const AnsiString& text, Integer size, TColor textColour,
                TBrushStyle brushStyle, TColor brushColour) {
  PrnRect(rect, psSolid, 1, brushStyle, brushColour);
  PrnTextOut(x, y, text, size, textColour);
}

// Fills the rectangle with white first, so it has to be drawn before anything that belongs inside.
// Kind 1 draws the lines across, 2 those down and 3 both; other values leave just the box.
void PrnGridLines(const TRect& rect, Integer colStep, Integer rowStep, Integer kind, Integer rowOffset) {
  PrnRect(rect, psSolid, 2, bsSolid, clWhite);
  TCanvas* canvas = PrintCanvas();
  canvas->Pen()->SetColor(clBlack);
  canvas->Pen()->SetWidth(1);
  // A step of 0 would keep the loop from ending, so it draws no lines.
  if ((kind == 1 || kind == 3) && rowStep > 0) {
    // The edges are left to the box: with Top 100, Bottom 250, step 50 and no offset the lines
    // fall at 150 and 200.
    for (Integer y = rect.Top + rowOffset + rowStep; y < rect.Bottom; y += rowStep) {
      canvas->MoveTo(rect.Left, y);
      canvas->LineTo(rect.Right, y);
    }
  }
  if ((kind == 2 || kind == 3) && colStep > 0) {
    for (Integer x = rect.Left + colStep; x < rect.Right; x += colStep) {
      canvas->MoveTo(x, rect.Top);
      canvas->LineTo(x, rect.Bottom);
    }
  }
}

// ---- Tables ----------------------------------------------------------------------------------------------

Integer PrnBoxColumns(const TRect& frame, std::vector<PBoxTdat>& boxes, const std::vector<double>& offsets,
                      const std::vector<AnsiString>& titles) {
  // The last offset just closes the list: its value is not read, since the last box takes the
  // frame's right edge. Offsets {0, 2, 5, 9} give n = 3, with boxes at 0, 2 and 5 cm from
  // frame.Left and boxes[3] at frame.Right. An empty list gives no boxes and returns -1.
  const Integer n = static_cast<Integer>(offsets.size()) - 1;
  boxes.assign(n + 1, PBoxTdat());
  for (Integer i = 0; i <= n; ++i) {
    boxes[i].X = i < n ? frame.Left + PrnCmToDotX(offsets[i]) : frame.Right;
    if (i < static_cast<Integer>(titles.size())) boxes[i].Title = titles[i];
  }
  return n;
}

void PrnBoxTable(const TPrnLayout& layout, const std::vector<PBoxTdat>& boxes, Integer titleSize, Integer gridKind,
                 Integer framedColumns, Integer headingRows, Integer lastTitledColumn, TColor frameColour,
                 TColor bandColour) {
  const TRect& body = layout.BodyRect;
  // First of all the parts, because it paints the body white; the frame and column lines then go
  // over the grid.
  PrnGridLines(body, PrnCmToDotX(0.5), layout.RowHeight, gridKind, 0);
  // The heading band sits above the body, not in it, so it takes no table rows. With headingRows 0
  // it has no height and is not painted.
  const TRect band = Rect(body.Left, body.Top - layout.ExtraHeight * headingRows, body.Right, body.Top);
  if (headingRows > 0) PrnRect(band, psSolid, 2, bsSolid, bandColour);
  const Integer boxCount = static_cast<Integer>(boxes.size());
  // boxes[framedColumns].X is the left edge of the column after the framed ones. With boxes from
  // PrnBoxColumns, framing all n columns still works, as boxes[n] marks the right edge.
  if (framedColumns > 0 && framedColumns < boxCount) {
    // PrnRect has no pen colour parameter, so the colour is set around the call. The clear brush
    // keeps the grid inside the frame visible.
    PrintCanvas()->Pen()->SetColor(frameColour);
    PrnRect(Rect(band.Left, band.Top, boxes[framedColumns].X, body.Bottom), psSolid, 2, bsClear, clWhite);
    PrintCanvas()->Pen()->SetColor(clBlack);
  }
  // Points to dots at 72 points an inch: size 12 at 600 dots an inch is 100 dots.
  // PrnPixelsPerInchY is set by PrnBeginDoc, so the job must have begun.
  const Integer textHeight = static_cast<Integer>(Round(titleSize * PrnPixelsPerInchY / 72.0));
  const Integer titleY = band.Top + (band.Height() - textHeight) / 2;
  // lastTitledColumn is an index and is included: 2 draws the lines and titles of columns 0, 1 and
  // 2. A negative value draws none.
  for (Integer i = 0; i <= lastTitledColumn && i < boxCount; ++i) {
    const Integer x = boxes[i].X;
    PrnLine(Rect(x, band.Top, x, body.Bottom), 2, psSolid, clBlack);
    PrnTextOut(x + PrnCmToDotX(0.1), titleY, boxes[i].Title, titleSize, clBlack);
  }
}

// ---- Pictures --------------------------------------------------------------------------------------------

bool PrnPictureFile(const TRect& rect, const AnsiString& fileName) {
  TCanvas* canvas = PrintCanvas();
  // Drawn before the file is looked at, so a missing photo still shows its empty box. Boxes of 200
  // dots or less, about 0.85 cm at 600 dots an inch, get no outline.
  if (rect.Width() > 200) {
    canvas->Pen()->SetColor(clBlack);
    PrnRoundRect(rect, 30, 30, 2, bsClear, clWhite);
  }
  if (!FileExists(fileName) || FileGetSize(fileName) <= 0) return false;
  TPicture picture;
  try {
    picture.LoadFromFile(fileName);
  } catch (const Exception&) {
    // A damaged photo leaves its box empty; the rest of the page still prints.
    return false;
  }
  // The graphic's class decides how it is drawn; any other kind, or none at all, falls through to
  // false.
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(picture.Graphic())) {
    StretchBitmapDIB(canvas, rect, bitmap);
    return true;
  }
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(picture.Graphic())) {
    // Drawn twice as the printouts always have; the page receives the picture once.
    canvas->StretchDraw(rect, jpeg);
    canvas->StretchDraw(rect, jpeg);
    return true;
  }
  return false;
}

void StretchBitmapDIB(TCanvas* canvas, const TRect& rect, const TBitmap* bitmap) {
  if (bitmap == nullptr || bitmap->Empty()) return;
  // A 24-bit copy carries the colours themselves, whatever colour table the bitmap has; the canvas
  // stretches colour on colour and keeps no stretch mode to restore.
  TBitmap copy;
  // The caller's bitmap stays untouched: format and transparency are changed on the copy.
  copy.Assign(bitmap);
  copy.SetPixelFormat(pf24bit);
  copy.SetTransparent(false);
  canvas->StretchDraw(rect, &copy);
}

// ---- Page headers and marks ------------------------------------------------------------------------------

void PrnPageHeader(const TRect& rect, const AnsiString& title, const AnsiString& subtitle, TDateTime date,
                   Integer pageNo, Integer kind, Integer titleSize, Integer subtitleSize) {
  TCanvas* canvas = PrintCanvas();
  const Integer y0 = rect.Top + Y(0.1);
  canvas->Pen()->SetColor(clBlack);
  PrnRoundRect(Rect(rect.Left, rect.Top, rect.Right, rect.Bottom - Y(0.04)), 30, 30, 3, bsClear, clWhite);
  const Integer x = rect.Left + X(2);
  SetUnderline(true);
  PrnTextOut(x, y0 + Y(0.1), title, titleSize, clBlack);
  // Still underlined like the title; the underline is switched off before the date.
  PrnTextOut(rect.Right - X(2), y0, Format("Pno:%4d", {pageNo}), 10, -1);
  SetUnderline(false);
  PrnTextOut(rect.Right - X(2), y0 + Y(0.5), DateToStr(date), 8, -1);
  if (subtitle.empty()) return;
  if (kind == 1) {
    PrnTextOut(x, y0 + Y(0.8), subtitle, subtitleSize, -1);
  } else if (kind == 3) {
    // The position comes from the shared PrnLayout, not from rect, so the caller must have stored
    // the page's layout there first.
    PrnTextOut(rect.Left, PrnLayout.FooterRect.Top + Y(0.05), subtitle, subtitleSize, -1);
  }
}

void PrnCalendarTitle(const TRect& rect, const AnsiString& title, const AnsiString& subtitle) {
  // The title starts slightly above rect: at 600 dots an inch on A4 the offset is 24 - 47 = -23
  // dots.
  const Integer y = rect.Top + Y(0.1) - Y(0.2);
  const Integer x = rect.Left + X(1);
  SetUnderline(true);
  PrnTextOut(x, y, title, 13, -1);
  // Measured at the title's own size and style, while the underline is still on, so that the
  // subtitle starts 1 cm after the title's end.
  const Integer titleWidth = PrnTextWidth(title, 13);
  SetUnderline(false);
  PrnTextOut(x + titleWidth + X(1), y, subtitle, 12, -1);
  PrnDatePageMark(rect, PrnPageNo);
}

void PrnDatePageMark(const TRect& rect, Integer pageNo) {
  const AnsiString text = Format("%s     %s", {FormatNowByLayout(2), Format("p.%2d", {pageNo})});
  // Set before measuring, since the text is placed by its width: it ends 0.5 cm short of the right
  // edge however long it is.
  PrnSetFont(8, clBlack);
  const Integer width = PrintCanvas()->TextWidth(text);
  PrintCanvas()->TextOut(rect.Right - X(0.5) - width, rect.Top + Y(0.15), text);
}
