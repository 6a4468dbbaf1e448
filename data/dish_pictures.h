// The pictures the programs ship for the starter dishes and for the buttons that show a glyph for a caption,
// drawn through the canvas as the guide pictures are (no photos). A dish's picture is its name on a plate
// whose rim is split into the colours of its food groups as the spinning top paints them (a set meal takes
// the groups of its dishes; a dish of no group, a drink or a sweet, the colour of the top's string), saved as
// the JPEG its picture field names in the dish picture folder. The buttons' glyphs are bitmaps in the text
// folder that the buttons load when their form is made. Main thread.
#pragma once

#include <vector>

#include "base/shipped_glyphs.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/graphics.h"

class TBitmap;

constexpr Integer kDishPictureWidth = 160;
constexpr Integer kDishPictureHeight = 120;

// The rim colour of a dish that belongs to no food group (嗜好品, 菓子).
extern const TColor kDishTreatColor;

// A starter dish's picture as the generator draws it: Name on the plate, one rim sector per colour (in the
// order given; none gives the treat colour).
struct TDishPicture {
  AnsiString FileName;
  AnsiString Name;
  std::vector<TColor> Colors;
};

// The pictures of the starter dishes that have a picture name (Gazou), in the starter table's order.
std::vector<TDishPicture> StarterDishPictures();

// Where the rim of a picture can be sampled: the middle of sector i of Count, picture coordinates.
TPoint DishRimPoint(Integer Sector, Integer Count);

// Draws one picture into a bitmap of kDishPictureWidth x kDishPictureHeight.
void DrawDishPicture(const TDishPicture& Picture, TBitmap* Target);

// Draws every starter dish's picture as a JPEG into the folder (a Windows path).
void DrawDishPictures(const AnsiString& Folder);

// ---- The main menu's glyphs ----

// The files are named in base/shipped_glyphs.h, where the buttons load them from the text folder.
// The glyphs' background, which the buttons leave transparent (it is each bitmap's bottom-left pixel).
extern const TColor kMenuGlyphBackground;

// Draws the three glyphs into the folder (a Windows path).
void DrawMenuGlyphs(const AnsiString& Folder);
