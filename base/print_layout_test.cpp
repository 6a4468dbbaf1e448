/*
 * Checks the layout and drawing routines in two ways. Rectangles, row heights, column boxes and
 * the canvas state left behind are compared directly with values worked out from the centimetre
 * arguments. Finished pages are printed to a PDF file, which poppler's command-line tools turn
 * into text and a pixel raster once PrnEndDoc has closed the job. The fixture starts each test
 * with a new printer and a cleared PrnLayout, because the routines share that state. Where poppler
 * cannot be run, the two printed-page tests skip after printing and the others still count.
 */
#include "base/print_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/date_texts.h"
#include "base/print_job.h"
#include "platform/os/handle.h"
#include "platform/os/process.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/jpeg_image.h"
#include "platform/vcl/printers.h"

namespace {

// The printer and the VCL classes take this path as it stands; the standard streams and the
// poppler programs get it through HostPath.
constexpr const char* kFolder = "C:\\PrnLayout";

// Jobs of a printer of its own go to PDF files in the test's folder; the shared state starts afresh.
class PrintLayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    ForceDirectories(kFolder);
    // SetPrinter hands back the printer it replaces, which is then ours to delete. The output file
    // is set on the new one before a test can begin a job.
    delete SetPrinter(new TPrinter);
    Printer()->SetPrintToFile(Pdf());
    PrinterMetrics = TPrinterMetrics();
    PrnCanvas = nullptr;
    PrnLayout = TPrnLayout();
  }
  void TearDown() override {
    // A failed ASSERT leaves a test before its PrnEndDoc, so an open job is aborted before its
    // printer is deleted.
    if (Printer()->Printing()) Printer()->Abort();
    delete SetPrinter(new TPrinter);
    PrinterMetrics = TPrinterMetrics();
    PrnCanvas = nullptr;
    PrnLayout = TPrnLayout();
    SetTodayDate(0);
  }
  static AnsiString Pdf() { return AnsiString(kFolder) + "\\page.pdf"; }  // as PdfWords and PdfRaster read

  // Expected values use the same conversions as the layouts, so these tests check which length
  // goes where, not the conversion itself.
  static Integer X(double cm) { return PrnCmToDotX(cm); }
  static Integer Y(double cm) { return PrnCmToDotY(cm); }
};

// ---- Layouts ---------------------------------------------------------------------------------------------

TEST_F(PrintLayoutTest, APageLayoutOfDefaultRowsFillsTheFrameWithEightyRowsInPortraitAndThirtyInLandscape) {
  for (TPrinterOrientation orientation : {poPortrait, poLandscape}) {
    SCOPED_TRACE(orientation == poPortrait ? "portrait" : "landscape");
    Printer()->SetOrientation(orientation);
    // The margins and bands all differ in length, so a layout that mixed two of them up would not
    // match the frame below.
    const TPrnLayout layout = PrnLayoutPage(0, 1, 0.5, 0.3, 1.3, 0.4, 1, 0);
    // The page as the printer reports it in this orientation: a landscape page is wider than high.
    EXPECT_EQ(layout.PageWidth, Printer()->PageWidth());
    EXPECT_EQ(layout.PageHeight, Printer()->PageHeight());
    const TRect frame = Rect(X(1), Y(1.3), layout.PageWidth - X(0.5), layout.PageHeight - Y(1));
    EXPECT_EQ(layout.FrameRect, frame);
    EXPECT_EQ(layout.HeaderRect, frame);
    EXPECT_EQ(layout.BodyRect, frame);
    EXPECT_EQ(layout.FooterRect, frame);
    const Integer rows = orientation == poPortrait ? 80 : 30;
    EXPECT_EQ(layout.Rows, rows);
    EXPECT_EQ(layout.RowHeight, frame.Height() / rows);
    // Whole-number division drops less than one dot a row, so the dots left over must be fewer
    // than the rows.
    EXPECT_LT(frame.Height() - layout.RowHeight * rows, rows);  // the rows fill the frame
    EXPECT_EQ(PrintCanvas()->Font()->Name(), "ＭＳ ゴシック");
  }
}

