// What the desktop check asks of the program's own buttons: each says what it does by a caption or a
// picture, and a passive panel or a matrix with a captioned cell is not taken for a blank button.
#include <gtest/gtest.h>

#include "controls/cute_button.h"
#include "controls/many_btn.h"
#include "controls/pl_button.h"
#include "controls/shine_speed_button.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/picture.h"

namespace {

TEST(ButtonFaces, TheProgramsButtonsAreBlankOnlyWithoutCaptionAndPicture) {
  TForm form(nullptr);
  TBitmap picture;
  picture.SetSize(16, 16);

  auto* pl = new TplButton(&form);
  pl->SetName("plBtn1");
  pl->SetParent(&form);
  EXPECT_FALSE(pl->BlankButton()) << "a new button shows its name";
  pl->CaptionA()->SetCaption("");
  EXPECT_TRUE(pl->BlankButton());
  pl->CaptionB()->SetCaption("定食から選択");
  EXPECT_FALSE(pl->BlankButton());
  pl->CaptionB()->SetCaption("");
  TPicture image;
  image.SetGraphic(&picture);
  pl->Image()->SetPicture(&image);
  EXPECT_FALSE(pl->BlankButton());
  pl->Image()->SetVisible(false);
  EXPECT_TRUE(pl->BlankButton());
  pl->SetHasFocus(false);
  EXPECT_FALSE(pl->BlankButton()) << "a passive panel is no button";

  auto* cute = new TCuteButton(&form);
  cute->SetCaption("");
  EXPECT_TRUE(cute->BlankButton());
  cute->SetCaption("新規作成");
  EXPECT_FALSE(cute->BlankButton());

  auto* shine = new TShineSpeedButton(&form);
  EXPECT_TRUE(shine->BlankButton());
  shine->SetGlyph(&picture);
  EXPECT_FALSE(shine->BlankButton());

  auto* many = new TManyBtn(&form);
  many->SetCells(4);
  EXPECT_TRUE(many->BlankButton());
  many->SetIsAutoCaption(acNumber);
  EXPECT_FALSE(many->BlankButton());
}

}  // namespace
