/*
 * Captures the error output around NoteSeamNotInstalled and counts the warnings, so that both the
 * first report and the silence on a repeat are checked.
 */
#include "platform/rtl/seams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

size_t Count(const std::string& Text, const std::string& Part) {
  size_t n = 0;
  for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

// The test sandbox turns the check on: a seam used uninstalled is named once per process, however often.
TEST(SeamsTest, ASeamUsedUninstalledIsNamedOnceInATestRun) {
  // The noted names outlive a test, so repeating it within one process would otherwise start with
  // both names already reported.
  ForgetNotedSeams();
  testing::internal::CaptureStderr();
  NoteSeamNotInstalled("SeamsTestFirst");
  NoteSeamNotInstalled("SeamsTestSecond");
  NoteSeamNotInstalled("SeamsTestFirst");
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(1u, Count(text, "the seam SeamsTestFirst was used before it was installed"));
  EXPECT_EQ(1u, Count(text, "the seam SeamsTestSecond was used before it was installed"));

  ForgetNotedSeams();
  testing::internal::CaptureStderr();
  NoteSeamNotInstalled("SeamsTestFirst");
  EXPECT_EQ(1u, Count(testing::internal::GetCapturedStderr(), "the seam SeamsTestFirst was used"));
}

}  // namespace
