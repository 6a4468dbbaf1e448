// The glyphs the data folder ships in its text folder (BTextFolder) for the buttons that show a picture in
// place of a caption: the main menu's receive and greeting buttons and the sound switch of every screen of
// both programs. The data folder's generator draws them (data/dish_pictures.h); a folder that lacks one
// gives its button a caption instead, so that every button still says what it does. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/bitmap.h"

class TSpeedButton;

// The receive button: an envelope and an arrow into the tray.
extern const char* const kMenuRecvGlyph;   // "MenuRecv.bmp"
// The greeting button: a face that smiles.
extern const char* const kMenuGreetGlyph;  // "MenuAisatu.bmp"
// The sound switch: four 16 x 16 cells side by side (the speaker, its sound waves, and both again pressed);
// the button shows two cells, speaker and waves, while the sound is on and the speaker alone while it is
// off (ShowSoundSwitch, base/sounds.h).
extern const char* const kMenuSoundGlyph;  // "MenuSound.bmp"

// Reads the text folder's glyph FileName into Glyph; false where the folder lacks the file or it is no picture.
bool ReadShippedGlyph(const char* FileName, TBitmap& Glyph);

// Gives Button (a speed button of any kind) the shipped glyph FileName, or, where the folder lacks it, the
// caption Fallback.
template <typename TButton>
void LoadShippedGlyph(TButton* Button, const char* FileName, const AnsiString& Fallback) {
  TBitmap glyph;
  if (ReadShippedGlyph(FileName, glyph)) {
    Button->SetGlyph(&glyph);
  } else {
    Button->SetCaption(Fallback);
  }
}

// A sound switch's face: the shipped glyph ("音" without it), whose cells ShowSoundSwitch then picks.
void LoadSoundSwitchGlyph(TSpeedButton* Button);