// On letter paper (215.9 x 279.4 mm) the across and down conversions differ by a tenth, so a length taken
// the wrong way shows.
TEST_F(PrintLayoutTest, VerticalLengthsOfEveryLayoutConvertDownThePage) {
  Printer()->SetPaperSize(DMPAPER_LETTER);
  PrnInitMetrics();
  // Without this difference a length converted the wrong way would pass unseen. A centimetre is
  // about 236 dots at 600 dots an inch, so a tenth of it is just over the 20 asked for.
  ASSERT_GT(X(1) - Y(1), 20);
  const TPrnLayout page = PrnLayoutPage(10, 1, 1, 0.5, 2, 1, 1.5, 1.2);
  EXPECT_EQ(page.Left, X(1));
  EXPECT_EQ(page.UpperBandEdge, Y(0.5));
  EXPECT_EQ(page.Top, Y(2));
  EXPECT_EQ(page.LowerBandHeight, Y(1));
  EXPECT_EQ(page.Bottom, Y(1.5));
  // A row height that is given is converted and kept, not divided out of the body, so it shows the
  // direction of its conversion too.
  EXPECT_EQ(page.RowHeight, Y(1.2));
  EXPECT_EQ(PrnPageLayout(10, 0, 1, 1, 0.5, 2, 1, 1.5, 1.2, 0.7).RowHeight, Y(1.2));
  EXPECT_EQ(PrnLayoutCalendar(10, 1, 1, 0.5, 2, 1, 1.5, 1.2).RowHeight, Y(1.2));
  EXPECT_EQ(PrnCalendarLayout(10, 0, 1, 1, 0.5, 2, 1, 1.5, 1.2).RowHeight, Y(1.2));
}

TEST_F(PrintLayoutTest, AListLayoutHasItsBandsAndRowsThatStayInsideTheBody) {
  const TPrnLayout layout = PrnPageLayout(25, 0, 0.7, 0.2, 0.2, 0.8, 2.3, 0.3, 0, 1.0);
  const Integer pw = layout.PageWidth, ph = layout.PageHeight;
  const Integer left = X(0.7), right = pw - X(0.2);
  EXPECT_EQ(layout.FrameRect, Rect(left, Y(0.8), right, ph - Y(0.3)));
  EXPECT_EQ(layout.HeaderRect, Rect(left, Y(0.2), right, Y(0.8)));
  // The bottom margin comes off twice: once for the frame's bottom and once more together with the
  // footer band. That leaves a gap of Y(0.3) between the body and the footer.
  EXPECT_EQ(layout.BodyRect, Rect(left, Y(0.8), right, ph - Y(0.3) - Y(0.3) - Y(2.3)));
  EXPECT_EQ(layout.FooterRect, Rect(left, ph - Y(0.3) - Y(2.3), right, ph - Y(0.3)));
  EXPECT_EQ(layout.ExtraHeight, Y(1.0));
  EXPECT_EQ(layout.Rows, 25);
  // The 25 rows share the body: the last ends above the footer band.
  EXPECT_EQ(layout.RowHeight, layout.BodyRect.Height() / 25);
  EXPECT_LE(layout.BodyRect.Top + 25 * layout.RowHeight, layout.FooterRect.Top);
}

TEST_F(PrintLayoutTest, CalendarLayoutsCutTheBodyToWholeRowsAndPutTheBandsAroundIt) {
  const TPrnLayout body = PrnLayoutCalendar(0, 1, 1, 0.5, 2, 0.5, 1, 0);
  const Integer pw = body.PageWidth, ph = body.PageHeight;
  EXPECT_EQ(body.Rows, 80);
  // The body's height is divided first and its bottom then set from the whole rows, so up to 79
  // dots stay free above the bottom margin.
  EXPECT_EQ(body.RowHeight, (ph - Y(1) - Y(2)) / 80);
  EXPECT_EQ(body.BodyRect, Rect(X(1), Y(2), pw - X(1), Y(2) + 80 * body.RowHeight));
  // This layout fills in the body alone; the other rectangles keep their default values.
  EXPECT_EQ(body.HeaderRect, TRect());
  EXPECT_EQ(body.FooterRect, TRect());
  EXPECT_EQ(body.FrameRect, TRect());

  const TPrnLayout calendar = PrnCalendarLayout(6, 0, 1, 1, 0.5, 2, 0.5, 1.5, 0);
  const Integer rowHeight = (ph - Y(1.5) - Y(2)) / 6;
  EXPECT_EQ(calendar.Rows, 6);
  EXPECT_EQ(calendar.RowHeight, rowHeight);
  EXPECT_EQ(calendar.HeaderRect, Rect(X(1), Y(0.5), pw - X(1), Y(2)));
  EXPECT_EQ(calendar.BodyRect, Rect(X(1), Y(2), pw - X(1), Y(2) + 6 * rowHeight));
  // The footer's height is the bottom margin less the band height, here 1.5 - 0.5 = 1 cm. Both
  // lengths are converted before the subtraction, as rounding could make Y(1) differ by a dot.
  EXPECT_EQ(calendar.FooterRect,
            Rect(X(1), Y(2) + 6 * rowHeight, pw - X(1), Y(2) + 6 * rowHeight + Y(1.5) - Y(0.5)));
}

