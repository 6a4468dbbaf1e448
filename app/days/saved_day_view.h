// A saved day loaded for a screen that only shows it: the day's dishes go into the screen's own matrix and
// photo names, and the program's day matrices, photo names and row notes, which the loading routine works
// on, are given back as they were. Main thread only.
#pragma once

#include <array>

#include "app/meal_record_rows.h"
#include "platform/rtl/sys_types.h"

class TGzDispFm;
class TImage;
class TStringGrid;

// The client's day record of Day into Rows (rows 1-20) and Photos; false, with both emptied, without one.
bool LoadSavedDayView(const AnsiString& Code, TDateTime Day, TShokujiRows& Rows, std::array<AnsiString, 4>& Photos);
// Row 21 of Rows := the sums of rows 1 to 20.
void SumDishRows(TShokujiRows& Rows);

// The picture place of dish row Row (1-20) among the four meal frames: rows 1-18 Img1 to Img6 of frames 0
// to 2, row 19 Img4 and row 20 Img2 of frame 3; nullptr for any other row.
TImage* MealFrameRowImage(const std::array<TGzDispFm*, 4>& Frames, Integer Row);
// Rows 1-20 of the day in Grid (name and nine values) with their pictures from the picture folder, row 21
// summed and shown, and the photo buttons of the meals that have a photo.
void ShowSavedDayView(TStringGrid* Grid, const std::array<TGzDispFm*, 4>& Frames, TShokujiRows& Rows,
                      const std::array<AnsiString, 4>& Photos);

// The photo routines of the meal frames read the program's photo names: while one runs they are the
// screen's day's.
class TPhotoNamesSwap {
 public:
  explicit TPhotoNamesSwap(const std::array<AnsiString, 4>& Photos);
  ~TPhotoNamesSwap();
  TPhotoNamesSwap(const TPhotoNamesSwap&) = delete;
  TPhotoNamesSwap& operator=(const TPhotoNamesSwap&) = delete;

 private:
  std::array<AnsiString, 4> FKept;
};
