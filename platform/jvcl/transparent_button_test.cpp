/*
 * Grabs a teal form with the button on it to see that the button adds no face, then shows the form
 * and presses the button once.
 */
#include "platform/jvcl/transparent_button.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

TEST(TransparentButton, ItsParentShowsThroughItAndAClickFiresOnClick) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  form.SetColor(clTeal);
  auto* button = new TJvTransparentButton(&form);
  button->SetParent(&form);
  button->SetBounds(20, 20, 80, 30);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  const std::unique_ptr<TBitmap> grab(GrabControl(&form));
  // The form is grabbed, not the button, so the background is in the picture. These points are
  // just inside the button's corner and at its centre, 20 + 40 and 20 + 15.
  EXPECT_EQ(QColorToColor(grab->Image().pixelColor(22, 22)), clTeal);
  EXPECT_EQ(QColorToColor(grab->Image().pixelColor(60, 35)), clTeal);
  form.Show();
  PressControl(button);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
