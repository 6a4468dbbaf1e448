/*
 * Shows a label on a visible form through ShowStaticHint and checks its font, colour and
 * visibility, the pointer's position and the clip rectangle. The highlighted look is tried first
 * without and then with the two pointer options, and the plain look must undo the clip.
 */
#include "base/static_hint.h"

#include <gtest/gtest.h>

#include "base/heard_sounds.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/application.h"
#include "platform/vcl/label.h"

namespace {

class StaticHintTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.SetBounds(100, 100, 400, 300);
    Hint = new TLabel(&Form);
    Hint->SetParent(&Form);
    Hint->SetAutoSize(false);
    Hint->SetBounds(20, 30, 120, 40);
    Form.Show();
  }
  // Half of the 120 by 40 size given in SetUp, as a screen position; both must change together.
  TPoint Centre() const { return Hint->ClientToScreen(Point(60, 20)); }
  TForm Form{nullptr};
  TLabel* Hint = nullptr;
};

TEST_F(StaticHintTest, AHighlightedHintIsBoldOnPinkAndBringsAndKeepsThePointerOnlyWhenAsked) {
  THeardSounds sounds(true);
  Mouse->SetCursorPos(Point(1, 1));
  // Italic beforehand, so that the comparison with fsBold alone proves the style is replaced, not
  // added to.
  Hint->Font()->SetStyle(fsItalic);
  ShowStaticHint(Hint, true, true, false, false);
  EXPECT_TRUE(Hint->Visible());
  EXPECT_EQ(Hint->Font()->Style(), static_cast<TFontStyles>(fsBold));
  EXPECT_EQ(Hint->Color(), 0xFFF4FF);
  EXPECT_EQ(Mouse->CursorPos(), Point(1, 1));
  EXPECT_TRUE(sounds.Heard.empty());
  TRect clip;
  GetClipCursor(clip);
  // A clip as large as the screen means that the pointer is free.
  EXPECT_EQ(clip, Rect(0, 0, Screen->Width(), Screen->Height()));
  ShowStaticHint(Hint, true, true, true, true);
  EXPECT_EQ(Mouse->CursorPos(), Centre());
  EXPECT_EQ(sounds.Heard, std::vector<AnsiString>{"wquest.wav"});
  GetClipCursor(clip);
  const TPoint origin = Hint->ClientToScreen(Point(0, 0));
  EXPECT_EQ(clip, Bounds(origin.X, origin.Y, 120, 40));
  ShowStaticHint(Hint, true, false, false, false);
  GetClipCursor(clip);
  EXPECT_EQ(clip, Rect(0, 0, Screen->Width(), Screen->Height()));
}

TEST_F(StaticHintTest, APlainHintIsRegularOnBlueAndLeavesThePointer) {
  ShowStaticHint(Hint, true, true, false, false);
  Mouse->SetCursorPos(Point(2, 3));
  // moveMouse is set on purpose: the plain look must ignore it.
  ShowStaticHint(Hint, false, false, true, false);
  EXPECT_FALSE(Hint->Visible());
  EXPECT_EQ(Hint->Font()->Style(), 0u);
  EXPECT_EQ(Hint->Color(), 0xF2C8C6);
  EXPECT_EQ(Mouse->CursorPos(), Point(2, 3));
}

}  // namespace
