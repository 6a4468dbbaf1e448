#include "platform/vcl/printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>
#include <string>

#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/streams.h"

namespace {

class PrinterTest : public testing::Test {
 protected:
  void SetUp() override { printer = std::make_unique<TPrinter>(); }
  std::unique_ptr<TPrinter> printer;
};

// The rows of a page picture that hold dark pixels between columns X1 and X2.
struct TInkRows {
  int First = -1;
  int Last = -1;
};

TInkRows InkRows(const QImage& Page, int X1, int X2, int Y1, int Y2) {
  TInkRows rows;
  for (int y = Y1; y < Y2 && y < Page.height(); ++y) {
    for (int x = X1; x < X2 && x < Page.width(); ++x) {
      if (qGray(Page.pixel(x, y)) < 128) {
        if (rows.First < 0) rows.First = y;
        rows.Last = y;
        break;
      }
    }
  }
  return rows;
}

bool Dark(const QImage& Page, int X, int Y) { return qGray(Page.pixel(X, Y)) < 100; }
bool White(const QImage& Page, int X, int Y) { return qGray(Page.pixel(X, Y)) > 200; }

TEST_F(PrinterTest, PdfPagesHaveA4MetricsAt600DotsAndLandscapeTurnsThem) {
  printer->SetPrintToFile("C:\\metrics.pdf");
  // A4 is 210 x 297 mm: 210 / 25.4 x 600 = 4961 and 297 / 25.4 x 600 = 7016 dots, give or take Qt's
  // rounding of the page size.
  EXPECT_EQ(GetDeviceCaps(printer.get(), LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(printer.get(), LOGPIXELSY), 600);
  const Integer width = GetDeviceCaps(printer.get(), PHYSICALWIDTH);
  const Integer height = GetDeviceCaps(printer.get(), PHYSICALHEIGHT);
  EXPECT_NEAR(width, 4961, 5);
  EXPECT_NEAR(height, 7016, 5);
  EXPECT_EQ(GetDeviceCaps(printer.get(), PHYSICALOFFSETX), 0);
  EXPECT_EQ(GetDeviceCaps(printer.get(), PHYSICALOFFSETY), 0);
  EXPECT_EQ(printer->PageWidth(), width);
  EXPECT_EQ(printer->PageHeight(), height);
  EXPECT_EQ(GetDeviceCaps(printer.get(), HORZSIZE), 210);

  printer->SetOrientation(poLandscape);
  EXPECT_EQ(printer->PageWidth(), height);
  EXPECT_EQ(printer->PageHeight(), width);
  EXPECT_EQ(GetDeviceCaps(printer.get(), PHYSICALWIDTH), height);

  // The canvas counts fonts in the device's dots: 9 points of a screen font become 9 x 600 / 72 = 75 dots.
  TFont screen;
  screen.SetSize(9);
  printer->Canvas()->SetFont(&screen);
  EXPECT_EQ(printer->Canvas()->Font()->Height(), -75);
  EXPECT_EQ(printer->Canvas()->Font()->Size(), 9);
}

TEST_F(PrinterTest, PaperSizeSetsThePdfPageAndRefusesUnknownNumbersAndChangesDuringAJob) {
  printer->SetPrintToFile("C:\\paper.pdf");
  EXPECT_EQ(printer->PaperSize(), DMPAPER_A4);
  // A3 is 297 x 420 mm: 297 / 25.4 x 600 = 7016 and 420 / 25.4 x 600 = 9921 dots, give or take Qt's rounding.
  printer->SetPaperSize(DMPAPER_A3);
  EXPECT_EQ(printer->PaperSize(), DMPAPER_A3);
  EXPECT_NEAR(GetDeviceCaps(printer.get(), PHYSICALWIDTH), 7016, 5);
  EXPECT_NEAR(GetDeviceCaps(printer.get(), PHYSICALHEIGHT), 9921, 5);
  EXPECT_EQ(GetDeviceCaps(printer.get(), VERTSIZE), 420);

  try {
    printer->SetPaperSize(999);
    FAIL() << "no error";
  } catch (const EPrinter& e) {
    EXPECT_STREQ(e.what(), "Paper size 999 is not supported");
  }
  EXPECT_EQ(printer->PaperSize(), DMPAPER_A3);

  printer->BeginDoc();
  EXPECT_THROW(printer->SetPaperSize(DMPAPER_A4), EPrinter);
  printer->Abort();
  printer->SetPaperSize(DMPAPER_A4);
  EXPECT_NEAR(GetDeviceCaps(printer.get(), PHYSICALWIDTH), 4961, 5);
}

TEST_F(PrinterTest, JobStateErrorsAndAbortLeaveNothingPrinted) {
  EXPECT_THROW(printer->NewPage(), EPrinter);
  EXPECT_THROW(printer->EndDoc(), EPrinter);
  EXPECT_THROW(printer->SetPrinterIndex(printer->Printers()->Count()), EPrinter);

  printer->SetPrintToFile("C:\\aborted.pdf");
  printer->BeginDoc();
  EXPECT_TRUE(printer->Printing());
  EXPECT_EQ(printer->PageNumber(), 1);
  printer->NewPage();
  EXPECT_EQ(printer->PageNumber(), 2);
  EXPECT_THROW(printer->BeginDoc(), EPrinter);
  EXPECT_THROW(printer->SetOrientation(poLandscape), EPrinter);
  printer->Abort();
  EXPECT_FALSE(printer->Printing());
  EXPECT_TRUE(printer->Aborted());
  EXPECT_FALSE(FileExists("C:\\aborted.pdf"));

  // A file in a folder that is not there cannot be printed to.
  printer->SetPrintToFile("C:\\no such folder\\x.pdf");
  try {
    printer->BeginDoc();
    FAIL() << "no error";
  } catch (const EPrinter& e) {
    EXPECT_STREQ(e.what(), "Cannot create file C:\\no such folder\\x.pdf");
  }
  EXPECT_FALSE(printer->Printing());
}

TEST_F(PrinterTest, WithoutAPrinterEachJobIsANewFileNamedByItsTimeInThePrintFolder) {
  if (printer->Printers()->Count() > 0) GTEST_SKIP() << "the system has a printer";
  const AnsiString old = PrintFolder();
  const AnsiString folder = "C:\\Zimra\\PrintJobs";
  SetPrintFolder(folder);
  auto job = [&]() {
    printer->BeginDoc();
    printer->EndDoc();
    return printer->JobFileName();
  };
  const AnsiString today = FormatDateTime("yyyymmdd", Now());
  const AnsiString first = job();
  const AnsiString second = job();
  // The folder is made; each job names a file of its own by the date and time it began.
  EXPECT_EQ(ExtractFilePath(first), folder + "\\");
  EXPECT_EQ(ExtractFilePath(second), folder + "\\");
  EXPECT_NE(first, second);
  EXPECT_TRUE(FileExists(first));
  EXPECT_TRUE(FileExists(second));
  EXPECT_EQ(ExtractFileName(first).substr(0, 9), today + "_");
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}(_\\d+)?\\.pdf$"))
                  .match(QString::fromStdString(ExtractFileName(first)))
                  .hasMatch())
      << first;
  // The file chosen for one job serves that job only.
  printer->PrintNextJobToFile("C:\\chosen.pdf");
  EXPECT_EQ(job(), "C:\\chosen.pdf");
  const AnsiString fourth = job();
  EXPECT_EQ(ExtractFilePath(fourth), folder + "\\");
  for (const AnsiString& f : {first, second, fourth}) DeleteFile(f);
  RemoveDir(folder);

