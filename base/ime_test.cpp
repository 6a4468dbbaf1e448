/*
 * Checks the list as well as the result of the reading lookup, because a failed call must empty
 * the list too. The dictionary folder stays set between tests, so the test that takes the
 * dictionary away resets it at its end.
 */
#include "base/ime.h"

#include <gtest/gtest.h>

#include "platform/os/reading.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/forms.h"

namespace {

TEST(ImeTest, ReadingsOfAControlAreListedOnceInTheAskedWidth) {
  if (!ReadingDictionaryAvailable()) GTEST_SKIP() << "no reading dictionary on this machine";
  TForm form(nullptr);
  TEdit edit(&form);
  edit.SetParent(&form);
  edit.SetText("山田");
  TStringList list;
  // A leftover entry would raise the counts below if the call did not clear the list.
  list.Add("old");
  ASSERT_TRUE(ImeReadingsOfControl(&edit, &list, false));
  ASSERT_EQ(list.Count(), 1);  // hiragana and katakana agree in half width
  EXPECT_EQ(Cp932ToUtf8(list[0]), Cp932ToUtf8("ﾔﾏﾀﾞ"));
  ASSERT_TRUE(ImeReadingsOfControl(&edit, &list, true));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(Cp932ToUtf8(list[0]), Cp932ToUtf8("やまだ"));
  EXPECT_EQ(Cp932ToUtf8(list[1]), Cp932ToUtf8("ヤマダ"));
}

TEST(ImeTest, NoControlNoTextOrNoReadingGivesFalseAndAnEmptyList) {
  TForm form(nullptr);
  TEdit edit(&form);
  edit.SetParent(&form);
  TStringList list;
  list.Add("old");
  EXPECT_FALSE(ImeReadingsOfControl(nullptr, &list, false));
  EXPECT_EQ(list.Count(), 0);
  list.Add("old");
  // The edit has no text yet, so this call fails before a reading is looked up.
  EXPECT_FALSE(ImeReadingsOfControl(&edit, &list, false));
  EXPECT_EQ(list.Count(), 0);
  SetReadingDictionaryFolder("/nonexistent/dictionary");
  edit.SetText("山田");
  list.Add("old");
  EXPECT_FALSE(ImeReadingsOfControl(&edit, &list, true));
  EXPECT_EQ(list.Count(), 0);
  SetReadingDictionaryFolder("");
}

}  // namespace
