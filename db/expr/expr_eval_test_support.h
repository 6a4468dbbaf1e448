// The evaluation fixture of this folder's tests: a table of one column of each field type, a row of values
// held in memory and handed to the evaluator by a column callback, and the texts of results
// ("i:5", "f:3.5", "s:abc", "NULL", ...), so that cases read as expression and expected value.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "db/expr/exp_tree_ops.h"
#include "db/expr/expr_test_support.h"
#include "db/expr/expression_evaluator.h"
#include "db/expr/expression_parser.h"
#include "db/expr/expression_prepare.h"
#include "db/expr/expression_verifier.h"
#include "db/storage/engine_numbers.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/strings.h"

// The field description that ResolveTestColumn writes onto a column node.
struct TTestColumn {
  Byte type;
  Byte subtype;
  Integer size;
  Byte scale;
};

// The map is ordered by name and not as listed here. ResolveTestColumn numbers the fields in that
// order: Active is 1, Amount 2, At 3. A new column therefore shifts the numbers of those that sort
// after it.
inline const std::map<std::string, TTestColumn>& TestColumns() {
  static const std::map<std::string, TTestColumn> columns = {
      {"Name", {kTypeString, 0, 21, 0}},     {"Code", {kTypeString, kSubFixedChar, 11, 0}},
      {"Memo", {kTypeBlob, kSubMemo, 8, 0}}, {"Active", {kTypeBoolean, 0, 2, 0}},
      {"Small", {kTypeSmallInt, 0, 2, 0}},   {"Qty", {kTypeInteger, 0, 4, 0}},
      {"Price", {kTypeFloat, 0, 8, 0}},      {"Amount", {kTypeBcd, 0, 34, 2}},
      {"Raw", {kTypeBytes, 0, 4, 0}},        {"Day", {kTypeDate, 0, 4, 0}},
      {"At", {kTypeTime, 0, 4, 0}},          {"Stamp", {kTypeTimestamp, 0, 8, 0}},
      {"Wrd", {kTypeWord, 0, 2, 0}},         {"Big", {kTypeLargeInt, 0, 8, 0}},
  };
  return columns;
}

// One record: the bytes and NULL flag of each column by name.
struct TTestRow {
  struct TCell {
    std::vector<Byte> bytes;
    // A cell that was created but not filled reads as NULL.
    bool null = true;
  };
  std::map<std::string, TCell> cells;
  // Counts the calls of ReadTestColumn for this row.
  int reads = 0;

  template <typename T>
  void Set(const std::string& name, T v) {
    TCell& c = cells[name];
    // Stores the raw bytes of v, so T has to match the column's type: Set<SmallInt>("Small", 7)
    // stores two bytes, whereas a deduced int would store more.
    c.bytes.assign(sizeof v, 0);
    std::memcpy(c.bytes.data(), &v, sizeof v);
    c.null = false;
  }
  void SetText(const std::string& name, const std::string& text) {
    TCell& c = cells[name];
    c.bytes.assign(text.begin(), text.end());
    // The closing zero lets ValueText read the value as a C string.
    c.bytes.push_back(0);
    // An empty text is stored as NULL, so this row has no empty string that is not NULL.
    c.null = text.empty();
  }
  // The units are ten-thousandths, whatever the scale: 123500 units with scale 2 are 12.35.
  void SetBcd(const std::string& name, Int64 units, Byte scale) {
    TBcd bcd;
    CurrencyToBcdValue(scale, bcd, Currency{units});
    TCell& c = cells[name];
    c.bytes.assign(reinterpret_cast<Byte*>(&bcd), reinterpret_cast<Byte*>(&bcd) + sizeof bcd);
    c.null = false;
  }
  void SetNull(const std::string& name) {
    TCell& c = cells[name];
    // Zero bytes stand in for the value of whatever type; the flag is what makes the cell NULL.
    c.bytes.assign(8, 0);
    c.null = true;
  }
};

inline Integer DayNumber(Word y, Word m, Word d) { return DateTimeToTimeStamp(EncodeDate(y, m, d)).Date; }
// Milliseconds since midnight: 10:30 gives 630 minutes, 37800 seconds and so 37800000.
inline Integer MSecsOfDay(Integer h, Integer n, Integer s, Integer z) { return ((h * 60 + n) * 60 + s) * 1000 + z; }