  // A print folder that cannot be made stops the job with the folder's name.
  { TFileStream blocker("C:\\PrintBlocker", fmCreate); }
  SetPrintFolder("C:\\PrintBlocker\\sub");
  try {
    printer->BeginDoc();
    FAIL() << "no error";
  } catch (const EPrinter& e) {
    EXPECT_STREQ(e.what(), "Cannot create file C:\\PrintBlocker\\sub");
  }
  EXPECT_FALSE(printer->Printing());
  SetPrintFolder(old);
}

TEST_F(PrinterTest, PrintedPdfHasInkWhereTheCanvasDrewAndNoneElsewhere) {
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";

  printer->SetPrintToFile("C:\\page.pdf");
  printer->SetTitle("印刷品質の変更のデモ");
  printer->BeginDoc();
  TCanvas* canvas = printer->Canvas();
  // Page 1: a black block from 1 to 3 inches across and 1 to 2 inches down, and a 24-point text at 5
  // inches down.
  canvas->Brush()->SetColor(clBlack);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(Rect(600, 600, 1800, 1200));
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->SetName("ＭＳ ゴシック");
  canvas->Font()->SetSize(24);
  canvas->Font()->SetColor(clBlack);
  canvas->TextOut(600, 3000, "Tavelin");
  // Page 2: a block one inch square ending one inch from the bottom-right corner.
  printer->NewPage();
  const Integer w = printer->PageWidth();
  const Integer h = printer->PageHeight();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(clBlack);
  canvas->FillRect(Rect(w - 1200, h - 1200, w - 600, h - 600));
  printer->EndDoc();
  ASSERT_TRUE(FileExists("C:\\page.pdf"));

  // Rasterised at 60 dots an inch every length above is divided by 10.
  const QString pdf = QString::fromStdString(HostPath("C:\\page.pdf"));
  const QString prefix = QString::fromStdString(HostPath("C:\\page_raster"));
  QProcess process;
  process.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf, prefix});
  ASSERT_TRUE(process.waitForFinished(60000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  const QImage page1(prefix + QStringLiteral("-1.png"));
  const QImage page2(prefix + QStringLiteral("-2.png"));
  ASSERT_FALSE(page1.isNull());
  ASSERT_FALSE(page2.isNull());

  struct Spot { const char* Name; const QImage* Page; int X, Y; bool Ink; };
  const int w60 = static_cast<int>(w / 10);
  const int h60 = static_cast<int>(h / 10);
  const Spot spots[] = {
      {"block centre", &page1, 120, 90, true},
      {"block inner corner", &page1, 62, 62, true},
      {"left of the block", &page1, 50, 90, false},
      {"below the block", &page1, 120, 130, false},
      {"top-left margin", &page1, 10, 10, false},
      {"page 2 block", &page2, w60 - 90, h60 - 90, true},
      {"page 2 where page 1 had ink", &page2, 120, 90, false},
      {"page 2 outside its block", &page2, w60 - 130, h60 - 90, false},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.Name);
    EXPECT_EQ(s.Ink ? Dark(*s.Page, s.X, s.Y) : White(*s.Page, s.X, s.Y), true);
  }
  // The text stands from row 300 down; 24 points are a third of an inch, 20 rows here: its ink spans well
  // over half of that (a font counted in screen pixels would make it 3 rows high).
  const TInkRows text = InkRows(page1, 60, 300, 290, 340);
  ASSERT_GE(text.First, 0);
  EXPECT_GE(text.First, 298);
  EXPECT_GE(text.Last - text.First + 1, 11);
  EXPECT_LE(text.Last - text.First + 1, 24);
}

}  // namespace
