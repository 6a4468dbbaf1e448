/*
 * Checks the colour names in both directions: table names, the hexadecimal fallback, case, plain
 * numbers and texts that must be refused.
 */
#include "platform/vcl/color_names.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace {

TEST(ColorNames, NamedColoursWriteTheirNameAndOthersTheirHexNumber) {
  const struct {
    TColor Color;
    const char* Text;
  } cases[] = {
      {clBlack, "clBlack"},      {clRed, "clRed"},         {clSilver, "clSilver"},  {clGray, "clGray"},
      {clBtnFace, "clBtnFace"},  {clWindowText, "clWindowText"}, {clNone, "clNone"},
      {0xFFF4FF, "$00FFF4FF"},   {0x000001, "$00000001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ColorToString(c.Color), c.Text);
    EXPECT_EQ(StringToColor(c.Text), c.Color);  // what is written reads back
  }
}

TEST(ColorNames, NamesIgnoreCaseNumbersReadInAnyIntegerFormAndOtherTextsFail) {
  EXPECT_EQ(StringToColor("CLBLACK"), clBlack);
  EXPECT_EQ(StringToColor("clltgray"), clLtGray);
  // 16711680 is $FF0000: blue sits in the highest of the three colour bytes and red in the lowest,
  // so $0000FF is clRed.
  EXPECT_EQ(StringToColor("16711680"), clBlue);
  EXPECT_EQ(StringToColor("$0000FF"), clRed);
  EXPECT_THROW(StringToColor("clPink"), EConvertError);
  EXPECT_THROW(StringToColor(""), EConvertError);
  // An arbitrary value, there to show that a failed lookup does not touch the output.
  TColor color = 7;
  EXPECT_FALSE(IdentToColor("Black", color));
  EXPECT_EQ(color, 7);  // left as it was
}

}  // namespace
