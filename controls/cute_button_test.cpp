/*
 * Drives a TCuteButton on a form with simulated mouse, focus and key input and checks how its
 * bevels answer. The fixture makes a form and a button per test; the tests add further controls,
 * call Show and then read the bevel properties or grabbed pixels. Handlers sample the outer bevel
 * while they run, because the lowered look is gone again once the press returns.
 */
#include "controls/cute_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

namespace {

class CuteButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 100);
    // The form owns the button, so the raw pointer is valid as long as the fixture's form.
    button = new TCuteButton(form.get());
    button->SetParent(form.get());
    button->SetCaption("登録(&T)");
  }
  // Grabs the button afresh at each call, so a handler can see the look of that moment. At serves
  // as both x and y.
  TColor Corner(Integer At) {
    const std::unique_ptr<TBitmap> grab(GrabControl(button));
    return grab->Canvas()->Pixels(At, At);
  }
  std::unique_ptr<TForm> form;
  TCuteButton* button = nullptr;
};

TEST_F(CuteButtonTest, TheOuterBevelShowsRestHoverAndPress) {
  // The focus stays with an edit, so that the button shows its looks without the focus's.
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(150, 0, 80, 24);
  // Puts the edit first in the tab order, although the button was created earlier.
  edit->SetTabOrder(0);
  form->Show();
  EXPECT_EQ(button->Width(), 75);
  EXPECT_EQ(button->Height(), 25);
  EXPECT_TRUE(button->TabStop());
  const TColor light = ColorToRGB(clBtnHighlight);
  const TColor dark = ColorToRGB(clBtnShadow);
  // At rest only the raised inner bevel, at the very edge.
  EXPECT_EQ(button->BevelOuter(), bvNone);
  EXPECT_EQ(Corner(0), light);
  EXPECT_NE(Corner(1), light);
  MouseEnterControl(button);
  EXPECT_EQ(button->BevelOuter(), bvRaised);
  EXPECT_EQ(Corner(0), light);
  EXPECT_EQ(Corner(1), light) << "the inner bevel inside the outer one";
  std::vector<std::string> log;
  TColor pressedCorner = clNone;
  button->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) {
    log.push_back(button->BevelOuter() == bvLowered ? "down lowered" : "down");
    pressedCorner = Corner(0);
  };
  button->OnClick = [&](TObject*) { log.push_back(button->BevelOuter() == bvLowered ? "click lowered" : "click"); };
  PressControl(button);
  EXPECT_EQ(pressedCorner, dark);
  EXPECT_EQ(log, (std::vector<std::string>{"down lowered", "click lowered"}));
  EXPECT_EQ(button->BevelOuter(), bvNone);
  MouseLeaveControl(button);
  EXPECT_EQ(button->BevelOuter(), bvNone);
  button->SetFlat(true);
  EXPECT_EQ(button->BevelInner(), bvNone);
  button->SetFlat(false);
  EXPECT_EQ(button->BevelInner(), bvRaised);
}

TEST_F(CuteButtonTest, FocusKeysAndTheShortcutClickIt) {
  auto* other = new TCuteButton(form.get());
  other->SetParent(form.get());
  other->SetLeft(100);
  form->Show();
  int clicks = 0;
  std::vector<TBevelCut> during;
  button->OnClick = [&](TObject*) {
    ++clicks;
    during.push_back(button->BevelOuter());
  };
  button->SetFocus();
  EXPECT_EQ(button->BevelOuter(), bvRaised);
  SendKey(button, VK_SPACE);
  SendKey(button, VK_RETURN);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(during, (std::vector<TBevelCut>{bvLowered, bvLowered}));
  // The focus is still here after both keys, so the bevel goes back to raised and not to none.
  EXPECT_EQ(button->BevelOuter(), bvRaised);
  other->SetFocus();
  EXPECT_EQ(button->BevelOuter(), bvNone);
  // The key goes to the other button; the T marked in the caption routes it to this one.
  SendKey(other, 'T', ssAlt);
  EXPECT_EQ(clicks, 3);
  button->SetEnabled(false);
  SendKey(other, 'T', ssAlt);
  EXPECT_EQ(clicks, 3) << "a disabled button takes no shortcut";
}

}  // namespace
