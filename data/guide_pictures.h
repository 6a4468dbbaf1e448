// The guide pictures the programs ship in their text folder: the spinning top of the food balance guide in the
// food-group colours, still ("Koma0.gif") and turning ("Tavelin0.gif"), and the turning top with the mark of a
// day's evaluation ("Tavelin21.gif" ◎, "Tavelin23.gif" ○, "Tavelin24.gif" △, "Tavelin22.gif" ×, the last one
// leaning as a top about to fall). Drawn through the canvas, saved as GIF. Main thread.
#pragma once

#include <vector>

#include "platform/rtl/sys_types.h"
#include "platform/vcl/graphics.h"

// The food-group colours of the top's bands, top to bottom: 主食, 副菜, 主菜, then 乳製品 (left) and 果物
// (right) side by side.
extern const TColor kTopGroupColors[5];

// Where a band's colour can be sampled in an upright top: the centre of band i of kTopGroupColors, picture
// coordinates.
TPoint TopBandCentre(Integer Band);

// The mark colours by evaluation class 0 ◎, 1 ○, 2 △, 3 ×, and a point on each mark's stroke.
extern const TColor kTopMarkColors[4];
TPoint TopMarkPoint(Integer Class);

// The pictures' file names, and the evaluation class each shows (-1: no mark; 4: the still top).
struct TGuidePicture {
  const char* FileName;
  Integer Class;
};
extern const std::vector<TGuidePicture> kGuidePictures;

// Draws every guide picture into the folder (a Windows path). Raises the picture's errors.
void DrawGuidePictures(const AnsiString& Folder);