TEST_F(PrintLayoutTest, ColumnBoxesStandAtTheirOffsetsAndTheLastAtTheFramesRight) {
  const TRect frame = Rect(100, 0, 4000, 500);
  std::vector<PBoxTdat> boxes;
  // The last offset only counts as a column edge: 4.3 is not converted, because the last box
  // stands at the frame's right.
  EXPECT_EQ(PrnBoxColumns(frame, boxes, {0, 0.8, 4.3}, {" No", "画像", " ﾃｷｽﾄ"}), 2);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].X, 100);
  EXPECT_EQ(boxes[0].Title, " No");
  EXPECT_EQ(boxes[1].X, 100 + X(0.8));
  EXPECT_EQ(boxes[1].Title, "画像");
  EXPECT_EQ(boxes[2].X, 4000);
  EXPECT_EQ(boxes[2].Title, " ﾃｷｽﾄ");
  // The vector still holds three boxes from the call before, so this also shows that old boxes and
  // titles do not survive.
  EXPECT_EQ(PrnBoxColumns(frame, boxes, {1.0, 2.0}, {}), 1);
  EXPECT_EQ(boxes[1].Title, "");
  EXPECT_EQ(PrnBoxColumns(frame, boxes, {}, {"x"}), -1);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PrintLayoutTest, ATextIsMeasuredAtTheSizeItIsPrinted) {
  Printer()->SetPaperSize(DMPAPER_A3);  // 10 points print as 14
  PrnBeginDoc(poPortrait);
  // The width is measured before the text is printed, so it must already allow for the enlargement
  // on this paper.
  const Integer measured = PrnTextWidth("献立集 Pno", 10);
  PrnTextOut(0, 0, "献立集 Pno", 10, clBlack);
  EXPECT_EQ(PrintCanvas()->Font()->Size(), 14);
  EXPECT_EQ(PrintCanvas()->TextWidth("献立集 Pno"), measured);
  // Back at the plain 10 points the same text is narrower, which proves that the width was taken
  // at 14 and not at the size passed in.
  PrintCanvas()->Font()->SetSize(10);
  EXPECT_GT(measured, PrintCanvas()->TextWidth("献立集 Pno"));
  PrnEndDoc();
}

TEST_F(PrintLayoutTest, PenAndBrushGoBackAfterLinesAndBoxes) {
  PrnBeginDoc(poPortrait);
  TCanvas* canvas = PrintCanvas();
  PrnLine(Rect(0, 0, 100, 100), 3, psDash, clRed);
  EXPECT_EQ(canvas->Pen()->Color(), clBlack);
  // Only the colour goes back; the pen keeps its width of 3 until another routine sets it.
  EXPECT_EQ(canvas->Pen()->Width(), 3);
  PrnRect(Rect(0, 0, 100, 100), psSolid, 2, bsSolid, clYellow);
  EXPECT_EQ(canvas->Brush()->Style(), bsClear);
  PrnBoxText(Rect(0, 0, 100, 100), 5, 5, "x", 9, clBlue, bsSolid, clAqua);
  EXPECT_EQ(canvas->Brush()->Style(), bsClear);
  EXPECT_EQ(canvas->Font()->Color(), clBlue);
  PrnGridLines(Rect(0, 0, 100, 100), 0, 0, 3, 0);  // steps of 0 draw the frame alone
  EXPECT_EQ(canvas->Brush()->Style(), bsClear);
  PrnEndDoc();
}

// ---- Pictures --------------------------------------------------------------------------------------------

