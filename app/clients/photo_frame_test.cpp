// The meal photo frame: the meal's tag and buttons and the snack's two layouts, the highlight of its meal
// button, the meal photo buttons shown and coloured by the day's photos, and a meal's photo opened in the
// zoom frame from the photo folder only.
#include "app/clients/photo_frame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/meal_record_rows.h"
#include "base/folders.h"
#include "services/dfn_test_files.h"
#include "controls/jpeg_test_util.h"
#include "controls/picture_choose.h"
#include "controls/pl_button.h"
#include "controls/shine_speed_button.h"
#include "controls/zm_image.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

// Fixture with one form, 700 by 500, that owns and parents a single frame. MealPhotos is a global
// that outlives a test, so it is emptied both before and after, and no test can see the photo
// names of another.
class PhotoFrameTest : public DfnFilesTest {
 protected:
  void SetUp() override {
    DfnFilesTest::SetUp();
    Host = std::make_unique<TForm>(nullptr);
    Host->SetClientWidth(700);
    Host->SetClientHeight(500);
    // The form owns the frame and frees it with itself, so this raw pointer is never deleted and
    // must not be used after Host.reset().
    Frame = new TGzDispFm(Host.get());
    Frame->SetParent(Host.get());
    for (AnsiString& p : MealPhotos) p.clear();
  }
  void TearDown() override {
    for (AnsiString& p : MealPhotos) p.clear();
    // The form goes before the base class tears down, so no control is left alive while the test's
    // files and folders are taken away.
    Host.reset();
    DfnFilesTest::TearDown();
  }
  std::unique_ptr<TForm> Host;
  TGzDispFm* Frame = nullptr;
};

TEST_F(PhotoFrameTest, MealTagButtonsAndTheSnacksLayouts) {
  Frame->DispInit(2, false, false, true, false);
  EXPECT_EQ(2, Frame->Tag());
  EXPECT_EQ(2, Frame->plBtn1->Tag());
  EXPECT_EQ(2, Frame->SBtn1->Tag());
  EXPECT_EQ(2, Frame->AycalBtn->Tag());
  EXPECT_FALSE(Frame->SBtn1->Visible());
  EXPECT_TRUE(Frame->AycalBtn->Visible());
  EXPECT_TRUE(Frame->Panel2->Visible() && Frame->Panel3->Visible());
  EXPECT_EQ("副菜・1", Frame->Lab[1]->Caption());
  // Each meal's button names its meal, whichever frame was made first.
  const char* const meals[4] = {"朝", "昼", "夕", "間"};
  // Counting down makes the snack frame first, so a caption that depended on the order of creation
  // would fail here. Meal 4 is compared with meals[3], "間".
  for (Integer meal = 4; meal >= 1; --meal) {
    TGzDispFm frame(nullptr);
    frame.DispInit(meal, true, false, false, false);
    EXPECT_EQ(meals[meal - 1], frame.plBtn1->CaptionA()->Caption()) << meal;
  }

  // The snack frame without the snack layout shows K1 and K2 in the upper row, and nothing else.
  const struct {
    // Upper and Lower are the expected visibility of Panel2 and Panel3; Third says whether the
    // third upper place, Img[2] with Lab[2], keeps its own visible flag.
    bool SnackLayout, Upper, Lower;
    const char *Lab1, *Lab2;
    bool Third;
  } cases[] = {{true, false, true, "主食", "副菜・1", true}, {false, true, false, "K1", "K2", false}};
  for (const auto& c : cases) {
    TForm host(nullptr);
    host.SetClientWidth(340);
    host.SetClientHeight(300);
    TGzDispFm snack(nullptr);
    snack.SetParent(&host);
    snack.SetAlign(alClient);
    snack.DispInit(4, true, c.SnackLayout, false, false);
    host.Show();
    // The daily record's snack rows are the places of K1 and K2: a person sees and presses both.
    if (!c.SnackLayout) {
      for (TImage* place : {snack.Img[0], snack.Img[1]}) {
        EXPECT_EQ("", ReachOf(place).Fault) << place->Name().c_str();
      }
    }
    EXPECT_EQ(c.Upper, snack.Panel2->Visible()) << c.SnackLayout;
    EXPECT_EQ(c.Lower, snack.Panel3->Visible()) << c.SnackLayout;
    EXPECT_EQ(c.Lab1, snack.Lab[0]->Caption()) << c.SnackLayout;
    EXPECT_EQ(c.Lab2, snack.Lab[1]->Caption()) << c.SnackLayout;
    // Visible is the control's own flag and takes no account of its parent. So with the snack
    // layout the third place counts as visible although Panel2 around it is hidden.
    EXPECT_EQ(c.Third, snack.Img[2]->Visible() && snack.Lab[2]->Visible()) << c.SnackLayout;
    // Lab[3] is the first label of the lower row; the relabelling to K1 and K2 must leave it alone
    // in both cases.
    EXPECT_EQ("主菜", snack.Lab[3]->Caption()) << c.SnackLayout;
    EXPECT_FALSE(snack.YobiPnL->Visible());
  }
}

