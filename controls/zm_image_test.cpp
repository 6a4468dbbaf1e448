// The zoom frame on a host form, driven through its buttons, its picture and its grips, with the open
// dialog and the confirmation boxes answered by scripts.
#include "controls/zm_image.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/settings_file_fixture.h"
#include "controls/jpeg_test_util.h"
#include "controls/pbas_jpg.h"
#include "controls/picture_choose.h"
#include "platform/rtl/files.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/test_harness.h"

namespace {

// The photo that the tests show, overwrite, change or delete; SetUp writes it anew, so no test
// depends on what an earlier one left in the file.
constexpr const char* kPhoto = "C:\\ZmTest\\pics\\0012.jpg";
constexpr const char* kChosen = "C:\\ZmTest\\camera.jpg";

// Gives each test its own files, dialog queue, host form and hidden frame. The frame has to be
// shown by the call under test, so its visibility afterwards is a result and not a starting
// condition.
class ZmImageTest : public SettingsFileTest {
 protected:
  ZmImageTest() : SettingsFileTest("C:\\ZmTest") {}
  void SetUp() override {
    SettingsFileTest::SetUp();
    ForceFolder("C:\\ZmTest\\pics");
    DialogService().Reset();
    // The halves lie side by side, blue left and red right, so one pixel tells which part of the
    // picture is on screen. The camera photo uses two other colours, so a swapped file can't be
    // mistaken for this one.
    WriteBytes(kPhoto, JpegHalves(120, 80, clBlue, clRed));
    WriteBytes(kChosen, JpegHalves(60, 40, clLime, clYellow));
    form = std::make_unique<TForm>(nullptr);
    form->SetName("DishF");
    form->SetBounds(50, 50, 700, 500);
    // The form is the owner and deletes the frame; the raw pointer is valid only until
    // form.reset() in TearDown.
    frame = new TZmImageFm(form.get());
    frame->SetParent(form.get());
    frame->SetBounds(100, 80, 320, 253);
    frame->SetVisible(false);
    form->Show();
    // This path is a global that outlives the form, so it is emptied both before and after a test.
    CurrentPicturePath = "";
  }
  void TearDown() override {
    // An entry left in either queue means a dialog or message box that the test expected never
    // opened. This must be checked before Reset, which clears the queues.
    EXPECT_EQ(DialogService().PendingCommonDialogScripts(), 0u);
    EXPECT_EQ(DialogService().PendingMessageAnswers(), 0u);
    DialogService().Reset();
    form.reset();
    CurrentPicturePath = "";
    SettingsFileTest::TearDown();
  }
  // Has to be called before the action that opens the dialog. The file name is captured by value
  // because the script runs after this method has returned; returning true stands for the user
  // confirming the choice.
  void Choose(const AnsiString& file) {
    DialogService().ActOnNextCommonDialog<TOpenPictureDialog>([file](TOpenPictureDialog* d) {
      d->SetFileName(file);
      return true;
    });
  }
  // In screen coordinates, to be comparable with Mouse->CursorPos().
  TPoint CloseButtonCentre() const {
    return frame->Zm_CloseBtn->ClientToScreen(Point(frame->Zm_CloseBtn->Width() / 2, frame->Zm_CloseBtn->Height() / 2));
  }
  TColor PictureAt(Integer X, Integer Y) { return frame->Zm_img->Canvas()->Pixels(X, Y); }
  Integer ImageWidth() const { return frame->Zm_img->Width(); }
  Integer ImageHeight() const { return frame->Zm_img->Height(); }

