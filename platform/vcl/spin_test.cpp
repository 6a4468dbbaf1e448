/*
 * The tests drive the control through its setters and through sent keys, and compare its value,
 * its text and the changes it reports. The second one needs a visible form, because the control
 * drops steps made while its form is hidden.
 */
#include "platform/vcl/spin.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSpinBox>

#include "platform/rtl/numbers.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

TEST(SpinEdit, TheValueKeepsWithinMinAndMaxUnlessBothAreEqual) {
  const struct {
    const char* name;
    Integer min, max, set, expected;
  } cases[] = {
      {"inside", 5, 15, 10, 10},   {"above", 5, 15, 20, 15}, {"below", 5, 15, 2, 5},
      {"no bounds", 0, 0, -7, -7}, {"equal bounds are none", 3, 3, 99, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSpinEdit spin(nullptr);
    spin.SetMinValue(c.min);
    spin.SetMaxValue(c.max);
    spin.SetValue(c.set);
    EXPECT_EQ(spin.Value(), c.expected);
    EXPECT_EQ(spin.Text(), IntToStr(c.expected));
  }
}

TEST(SpinEdit, StepsByIncrementFireOnChangeAndAnEmptyTextReadsAsMinValue) {
  TForm form(nullptr);
  auto* spin = new TSpinEdit(&form);
  spin->SetParent(&form);
  spin->SetMinValue(5);
  spin->SetMaxValue(50);
  spin->SetIncrement(5);
  spin->SetValue(10);
  std::vector<Integer> seen;
  // Reads the value inside the handler, so the list also shows that the new value is in place when
  // OnChange fires.
  spin->OnChange = [&](TObject*) { seen.push_back(spin->Value()); };
  form.Show();
  form.SetActiveControl(spin);
  SendKey(spin, VK_UP);
  SendKey(spin, VK_UP);
  SendKey(spin, VK_DOWN);
  // From 10 in steps of 5: up to 15, up to 20, down to 15.
  EXPECT_EQ(seen, (std::vector<Integer>{15, 20, 15}));
  EXPECT_EQ(form.ActiveControl(), spin);
  static_cast<QSpinBox*>(spin->Widget())->findChild<QLineEdit*>()->clear();
  EXPECT_EQ(spin->Value(), 5);
  // The form going away is no change of the value (its handlers' data may be gone already).
  form.Hide();
  EXPECT_EQ(seen.size(), 3u);
  // The list is declared after the form and destroyed before it, so the handler must not outlive
  // this point.
  spin->OnChange = nullptr;
}

}  // namespace