TEST_F(PhotoFrameTest, MealButtonLightsThePanelOnlyWithTheHighlight) {
  Host->Show();
  // The same frame goes from highlight on to highlight off, so the second pass also shows that
  // DispInit takes the switch back.
  for (bool highlight : {true, false}) {
    Frame->DispInit(1, true, false, true, highlight);
    MouseEnterControl(Frame->plBtn1);
    // With the highlight the panel takes the colour and the button drops its gradation; without
    // it, entering changes neither.
    EXPECT_EQ(highlight ? kGzDispHighlight : clBtnFace, Frame->Panel1->Color()) << highlight;
    EXPECT_EQ(!highlight, Frame->plBtn1->Gradation()) << highlight;
    MouseLeaveControl(Frame->plBtn1);
    EXPECT_EQ(clBtnFace, Frame->Panel1->Color()) << highlight;
    EXPECT_TRUE(Frame->plBtn1->Gradation()) << highlight;
  }
}

TEST_F(PhotoFrameTest, PhotoButtonsFollowTheDaysPhotos) {
  // Breakfast and dinner have photos, lunch and snack have none, so a button paired with the wrong
  // entry shows up in the checks.
  MealPhotos[0] = "S0101.jpg";
  MealPhotos[2] = "S0103.jpg";
  std::array<TShineSpeedButton*, 4> buttons{};
  for (auto& b : buttons) {
    b = new TShineSpeedButton(Host.get());
    b->SetParent(Host.get());
  }
  // ShowAll stands between the third and the fourth button in the argument list, so the snack's
  // button comes last, after the flag.
  GzDispSetPhotoGlyphs(buttons[0], buttons[1], buttons[2], false, buttons[3]);
  EXPECT_TRUE(buttons[0]->Visible());
  EXPECT_FALSE(buttons[1]->Visible());
  EXPECT_TRUE(buttons[2]->Visible());
  EXPECT_FALSE(buttons[3]->Visible());
  EXPECT_EQ(kPhotoButtonWithPhoto, buttons[2]->Colors()->Color());

  // With ShowAll, visibility no longer tells whether there is a photo, so only the colour does:
  // buttons[0] has one, buttons[3] has not.
  GzDispSetPhotoGlyphs(buttons[0], buttons[1], buttons[2], true, buttons[3]);
  for (auto* b : buttons) EXPECT_TRUE(b->Visible());
  EXPECT_EQ(kPhotoButtonWithPhoto, buttons[0]->Colors()->Color());
  EXPECT_EQ(kPhotoButtonWithoutPhoto, buttons[3]->Colors()->Color());

  Frame->SBtn1SetColor(false);
  EXPECT_EQ(kPhotoButtonWithoutPhoto, Frame->SBtn1->Colors()->Color());
}

TEST_F(PhotoFrameTest, MealPhotoOpensInTheZoomFrameFromThePhotoFolderOnly) {
  std::filesystem::create_directories(HostPath(ScrJpgFolder));
  std::ofstream(HostPath(ScrJpgFolder + "\\S0102.jpg"), std::ios::binary) << JpegBytes(40, 30);
  // A real picture outside the photo folder, under the name that the last case asks for by a
  // relative path.
  std::ofstream(HostPath(ProgramFolder + "\\secret.jpg"), std::ios::binary) << JpegBytes(40, 30);
  auto* zoom = new TZmImageFm(Host.get());
  zoom->SetParent(Host.get());
  // An empty size makes the zoom frame take the default of 100 by 100 that is checked below.
  zoom->SetBounds(0, 0, 0, 0);
  zoom->SetVisible(false);
  auto* button = new TSpeedButton(Host.get());
  button->SetParent(Host.get());
  // A start value of -1 lets the test tell whether the call wrote the pointer's position.
  TPoint point{-1, -1};

  MealPhotos[1] = "S0102.jpg";
  button->SetTag(0);
  GzDispShowPhoto(button, zoom, point);
  EXPECT_FALSE(zoom->Visible());
  EXPECT_NE(-1, point.X);  // the pointer was noted all the same

  // Tag 2 picks MealPhotos[1], the meal number less one.
  button->SetTag(2);
  GzDispShowPhoto(button, zoom, point);
  EXPECT_TRUE(zoom->Visible());
  EXPECT_EQ(100, zoom->Width());
  EXPECT_EQ(100, zoom->Height());
  EXPECT_EQ(ScrJpgFolder + "\\S0102.jpg", CurrentPicturePath);
  EXPECT_GT(zoom->Zm_img->Picture()->Width(), 0);

  // Hidden again, so that the visibility checked afterwards comes from the next call and not from
  // the last one.
  zoom->SetVisible(false);
  MealPhotos[2] = "..\\secret.jpg";
  button->SetTag(3);
  GzDispShowPhoto(button, zoom, point);
  EXPECT_FALSE(zoom->Visible());
  // The refused name must leave the current picture at the one opened before.
  EXPECT_EQ(ScrJpgFolder + "\\S0102.jpg", CurrentPicturePath);
}

}  // namespace
