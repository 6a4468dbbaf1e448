/*
 * Turns meal rows into table records and appends them through a cursor. One buffer, sized from the
 * cursor's record size, serves every row; it is initialised anew before the twelve fields are put
 * into it.
 */
#include "bench/cursor_appender.h"

#include <algorithm>
#include <cstring>

#include "db/cursor/data_cursor.h"

TCursorAppender::TCursorAppender(TDataCursor& Cursor)
    : FCursor(Cursor), FRecord(static_cast<size_t>(Cursor.RecordSize)) {}

// The meal table's fields in their order: 1 Kcode, 2 Sday, 3 Seq, 4 Dcode, 5 Meal, 6 Amount, 7-11 Sv1-Sv5,
// 12 Kcal.
void TCursorAppender::Append(const TMealRow& Row) {
  Byte* record = FRecord.data();
  FCursor.InitRecord(record);
  // Zero-filled and one byte longer than the most that is copied, so the text stays terminated; a
  // code over ten bytes is cut to ten.
  char kcode[11] = {};
  std::memcpy(kcode, Row.Kcode.data(), std::min(Row.Kcode.size(), sizeof kcode - 1));
  FCursor.PutField(1, record, false, false, kcode);
  const Integer sday = Row.Sday;
  FCursor.PutField(2, record, false, false, &sday);
  const SmallInt seq = static_cast<SmallInt>(Row.Seq);
  FCursor.PutField(3, record, false, false, &seq);
  char dcode[9] = {};
  std::memcpy(dcode, Row.Dcode.data(), std::min(Row.Dcode.size(), sizeof dcode - 1));
  FCursor.PutField(4, record, false, false, dcode);
  const SmallInt meal = static_cast<SmallInt>(Row.Meal);
  FCursor.PutField(5, record, false, false, &meal);
  FCursor.PutField(6, record, false, false, &Row.Amount);
  // Sv[0] goes to field 7 and Sv[4] to field 11.
  for (Integer g = 0; g < 5; ++g) FCursor.PutField(7 + g, record, false, false, &Row.Sv[g]);
  FCursor.PutField(12, record, false, false, &Row.Kcal);
  FCursor.AppendRecord(record, false, false, false, false, true);
}
