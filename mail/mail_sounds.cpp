#include "mail/mail_sounds.h"

#include "base/folders.h"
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
  if (SoundSwitch) PlayWaveFileInMail(SoundFileNameInMail(n));
}

void PlayOkSoundInMail(bool Flag) { PlaySoundNoInMail(Flag ? 1 : 0); }

void MoveMouseToControlInMail(TControl* Control, Integer SoundNo, Integer Kind) {
  PlaySoundNoInMail(SoundNo);
  if (Control == nullptr) return;
  Integer x = Control->Width() / 2;
  Integer y = 0;
  switch (Kind) {
    case 0: y = 15; break;
    case 1: y = Control->Height() / 2; break;
    case 2: y = Control->Height() - 15; break;
    case 3:
      x = Control->Width() + 10;
      y = Control->Height() / 2;
      break;
    default: break;
  }
  Mouse->SetCursorPos(Control->ClientToScreen(Point(x, y)));
  auto* windowed = dynamic_cast<TWinControl*>(Control);
  if (windowed != nullptr && windowed->CanFocus()) {
    try {
      windowed->SetFocus();
    } catch (const Exception&) {
      // The pointer is where it should be; a control that refuses the focus is left as it is.
    }
  }
}

void HighlightControl(TControl* Control) {
  if (Control == nullptr) return;
  HighlightedControlColor = Control->Color();
  Control->SetColor(kHighlightColorInMail);
  PlaySoundNoInMail(5);
}