// Field numbers start at 1. The name is compared without regard to case, and an unknown name
// leaves the node untouched and gives false.
inline bool ResolveTestColumn(TObject*, TExpToken* column) {
  int number = 1;
  for (const auto& entry : TestColumns()) {
    if (SameText(entry.first, column->Name)) {
      column->FieldNumber = static_cast<SmallInt>(number);
      column->TableName.clear();
      column->DataType = entry.second.type;
      column->SubType = entry.second.subtype;
      column->SetDataSize(entry.second.size);
      column->Scale = entry.second.scale;
      return true;
    }
    ++number;
  }
  return false;
}

inline void ReadTestColumn(void* context, const Byte*, TExpToken* column) {
  // The context must be the address of a TTestRow, as the fixture passes it.
  TTestRow& row = *static_cast<TTestRow*>(context);
  ++row.reads;
  // The lookup takes the node's Name as it stands, letter case included. A name without a cell
  // gets a new one, which is NULL.
  TTestRow::TCell& cell = row.cells[column->Name];
  // A blob's length comes from the row and not from the column table: "a long note" gives 12 bytes
  // with its closing zero.
  if (column->DataType == kTypeBlob) column->SetDataSize(static_cast<Integer>(cell.bytes.size()));
  // Clears the whole buffer first, so that a value shorter than the one before leaves no old bytes
  // behind it. The copy below is cut at the capacity.
  std::memset(column->Value(), 0, static_cast<size_t>(column->ValueCapacity()));
  std::memcpy(column->Value(), cell.bytes.data(), std::min<size_t>(cell.bytes.size(), column->ValueCapacity()));
  column->IsNull = cell.null ? 1 : 0;
}

// The text of a node's value: a type prefix and the value, or NULL.
inline std::string ValueText(const TExpToken& n) {
  // Tested first, because the value bytes of a NULL carry no meaning.
  if (n.IsNull) return "NULL";
  const Byte* v = n.Value();
  char buffer[64];
  // Copies the bytes into a variable of the right type, which works whatever the alignment of the
  // value buffer.
  auto load = [v](auto& x) { std::memcpy(&x, v, sizeof x); };
  switch (n.DataType) {
    case kTypeString: return "s:" + std::string(reinterpret_cast<const char*>(v));
    case kTypeBlob: return "m:" + std::string(reinterpret_cast<const char*>(v));
    // A Word other than 0 or 1 is printed as its number, so that a badly formed boolean shows in
    // the failed comparison.
    case kTypeBoolean: { Word b; load(b); return b == 1 ? "b:TRUE" : b == 0 ? "b:FALSE" : "b:" + std::to_string(b); }
    case kTypeSmallInt: { SmallInt x; load(x); return "si:" + std::to_string(x); }
    case kTypeWord: { Word x; load(x); return "w:" + std::to_string(x); }
    case kTypeInteger: { Integer x; load(x); return "i:" + std::to_string(x); }
    case kTypeLargeInt: { Int64 x; load(x); return "li:" + std::to_string(x); }
    case kTypeFloat: { double x; load(x); std::snprintf(buffer, sizeof buffer, "f:%.15g", x); return buffer; }
    case kTypeBcd: {
      TBcd bcd;
      load(bcd);
      const Int64 u = BcdValueToCurrency(bcd).Value;
      // The sign is printed apart from the digits, because -5000 units divided by 10000 is 0 and
      // would lose the minus of -0.5000. For 12.35 the units 123500 split into 12 and 3500,
      // printed as 12.3500, followed by the low six bits of SignSpecialPlaces.
      const Int64 a = u < 0 ? -u : u;
      std::snprintf(buffer, sizeof buffer, "bcd:%s%lld.%04lld/%d", u < 0 ? "-" : "", static_cast<long long>(a / 10000),
                    static_cast<long long>(a % 10000), bcd.SignSpecialPlaces & 0x3F);
      return buffer;
    }
    case kTypeDate: { Integer d; load(d); return "d:" + std::to_string(d); }
    case kTypeTime: { Integer t; load(t); return "t:" + std::to_string(t); }
    case kTypeTimestamp: { double t; load(t); std::snprintf(buffer, sizeof buffer, "ts:%.0f", t); return buffer; }
    case kTypeBytes:
    case kTypeVarBytes: {
      std::string s = "by:";
      // Prints two hex digits per byte with a blank before all but the first, for example "by:01
      // 02".
      for (Integer i = 0; i < n.DataSize(); ++i) {
        std::snprintf(buffer, sizeof buffer, i ? " %02x" : "%02x", v[i]);
        s += buffer;
      }
      return s;
    }
    default: return "?" + std::to_string(n.DataType);
  }
}

