/*
 * Plays sounds by number, by name and by flag, and compares the file names that THeardSounds
 * collected with the expected ones, in order. The bool given to THeardSounds is the state of
 * SoundSwitch the test runs under, so one recorder with true and one with false cover both sides
 * of the switch. The button test also reads SoundSwitch itself after each flip.
 */
#include "base/sounds.h"

#include <gtest/gtest.h>

#include "base/heard_sounds.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/forms.h"

namespace {

using Files = std::vector<AnsiString>;

TEST(SoundsTest, EveryNumberPlaysItsFileWhileTheSwitchIsOnAndNothingWhileOff) {
  const char* const files[] = {
      "beep-24.wav",  "wOK.wav",       "wClose.wav",    "wquest.wav",    "wArara.wav",   "wclik.wav",
      "wStart.wav",   "wDING.wav",     "wSubStart.WAV", "wSubStart.WAV", "WQui.wav",     "type.wav",
      "newalert.wav", "online.wav",    "clickerx.wav",  "xBlocked2.wav", "xDefault.wav", "wNO.WAV",
      "beep-24.wav",  "clickerx.wav",  "xMinimize.wav", "rNo.wav",       "rYes.wav",     "clickerx.wav",
  };
  // 23 is one past the last valid number; its entry in files is the fallback click.
  for (Integer n = 0; n <= 23; ++n) {
    SCOPED_TRACE(n);
    {
      // The inner scope ends this recorder before the one with the switch off begins, so neither
      // sees the other's plays.
      THeardSounds on(true);
      PlaySoundNo(n);
      EXPECT_EQ(on.Heard, Files{files[n]});
    }
    THeardSounds off(false);
    PlaySoundNo(n);
    EXPECT_TRUE(off.Heard.empty());
  }
  THeardSounds on(true);
  PlaySoundNo(-1);
  PlaySoundNo(1000);
  EXPECT_EQ(on.Heard, (Files{"clickerx.wav", "clickerx.wav"}));
}

TEST(SoundsTest, NamedSoundsPlayTheirFilesAndAnUnknownNameBeeps) {
  // The last two rows are the special ones: "pstart" shows that case is ignored, and "Nothing"
  // expects one empty entry, which is how the system beep is recorded.
  const struct {
    const char* Name;
    const char* File;
  } cases[] = {{"PStart", "wStart.wav"},  {"PEnd", "wDING.wav"},     {"SubStart", "wSubStart.WAV"},
               {"SubEnd", "wSubStart.WAV"}, {"Qu", "WQui.wav"},      {"tepodon", "type.wav"},
               {"Parara", "newalert.wav"}, {"po", "online.wav"},     {"Ck", "clickerx.wav"},
               {"p_get", "WQui.wav"},      {"p_ufu", "xMinimize.wav"}, {"pstart", "wStart.wav"},
               {"Nothing", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      THeardSounds on(true);
      PlaySoundName(c.Name);
      EXPECT_EQ(on.Heard, Files{c.File});
    }
    THeardSounds off(false);
    PlaySoundName(c.Name);
    EXPECT_TRUE(off.Heard.empty());
  }
  EXPECT_EQ(SoundName(p_ufu), "p_ufu");
}

TEST(SoundsTest, AnswerSoundsFollowTheirFlags) {
  THeardSounds on(true);
  PlayOkSound(true);
  PlayOkSound(false);
  PlayYesNoSound(true);
  PlayYesNoSound(false);
  PlaySubStartSound(true);
  PlaySubStartSound(false);
  EXPECT_EQ(on.Heard, (Files{"wOK.wav", "beep-24.wav", "wSubStart.WAV", "xBlocked2.wav", "wSubStart.WAV",
                             "online.wav"}));
}

TEST(SoundsTest, WaveFilesAndTheSoundButtonClickPlayWhateverTheSwitchSays) {
  THeardSounds off(false);
  PlayWaveFile("missing.wav");  // cannot be played: no default sound instead
  EXPECT_EQ(ClickSoundGlyphs(true), 2);
  EXPECT_EQ(ClickSoundGlyphs(false), 4);
  // The switch is off here, yet both clicks are heard: the bool given to ClickSoundGlyphs picks
  // the glyph count and does not decide whether it plays.
  EXPECT_EQ(off.Heard, (Files{"missing.wav", "wclik.wav", "wclik.wav"}));
}

TEST(SoundsTest, TheSoundButtonShowsAndFlipsTheSwitch) {
  THeardSounds sounds(true);
  TForm form(nullptr);
  TSpeedButton button(&form);
  ShowSoundSwitch(&button);
  EXPECT_EQ(button.NumGlyphs(), 2);
  ToggleSoundSwitch(&button);
  EXPECT_FALSE(SoundSwitch);
  EXPECT_EQ(button.NumGlyphs(), 4);
  ToggleSoundSwitch(&button);
  EXPECT_TRUE(SoundSwitch);
  EXPECT_EQ(button.NumGlyphs(), 2);
  // One click comes from ShowSoundSwitch and one from each of the two toggles, including the one
  // that turned sounds off.
  EXPECT_EQ(sounds.Heard, (Files{"wclik.wav", "wclik.wav", "wclik.wav"}));
}

}  // namespace
