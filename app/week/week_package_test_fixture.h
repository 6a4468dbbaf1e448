// The week package of a saved week written as the mail program writes it: the client's lines, then for each
// day of the period that has a day record its header, photo line and dish lines as they are stored, then the
// weight diary. Tests of the sheet read it back in the package mode.
#pragma once

#include <vector>

#include "app/meal_record.h"
#include "app/meal_record_rows.h"
#include "base/text_utils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

struct TWeekPackageFixture {
  // Lines 0 to 7: the file name, the client's name line, the district, the four texts and the body data.
  std::vector<AnsiString> Header;
  // Without the "Weight" line only the last two weight lines are written.
  bool WithWeightLine = true;
  // When not empty, every day's photo line.
  AnsiString PhotoLineOverride;
};

// Writes the package of Code's seven days from Start, read from the database, to Path.
inline void WriteWeekPackage(const AnsiString& Path, const AnsiString& Code, TDateTime Start,
                             const TWeekPackageFixture& Package) {
  TStringList lines;
  for (const AnsiString& line : Package.Header) lines.Add(line);
  for (Integer d = 0; d < 7; ++d) {
    const TDateTime date = Start + d;
    Integer score = 0;
    if (!LocateDay(Code, date, score)) continue;
    LoadDay(SetSsavKey(0, "", date));
    lines.Add(Format("%g,%d,%s", {static_cast<double>(date), score, "目標"}));
    lines.Add(Package.PhotoLineOverride.empty()
                  ? MealPhotos[0] + "," + MealPhotos[1] + "," + MealPhotos[2] + "," + MealPhotos[3]
                  : Package.PhotoLineOverride);
    for (Integer r = 1; r <= kShokujiDishRows; ++r) {
      const TShokujiRow& row = ShokujiRows[r];
      if (row.DishNo == 0) continue;
      AnsiString line = Format("%d,%s,%s,%s,%d", {row.DishNo, row.Rcode, row.DispName, row.Gazou, r});
      for (Integer v = 0; v <= 19; ++v) line += "," + FloatToPlainText(row.Val[v]);
      lines.Add(line);
    }
    lines.Add(">");
  }
  if (Package.WithWeightLine) lines.Add("Weight");
  for (Integer d = Package.WithWeightLine ? 0 : 5; d < 7; ++d) lines.Add(WeightLine(Code, false, Start + d));
  lines.SaveToFile(Path);
}
