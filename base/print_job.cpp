/*
 * Turns centimetres into dots of the current printer and runs a print job through program-wide
 * state. GetPrinterMetrics builds a record from the device figures, and the conversions and
 * PrnScaleFontSize multiply by its ratios. A job runs from PrnBeginDoc, which reads the metrics
 * again once the page has its orientation, through PrnNewPage for further pages to PrnEndDoc. The
 * print fonts live from InitPrinterUtils to DonePrinterUtils, and PrnResetCanvas copies the canvas
 * font into one of them.
 */
#include "base/print_job.h"

#include <memory>

#include "base/ini_controls.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/canvas.h"

TPrinterMetrics PrinterMetrics;
TCanvas* PrnCanvas = nullptr;
Integer PrnPixelsPerInchX = 0;
Integer PrnPixelsPerInchY = 0;
SmallInt PrnPageNo = 0;
TPrinterOrientation LastPrintOrientation = poPortrait;
TFont* FontPStd = nullptr;
TFont* FontPUs1 = nullptr;
TFont* FontPUs2 = nullptr;
TFont* FontPUs3 = nullptr;
TFont* FontWeek = nullptr;
TStringList* PrnTexts = nullptr;

namespace {

// A4 in millimetres, the paper the layouts are drawn for.
constexpr double kA4ShortSide = 210.0;
constexpr double kA4LongSide = 297.0;

// Holds the address of the font variable, not the font, so that one loop over the table can set
// and clear the variables themselves.
struct TPrintFont {
  const char* Section;
  TFont** Font;
};
const TPrintFont kPrintFonts[] = {
    {"Font_PStd", &FontPStd}, {"Font_PUs1", &FontPUs1}, {"Font_PUs2", &FontPUs2},
    {"Font_PUs3", &FontPUs3}, {"Font_Week", &FontWeek},
};

// DotsPerCmX of 0 stands for metrics not yet read. The check comes before the zero test, so even a
// length of 0 loads them. On A4 at 600 dots an inch, 2 cm gives 2 x 236.22 = 472.44, so 472. A
// later change of paper or orientation goes unnoticed here until PrnInitMetrics runs again.
Integer CmToDots(double cm, double TPrinterMetrics::*dotsPerCm) {
  if (PrinterMetrics.DotsPerCmX == 0) PrnInitMetrics();
  if (cm == 0) return 0;
  return static_cast<Integer>(Round(cm * (PrinterMetrics.*dotsPerCm)));
}

}  // namespace

TCanvas* PrintCanvas() { return PrnCanvas != nullptr ? PrnCanvas : Printer()->Canvas(); }

// ---- Metrics ---------------------------------------------------------------------------------------------

void GetPrinterMetrics(TPrinterMetrics& metrics) {
  // Filled as a local record and copied out whole, so no value of an earlier printer survives.
  // Without a resolution or a printable area the millimetres and ratios stay 0, while the dot
  // figures are kept.
  TPrinterMetrics m;
  const TPrinter* printer = Printer();
  m.PrintableWidth = GetDeviceCaps(printer, HORZRES);
  m.PrintableHeight = GetDeviceCaps(printer, VERTRES);
  m.PhysicalWidth = GetDeviceCaps(printer, PHYSICALWIDTH);
  m.PhysicalHeight = GetDeviceCaps(printer, PHYSICALHEIGHT);
  m.DotsPerInchX = GetDeviceCaps(printer, LOGPIXELSX);
  m.DotsPerInchY = GetDeviceCaps(printer, LOGPIXELSY);
  m.OffsetX = GetDeviceCaps(printer, PHYSICALOFFSETX);
  m.OffsetY = GetDeviceCaps(printer, PHYSICALOFFSETY);
  m.RightMargin = m.PhysicalWidth - m.PrintableWidth - m.OffsetX;
  m.BottomMargin = m.PhysicalHeight - m.PrintableHeight - m.OffsetY;
  if (m.DotsPerInchX > 0 && m.DotsPerInchY > 0 && m.PrintableWidth > 0 && m.PrintableHeight > 0) {
    auto mmX = [&m](Integer dots) { return dots / static_cast<double>(m.DotsPerInchX) * 25.4; };
    auto mmY = [&m](Integer dots) { return dots / static_cast<double>(m.DotsPerInchY) * 25.4; };
    m.PrintableWidthMM = mmX(m.PrintableWidth);
    m.PrintableHeightMM = mmY(m.PrintableHeight);
    m.PhysicalWidthMM = mmX(m.PhysicalWidth);
    m.PhysicalHeightMM = mmY(m.PhysicalHeight);
    m.OffsetXMM = mmX(m.OffsetX);
    m.OffsetYMM = mmY(m.OffsetY);
    m.RightMarginMM = mmX(m.RightMargin);
    m.BottomMarginMM = mmY(m.BottomMargin);
    const double scale = m.Scale / 100.0;
    m.ScaledPrintableWidthMM = m.PrintableWidthMM * scale;
    m.ScaledPrintableHeightMM = m.PrintableHeightMM * scale;
    m.ScaledPhysicalWidthMM = m.PhysicalWidthMM * scale;
    m.ScaledPhysicalHeightMM = m.PhysicalHeightMM * scale;
    m.ScaledOffsetXMM = m.OffsetXMM * scale;
    m.ScaledOffsetYMM = m.OffsetYMM * scale;
    m.ScaledRightMarginMM = m.RightMarginMM * scale;
    m.ScaledBottomMarginMM = m.BottomMarginMM * scale;
    // The printer reports a landscape page turned, so it is measured against A4 turned as well: A4 in
    // landscape keeps the plain dots a centimetre both ways.
    const bool landscape = printer->Orientation() == poLandscape;
    const double sheetWidth = landscape ? kA4LongSide : kA4ShortSide;
    const double sheetHeight = landscape ? kA4ShortSide : kA4LongSide;
    m.DotsPerCm = m.PrintableWidth / m.PrintableWidthMM * 10;
    // A3 portrait at 600 dots an inch: 236.22 x 297 / 210 is about 334 dots a centimetre, so a
    // layout 21 cm wide fills the 29.7 cm sheet.
    m.DotsPerCmX = m.DotsPerCm * m.PhysicalWidthMM / sheetWidth;
    m.DotsPerCmY = m.PrintableHeight / m.PrintableHeightMM * 10 * m.PhysicalHeightMM / sheetHeight;
    m.HeightRatio = m.PhysicalHeightMM / sheetHeight;
  }
  metrics = m;
}

