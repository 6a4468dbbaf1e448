// Test fixture of the grouping and set-operation tests: rows of any column type written from texts, and the
// visible result rows of a SELECT as one text.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/sql/query_statement.h"
#include "db/sql/sql_test_support.h"
#include "db/storage/blob_file.h"
#include "db/storage/engine_numbers.h"

namespace sql_test {

// Rows written through a table's cursor from texts ("-" NULL, numbers, strings, memo texts), and the visible
// rows of a SELECT rendered by their result types as "a,b;a,b" (NULL as "-").
class TypedRowsTest : public sql_test::SqlTest {
 protected:
  TypedRowsTest() { Session->SetPrivateDir(Folder); }

  // Lets go of the statement kept by the last Select first, so that its result cursor does not
  // hold tables while the new SQL runs.
  void Run(const AnsiString& Sql) {
    Statement.reset();
    sql_test::RunStatement(MemoryDatabase, Sql);
  }

  // Values are given in field order from the first field, and fields beyond the list stay as
  // InitRecord left them. A text that is not a number raises a standard exception for a numeric
  // column.
  void Insert(const std::string& Table, const std::vector<std::string>& Values) {
    TDataCursor cursor(MemoryDatabase);
    cursor.SetTableName(Table);
    cursor.OpenCursor();
    std::vector<Byte> record(static_cast<size_t>(cursor.GetRecordSize()), 0);
    cursor.InitRecord(record.data());
    for (size_t n = 0; n < Values.size(); ++n) {
      const Integer number = static_cast<Integer>(n + 1);
      const TCursorField* field = cursor.GetFieldDefinition(number);
      const std::string& text = Values[n];
      // Zeroed for each value, so a string is terminated by the bytes behind it. Strings must
      // therefore stay under 64 bytes.
      Byte value[64] = {};
      if (text == "-") {
        cursor.PutTableField(number, record.data(), false, nullptr);
        continue;
      }
      switch (field->DataType) {
        case kTypeSmallInt:
        // Signed and unsigned 16-bit columns share this branch because the stored bits are the
        // same: "-1" becomes 65535, which Value reads back as -1 from a SmallInt column.
        case kTypeWord: {
          const Word v = static_cast<Word>(std::stol(text));
          std::memcpy(value, &v, sizeof v);
          break;
        }
        case kTypeLargeInt: {
          const Int64 v = std::stoll(text);
          std::memcpy(value, &v, sizeof v);
          break;
        }
        case kTypeFloat: {
          const double v = std::stod(text);
          std::memcpy(value, &v, sizeof v);
          break;
        }
        case kTypeBcd: {
          TBcd bcd;
          // Currency counts ten-thousandths, so "12.34" becomes 123400. Rounding rather than
          // truncating keeps a product such as 123399.99 from losing a unit.
          CurrencyToBcdValue(field->PhysicalDecimals, bcd, Currency{std::llround(std::stod(text) * 10000)});
          std::memcpy(value, &bcd, sizeof bcd);
          break;
        }
        case kTypeString: std::memcpy(value, text.data(), text.size()); break;
        case kTypeBlob: {
          Integer size = 0;
          cursor.OpenBlob(number, record.data(), false, size, false, true, kBlobOpenWrite);
          cursor.PutBlob(number, record.data(), true, static_cast<Integer>(text.size()), text.data(), 0);
          // The blob calls work on the record themselves, so the PutTableField after the switch
          // must be skipped.
          continue;
        }
        // Types not listed are written as a 32-bit number, so their texts have to be numeric.
        default: {
          const Integer v = std::stoi(text);
          std::memcpy(value, &v, sizeof v);
        }
      }
      cursor.PutTableField(number, record.data(), false, value);
    }
    cursor.AppendRecord(record.data(), false, false, false, false, true);
    cursor.CloseCursor(true);
  }

