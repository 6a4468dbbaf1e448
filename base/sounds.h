// The program's short sounds: numbered WAV files of the sound folder (SoundFolder, folders.h) and the named
// sounds of TSounds, played without waiting through the platform's player, and only while the one
// program-wide SoundSwitch is on. A file that is missing plays nothing and says nothing. Main thread only.
//
//   no  file              no  file              no  file
//    0  beep-24.wav        8  wSubStart.WAV     16  xDefault.wav
//    1  wOK.wav            9  wSubStart.WAV     17  wNO.WAV
//    2  wClose.wav        10  WQui.wav          18  beep-24.wav
//    3  wquest.wav        11  type.wav          19  clickerx.wav
//    4  wArara.wav        12  newalert.wav      20  xMinimize.wav
//    5  wclik.wav         13  online.wav        21  rNo.wav
//    6  wStart.wav        14  clickerx.wav      22  rYes.wav
//    7  wDING.wav         15  xBlocked2.wav     any other: clickerx.wav
#pragma once

#include "platform/rtl/sys_types.h"

class TSpeedButton;

// Sounds play only while it is on. Off until the main menu reads its setting.
extern bool SoundSwitch;

// The named sounds, passed to PlaySoundName by their value names ("PStart", "p_ufu").
enum TSounds { PStart, PEnd, SubStart, SubEnd, Qu, tepodon, Parara, po, Ck, p_get, p_ufu };

// The file of sound number n (table above).
AnsiString SoundFileName(Integer n);
// The value name of a TSounds value ("PStart"), and the file it plays.
AnsiString SoundName(TSounds sound);
AnsiString SoundFileName(TSounds sound);

// Plays SoundFolder + "\" + fileName without waiting, whatever the switch says.
void PlayWaveFile(const AnsiString& fileName);
// While the switch is on: the file of sound number n.
void PlaySoundNo(Integer n);
// While the switch is on: the file of the TSounds value so named (case ignored, as in the value names of
// the language); a name that is no value gives the system beep.
void PlaySoundName(const AnsiString& name);
// Sound 1 when flag is set, else sound 0.
void PlayOkSound(bool flag);
// Sound 8 when flag is set, else sound 15.
void PlayYesNoSound(bool flag);
// PlaySoundName of SubStart when flag is set, else of po.
void PlaySubStartSound(bool flag);

// Plays "wclik.wav" (switch or not) and answers the glyph count of the sound button: 2 while the switch
// state is on, 4 while it is off.
Integer ClickSoundGlyphs(bool switchState);
// Gives the sound button the glyph count of the present switch.
void ShowSoundSwitch(TSpeedButton* button);
// Flips the switch and shows it on the button.
void ToggleSoundSwitch(TSpeedButton* button);
