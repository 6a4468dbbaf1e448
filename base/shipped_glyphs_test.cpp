#include "base/shipped_glyphs.h"

#include <gtest/gtest.h>

#include "base/folders.h"
#include "base/heard_sounds.h"
#include "base/sounds.h"
#include "platform/rtl/files.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"

namespace {

// A text folder of the test's own, holding what each case writes there.
class ShippedGlyphsTest : public testing::Test {
 protected:
  void SetUp() override {
    FSaved = BTextFolder;
    BTextFolder = "C:\\GlyphTest\\btext";
    ForceDirectories(BTextFolder);
    DeleteFile(BTextFolder + "\\" + kMenuSoundGlyph);
  }
  void TearDown() override {
    DeleteFile(BTextFolder + "\\" + kMenuSoundGlyph);
    BTextFolder = FSaved;
  }
  AnsiString FSaved;
};

// The switch shows the shipped cells and flips them; a folder without the glyph, or with a file that is no
// picture, leaves the switch its caption, so that it never stands blank.
TEST_F(ShippedGlyphsTest, TheSoundSwitchShowsTheShippedGlyphOrElseItsCaption) {
  THeardSounds sounds(true);
  TForm form(nullptr);
  {
    TSpeedButton missing(&form);
    LoadSoundSwitchGlyph(&missing);
    EXPECT_EQ(missing.Caption(), "音");
    EXPECT_TRUE(missing.Glyph()->Empty());
    EXPECT_FALSE(missing.BlankButton());
  }
  {
    TStringList text;
    text.Add("not a bitmap");
    text.SaveToFile(BTextFolder + "\\" + kMenuSoundGlyph);
    TSpeedButton broken(&form);
    LoadSoundSwitchGlyph(&broken);
    EXPECT_EQ(broken.Caption(), "音");
    EXPECT_FALSE(broken.BlankButton());
  }
  TBitmap cells;
  cells.SetSize(64, 16);
  cells.Canvas()->Brush()->SetColor(clOlive);
  cells.Canvas()->FillRect(Rect(0, 0, 64, 16));
  cells.SaveToFile(BTextFolder + "\\" + kMenuSoundGlyph);
  TSpeedButton button(&form);
  LoadSoundSwitchGlyph(&button);
  EXPECT_EQ(button.Caption(), "");
  EXPECT_EQ(button.Glyph()->Width(), 64);
  EXPECT_FALSE(button.BlankButton());
  ShowSoundSwitch(&button);
  EXPECT_EQ(button.NumGlyphs(), 2);
  ToggleSoundSwitch(&button);
  EXPECT_EQ(button.NumGlyphs(), 4);
}

}  // namespace
