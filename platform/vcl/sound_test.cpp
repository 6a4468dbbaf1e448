#include "platform/vcl/sound.h"

#include <gtest/gtest.h>

#include "platform/rtl/files.h"
#include "platform/rtl/string_list.h"

namespace {

// A file that is missing, or is no sound at all, must never be reported as played (the callers fall back
// to the default sound on false).
TEST(PlayWaveFile, MissingOrUnreadableFileIsNotPlayed) {
  TStringList junk;
  junk.Add("not a wave file");
  junk.SaveToFile("C:\\junk.wav");
  struct Case {
    const char* Name;
    AnsiString File;
    bool Async;
  } cases[] = {
      {"missing", "C:\\no_such_sound.wav", true},
      {"missing, waited for", "C:\\no_such_sound.wav", false},
      {"empty name", "", true},
      {"not a sound", "C:\\junk.wav", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(PlayWaveFile(c.File, c.Async));
  }
}

TEST(PlayWaveFile, InstalledPlayerHearsEveryRequestInsteadOfTheDevice) {
  std::vector<std::pair<AnsiString, bool>> heard;
  SetSoundPlayer([&](const AnsiString& file, bool async) {
    heard.emplace_back(file, async);
    return true;
  });
  EXPECT_TRUE(PlayWaveFile("C:\\x\\wOK.wav", true));
  EXPECT_TRUE(PlayDefaultSound());
  SetSoundPlayer(nullptr);
  EXPECT_FALSE(PlayWaveFile("C:\\x\\wOK.wav", true));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].first, "C:\\x\\wOK.wav");
  EXPECT_TRUE(heard[0].second);
  EXPECT_EQ(heard[1].first, "");
}

}  // namespace