TEST_F(PrintLayoutTest, APictureFileIsDrawnWhenItIsThereAndReadableAndOnlyTheFrameOtherwise) {
  TBitmap red;
  red.SetSize(20, 10);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(Rect(0, 0, 20, 10));
  const AnsiString bmp = AnsiString(kFolder) + "\\red.bmp";
  red.SaveToFile(bmp);
  TJPEGImage jpeg;
  jpeg.Assign(&red);
  const AnsiString jpg = AnsiString(kFolder) + "\\red.jpg";
  jpeg.SaveToFile(jpg);
  const AnsiString empty = AnsiString(kFolder) + "\\empty.jpg";
  // Opening and closing the stream leaves a file of no bytes, a different case from the missing
  // file and from one with unreadable content.
  std::ofstream(HostPath(empty)).close();
  const AnsiString damaged = AnsiString(kFolder) + "\\damaged.jpg";
  std::ofstream(HostPath(damaged)) << "not a picture";

  PrnBeginDoc(poPortrait);
  const struct {
    const char* Name;
    AnsiString File;
    bool Drawn;
  } cases[] = {
      {"bitmap", bmp, true},
      {"jpeg", jpg, true},
      {"missing", AnsiString(kFolder) + "\\none.jpg", false},
      {"empty", empty, false},
      {"damaged", damaged, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // At 1000 dots wide the rectangle is over the 200 that bring the rounded frame. The result
    // speaks of the picture alone, so it is false even though a frame was drawn.
    EXPECT_EQ(PrnPictureFile(Rect(500, 500, 1500, 1000), c.File), c.Drawn);
  }
  PrnEndDoc();
}

// ---- A printed page --------------------------------------------------------------------------------------

// A program of poppler-utils run to its end; false when it is not installed or fails.
bool RunTool(const AnsiString& program, const std::vector<AnsiString>& args) {
  const THandle process = StartProcess(program, args);
  if (process == 0) return false;
  WaitForSingleObject(process, INFINITE);
  // Starting from 1 makes the run count as failed if the exit code cannot be read.
  DWORD code = 1;
  GetExitCodeProcess(process, code);
  CloseHandle(process);
  return code == 0;
}

// A page raster in the binary PPM form pdftoppm writes.
struct TRaster {
  int Width = 0;
  int Height = 0;
  std::vector<unsigned char> Rgb;
  TColor Pixel(int x, int y) const {
    // Pixels lie row by row, three bytes each: in a raster 1240 wide, (2, 1) starts at (1240 + 2)
    // * 3 = 3726. There is no range check, so callers keep x and y inside the page.
    const size_t i = (static_cast<size_t>(y) * Width + x) * 3;
    return RGB(Rgb[i], Rgb[i + 1], Rgb[i + 2]);
  }
};

bool ReadPpm(const std::string& hostFile, TRaster& raster) {
  std::ifstream in(hostFile, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> raster.Width >> raster.Height >> maxValue;
  // One whitespace byte separates the header from the pixels. Skipping more would eat pixel bytes
  // that happen to look like blanks.
  in.get();
  if (!in || magic != "P6" || maxValue != 255) return false;
  raster.Rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // With the full byte count confirmed, Pixel can index any point inside Width and Height.
  return raster.Rgb.size() == static_cast<size_t>(raster.Width) * raster.Height * 3;
}

// The words pdftotext reads from the job's file with the options given; false when poppler-utils is not
// installed.
bool PdfWords(const std::vector<AnsiString>& options, AnsiString& words) {
  std::vector<AnsiString> args = options;
  const std::string text = HostPath(AnsiString(kFolder) + "\\page.txt");
  args.push_back(HostPath(AnsiString(kFolder) + "\\page.pdf"));
  args.push_back(text);
  if (!RunTool("pdftotext", args)) return false;
  std::ifstream in(text);
  // The tool writes UTF-8; the tests search the words in code page 932.
  words = Utf8ToCp932(std::string(std::istreambuf_iterator<char>(in), {}));
  return true;
}

// The job's page at 150 dots an inch, so a raster pixel is 4 printer dots; thin lines stay one pixel wide.
bool PdfRaster(TRaster& page) {
  const std::string pdf = HostPath(AnsiString(kFolder) + "\\page.pdf");
  const std::string prefix = HostPath(AnsiString(kFolder) + "\\page");
  // With -singlefile the tool adds no page number to the name, so the raster is found at the
  // prefix plus ".ppm".
  return RunTool("pdftoppm", {"-r", "150", "-aaVector", "no", "-singlefile", pdf, prefix}) &&
         ReadPpm(prefix + ".ppm", page);
}

// The box of the dark pixels in a region of a raster (Left > Right when there are none).
TRect InkBox(const TRaster& raster, const TRect& region) {
  // The box starts inside out, so the first dark pixel sets all four sides through min and max.
  // The region excludes its right and bottom edges, but the result's Right and Bottom are the last
  // dark pixels themselves.
  TRect ink = Rect(region.Right, region.Bottom, region.Left - 1, region.Top - 1);
  for (int y = region.Top; y < region.Bottom && y < raster.Height; ++y) {
    for (int x = region.Left; x < region.Right && x < raster.Width; ++x) {
      const TColor c = raster.Pixel(x, y);
      // The three channels must average below 110, the same limit as in Dark, so the pale grey
      // edges of smoothed letters do not widen the box.
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) >= 3 * 110) continue;
      ink = Rect(std::min<Integer>(ink.Left, x), std::min<Integer>(ink.Top, y), std::max<Integer>(ink.Right, x),
                 std::max<Integer>(ink.Bottom, y));
    }
  }
  return ink;
}

