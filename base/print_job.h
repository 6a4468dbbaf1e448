// The print job as the printouts drive it: the metrics of the current printer (PrinterMetrics), the
// conversion of centimetres into printer dots scaled by the paper's ratio to A4, the job and its pages, the
// print canvas with its font, and the five print fonts kept in the settings file. Lengths are laid out for A4
// (210 x 297 mm, turned to 297 x 210 in landscape), so a layout keeps its proportions on other paper; font
// sizes scale by the height ratio. All of it is program-wide state of the main thread.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/printers.h"

class TCanvas;
class TFont;
class TStringList;

// What a printer tells of its page. Dots are device pixels; millimetres are dots / dots per inch x 25.4.
struct TPrinterMetrics {
  Integer PrintableWidth = 0;   // the printable area in dots
  Integer PrintableHeight = 0;
  double PrintableWidthMM = 0;
  double PrintableHeightMM = 0;
  Integer PhysicalWidth = 0;    // the whole sheet in dots
  Integer PhysicalHeight = 0;
  double PhysicalWidthMM = 0;
  double PhysicalHeightMM = 0;
  Integer DotsPerInchX = 0;
  Integer DotsPerInchY = 0;
  Integer OffsetX = 0;          // where the printable area starts on the sheet, in dots
  Integer OffsetY = 0;
  Integer RightMargin = 0;      // the sheet less the printable area less the offset, in dots
  Integer BottomMargin = 0;
  double OffsetXMM = 0;
  double OffsetYMM = 0;
  double RightMarginMM = 0;
  double BottomMarginMM = 0;
  // The printer's scale in percent; the printers of this platform carry no scale setting, so always 100.
  Integer Scale = 100;
  // The millimetre values above x Scale / 100.
  double ScaledPrintableWidthMM = 0;
  double ScaledPrintableHeightMM = 0;
  double ScaledPhysicalWidthMM = 0;
  double ScaledPhysicalHeightMM = 0;
  double ScaledOffsetXMM = 0;
  double ScaledOffsetYMM = 0;
  double ScaledRightMarginMM = 0;
  double ScaledBottomMarginMM = 0;
  // Plain dots a centimetre (printable width / printable width mm x 10), and the same scaled by the sheet's
  // width and height to those of A4 in the page's orientation; HeightRatio is that height ratio alone.
  double DotsPerCm = 0;
  double DotsPerCmX = 0;
  double DotsPerCmY = 0;
  double HeightRatio = 0;
};

// The metrics of the current printer (Printer()) in its present orientation and paper.
void GetPrinterMetrics(TPrinterMetrics& metrics);
// The shared metrics, read again at the start of every job.
extern TPrinterMetrics PrinterMetrics;
void ReadPrinterMetrics();
void PrnInitMetrics();

// Centimetres to dots, rounded half to even: plain, horizontal and vertical; 0 for 0. Each reads the
// metrics first when they have not been read yet.
Integer PrnCmToDot(double cm);
Integer PrnCmToDotX(double cm);
Integer PrnCmToDotY(double cm);
// A font size scaled by the height ratio; 0 for 0.
Integer PrnScaleFontSize(Integer size);

// ---- Job state -------------------------------------------------------------------------------------------
// The canvas the drawing routines paint on: the printer's during a job (the printer's canvas, unbound and
// so painting nothing, before the first job).
extern TCanvas* PrnCanvas;
// PrnCanvas, or the printer's canvas while PrnCanvas is unset: what the drawing routines paint on.
TCanvas* PrintCanvas();
// The print canvas's dots per inch, horizontally and vertically.
extern Integer PrnPixelsPerInchX;
extern Integer PrnPixelsPerInchY;
// The page number of the running job: 0 from PrnBeginDoc, one more at each PrnNewPage.
extern SmallInt PrnPageNo;
// The orientation last chosen in the print dialog, for the printouts that print as it did.
extern TPrinterOrientation LastPrintOrientation;

// Reads the metrics, sets the orientation, begins the printer's document on the print canvas, resets the
// canvas and reads the metrics of the turned page; page number 0. EPrinter when the job cannot begin.
void PrnBeginDoc(TPrinterOrientation orientation);
// A clear white brush, a solid black pen, and the canvas font copied into the standard print font.
void PrnResetCanvas();
void PrnNewPage();
// Ends the document and turns the printer back to portrait.
void PrnEndDoc();
// A size other than -1 sets the print canvas font size (scaled by PrnScaleFontSize); a colour other than
// -1 its colour.
void PrnSetFont(Integer size, TColor colour);

// ---- Print fonts -----------------------------------------------------------------------------------------
// Five fonts kept in the settings file under "Font_PStd", "Font_PUs1", "Font_PUs2", "Font_PUs3" and
// "Font_Week"; nullptr outside InitPrinterUtils .. DonePrinterUtils.
extern TFont* FontPStd;
extern TFont* FontPUs1;
extern TFont* FontPUs2;
extern TFont* FontPUs3;
extern TFont* FontWeek;
// A list the printouts fill and print from.
extern TStringList* PrnTexts;

// Start-up: makes the scratch list and the five fonts and reads the fonts from their sections. Again after
// DonePrinterUtils, it makes them anew; a second call in a row changes nothing.
void InitPrinterUtils();
// Exit: writes the fonts back to their sections and frees them and the list.
void DonePrinterUtils();
