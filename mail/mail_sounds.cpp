/*
 * Routes numbered sounds through SoundSwitch to the unconditional file player, so moving the
 * pointer and highlighting a control still do their visible work while the switch is off.
 */
#include "mail/mail_sounds.h"

#include "base/folders.h"
#include "base/mouse_pointer.h"
#include "platform/vcl/sound.h"

TColor HighlightedControlColor = clNone;

AnsiString SoundFileNameInMail(Integer n) {
  switch (n) {
    case 0: return "wNO.wav";
    case 1: return "wOK.wav";
    case 2: return "wClose.wav";
    case 3: return "wquest.wav";
    case 4: return "wArara.wav";
    case 5: return "wclik.wav";
    case 6: return "wStart.wav";
    case 7: return "wDING.wav";
    case 8:
    case 9: return "wSubStart.WAV";
    case 10: return "WQui.wav";
    case 11: return "type.wav";
    case 12: return "newalert.wav";
    case 13: return "online.wav";
    default: return "clickerx.wav";
  }
}

void PlayWaveFileInMail(const AnsiString& FileName) {
  if (!PlayWaveFile(SoundFolder + "\\" + FileName, true)) PlayDefaultSound();
}

void PlaySoundNoInMail(Integer n) {
  // The switch is tested here and not in PlayWaveFileInMail, so a caller with its own file name
  // bypasses it.
  if (SoundSwitch) PlayWaveFileInMail(SoundFileNameInMail(n));
}

void PlayOkSoundInMail(bool Flag) { PlaySoundNoInMail(Flag ? 1 : 0); }

void MoveMouseToControlInMail(TControl* Control, Integer SoundNo, Integer Kind) {
  PlaySoundNoInMail(SoundNo);
  PutPointerOnControl(Control, Kind);
}

void HighlightControl(TControl* Control) {
  if (Control == nullptr) return;
  // Read before SetColor replaces it; the variable holds one colour, that of the latest
  // highlighted control.
  HighlightedControlColor = Control->Color();
  Control->SetColor(kHighlightColorInMail);
  PlaySoundNoInMail(5);
}
