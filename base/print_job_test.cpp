/*
 * Checks the metrics, the job and the print fonts against a real TPrinter that prints to a PDF
 * file. PrintJobTest gives each test a new printer and unread metrics, because both are
 * program-wide and would otherwise carry over from the test before. PrintFontsTest works on a
 * settings file instead and follows the fonts from InitPrinterUtils to DonePrinterUtils and back
 * into the file.
 */
#include "base/print_job.h"

#include <gtest/gtest.h>

#include "base/ini_controls.h"
#include "base/ini_settings.h"
#include "base/settings_file_fixture.h"
#include "platform/rtl/files.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/printers.h"

namespace {

// A printer of its own writing PDF files into a folder of the test; the shared metrics start unread.
class PrintJobTest : public testing::Test {
 protected:
  // SetPrinter hands back the printer it replaces, which is then deleted. PrnCanvas has to be
  // cleared with it, since it may point to that printer's canvas. Zeroed metrics make the next
  // conversion read them from the new printer.
  void SetUp() override {
    ForceDirectories("C:\\PrnJob");
    delete SetPrinter(new TPrinter);
    Printer()->SetPrintToFile("C:\\PrnJob\\job.pdf");
    PrinterMetrics = TPrinterMetrics();
    PrnCanvas = nullptr;
  }
  void TearDown() override {
    // A failed assertion can leave a test in the middle of its job, so the job is given up before
    // its printer is deleted.
    if (Printer()->Printing()) Printer()->Abort();
    delete SetPrinter(new TPrinter);
    PrinterMetrics = TPrinterMetrics();
    PrnCanvas = nullptr;
  }
};

// A3 portrait is 297 / 210 = 1.4143 times A4 across and 420 / 297 = 1.4141 times down; landscape
// swaps the two. The plain conversion stays at 600 / 2.54 = 236.22 dots a centimetre on either
// paper.
TEST_F(PrintJobTest, OnA4TheAcrossAndDownConversionsAreThePlainOneAndOnA3TheyAreAboutRootTwoTimesIt) {
  const struct {
    const char* Paper;
    Integer Size;
    TPrinterOrientation Orientation;
    double RatioX;  // against the plain dots a centimetre
    double RatioY;
    Integer FontSize10;
  } cases[] = {
      {"A4", DMPAPER_A4, poPortrait, 1.0, 1.0, 10},
      {"A4 landscape", DMPAPER_A4, poLandscape, 1.0, 1.0, 10},
      {"A3", DMPAPER_A3, poPortrait, 297.0 / 210, 420.0 / 297, 14},
      {"A3 landscape", DMPAPER_A3, poLandscape, 420.0 / 297, 297.0 / 210, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Paper);
    Printer()->SetPaperSize(c.Size);
    Printer()->SetOrientation(c.Orientation);
    // Read explicitly for each case: the conversions load the metrics just once and would go on
    // using those of the previous paper.
    PrnInitMetrics();
    const TPrinterMetrics& m = PrinterMetrics;
    EXPECT_EQ(m.DotsPerInchX, 600);
    EXPECT_EQ(m.DotsPerInchY, 600);
    EXPECT_NEAR(m.DotsPerCm, 600 / 2.54, 1e-9);
    // The PDF page is whole points, within a dot of the paper's millimetres.
    EXPECT_NEAR(m.DotsPerCmX / m.DotsPerCm, c.RatioX, 1e-3);
    EXPECT_NEAR(m.DotsPerCmY / m.DotsPerCm, c.RatioY, 1e-3);
    EXPECT_NEAR(m.HeightRatio, c.RatioY, 1e-3);
    EXPECT_EQ(PrnScaleFontSize(10), c.FontSize10);
    EXPECT_EQ(PrnCmToDot(1), 236);
    // A3 portrait: 2 x 236.22 x 1.4143 is about 668, against 472 x 1.4143 = 667.5 expected; the
    // tolerance takes up the rounding on both sides.
    EXPECT_NEAR(PrnCmToDotX(2), 472 * c.RatioX, 1.5);
    EXPECT_NEAR(PrnCmToDotY(2), 472 * c.RatioY, 1.5);
    EXPECT_EQ(m.Scale, 100);
    EXPECT_EQ(m.ScaledPhysicalHeightMM, m.PhysicalHeightMM);
    EXPECT_EQ(m.OffsetX, 0);
    EXPECT_EQ(m.RightMargin, 0);
    EXPECT_EQ(m.BottomMarginMM, 0);
    EXPECT_NEAR(m.PrintableWidthMM, m.PhysicalWidthMM, 1e-9);
  }
}

TEST_F(PrintJobTest, AConversionReadsTheMetricsFirstWhenTheyAreUnreadAndGivesZeroForZero) {
  EXPECT_EQ(PrinterMetrics.DotsPerCmX, 0);
  // The result is 0 either way; the next line shows that the call loaded the metrics all the same.
  EXPECT_EQ(PrnCmToDotX(0), 0);
  EXPECT_GT(PrinterMetrics.DotsPerCmX, 200);
  PrinterMetrics = TPrinterMetrics();
  EXPECT_EQ(PrnScaleFontSize(0), 0);
  EXPECT_GT(PrinterMetrics.HeightRatio, 0.99);
  PrinterMetrics = TPrinterMetrics();
  EXPECT_EQ(PrnCmToDotY(1), 236);
}

TEST_F(PrintJobTest, AJobTurnsThePageCountsItsPagesAndEndsInPortrait) {
  TCanvas* canvas = Printer()->Canvas();
  // Brush and pen start with values unlike those PrnResetCanvas sets, so the checks after
  // PrnBeginDoc can tell that it ran.
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Pen()->SetColor(clRed);
  canvas->Pen()->SetStyle(psDot);
  PrnBeginDoc(poLandscape);
  EXPECT_TRUE(Printer()->Printing());
  EXPECT_EQ(PrnCanvas, canvas);
  EXPECT_EQ(Printer()->Orientation(), poLandscape);
  EXPECT_EQ(PrnPageNo, 0);
  EXPECT_EQ(PrnPixelsPerInchY, 600);
  // The metrics are those of the turned page.
  EXPECT_GT(PrinterMetrics.PhysicalWidth, PrinterMetrics.PhysicalHeight);
  EXPECT_EQ(canvas->Brush()->Style(), bsClear);
  EXPECT_EQ(canvas->Brush()->Color(), clWhite);
  EXPECT_EQ(canvas->Pen()->Color(), clBlack);
  EXPECT_EQ(canvas->Pen()->Style(), psSolid);

  PrnSetFont(12, clRed);
  EXPECT_EQ(canvas->Font()->Size(), 12);
  EXPECT_EQ(canvas->Font()->Color(), clRed);
  // -1 leaves size and colour alone, so both keep the values of the call before.
  PrnSetFont(-1, -1);
  EXPECT_EQ(canvas->Font()->Size(), 12);
  EXPECT_EQ(canvas->Font()->Color(), clRed);

  PrnNewPage();
  EXPECT_EQ(PrnPageNo, 1);
  EXPECT_EQ(Printer()->PageNumber(), 2);
  PrnEndDoc();
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_EQ(Printer()->Orientation(), poPortrait);
  EXPECT_TRUE(FileExists("C:\\PrnJob\\job.pdf"));
}

// The missing folder makes BeginDoc throw after the printer was already turned to landscape, so
// the portrait check covers the catch block of PrnBeginDoc.
TEST_F(PrintJobTest, AJobThatCannotBeginRaisesAndLeavesThePrinterInPortrait) {
  Printer()->SetPrintToFile("C:\\PrnJob\\no such folder\\job.pdf");
  EXPECT_THROW(PrnBeginDoc(poLandscape), EPrinter);
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_EQ(Printer()->Orientation(), poPortrait);
}

TEST_F(PrintJobTest, FontSizesOnA3AreScaledByTheHeightRatio) {
  Printer()->SetPaperSize(DMPAPER_A3);
  PrnBeginDoc(poPortrait);
  PrnSetFont(10, -1);
  EXPECT_EQ(Printer()->Canvas()->Font()->Size(), 14);
  PrnEndDoc();
}

class PrintFontsTest : public SettingsFileTest {
 protected:
  PrintFontsTest() : SettingsFileTest("C:\\PrnFonts") {}
  void TearDown() override {
    // Comes before the base class's TearDown, because DonePrinterUtils still writes to the
    // settings. After a test that called it already, it finds null pointers and writes nothing.
    DonePrinterUtils();
    SettingsFileTest::TearDown();
  }
};

TEST_F(PrintFontsTest, TheFivePrintFontsAreReadAtStartUpAndWrittenBackAtExit) {
  Store("[Font_PUs2]\nFontName=ＭＳ 明朝\nFontSize=11\n");
  InitPrinterUtils();
  ASSERT_NE(FontPUs2, nullptr);
  ASSERT_NE(PrnTexts, nullptr);
  EXPECT_EQ(FontPUs2->Name(), "ＭＳ 明朝");
  EXPECT_EQ(FontPUs2->Size(), 11);
  EXPECT_EQ(FontWeek->Size(), 13);  // the settings' default
  TFont* first = FontPStd;
  InitPrinterUtils();
  EXPECT_EQ(FontPStd, first);  // a second start-up keeps the fonts

  FontWeek->SetSize(8);
  DonePrinterUtils();
  EXPECT_EQ(FontWeek, nullptr);
  EXPECT_EQ(PrnTexts, nullptr);
  EXPECT_EQ(IniReadInt("Font_Week", "FontSize", 0), 8);
  EXPECT_EQ(IniReadStr("Font_PUs2", "FontName", ""), "ＭＳ 明朝");
  // These sections were not in the stored file; they appear because all five fonts are written
  // back, changed or not.
  for (const char* section : {"Font_PStd", "Font_PUs1", "Font_PUs3"}) {
    SCOPED_TRACE(section);
    EXPECT_EQ(IniReadInt(section, "FontSize", 0), 13);
  }
}

TEST_F(PrintFontsTest, AJobCopiesTheCanvasFontIntoTheStandardPrintFont) {
  // Without the fonts FontPStd is null and PrnResetCanvas skips the copy.
  InitPrinterUtils();
  ForceDirectories("C:\\PrnFonts");
  // The new printer comes before the font settings below, since the canvas and its font belong to
  // the printer.
  delete SetPrinter(new TPrinter);
  Printer()->SetPrintToFile("C:\\PrnFonts\\std.pdf");
  Printer()->Canvas()->Font()->SetName("ＭＳ 明朝");
  Printer()->Canvas()->Font()->SetSize(15);
  PrnBeginDoc(poPortrait);
  EXPECT_EQ(FontPStd->Name(), "ＭＳ 明朝");
  EXPECT_EQ(FontPStd->Size(), 15);
  PrnEndDoc();
  delete SetPrinter(new TPrinter);
  // The canvas it pointed to went with the deleted printer.
  PrnCanvas = nullptr;
}

}  // namespace
