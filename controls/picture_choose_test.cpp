/*
 * Runs the picture choice from dialog to drawn image without a user, by queuing answers in
 * DialogService before each call. The fixture supplies a half blue, half red photo, a target
 * folder and a 100 by 50 image, and resets the program-wide CurrentPicturePath before and after
 * each test. The tests cover the target path, a successful store, the ways it can fail, and the
 * ratio and bounds arithmetic.
 */
#include "controls/picture_choose.h"

#include <gtest/gtest.h>

#include "base/folders.h"
#include "controls/jpeg_test_util.h"
#include "controls/pbas_jpg.h"
#include "platform/rtl/files.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/picture.h"

namespace {

class PictureChooseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForceFolder("C:\\ChooseTest\\pics");
    DialogService().Reset();
    WriteBytes("C:\\ChooseTest\\photo.jpg", JpegHalves(80, 40, clBlue, clRed));
    image.SetBounds(0, 0, 100, 50);
    CurrentPicturePath = "";
  }
  void TearDown() override {
    // A leftover script or answer means that a dialog or message box the test expected never
    // opened.
    EXPECT_EQ(DialogService().PendingCommonDialogScripts(), 0u);
    EXPECT_EQ(DialogService().PendingMessageAnswers(), 0u);
    DialogService().Reset();
    CurrentPicturePath = "";
  }
  // Queues the pick of this file; it has to be called before ChoosePictureFile, which opens the
  // dialog at once.
  void Choose(const AnsiString& file) {
    DialogService().ActOnNextCommonDialog<TOpenPictureDialog>([file](TOpenPictureDialog* d) {
      d->SetFileName(file);
      return true;
    });
  }
  TImage image{nullptr};
};

TEST_F(PictureChooseTest, TargetPathNeedsAFolder) {
  TOpenDialog dialog(nullptr);
  dialog.SetFileName("C:\\Elsewhere\\chosen.jpg");
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"dish.jpg", ""},
      {"C:\\ChooseTest\\pics\\", "C:\\ChooseTest\\pics\\chosen.jpg"},
      {"C:\\ChooseTest\\pics\\0012.jpg", "C:\\ChooseTest\\pics\\0012.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    CurrentPicturePath = c.first;
    EXPECT_EQ(PictureTargetPath(&dialog), c.second);
  }
}

TEST_F(PictureChooseTest, ChosenPhotoIsStoredAndDrawnOverTheImage) {
  CurrentPicturePath = "C:\\ChooseTest\\pics\\0012.jpg";
  Choose("C:\\ChooseTest\\photo.jpg");
  ASSERT_TRUE(ChoosePictureFile(&image));
  EXPECT_EQ(DialogService().LastRequest().Caption, "画像選択");
  // Equal bytes, because a photo this small is copied and not compressed again.
  EXPECT_EQ(ReadBytes("C:\\ChooseTest\\pics\\0012.jpg"), ReadBytes("C:\\ChooseTest\\photo.jpg"));
  // The 80 x 40 photo stretched over the 100 x 50 image: the picture is the image's size.
  EXPECT_EQ(image.Picture()->Width(), 100);
  // 100 / 100, taken from the bitmap that was drawn on; the photo's own width would give 0.8.
  EXPECT_EQ(ZoomRatioX, 1.0);
  TCanvas* canvas = image.Canvas();
  EXPECT_TRUE(Near(canvas->Pixels(5, 25), clBlue));
  EXPECT_TRUE(Near(canvas->Pixels(99, 49), clRed));
}

TEST_F(PictureChooseTest, CancelAndFailedStoreGiveFalse) {
  // A null action stands for Cancel. No message answer is queued, since cancelling reports
  // nothing.
  DialogService().ActOnNextCommonDialog<TOpenPictureDialog>(nullptr);
  EXPECT_FALSE(ChoosePictureFile(&image));

  // No folder to store into: the user is told and the path stays.
  CurrentPicturePath = "0012.jpg";
  Choose("C:\\ChooseTest\\photo.jpg");
  DialogService().AnswerNextMessage(mrOk);
  EXPECT_FALSE(ChoosePictureFile(&image));
  EXPECT_EQ(DialogService().LastRequest().Text, PictureStoreFailedMessage(""));
  EXPECT_EQ(CurrentPicturePath, "0012.jpg");

  // This path has a folder, but one that SetUp does not create, so the store itself fails and the
  // message names the target.
  CurrentPicturePath = "C:\\ChooseTest\\gone\\0012.jpg";
  Choose("C:\\ChooseTest\\photo.jpg");
  DialogService().AnswerNextMessage(mrOk);
  EXPECT_FALSE(ChoosePictureFile(&image));
  EXPECT_EQ(DialogService().LastRequest().Text, PictureStoreFailedMessage("C:\\ChooseTest\\gone\\0012.jpg"));
  EXPECT_EQ(image.Picture()->Graphic(), nullptr);
}

TEST_F(PictureChooseTest, AChosenFileThatIsNoJpegStoresNothing) {
  WriteBytes("C:\\ChooseTest\\notes.jpg", "plain text");
  CurrentPicturePath = "C:\\ChooseTest\\pics\\";
  Choose("C:\\ChooseTest\\notes.jpg");
  // Caught by hand to compare the text, which names the chosen file and not the target.
  try {
    ChoosePictureFile(&image);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), InvalidJpegMessage("C:\\ChooseTest\\notes.jpg"));
  }
  // Still only the folder: the path is assigned after the store, which the exception cut short.
  EXPECT_EQ(CurrentPicturePath, "C:\\ChooseTest\\pics\\");
  EXPECT_FALSE(FileExists("C:\\ChooseTest\\pics\\notes.jpg"));
}

TEST_F(PictureChooseTest, RatiosAndBounds) {
  image.Picture()->Bitmap()->SetSize(200, 75);
  // 200 / 100 gives 2.0 and 75 / 50 gives 1.5.
  UpdateZoomRatios(&image);
  EXPECT_EQ(ZoomRatioX, 2.0);
  EXPECT_EQ(ZoomRatioY, 1.5);
  image.SetBounds(0, 0, 0, 0);
  UpdateZoomRatios(&image);
  EXPECT_EQ(ZoomRatioX, 1.0);

  struct Case {
    Integer l, t, w, h;
    TRect expected;
  };
  // Expected values are edges, not sizes. In the second case 0 and -1 leave the position at 1, 2;
  // width 30 moves the right edge to 31, and height 0 keeps 10, so the bottom stays at 12.
  const Case cases[] = {
      {5, 6, 7, 8, Rect(5, 6, 12, 14)}, {0, -1, 30, 0, Rect(1, 2, 31, 12)}, {0, 0, 0, 0, Rect(1, 2, 11, 12)}};
  for (const Case& c : cases) {
    TImage target(nullptr);
    target.SetBounds(1, 2, 10, 10);
    SetBoundsIfPositive(c.l, c.t, c.w, c.h, &target);
    EXPECT_EQ(target.BoundsRect(), c.expected);
  }
  EXPECT_FALSE(DrawPictureFile(&image, "C:\\ChooseTest\\none.jpg"));
}

}  // namespace