bool Dark(TColor c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 110; }
bool Near(TColor c, TColor expected) {
  return std::abs(GetRValue(c) - GetRValue(expected)) < 24 && std::abs(GetGValue(c) - GetGValue(expected)) < 24 &&
         std::abs(GetBValue(c) - GetBValue(expected)) < 24;
}

TEST_F(PrintLayoutTest, AListPageCarriesItsPageMarkAndATableWithItsGridAndHeadingBand) {
  constexpr TColor kBand = 0xFFDBC8;
  SetTodayDate(EncodeDate(2024, 3, 5));
  PrnBeginDoc(poPortrait);
  // The global must hold this layout before the header is drawn, because kind 3 places the
  // subtitle in PrnLayout's footer band.
  PrnLayout = PrnPageLayout(10, 0, 0.7, 0.2, 0.2, 2.5, 2.3, 0.3, 0, 1.0);
  PrnPageHeader(PrnLayout.HeaderRect, "献立集", "主食", EncodeDate(2024, 3, 5), 3, 3, 18, 9);
  std::vector<PBoxTdat> boxes;
  PrnBoxColumns(PrnLayout.FrameRect, boxes, {0, 2.0, 8.0, 20.0}, {" No", "画像", " ﾃｷｽﾄ"});
  // Grid kind 1 draws row lines only, 0 framed columns leaves out the frame, one heading row makes
  // the band, and column lines with titles stand at boxes 0 to 2.
  PrnBoxTable(PrnLayout, boxes, 9, 1, 0, 1, 2, clBlack, kBand);
  const TPrnLayout layout = PrnLayout;
  PrnEndDoc();

  // Read as laid out, one character a 5-point pitch (a half-width character of 10 points), so that the
  // blanks between the texts count as they are printed.
  AnsiString words;
  if (!PdfWords({"-layout", "-fixed", "5"}, words)) GTEST_SKIP() << "poppler-utils is not installed";
  EXPECT_NE(words.find("Pno:   3"), AnsiString::npos) << Cp932ToUtf8(words);
  EXPECT_NE(words.find("献立集"), AnsiString::npos);
  EXPECT_NE(words.find("2024/03/05"), AnsiString::npos);
  EXPECT_NE(words.find("主食"), AnsiString::npos);
  EXPECT_NE(words.find("画像"), AnsiString::npos);
  EXPECT_NE(words.find("ﾃｷｽﾄ"), AnsiString::npos);

  TRaster page;
  // This has to be an ASSERT: reading pixels from an empty raster would run outside its vector.
  ASSERT_TRUE(PdfRaster(page));
  auto at = [&page](Integer dotX, Integer dotY) { return page.Pixel(dotX / 4, dotY / 4); };
  const TRect body = layout.BodyRect;
  // Boxes 1 and 2 stand 2 and 8 cm in, so the middle is 3 cm clear of both column lines.
  const Integer midX = (boxes[1].X + boxes[2].X) / 2;
  // The heading band above the body in its colour, the body white between its row lines.
  EXPECT_TRUE(Near(at(midX, body.Top - layout.ExtraHeight / 2), kBand));
  // Five pixels above the band the paper is white again, so the band is no higher than its one
  // heading row.
  EXPECT_TRUE(Near(at(midX, body.Top - layout.ExtraHeight - 20), clWhite));
  EXPECT_TRUE(Near(at(midX, body.Top + layout.RowHeight / 2), clWhite));
  EXPECT_TRUE(Dark(at(midX, body.Top + layout.RowHeight)));
  EXPECT_TRUE(Dark(at(midX, body.Top + 3 * layout.RowHeight)));
  // The column line at box 1 runs from the band's top to the body's bottom.
  EXPECT_TRUE(Dark(at(boxes[1].X, body.Top - layout.ExtraHeight + 8)));
  EXPECT_TRUE(Dark(at(boxes[1].X, body.Bottom - 8)));
  EXPECT_TRUE(Near(at(boxes[1].X + 40, body.Top + layout.RowHeight / 2), clWhite));
}

