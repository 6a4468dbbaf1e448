// The mail program's sounds and pointer guidance: its numbered click sounds from the sound folder, played only
// while the program-wide sound switch is on, the pointer carried onto the control the user should press next,
// and the highlight of a control. The sound folder is the base library's SoundFolder, the switch its
// SoundSwitch (sounds.h), one for the whole program. Main thread only.
#pragma once

#include "base/sounds.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/controls.h"

// The colour HighlightControl paints a control in, and the colour the control had before (clNone until a
// control was highlighted).
inline constexpr TColor kHighlightColorInMail = static_cast<TColor>(0x4080FF);
extern TColor HighlightedControlColor;

// The file name of sound n: 0 "wNO.wav", 1 "wOK.wav", 2 "wClose.wav", 3 "wquest.wav", 4 "wArara.wav",
// 5 "wclik.wav", 6 "wStart.wav", 7 "wDING.wav", 8 and 9 "wSubStart.WAV", 10 "WQui.wav", 11 "type.wav",
// 12 "newalert.wav", 13 "online.wav", any other "clickerx.wav".
AnsiString SoundFileNameInMail(Integer n);

// Plays SoundFolder + "\" + the name without waiting, whatever the switch says; a file that cannot be played
// gives the system's default sound instead.
void PlayWaveFileInMail(const AnsiString& FileName);
// Sound n, only while the switch is on.
void PlaySoundNoInMail(Integer n);
// Sound 1 when the flag is set, else sound 0.
void PlayOkSoundInMail(bool Flag);

// Plays the sound, then puts the pointer on the control: kind 0 15 px below its top, 1 its middle, 2 15 px
// above its bottom (all at half width), 3 10 px right of it at half height (other kinds: its top at half
// width); then focuses the control when it can take the focus, ignoring a failure to do so.
void MoveMouseToControlInMail(TControl* Control, Integer SoundNo, Integer Kind);

// Remembers the control's colour in HighlightedControlColor, paints the control in kHighlightColorInMail and
// plays sound 5.
void HighlightControl(TControl* Control);
