/*
 * Turns a sound number, a TSounds value or a name into a WAV file name through two constant
 * tables, and plays that file from the sound folder. PlaySoundNo and PlaySoundName test
 * SoundSwitch before they play, and the flag helpers go through them. PlayWaveFile does not test
 * it, so the click of the sound button is heard even while sounds are off.
 */
#include "base/sounds.h"

#include "base/folders.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/sound.h"

bool SoundSwitch = false;

namespace {

struct TNamedSound {
  const char* Name;
  const char* File;
};

// In the order of TSounds.
constexpr TNamedSound kNamedSounds[] = {
    {"PStart", "wStart.wav"},    {"PEnd", "wDING.wav"},   {"SubStart", "wSubStart.WAV"},
    {"SubEnd", "wSubStart.WAV"}, {"Qu", "WQui.wav"},      {"tepodon", "type.wav"},
    {"Parara", "newalert.wav"},  {"po", "online.wav"},    {"Ck", "clickerx.wav"},
    {"p_get", "WQui.wav"},       {"p_ufu", "xMinimize.wav"},
};

constexpr const char* kNumberedSounds[] = {
    "beep-24.wav",   "wOK.wav",      "wClose.wav",   "wquest.wav",   "wArara.wav",    "wclik.wav",
    "wStart.wav",    "wDING.wav",    "wSubStart.WAV", "wSubStart.WAV", "WQui.wav",    "type.wav",
    "newalert.wav",  "online.wav",   "clickerx.wav", "xBlocked2.wav", "xDefault.wav", "wNO.WAV",
    "beep-24.wav",   "clickerx.wav", "xMinimize.wav", "rNo.wav",      "rYes.wav",
};

constexpr Integer kNumberedSoundCount = sizeof(kNumberedSounds) / sizeof(kNumberedSounds[0]);

}  // namespace

AnsiString SoundFileName(Integer n) {
  // The table has 23 files, so 0 to 22 are looked up, while -1 and 23 give the click instead of
  // reading outside the array.
  if (n < 0 || n >= kNumberedSoundCount) return "clickerx.wav";
  return kNumberedSounds[n];
}

// The value itself is the row index, without a range test: a new TSounds value needs its row at
// the same position.
AnsiString SoundName(TSounds sound) { return kNamedSounds[sound].Name; }

AnsiString SoundFileName(TSounds sound) { return kNamedSounds[sound].File; }

void PlayWaveFile(const AnsiString& fileName) {
  // Played by name with no default sound in its place: a missing file is silent.
  PlayWaveFile(SoundFolder + "\\" + fileName, true);
}

void PlaySoundNo(Integer n) {
  if (SoundSwitch) PlayWaveFile(SoundFileName(n));
}

void PlaySoundName(const AnsiString& name) {
  if (!SoundSwitch) return;
  for (const TNamedSound& sound : kNamedSounds) {
    if (SameText(name, sound.Name)) {
      PlayWaveFile(AnsiString(sound.File));
      return;
    }
  }
  // The system beep stands for a name no sound has.
  PlayDefaultSound();
}

void PlayOkSound(bool flag) { PlaySoundNo(flag ? 1 : 0); }

void PlayYesNoSound(bool flag) { PlaySoundNo(flag ? 8 : 15); }

void PlaySubStartSound(bool flag) { PlaySoundName(SoundName(flag ? SubStart : po)); }

Integer ClickSoundGlyphs(bool switchState) {
  PlayWaveFile(AnsiString("wclik.wav"));
  return switchState ? 2 : 4;
}

void ShowSoundSwitch(TSpeedButton* button) {
  const Integer glyphs = ClickSoundGlyphs(SoundSwitch);
  if (button != nullptr) button->SetNumGlyphs(glyphs);
}

void ToggleSoundSwitch(TSpeedButton* button) {
  // The flip comes first so that the button shows the new state: from on to off it gets 4 glyphs.
  SoundSwitch = !SoundSwitch;
  ShowSoundSwitch(button);
}