void ReadPrinterMetrics() { GetPrinterMetrics(PrinterMetrics); }

void PrnInitMetrics() { ReadPrinterMetrics(); }

Integer PrnCmToDot(double cm) { return CmToDots(cm, &TPrinterMetrics::DotsPerCm); }
Integer PrnCmToDotX(double cm) { return CmToDots(cm, &TPrinterMetrics::DotsPerCmX); }
Integer PrnCmToDotY(double cm) { return CmToDots(cm, &TPrinterMetrics::DotsPerCmY); }

// On A3 portrait a size of 10 gives 10 x 420 / 297 = 14.14, so 14.
Integer PrnScaleFontSize(Integer size) {
  if (PrinterMetrics.DotsPerCmX == 0) PrnInitMetrics();
  if (size == 0) return 0;
  return static_cast<Integer>(Round(size * PrinterMetrics.HeightRatio));
}

// ---- Jobs and pages --------------------------------------------------------------------------------------

void PrnBeginDoc(TPrinterOrientation orientation) {
  ReadPrinterMetrics();
  TPrinter* printer = Printer();
  PrnCanvas = printer->Canvas();
  printer->SetOrientation(orientation);
  try {
    printer->BeginDoc();
  } catch (...) {
    // A job that never began leaves the printer as a finished one does.
    printer->SetOrientation(poPortrait);
    throw;
  }
  PrnPixelsPerInchX = GetDeviceCaps(printer, LOGPIXELSX);
  PrnPixelsPerInchY = GetDeviceCaps(printer, LOGPIXELSY);
  PrnResetCanvas();
  // The reading at the top was taken before SetOrientation; without this one a portrait printer
  // turned to landscape would keep its portrait width, height and ratios.
  PrnInitMetrics();
  PrnPageNo = 0;
}

void PrnResetCanvas() {
  TCanvas* canvas = PrintCanvas();
  canvas->Brush()->SetColor(clWhite);
  canvas->Brush()->SetStyle(bsClear);
  canvas->Pen()->SetColor(clBlack);
  canvas->Pen()->SetStyle(psSolid);
  // The copy goes from the canvas to FontPStd, not the other way, and is skipped while the print
  // fonts do not exist.
  if (FontPStd != nullptr) FontPStd->Assign(canvas->Font());
}

// PrnBeginDoc already opens the first page, so PrnPageNo runs one behind the printer's own number:
// 1 on the second page.
void PrnNewPage() {
  Printer()->NewPage();
  ++PrnPageNo;
}

// PrnCanvas and PrinterMetrics stay as the job left them: after a landscape job the metrics
// describe the turned page until they are read again.
void PrnEndDoc() {
  TPrinter* printer = Printer();
  printer->EndDoc();
  printer->SetOrientation(poPortrait);
}

void PrnSetFont(Integer size, TColor colour) {
  TFont* font = PrintCanvas()->Font();
  if (size != -1) font->SetSize(PrnScaleFontSize(size));
  if (colour != -1) font->SetColor(colour);
}

// ---- Print fonts -----------------------------------------------------------------------------------------

void InitPrinterUtils() {
  if (PrnTexts == nullptr) PrnTexts = new TStringList;
  for (const TPrintFont& f : kPrintFonts) {
    if (*f.Font != nullptr) continue;
    *f.Font = new TFont;
    IniReadFont(f.Section, *f.Font);
  }
}

void DonePrinterUtils() {
  for (const TPrintFont& f : kPrintFonts) {
    if (*f.Font == nullptr) continue;
    // Must come before the delete. Clearing the pointer afterwards lets InitPrinterUtils make the
    // font anew and turns a second call here into a no-op.
    IniWriteFont(f.Section, *f.Font);
    delete *f.Font;
    *f.Font = nullptr;
  }
  delete PrnTexts;
  PrnTexts = nullptr;
}
