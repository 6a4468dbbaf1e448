/*
 * Copies a stored day out of the program-wide day state and paints it on a viewing screen's grid
 * and meal frames. Loading lets the shared routine fill the globals, copies the result into the
 * caller's matrix and photo names, and then puts the globals back. Showing works from those copies
 * and borrows only the global photo names, for the one call that reads them. Both borrowings are
 * guard objects, so the globals return on every way out of the scope, early returns included.
 */
#include "app/days/saved_day_view.h"

#include <algorithm>

#include "app/clients/dish_printouts.h"
#include "app/clients/photo_frame.h"
#include "app/meal_record.h"
#include "app/meal_record_eval.h"
#include "base/file_dialogs.h"
#include "base/text_utils.h"
#include "controls/shine_speed_button.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/picture.h"

namespace {

// The day matrices, the photo names and the row notes the program holds for the daily record screen, kept
// while a viewing screen borrows the loading routine that works on them.
class TDayGlobalsKeeper {
 public:
  TDayGlobalsKeeper()
      : FWork(ShokujiWork), FRows(ShokujiRows), FSpare(ShokujiSpare), FHyouka(CurHyouka) {
    std::copy(std::begin(MealPhotos), std::end(MealPhotos), FPhotos.begin());
    std::copy(std::begin(RowNotes), std::end(RowNotes), FNotes.begin());
    FNoteLines.Assign(RowNoteLines());
  }
  ~TDayGlobalsKeeper() {
    ShokujiWork = FWork;
    ShokujiRows = FRows;
    ShokujiSpare = FSpare;
    CurHyouka = FHyouka;
    std::copy(FPhotos.begin(), FPhotos.end(), std::begin(MealPhotos));
    std::copy(FNotes.begin(), FNotes.end(), std::begin(RowNotes));
    RowNoteLines()->Assign(&FNoteLines);
  }
  // A copy would write the kept state back a second time, over whatever had changed since the
  // first.
  TDayGlobalsKeeper(const TDayGlobalsKeeper&) = delete;
  TDayGlobalsKeeper& operator=(const TDayGlobalsKeeper&) = delete;

 private:
  TShokujiRows FWork;
  TShokujiRows FRows;
  TShokujiRow FSpare;
  TShokujiHyouka FHyouka;
  std::array<AnsiString, 4> FPhotos;
  std::array<TRowNote, kShokujiDishRows> FNotes;
  TStringList FNoteLines;
};

}  // namespace

bool LoadSavedDayView(const AnsiString& Code, TDateTime Day, TShokujiRows& Rows, std::array<AnsiString, 4>& Photos) {
  InitMatrix(Rows);
  Photos = {};
  // Must exist before LoadDay overwrites the globals. It restores them after the results are
  // copied out below, so Rows must not be ShokujiRows itself: the restore would replace the loaded
  // day.
  const TDayGlobalsKeeper kept;
  Integer hyouka = 0;
  if (!LocateDay(Code, Day, hyouka)) return false;
  TSsavKeyKoz key;
  ClearSsavKey(key);
  key.Kind = 0;
  key.LabelStr.clear();
  key.Sday = Day;
  key.Kcode = Code;
  LoadDay(key);
  Rows = ShokujiRows;
  std::copy(std::begin(MealPhotos), std::end(MealPhotos), Photos.begin());
  return true;
}

// Each sum starts from zero and replaces the old total, so repeated calls do not add up.
void SumDishRows(TShokujiRows& Rows) {
  TShokujiRow& totals = Rows[kShokujiTotalRow];
  for (Integer v = 1; v <= 9; ++v) {
    double sum = 0;
    for (Integer r = 1; r <= kShokujiDishRows; ++r) sum += Rows[r].Val[v];
    totals.Val[v] = sum;
  }
}

// Swaps that overlap must end in reverse order, or an inner day's names stay behind.
TPhotoNamesSwap::TPhotoNamesSwap(const std::array<AnsiString, 4>& Photos) {
  std::copy(std::begin(MealPhotos), std::end(MealPhotos), FKept.begin());
  std::copy(Photos.begin(), Photos.end(), std::begin(MealPhotos));
}

TPhotoNamesSwap::~TPhotoNamesSwap() { std::copy(FKept.begin(), FKept.end(), std::begin(MealPhotos)); }

TImage* MealFrameRowImage(const std::array<TGzDispFm*, 4>& Frames, Integer Row) {
  // Row 14 gives 13 / 6 = 2 and 13 % 6 = 1: frame 2, second picture.
  if (Row >= 1 && Row <= 18) return Frames[(Row - 1) / 6]->Img[(Row - 1) % 6];
  if (Row == 19) return Frames[3]->Img[0];
  if (Row == 20) return Frames[3]->Img[1];
  return nullptr;
}

void ShowSavedDayView(TStringGrid* Grid, const std::array<TGzDispFm*, 4>& Frames, TShokujiRows& Rows,
                      const std::array<AnsiString, 4>& Photos) {
  for (Integer r = 1; r <= kShokujiDishRows; ++r) {
    const TShokujiRow& row = Rows[r];
    Grid->SetCells(0, r, row.DispName);
    for (Integer v = 1; v <= 9; ++v) Grid->SetCells(v, r, FloatToTextBlankZero(row.Val[v]));
    // Not null here, as r stays within 1 to 20.
    TImage* image = MealFrameRowImage(Frames, r);
    if (row.Gazou.empty()) {
      image->Picture()->Assign(nullptr);
    } else {
      // A name that would reach outside the picture folder is treated as a missing file.
      const AnsiString path = DishPicturePath(row.Gazou);
      if (!path.empty()) LoadPictureIfExists(image->Picture(), path);
    }
  }
  SumDishRows(Rows);
  {
    // The inner block ends the swap right after the buttons are set.
    const TPhotoNamesSwap photos(Photos);
    GzDispSetPhotoGlyphs(Frames[0]->SBtn1, Frames[1]->SBtn1, Frames[2]->SBtn1, false, Frames[3]->SBtn1);
  }
  const TShokujiRow& totals = Rows[kShokujiTotalRow];
  for (Integer v = 1; v <= 9; ++v) Grid->SetCells(v, kShokujiTotalRow, FloatToTextBlankZero(totals.Val[v]));
}
