#include "base/shipped_glyphs.h"

#include "base/folders.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/vcl/buttons.h"

const char* const kMenuRecvGlyph = "MenuRecv.bmp";
const char* const kMenuGreetGlyph = "MenuAisatu.bmp";
const char* const kMenuSoundGlyph = "MenuSound.bmp";

bool ReadShippedGlyph(const char* FileName, TBitmap& Glyph) {
  const AnsiString path = BTextFolder + "\\" + FileName;
  if (!FileExists(path)) return false;
  // A file that cannot be read is no glyph: the button takes its caption and the screen still opens.
  try {
    Glyph.LoadFromFile(path);
  } catch (const Exception&) {
    return false;
  }
  return !Glyph.Empty();
}

void LoadSoundSwitchGlyph(TSpeedButton* Button) { LoadShippedGlyph(Button, kMenuSoundGlyph, "音"); }
