// A form printed through the print dialog: the dialog sets the printer up (or leaves it when cancelled),
// and TCustomForm::Print puts the form's picture on one page as PrintScale says. The pages are checked in
// the PDF itself (pdfinfo) and in its raster (pdftoppm).
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"

namespace {

// A form of 400 x 200 whose left half is red and right half blue.
class FormPrintTest : public testing::Test {
 protected:
  void SetUp() override {
    delete SetPrinter(new TPrinter);
    form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(400);
    form->SetClientHeight(200);
    form->OnPaint = [this](TObject*) {
      TCanvas* canvas = form->Canvas();
      canvas->Brush()->SetStyle(bsSolid);
      canvas->Brush()->SetColor(clRed);
      canvas->FillRect(Rect(0, 0, 200, 200));
      canvas->Brush()->SetColor(clBlue);
      canvas->FillRect(Rect(200, 0, 400, 200));
    };
    form->Show();
  }
  void TearDown() override {
    EXPECT_EQ(DialogService().PendingCommonDialogScripts(), 0u);
    form.reset();
    delete SetPrinter(new TPrinter);
    DialogService().Reset();
  }

  // A tool of poppler-utils, or "" (the test is then skipped).
  static QString Tool(const char* Name) { return QStandardPaths::findExecutable(QString::fromLatin1(Name)); }
  static QString Run(const QString& Program, const QStringList& Args) {
    QProcess process;
    process.start(Program, Args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
  }
  // Page 1 of a PDF file at Dpi dots an inch.
  static QImage Raster(const AnsiString& Pdf, int Dpi) {
    const QString prefix = QString::fromStdString(HostPath(ChangeFileExt(Pdf, "")));
    Run(Tool("pdftoppm"), {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-png"), QStringLiteral("-f"),
                           QStringLiteral("1"), QStringLiteral("-singlefile"),
                           QString::fromStdString(HostPath(Pdf)), prefix});
    return QImage(prefix + QStringLiteral(".png"));
  }
  static bool Near(QRgb Pixel, QColor Colour) {
    return std::abs(qRed(Pixel) - Colour.red()) < 40 && std::abs(qGreen(Pixel) - Colour.green()) < 40 &&
           std::abs(qBlue(Pixel) - Colour.blue()) < 40;
  }

  std::unique_ptr<TForm> form;
};

TEST_F(FormPrintTest, ALandscapeFileChosenInTheDialogGetsTheFormFittedOnOnePage) {
  if (Tool("pdfinfo").isEmpty() || Tool("pdftoppm").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
  TPrintDialog dialog(nullptr);
  DialogService().ActOnNextCommonDialog<TPrintDialog>([](TPrintDialog* d) {
    EXPECT_EQ(d->Orientation(), poPortrait);  // as the printer stands
    d->SetOrientation(poLandscape);
    d->SetPrintToFile(true);
    d->SetFileName("C:\\画面印刷.pdf");
    d->SetCopies(2);
    return true;
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(Printer()->Orientation(), poLandscape);
  EXPECT_EQ(Printer()->Copies(), 2);
  form->SetPrintScale(poPrintToFit);
  form->Print();
  EXPECT_EQ(Printer()->JobFileName(), "C:\\画面印刷.pdf");
  ASSERT_TRUE(FileExists("C:\\画面印刷.pdf"));

  const QString info = Run(Tool("pdfinfo"), {QString::fromStdString(HostPath("C:\\画面印刷.pdf"))});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
  // A4 on its side: 842 x 595 points, not turned by a rotation.
  const QRegularExpressionMatch size =
      QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
  ASSERT_TRUE(size.hasMatch()) << info.toStdString();
  EXPECT_NEAR(size.captured(1).toDouble(), 841.9, 1);
  EXPECT_NEAR(size.captured(2).toDouble(), 595.3, 1);
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page rot:\\s+0\\n")))) << info.toStdString();

  // At 30 dots an inch the page is 351 x 248; the picture of 2:1 fills the width, so it is 175 high: red
  // on the left, blue on the right, and white paper below it.
  const QImage page = Raster("C:\\画面印刷.pdf", 30);
  ASSERT_FALSE(page.isNull());
  EXPECT_NEAR(page.width(), 351, 1);
  EXPECT_NEAR(page.height(), 248, 1);
  EXPECT_TRUE(Near(page.pixel(4, 4), Qt::red));
  EXPECT_TRUE(Near(page.pixel(170, 170), Qt::red));
  EXPECT_TRUE(Near(page.pixel(180, 4), Qt::blue));
  EXPECT_TRUE(Near(page.pixel(346, 170), Qt::blue));
  EXPECT_TRUE(Near(page.pixel(100, 180), Qt::white));
  EXPECT_TRUE(Near(page.pixel(300, 240), Qt::white));
}

TEST_F(FormPrintTest, CancelLeavesThePrinterAndTheDialogAsTheyWere) {
  TPrintDialog dialog(nullptr);
  dialog.SetCopies(3);
  DialogService().ActOnNextCommonDialog<TPrintDialog>([](TPrintDialog* d) {
    d->SetOrientation(poLandscape);
    d->SetPrintToFile(true);
    d->SetFileName("C:\\cancelled.pdf");
    d->SetCopies(5);
    return false;
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(Printer()->Orientation(), poPortrait);
  EXPECT_EQ(Printer()->Copies(), 1);
  EXPECT_FALSE(Printer()->NextJobToFile());
  EXPECT_EQ(dialog.Copies(), 3);
  EXPECT_FALSE(dialog.PrintToFile());
  EXPECT_EQ(dialog.FileName(), "");
  EXPECT_EQ(dialog.Orientation(), poPortrait);
}

TEST_F(FormPrintTest, TheDialogsFileServesOneJobAndTheNextGoesToThePrintFolder) {
  if (Printer()->Printers()->Count() > 0) GTEST_SKIP() << "the system has a printer";
  const AnsiString old = PrintFolder();
  SetPrintFolder("C:\\PrintFolderJobs");
  TPrintDialog dialog(nullptr);
  DialogService().ActOnNextCommonDialog<TPrintDialog>([](TPrintDialog* d) {
    // Without a printer the dialog's file is the job's, whether PrintToFile is on or not.
    d->SetFileName("C:\\once.pdf");
    return true;
  });
  ASSERT_TRUE(dialog.Execute());
  form->Print();
  EXPECT_EQ(Printer()->JobFileName(), "C:\\once.pdf");
  form->Print();
  const AnsiString second = Printer()->JobFileName();
  EXPECT_EQ(ExtractFilePath(second), "C:\\PrintFolderJobs\\");
  EXPECT_TRUE(FileExists(second));
  SetPrintFolder(old);
}

TEST_F(FormPrintTest, PrintScaleSizesThePictureOnThePage) {
  if (Tool("pdftoppm").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
  // Portrait A4 at 30 dots an inch is 248 x 351. The form's 400 x 200 pixels are 4.17 x 2.08 inches at the
  // screen's 96 an inch (125 x 62 at 30), 400 x 200 device dots of 600 an inch without scaling (20 x 10),
  // and with fitting 248 x 124.
  const struct {
    TPrintScale scale;
    int inkRight, inkBottom;  // the last red-or-blue pixel expected
  } cases[] = {{poProportional, 125, 62}, {poNone, 20, 10}, {poPrintToFit, 248, 124}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    Printer()->SetPrintToFile("C:\\scale.pdf");
    form->SetPrintScale(c.scale);
    form->Print();
    const QImage page = Raster("C:\\scale.pdf", 30);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(Near(page.pixel(c.inkRight / 4, c.inkBottom / 2), Qt::red));
    EXPECT_TRUE(Near(page.pixel(c.inkRight * 3 / 4, c.inkBottom / 2), Qt::blue));
    EXPECT_TRUE(Near(page.pixel(c.inkRight / 4, c.inkBottom + 3), Qt::white));
    if (c.inkRight + 3 < page.width()) {
      EXPECT_TRUE(Near(page.pixel(c.inkRight + 3, c.inkBottom / 2), Qt::white));
    }
  }
  EXPECT_EQ(form->PrintScale(), poPrintToFit);
}

}  // namespace