  std::unique_ptr<TForm> form;
  TZmImageFm* frame = nullptr;
};

TEST_F(ZmImageTest, ViewModeShowsTheFileAndPointsAtClose) {
  // A known spot away from the close button, so that both the jump to the button and the way back
  // can be seen.
  Mouse->SetCursorPos(Point(5, 5));
  ASSERT_TRUE(frame->ZmImg_Call(kZmView, kPhoto));
  EXPECT_TRUE(frame->Visible());
  EXPECT_FALSE(frame->Zm_ChangeBtn->Visible());
  EXPECT_FALSE(frame->Zm_DeleteBtn->Visible());
  EXPECT_FALSE(frame->Zm_ReWriteBtn->Visible());
  // Nothing is zoomed yet, so there is nothing to undo.
  EXPECT_FALSE(frame->Zm_ReLoadBtn->Enabled());
  EXPECT_EQ(frame->ZmTaitBn->Caption(), "0012.jpg");
  EXPECT_EQ(CurrentPicturePath, kPhoto);
  // JPEG is lossy, so colours are compared with Near and not for equality.
  EXPECT_TRUE(Near(PictureAt(3, ImageHeight() / 2), clBlue));
  EXPECT_TRUE(Near(PictureAt(ImageWidth() - 1, ImageHeight() - 1), clRed));
  EXPECT_EQ(Mouse->CursorPos(), CloseButtonCentre());

  // Closing puts the pointer back where it was when the frame was shown.
  PressControl(frame->Zm_CloseBtn);
  EXPECT_FALSE(frame->Visible());
  EXPECT_EQ(Mouse->CursorPos(), Point(5, 5));
}

TEST_F(ZmImageTest, PictureFillsTheFrameBelowItsTitleBar) {
  frame->ZmImg_Call(kZmViewOrChoose, kPhoto);
  ASSERT_TRUE(SavePng(frame, "grabs/zm_image.png"));
  std::unique_ptr<TBitmap> grab(GrabControl(frame));
  TCanvas* c = grab->Canvas();
  // Neither photo colour may show here, or the picture would be covering the title bar.
  EXPECT_FALSE(Near(c->Pixels(100, 10), clBlue) || Near(c->Pixels(100, 10), clRed)) << "title bar";
  // The frame is 320 wide, so x = 10 falls in the left, blue half of the stretched picture and x =
  // 290 in the right, red one.
  EXPECT_TRUE(Near(c->Pixels(10, 40), clBlue));
  EXPECT_TRUE(Near(c->Pixels(290, 150), clRed));
  EXPECT_EQ(frame->Zm_img->Top(), frame->ZmTaitBn->Top() + frame->ZmTaitBn->Height());
  EXPECT_EQ(frame->RszBtn->Left() + frame->RszBtn->Width(), frame->ZmPnl->ClientWidth());
  EXPECT_EQ(frame->Zm_CloseBtn->Left() + frame->Zm_CloseBtn->Width() + 2, frame->ZmPnl->ClientWidth());
}

TEST_F(ZmImageTest, ModesWithMissingOrEmptyPaths) {
  struct Case {
    const char* name;
    Integer mode;
    const char* path;
    bool result, visible;
  };
  // Result and visibility are independent: an empty path gives false, yet the frame is shown. A
  // missing file in view mode still gives true, because only the path is judged there.
  const Case cases[] = {
      {"view, missing file", kZmView, "C:\\ZmTest\\pics\\none.jpg", true, true},
      {"view, empty path", kZmView, "", false, true},
      {"choose, empty path", kZmViewOrChoose, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hidden again for each row, or the visibility left by the previous row would satisfy the
    // check.
    frame->SetVisible(false);
    EXPECT_EQ(frame->ZmImg_Call(c.mode, c.path), c.result);
    EXPECT_EQ(frame->Visible(), c.visible);
    EXPECT_EQ(frame->Zm_img->Picture()->Graphic(), nullptr);
  }
}

TEST_F(ZmImageTest, MissingFileInModeOneAsksForAPhoto) {
  const AnsiString path = "C:\\ZmTest\\pics\\0044.jpg";
  // Queued first, because the dialog opens inside ZmImg_Call.
  Choose(kChosen);
  ASSERT_TRUE(frame->ZmImg_Call(kZmViewOrChoose, path));
  EXPECT_TRUE(frame->Visible());
  EXPECT_EQ(frame->ZmFgEd->Text(), "@");
  // Equal bytes show that the chosen file is stored as it is, without being encoded again.
  EXPECT_EQ(ReadBytes(path), ReadBytes(kChosen));
  EXPECT_TRUE(Near(PictureAt(2, 2), clLime));
  EXPECT_EQ(Mouse->CursorPos(), CloseButtonCentre());

  // Cancelled: the frame goes and nothing is stored.
  DialogService().ActOnNextCommonDialog<TOpenPictureDialog>(nullptr);
  // A new name is needed: 0044.jpg exists by now and would be shown without asking.
  EXPECT_FALSE(frame->ZmImg_Call(kZmViewOrChoose, "C:\\ZmTest\\pics\\0045.jpg"));
  EXPECT_FALSE(frame->Visible());
  EXPECT_FALSE(FileExists("C:\\ZmTest\\pics\\0045.jpg"));
  // The "@" of the first call must not survive into a cancelled one, or the host would take it for
  // a stored picture.
  EXPECT_EQ(frame->ZmFgEd->Text(), "");
}

TEST_F(ZmImageTest, ChooseModeStoresAndHides) {
  Choose(kChosen);
  // The path ends in a separator and names no file, so the stored file takes the name of the
  // chosen one: "pics\" and camera.jpg give pics\camera.jpg.
  EXPECT_TRUE(frame->ZmImg_Call(kZmChoose, "C:\\ZmTest\\pics\\"));
  EXPECT_FALSE(frame->Visible());
  EXPECT_EQ(CurrentPicturePath, "C:\\ZmTest\\pics\\camera.jpg");
  EXPECT_TRUE(FileExists("C:\\ZmTest\\pics\\camera.jpg"));
  EXPECT_EQ(frame->ZmFgEd->Text(), "");  // "@" is for mode 1 only
}

TEST_F(ZmImageTest, DraggedRectangleZoomsAndRightClickRestores) {
  frame->ZmImg_Call(kZmView, kPhoto);
  // A right click before any zoom only points at the close button.
  Mouse->SetCursorPos(Point(0, 0));
  PressControl(frame->Zm_img, mbRight);
  EXPECT_EQ(Mouse->CursorPos(), CloseButtonCentre());
  EXPECT_TRUE(Near(PictureAt(3, 3), clBlue));

  // A rectangle inside the red half fills the picture with red.
  const Integer w = ImageWidth(), h = ImageHeight();
  // Both corners lie right of w / 2, where red begins. The point between them makes the drag pass
  // through a mouse move before the button is released.
  DragMouseAlong(frame->Zm_img, {Point(w * 3 / 4, h / 4), Point(w * 3 / 4 + 10, h / 4 + 5),
                                 Point(w - 10, h * 3 / 4)});
  EXPECT_FALSE(frame->ZoomDragging());
  // The rectangle is emptied when the drag ends, so the next drag doesn't start from old corners.
  EXPECT_EQ(frame->ZoomRect(), TRect());
  EXPECT_TRUE(Near(PictureAt(3, 3), clRed));
  EXPECT_TRUE(Near(PictureAt(w / 2, h / 2), clRed));
  EXPECT_TRUE(frame->Zm_ReLoadBtn->Enabled());
  EXPECT_TRUE(frame->Zm_ReWriteBtn->Visible());

  // The same click as before, but now there is a zoom to undo: the whole picture returns and both
  // zoom buttons go back to their first state.
  PressControl(frame->Zm_img, mbRight);
  EXPECT_TRUE(Near(PictureAt(3, 3), clBlue));
  EXPECT_FALSE(frame->Zm_ReLoadBtn->Enabled());
  EXPECT_FALSE(frame->Zm_ReWriteBtn->Visible());
}

TEST_F(ZmImageTest, OverwriteAsksFirstThenWritesTheZoomedPicture) {
  frame->ZmImg_Call(kZmViewOrChoose, kPhoto);
  // Taken before the overwrite, because the written file is expected to have the size of the image
  // control and not the 120 x 80 of the photo.
  const Integer w = ImageWidth(), h = ImageHeight();
  DragMouse(frame->Zm_img, Point(w - 40, 10), Point(w - 5, h - 10));
  const std::string before = ReadBytes(kPhoto);

  DialogService().AnswerNextMessage(mrNo);
  PressControl(frame->Zm_ReWriteBtn);
  EXPECT_EQ(DialogService().LastRequest().Text, zm_msg::SAskRewrite);
  EXPECT_EQ(DialogService().LastRequest().DlgType, mtConfirmation);
  // Compared as a bool, so a failure doesn't print two whole JPEG files.
  EXPECT_TRUE(ReadBytes(kPhoto) == before);
  EXPECT_FALSE(frame->Overwritten());
  EXPECT_TRUE(frame->Zm_ReWriteBtn->Visible());

  DialogService().AnswerNextMessage(mrYes);
  PressControl(frame->Zm_ReWriteBtn);
  EXPECT_TRUE(frame->Overwritten());
  EXPECT_FALSE(frame->Zm_ReWriteBtn->Visible());
  const std::string after = ReadBytes(kPhoto);
  // The usual luminance table starts with 16, and quality 40 scales it by 5000 / 40 = 125 percent:
  // 16 * 1.25 = 20.
  EXPECT_EQ(FirstQuantValue(after), 20);  // quality 40
  Integer pw = 0, ph = 0;
  ReadJpegSize(kPhoto, pw, ph);
  EXPECT_EQ(pw, w);
  EXPECT_EQ(ph, h);
  // The file now holds only the red part.
  frame->ZmImg_Call(kZmView, kPhoto);
  EXPECT_FALSE(frame->Overwritten());
  EXPECT_TRUE(Near(PictureAt(3, 3), clRed));
}

// The extension is .jpeg and not .jpg: even after the user says yes the file keeps its bytes and
// Overwritten stays false.
TEST_F(ZmImageTest, OverwriteOfANameWithoutJpgWritesNothing) {
  const AnsiString other = "C:\\ZmTest\\pics\\photo.jpeg";
  WriteBytes(other, ReadBytes(kPhoto));
  frame->ZmImg_Call(kZmView, other);
  DragMouse(frame->Zm_img, Point(10, 10), Point(40, 40));
  DialogService().AnswerNextMessage(mrYes);
  PressControl(frame->Zm_ReWriteBtn);
  EXPECT_FALSE(frame->Overwritten());
  EXPECT_TRUE(ReadBytes(other) == ReadBytes(kPhoto));
}

TEST_F(ZmImageTest, DeleteAsksFirstThenRemovesTheFile) {
  Mouse->SetCursorPos(Point(9, 9));
  frame->ZmImg_Call(kZmViewOrChoose, kPhoto);
  DialogService().AnswerNextMessage(mrNo);
  PressControl(frame->Zm_DeleteBtn);
  EXPECT_TRUE(FileExists(kPhoto));
  EXPECT_TRUE(frame->Visible());
  EXPECT_EQ(frame->ZmFgEd->Text(), "");

  AnsiString seen;
  // Replaces the handler, so it calls ZmFgEdChange itself before it records the text.
  frame->ZmFgEd->OnChange = [&](TObject* Sender) {
    frame->ZmFgEdChange(Sender);
    seen += frame->ZmFgEd->Text() + "|";
  };
  DialogService().AnswerNextMessage(mrYes);
  PressControl(frame->Zm_DeleteBtn);
  EXPECT_FALSE(FileExists(kPhoto));
  // One entry means the text changed just once, to "*"; a host reacting to OnChange gets a single
  // notice of the deletion.
  EXPECT_EQ(seen, "*|");
  EXPECT_FALSE(frame->Visible());
  EXPECT_EQ(Mouse->CursorPos(), Point(9, 9));
}

TEST_F(ZmImageTest, ChangeButtonStoresOverTheCurrentFile) {
  // Mode 1, because view mode hides the change button.
  frame->ZmImg_Call(kZmViewOrChoose, kPhoto);
  Choose(kChosen);
  PressControl(frame->Zm_ChangeBtn);
  EXPECT_EQ(frame->ZmFgEd->Text(), "@");
  EXPECT_EQ(ReadBytes(kPhoto), ReadBytes(kChosen));
  EXPECT_TRUE(Near(PictureAt(2, 2), clLime));
  EXPECT_TRUE(frame->Visible());

  // A chosen file that is no JPEG: the error box, nothing stored, the frame as it was.
  WriteBytes("C:\\ZmTest\\notes.jpg", "plain text");
  Choose("C:\\ZmTest\\notes.jpg");
  DialogService().AnswerNextMessage(mrOk);
  PressControl(frame->Zm_ChangeBtn);
  // The default error box ends the text with a full stop of its own.
  EXPECT_EQ(DialogService().LastRequest().Text, InvalidJpegMessage("C:\\ZmTest\\notes.jpg") + ".");
  // Still the photo stored by the first change, so the rejected file has not touched it.
  EXPECT_EQ(ReadBytes(kPhoto), ReadBytes(kChosen));
  EXPECT_EQ(CurrentPicturePath, kPhoto);
  EXPECT_EQ(frame->ZmFgEd->Text(), "@");
  EXPECT_TRUE(frame->Visible());
}

TEST_F(ZmImageTest, TitleBarMovesAndGripResizes) {
  frame->ZmImg_Call(kZmView, kPhoto);
  DragMouse(frame->ZmTaitBn, Point(60, 10), Point(100, 30));
  // The drag goes 40 right and 20 down, from (100, 80) to (140, 100).
  EXPECT_EQ(frame->Left(), 140);
  EXPECT_EQ(frame->Top(), 100);
  DragMouse(frame->ZmTaitBn, Point(60, 10), Point(60, -300));
  // Moving up by 310 from 100 would give -210; the frame stops at 1.
  EXPECT_EQ(frame->Top(), 1);

  DragMouse(frame->RszBtn, Point(5, 5), Point(35, 25));
  // The grip moves by (30, 20), so 320 x 253 becomes 350 x 273.
  EXPECT_EQ(frame->Width(), 350);
  EXPECT_EQ(frame->Height(), 273);
  EXPECT_EQ(frame->RszBtn->Left() + frame->RszBtn->Width(), frame->ZmPnl->ClientWidth());
}

TEST_F(ZmImageTest, FolderCallRefusesNamesThatLeaveTheFolder) {
  // In CP932 the second byte of 表 is 0x5C, the code of the backslash. It must be accepted, which a
  // search for separators byte by byte would get wrong.
  const std::pair<const char*, bool> cases[] = {
      {"0012", true},     {"0012.jpg", true},    {"表", true},          {"..\\0012", false},
      {"sub\\0012", false}, {"sub/0012", false}, {"C:0012", false},     {"..", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // A marker that no call would set, to prove that a refused name leaves the path alone.
    CurrentPicturePath = "unchanged";
    frame->SetVisible(false);
    EXPECT_EQ(frame->ZmImg_DirCall(kZmView, "C:\\ZmTest\\pics", c.first), c.second);
    EXPECT_EQ(frame->Visible(), c.second);
    if (c.second) {
      // A name that already ends in .jpg must not get a second one; "0012" and "0012.jpg" lead to
      // the same path.
      EXPECT_EQ(CurrentPicturePath, DefaultJpgExt(AnsiString("C:\\ZmTest\\pics\\") + c.first));
    } else {
      EXPECT_EQ(CurrentPicturePath, "unchanged");
    }
  }
  // Bounds of 0 are not applied, so this call only shows the file, with .jpg added to its name.
  EXPECT_TRUE(frame->ZmImg_Disp(0, 0, 0, 0, kZmView, "C:\\ZmTest\\pics\\0012"));
  EXPECT_EQ(CurrentPicturePath, kPhoto);
}

TEST_F(ZmImageTest, BoundsAreKeptUnderTheHostsSection) {
  frame->SetBounds(30, 40, 300, 200);
  frame->ZmIni_Write("DishF");
  // Other bounds in between, so the check below can pass only if they were read back.
  frame->SetBounds(0, 0, 100, 100);
  frame->ZmIni_Read("DishF", true);
  EXPECT_EQ(frame->BoundsRect(), Bounds(30, 40, 300, 200));
  EXPECT_TRUE(frame->Visible());
  // Visibility comes from the argument and not from the stored section.
  frame->ZmIni_Read("DishF", false);
  EXPECT_FALSE(frame->Visible());
}

}  // namespace
