// What the weekly sheet's tests check on its drawn grid: the mark image of each column's day level in the
// weight row, and no mark where the column has none; and the comment panel opened as a person opens it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "app/week/week_data.h"
#include "app/week/weekly_sheet.h"
#include "base/pdf_test_tools.h"
#include "controls/smart_grid.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/test_harness.h"

// Grabs the sheet's grid (saved as GrabPath when given) and checks the centre of every column's mark box in
// the weight row against the mark of the week's level for that column.
inline void ExpectWeekMarksDrawn(TRy_CkWeekF* f, const std::string& GrabPath = std::string()) {
  TSmartGrid* g = f->WkCkFm->SG1;
  std::unique_ptr<TBitmap> grab(GrabControl(g));
  if (!GrabPath.empty()) SavePng(g, GrabPath);
  auto centre = [&](Integer col) {
    const TRect box = WeekMarkRect(g->CellRect(col, kWeekWeightRow));
    return grab->Canvas()->Pixels(kGrabFrameInset + (box.Left + box.Right) / 2,
                                  kGrabFrameInset + (box.Top + box.Bottom) / 2);
  };
  auto markColour = [&](Integer level) {
    TBitmap mark;
    EXPECT_TRUE(f->ImageList1->GetBitmap(level, &mark));
    return mark.Canvas()->Pixels(8, 8);
  };
  const std::array<Integer, kWeekTotalCol + 1>& marks = f->Week.DayMarks;
  for (Integer col = 1; col <= kWeekTotalCol; ++col) {
    if (marks[static_cast<size_t>(col)] == kWeekNoMark) {
      for (Integer level = 0; level < 4; ++level) EXPECT_NE(markColour(level), centre(col)) << col;
    } else {
      EXPECT_TRUE(pdf_test_tools::Near(centre(col), markColour(marks[static_cast<size_t>(col)]))) << col;
    }
  }
}

// A right click on the title of Day opens the comment panel beside the grid (the day's column folds away); the
// panel's head shows its buttons whole, where a person can press them.
inline void OpenCommentPanel(TRy_CkWeekF* f, Integer Day = 1) {
  TSmartGrid* g = f->WkCkFm->SG1;
  const TRect title = g->CellRect(Day, 0);
  PressControl(g, mbRight, 0, (title.Left + title.Right) / 2, (title.Top + title.Bottom) / 2);
  ASSERT_TRUE(f->WkCkFm->RchEdtPanel->Visible());
  const TRect panel = f->WkCkFm->RchEdtPanel->ClientRect();
  for (TControl* button : {static_cast<TControl*>(f->WkCkFm->MFontBtn), static_cast<TControl*>(f->WkCkFm->Undo1),
                           static_cast<TControl*>(f->WkCkFm->HensinBtn)}) {
    const TPoint at = f->WkCkFm->RchEdtPanel->ScreenToClient(button->ClientToScreen(Point(0, 0)));
    EXPECT_GE(at.X, panel.Left) << button->Name().c_str();
    EXPECT_LE(at.X + button->Width(), panel.Right) << button->Name().c_str();
  }
}