// Takes a text through parsing, verifying, preparing and evaluating, with each helper calling the
// one for the step before it. The source tree and the prepared tree are kept between calls, so a
// test can look at both.
class EvaluationTest : public testing::Test {
 protected:
  EvaluationTest() : parser_(nullptr), verifier_(nullptr) {
    parser_.ErrorCode = 10051;
    parser_.ContextName = "filter expression";
    verifier_.ErrorCode = 10051;
    verifier_.ContextName = "filter expression";
    // Must be set before the first Verified call, as it is what gives column nodes their type and
    // size.
    verifier_.SetColumnResolver(nullptr, &ResolveTestColumn);
    row_.SetText("Name", "Smith");
    row_.SetText("Code", "AB");
    row_.SetText("Memo", "a long note");
    row_.Set<Word>("Active", 1);
    row_.Set<SmallInt>("Small", 7);
    row_.Set<Integer>("Qty", 12);
    row_.Set<double>("Price", 2.5);
    row_.SetBcd("Amount", 123500, 2);  // 12.35
    row_.Set<std::uint32_t>("Raw", 0x04030201);
    row_.Set<Integer>("Day", DayNumber(2009, 1, 1));
    row_.Set<Integer>("At", MSecsOfDay(10, 30, 0, 0));
    // Milliseconds as a double: the day number times 86400000, plus 21600000 for six o'clock.
    row_.Set<double>("Stamp", DayNumber(2009, 1, 1) * 86400000.0 + MSecsOfDay(6, 0, 0, 0));
    // Above 32767, so a Word mistaken for a signed 16-bit number would show up as negative.
    row_.Set<Word>("Wrd", 40000);
    // Too large for 32 bits, so a cut to Integer would change the result.
    row_.Set<Int64>("Big", 5000000000LL);
  }
  ~EvaluationTest() override { FreeAll(); }

  // The trees are freed one after the other, so the prepared tree must not share nodes with the
  // source. Both pointers end as nullptr, which makes a repeated call harmless.
  void FreeAll() {
    FreeExpressionTree(source_);
    FreeExpressionTree(prepared_);
  }

  // Parses and verifies the text into the fixture's source tree.
  TExpToken* Verified(const AnsiString& text) {
    // Nodes and references obtained from an earlier call die here; a test must finish with one
    // result before asking for the next.
    FreeAll();
    parser_.SetSource(text, 1, 1);
    parser_.NextToken();
    source_ = parser_.ParseExpression(kAllowExtended | kAllowAggregates | kAllowStar);
    verifier_.Verify(source_, false, true);
    return source_;
  }

  TExpToken* Prepared(const AnsiString& text, bool no_case = false, bool no_partial = false) {
    Verified(text);
    // Preparation gets the same row and callback as the evaluation, so reads made during either
    // step count in row_.reads.
    prepared_ = PrepareExpression(source_, &row_, &ReadTestColumn, 0, no_case, no_partial);
    return prepared_;
  }

  // Prepares the text and evaluates it for the fixture's row.
  const TExpToken& Evaluated(const AnsiString& text, bool no_case = false, bool no_partial = false) {
    Prepared(text, no_case, no_partial);
    EvaluateExpression(prepared_, nullptr, &row_, &ReadTestColumn, 0);
    // Refers to the root of the prepared tree, which holds the value until the next text is
    // handled.
    return *prepared_;
  }

  std::string Result(const AnsiString& text) { return ValueText(Evaluated(text)); }

  struct TCase {
    const char* text;
    const char* expected;
  };
  void CheckCases(std::initializer_list<TCase> cases) {
    for (const TCase& c : cases) {
      // Names the expression in a failure message, as the loop shares one check among the cases.
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Result(c.text), c.expected);
    }
  }

  TExpressionParser parser_;
  TExpressionVerifier verifier_;
  TTestRow row_;
  // Both pointers start empty because the first Verified call frees them before anything has been
  // parsed.
  TExpToken* source_ = nullptr;
  TExpToken* prepared_ = nullptr;
};
