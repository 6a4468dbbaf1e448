// Playing a WAV file as the program's click and notice sounds do, over Qt Multimedia. One sound plays at a
// time: a new one stops the one still playing, as the system's simple sound call does. Without an audio
// device, or for a file that is missing or cannot be read, nothing plays and the call answers false. Main
// thread only (the sound lives in the Qt event loop).
#pragma once

#include <functional>

#include "platform/rtl/sys_types.h"

// Plays the WAV file (a Windows path). Async returns at once and lets it play on; otherwise the call returns
// when the sound has ended. True when it started playing.
bool PlayWaveFile(const AnsiString& FileName, bool Async);

// The system's default notice sound (the one played in place of a file that is missing). True when a sound
// could be given.
bool PlayDefaultSound();

// Who plays the sounds: when set, every PlayWaveFile and PlayDefaultSound goes to it instead of the audio
// device (an empty file name stands for the default sound), and its answer is returned. Tests set it to hear
// what was asked; nullptr gives the device back.
using TSoundPlayer = std::function<bool(const AnsiString& FileName, bool Async)>;
void SetSoundPlayer(TSoundPlayer Player);
