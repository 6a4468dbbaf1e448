/*
 * Prints a black form into a PDF file through a scripted print dialog, then turns the page into
 * pixels and measures where the ink lies. The dialog's answer has to be queued before the print
 * call, and the clean-up checks that no answer was left unused. Printer, dialog service and last
 * orientation are global, so the fixture sets them afresh around each test.
 */
#include "services/form_print.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/pdf_test_tools.h"
#include "base/print_job.h"
#include "controls/big_bitmap.h"
#include "platform/rtl/files.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"

namespace {

using pdf_test_tools::InkBox;
using pdf_test_tools::Near;
using pdf_test_tools::PdfRaster;
using pdf_test_tools::TRaster;

constexpr const char* kFormPrintFolder = "C:\\FormPrint";
constexpr int kDpi = 150;

// A form of 300 x 200 painted black, captioned as a screen is.
class FormPrintTest : public testing::Test {
 protected:
  void SetUp() override {
    ForceDirectories(kFormPrintFolder);
    // The tests tell from the file's existence whether something was printed, so one left by an
    // earlier test must go.
    DeleteFile(Pdf());
    // SetPrinter hands back the printer it replaces, which is deleted here; orientation and title
    // start afresh with the new one.
    delete SetPrinter(new TPrinter);
    LastPrintOrientation = poPortrait;
    form = std::make_unique<TForm>(nullptr);
    form->SetCaption("献立表");
    form->SetClientWidth(300);
    form->SetClientHeight(200);
    // Solid black stands out from the white paper, so the edges of the ink are the edges of the
    // picture.
    form->OnPaint = [this](TObject*) {
      form->Canvas()->Brush()->SetStyle(bsSolid);
      form->Canvas()->Brush()->SetColor(clBlack);
      form->Canvas()->FillRect(Rect(0, 0, 300, 200));
    };
    form->Show();
  }
  void TearDown() override {
    // An answer still queued means that a dialog the test expected did not open.
    EXPECT_EQ(DialogService().PendingCommonDialogScripts(), 0u);
    form.reset();
    delete SetPrinter(new TPrinter);
    DialogService().Reset();
  }
  static AnsiString Pdf() { return AnsiString(kFormPrintFolder) + "\\form.pdf"; }
  // The next print dialog chooses the test's file and, unless cancelled, the orientation.
  static void OnPrintDialog(bool ok, TPrinterOrientation orientation = poPortrait,
                            TPrinterOrientation* startedWith = nullptr) {
    // The lambda runs later, inside the print call, hence the captures by value. What startedWith
    // points to must still exist then. The orientation is set on a cancelled dialog too, so the
    // cancel test can show that it is not remembered.
    DialogService().ActOnNextCommonDialog<TPrintDialog>([=](TPrintDialog* d) {
      if (startedWith != nullptr) *startedWith = d->Orientation();
      d->SetOrientation(orientation);
      d->SetPrintToFile(true);
      d->SetFileName(Pdf());
      return ok;
    });
  }

