#include "base/static_hint.h"

#include <gtest/gtest.h>

#include "platform/vcl/forms.h"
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
  TPoint Centre() const { return Hint->ClientToScreen(Point(60, 20)); }
  TForm Form{nullptr};
  TLabel* Hint = nullptr;
};

TEST_F(StaticHintTest, AHighlightedHintIsBoldOnPinkAndBringsThePointerOnlyWhenAsked) {
  Mouse->SetCursorPos(Point(1, 1));
  Hint->Font()->SetStyle(fsItalic);
  ShowStaticHint(Hint, true, true, false, false);
  EXPECT_TRUE(Hint->Visible());
  EXPECT_EQ(Hint->Font()->Style(), static_cast<TFontStyles>(fsBold));
  EXPECT_EQ(Hint->Color(), 0xFFF4FF);
  EXPECT_EQ(Mouse->CursorPos(), Point(1, 1));
  ShowStaticHint(Hint, true, true, true, true);
  EXPECT_EQ(Mouse->CursorPos(), Centre());
}

TEST_F(StaticHintTest, APlainHintIsRegularOnBlueAndLeavesThePointer) {
  ShowStaticHint(Hint, true, true, false, false);
  Mouse->SetCursorPos(Point(2, 3));
  ShowStaticHint(Hint, false, false, true, false);
  EXPECT_FALSE(Hint->Visible());
  EXPECT_EQ(Hint->Font()->Style(), 0u);
  EXPECT_EQ(Hint->Color(), 0xF2C8C6);
  EXPECT_EQ(Mouse->CursorPos(), Point(2, 3));
}

}  // namespace
