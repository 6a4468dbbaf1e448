// Test helper: while it lives, every sound goes to a list instead of the device, the sound folder is
// "C:\Prog\Sound" and the switch is as the test sets it; all three are put back afterwards. A file whose
// name holds "missing" cannot be played; the default sound is heard as "".
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "base/folders.h"
#include "base/sounds.h"
#include "platform/vcl/sound.h"

class THeardSounds {
 public:
  explicit THeardSounds(bool switchOn = true) : FSwitch(SoundSwitch), FFolder(SoundFolder) {
    SoundSwitch = switchOn;
    SoundFolder = "C:\\Prog\\Sound";
    SetSoundPlayer([this](const AnsiString& file, bool async) {
      EXPECT_TRUE(async);
      Heard.push_back(file.empty() ? file : file.substr(FFolderPrefix.size()));
      return file.find("missing") == AnsiString::npos;
    });
  }
  ~THeardSounds() {
    SetSoundPlayer(nullptr);
    SoundSwitch = FSwitch;
    SoundFolder = FFolder;
  }
  THeardSounds(const THeardSounds&) = delete;
  THeardSounds& operator=(const THeardSounds&) = delete;

  // File names without the folder, in the order played.
  std::vector<AnsiString> Heard;

 private:
  bool FSwitch;
  AnsiString FFolder;
  const AnsiString FFolderPrefix = "C:\\Prog\\Sound\\";
};