  std::unique_ptr<TForm> form;
};

TEST_F(FormPrintTest, TheFormsPictureFillsThePageInsideItsMarginsBesideTheMarginMark) {
  TPrinterOrientation startedWith = poPortrait;
  OnPrintDialog(true, poLandscape, &startedWith);
  PrintFormImage(form.get(), poLandscape);
  EXPECT_EQ(startedWith, poLandscape);  // the printer was turned before the dialog
  EXPECT_EQ(Printer()->Title(), "献立表");
  ASSERT_TRUE(FileExists(Pdf()));

  TRaster page;
  // Without the tool the page cannot be measured; the checks above have already run by then.
  if (!PdfRaster(Pdf(), page, kDpi)) GTEST_SKIP() << "poppler-utils is not installed";
  // Turns printer dots into page pixels: on a printer of 600 dots per inch the factor is 150 / 600
  // = 0.25, and dot 160 falls on pixel 40.
  const double s = static_cast<double>(kDpi) / Printer()->DeviceCaps(LOGPIXELSX);
  const Integer w = Printer()->PageWidth(), h = Printer()->PageHeight();
  EXPECT_GT(page.Width, page.Height);
  auto px = [s](double dots) { return static_cast<Integer>(dots * s); };

  // Right of the margin the ink is the picture, stretched over (160, 40)-(W-40, H-40).
  const TRect picture = InkBox(page, Rect(px(160) - 1, 0, page.Width, page.Height));
  EXPECT_NEAR(picture.Left, px(160), 2);
  EXPECT_NEAR(picture.Top, px(40), 2);
  EXPECT_NEAR(picture.Right, px(w - 40), 2);
  EXPECT_NEAR(picture.Bottom, px(h - 40), 2);
  EXPECT_TRUE(Near(page.Pixel(page.Width / 2, page.Height / 2), clBlack));
  // In the left margin only the mark, at mid-height.
  const TRect mark = InkBox(page, Rect(0, 0, px(160) - 2, page.Height));
  ASSERT_LE(mark.Left, mark.Right) << "no mark";
  EXPECT_GE(mark.Left, px(134));
  EXPECT_GE(mark.Top, px(h / 2 - 8));
  // Ten points are 10/72 inch, which at 600 dots per inch is 83 dots.
  EXPECT_LE(mark.Bottom, px(h / 2 - 8) + px(Printer()->DeviceCaps(LOGPIXELSY) * 10 / 72));
}

TEST_F(FormPrintTest, CancelInTheDialogPrintsNothing) {
  struct Case {
    const char* Name;
    std::function<void()> Print;
  };
  const std::vector<Case> cases = {
      {"image", [this] { PrintFormImage(form.get(), poPortrait); }},
      {"fitted", [this] { PrintFormFitted(form.get(), poLandscape); }},
      {"last", [this] { PrintFormLast(form.get()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Landscape is chosen and then cancelled, so a remembered orientation would show up as a
    // change from portrait.
    OnPrintDialog(false, poLandscape);
    c.Print();
    EXPECT_FALSE(FileExists(Pdf()));
    EXPECT_FALSE(Printer()->Printing());
    EXPECT_EQ(LastPrintOrientation, poPortrait);
  }
}

TEST_F(FormPrintTest, TheFittedPrintRemembersTheChosenOrientationForTheNextOne) {
  OnPrintDialog(true, poLandscape);
  PrintFormFitted(form.get(), poPortrait);
  EXPECT_EQ(LastPrintOrientation, poLandscape);
  ASSERT_TRUE(FileExists(Pdf()));
  TRaster page;
  // Without the tool just this look at the page is left out, because the second print below can
  // still be checked.
  if (PdfRaster(Pdf(), page, 30)) {
    EXPECT_GT(page.Width, page.Height);
    EXPECT_TRUE(Near(page.Pixel(page.Width / 4, page.Height / 4), clBlack));  // fitted: as wide as the page
  }

  // With the first file gone, the check at the end can only be met by the second print.
  DeleteFile(Pdf());
  // Turned back to portrait, so that a dialog starting in landscape must have got it from
  // LastPrintOrientation.
  Printer()->SetOrientation(poPortrait);
  TPrinterOrientation startedWith = poPortrait;
  OnPrintDialog(true, poLandscape, &startedWith);
  PrintFormLast(form.get());
  EXPECT_EQ(startedWith, poLandscape);
  EXPECT_TRUE(FileExists(Pdf()));
}

TEST_F(FormPrintTest, APictureTheBigBitmapCannotHoldGivesTheJobUpAndIsPassedOn) {
  // No dialog runs here, so the output file is set on the printer directly.
  Printer()->SetPrintToFile(Pdf());
  TBitmap tooWide;
  tooWide.SetPixelFormat(pf24bit);
  // A pixel takes 3 bytes; the 8 extra pixels add 24 bytes, more than the division by 3 can have
  // rounded off.
  tooWide.SetSize(kMaxSectionBytes / 3 + 8, 1);  // one row wider than a section
  EXPECT_THROW(PrintBitmapFitted(&tooWide, "献立表"), EBigBitmapError);
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_TRUE(Printer()->Aborted());
}

}  // namespace