TEST_F(PrintLayoutTest, ACalendarTitleMarksTheDateAndPageAtTheRightAndTextsKeepToTheirBoxes) {
  SetTodayDate(EncodeDate(2024, 3, 5));
  PrnBeginDoc(poPortrait);
  // PrnCalendarTitle takes the page number from here, not as an argument. "p.%2d" pads 2 to "p.
  // 2", the text searched for below.
  PrnPageNo = 2;
  const TRect header = Rect(X(1), Y(0.5), Printer()->PageWidth() - X(1), Y(2));
  PrnCalendarTitle(header, "2024年3月", "山田 花子");
  const TRect box = Rect(X(2), Y(5), X(10), Y(7));
  PrnRect(box, psSolid, 1, bsClear, clWhite);
  PrnTextInBox(box, "中央", 20, clBlack);
  const TRect clip = Rect(X(2), Y(9), X(3), Y(10));
  PrnTextRect(clip, clip.Left, clip.Top, "ここからはみ出す長い文字列   ");
  // An 8-bit bitmap whose one colour comes from its colour table.
  TBitmap palette;
  palette.SetPixelFormat(pf8bit);
  palette.SetSize(4, 4);
  std::vector<TColor> table = palette.ColorTable();
  table[0] = clRed;
  palette.SetColorTable(table);
  // Every pixel holds index 0, so red can reach the page only through the colour table.
  for (Integer row = 0; row < 4; ++row) std::fill_n(palette.ScanLine(row), 4, 0);
  const TRect picture = Rect(X(12), Y(5), X(16), Y(8));
  StretchBitmapDIB(PrintCanvas(), picture, &palette);
  PrnEndDoc();

  AnsiString words;
  if (!PdfWords({"-raw"}, words)) GTEST_SKIP() << "poppler-utils is not installed";
  for (const char* word : {"2024年3月", "山田", "24/03/05", "p. 2", "中央"}) {
    SCOPED_TRACE(word);
    EXPECT_NE(words.find(word), AnsiString::npos) << Cp932ToUtf8(words);
  }

  TRaster page;
  ASSERT_TRUE(PdfRaster(page));
  auto px = [](const TRect& dots) { return Rect(dots.Left / 4, dots.Top / 4, dots.Right / 4, dots.Bottom / 4); };
  // The date and page mark end 0.5 cm inside the header's right edge.
  const TRect markArea = Rect(header.Right - X(6), header.Top + Y(0.1), header.Right, header.Top + Y(0.5));
  const TRect mark = InkBox(page, px(markArea));
  // Three raster pixels are 12 dots, about half a millimetre.
  EXPECT_NEAR(mark.Right, (header.Right - X(0.5)) / 4, 3);
  // The centred text has as much room left as right, above as below.
  const TRect inner = px(Rect(box.Left + 8, box.Top + 8, box.Right - 8, box.Bottom - 8));
  const TRect centred = InkBox(page, inner);
  // An empty ink box would pass the horizontal check below, since its two gaps differ by just one
  // pixel, so ink must be found first.
  ASSERT_LE(centred.Left, centred.Right);
  EXPECT_NEAR(centred.Left - inner.Left, inner.Right - centred.Right, 4);
  EXPECT_NEAR(centred.Top - inner.Top, inner.Bottom - centred.Bottom, 8);
  // The clipped text leaves no ink right of its rectangle.
  const TRect clipped = InkBox(page, px(Rect(clip.Left, clip.Top, clip.Right + X(3), clip.Bottom)));
  EXPECT_LE(clipped.Right, clip.Right / 4);
  // The ink must also come within 10 pixels of the edge; otherwise a text too short to need
  // clipping, or none at all, would pass.
  EXPECT_GT(clipped.Right, clip.Right / 4 - 10);
  // The bitmap fills its rectangle in the colour its table names.
  EXPECT_TRUE(Near(page.Pixel((picture.Left + picture.Right) / 8, (picture.Top + picture.Bottom) / 8), clRed));
  EXPECT_TRUE(Near(page.Pixel(picture.Left / 4 + 1, picture.Top / 4 + 1), clRed));
}

}  // namespace