  // The visible rows as "a,b;a,b" (NULL as "-"), or the error.
  std::string Select(const AnsiString& Sql) {
    // The statement stays in the member after the call, so a test can still inspect it together
    // with Plan.
    Statement = std::make_unique<TQueryStatement>(MemoryDatabase);
    try {
      Statement->Prepare(Sql);
      TDataCursor* result = nullptr;
      Statement->Execute(result, 0, nullptr, 1023, nullptr, true, Plan);
      return Rows(*result, Visible(*Statement->Query()));
    } catch (const EEngineError& e) {
      // Only engine errors become text, which lets a test compare a failure like a result; other
      // exceptions reach the test.
      return ErrorText(e.Info());
    }
  }

  // Rows prints the first fields up to this count, which is right as long as the hidden columns
  // come after the visible ones.
  static Integer Visible(const TDataQuery& Query) {
    Integer n = 0;
    for (const TResultField* c : Query.ResultColumns) n += c->Hidden ? 0 : 1;
    return n;
  }

  static std::string Value(TDataCursor& Cursor, Integer Field, Byte* Record) {
    const TCursorField* field = Cursor.GetFieldDefinition(Field);
    std::vector<Byte> value(1024, 0);
    bool isNull = false;
    Cursor.GetField(Field, Record, isNull, value.data());
    // Checked before the type, since the buffer says nothing about NULL. A string column holding
    // "-" would look the same.
    if (isNull) return "-";
    char text[64];
    switch (field->DataType) {
      case kTypeString: return reinterpret_cast<const char*>(value.data());
      case kTypeSmallInt: {
        SmallInt v = 0;
        std::memcpy(&v, value.data(), sizeof v);
        return std::to_string(v);
      }
      case kTypeWord: {
        Word v = 0;
        std::memcpy(&v, value.data(), sizeof v);
        return std::to_string(v);
      }
      case kTypeLargeInt: {
        Int64 v = 0;
        std::memcpy(&v, value.data(), sizeof v);
        return std::to_string(v);
      }
      case kTypeFloat: {
        double v = 0;
        std::memcpy(&v, value.data(), sizeof v);
        // Six significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
        std::snprintf(text, sizeof text, "%.6g", v);
        return text;
      }
      case kTypeBcd: {
        TBcd bcd;
        std::memcpy(&bcd, value.data(), sizeof bcd);
        // Reverses the scaling done in Insert, with four decimals: 123400 prints as "12.3400".
        std::snprintf(text, sizeof text, "%.4f", static_cast<double>(BcdValueToCurrency(bcd).Value) / 10000);
        return text;
      }
      case kTypeBlob: {
        Integer size = 0;
        Cursor.OpenBlob(Field, Record, false, size, false, false, kBlobOpenRead);
        std::string s(static_cast<size_t>(size), '\0');
        Integer count = 0;
        // An empty memo has nothing to read and comes out as an empty text, distinct from the "-"
        // of NULL. The blob is freed in either case.
        if (size > 0) Cursor.GetBlob(Field, Record, false, count, size, s.data(), 0);
        Cursor.FreeBlob(Field, Record, false, false);
        return s;
      }
      default: {
        Integer v = 0;
        std::memcpy(&v, value.data(), sizeof v);
        return std::to_string(v);
      }
    }
  }

  static std::string Rows(TDataCursor& Cursor, Integer Columns) {
    std::string s;
    // The cursor reports two record sizes, and the larger one makes the buffer fit whichever of
    // them the reads use.
    std::vector<Byte> record(static_cast<size_t>(std::max<Integer>(Cursor.GetRecordSize(), Cursor.RecordSize)), 0);
    Cursor.SetToBegin();
    // The first non-zero return ends the loop. An empty result therefore gives an empty text, and
    // two rows of two columns give "1,a;2,b".
    while (Cursor.GetNextRecord(record.data()) == 0) {
      if (!s.empty()) s += ";";
      for (Integer f = 1; f <= Columns; ++f) s += (f > 1 ? "," : "") + Value(Cursor, f, record.data());
    }
    return s;
  }

  bool PlanHas(const std::string& Text) const { return std::string(Plan).find(Text) != std::string::npos; }

  std::unique_ptr<TQueryStatement> Statement;
  AnsiString Plan;
};

}  // namespace sql_test
