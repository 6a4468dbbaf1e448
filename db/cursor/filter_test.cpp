/*
 * Checks TFilter against a small in-memory table, where the expected set of physical record
 * numbers can be worked out by hand. The tests build expression trees from raw token helpers, or
 * supply a callback, and run them through a filter on a model host. For an indexed condition the
 * filter selects an index, hands over a bound key and collects a range, and the model answers from
 * the bounds it remembered last. For other conditions the model scans records and counts each
 * read, so tests can check how much work was done as well as the result. Record numbers start at
 * 1, one above the vector index.
 */
#include "db/cursor/filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "db/expr/exp_token.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/string_list.h"

namespace {

// Records of a table of an integer column (field 1) and a string column (field 2), some deleted. The host
// answers index ranges by comparing each record's key with the bound key, as an index would, and counts the
// records it reads.
struct TModelRecord {
  // No value stands for NULL, in Number and Name alike.
  std::optional<Integer> Number;
  std::optional<AnsiString> Name;
  bool Deleted = false;
  // Entries of the modelled text index; they are matched only while index 31 is active.
  std::vector<AnsiString> Words;
};

// Holds just enough state to stand in for a cursor. Its range answers depend on call order:
// FindIndexForField or SetActiveIndex picks the column, BuildKeyBounds stores the condition, and
// CollectKeyRangeRecords evaluates it. Collecting without fresh bounds would repeat the previous
// condition.
class TModelHost : public TFilterHost {
 public:
  explicit TModelHost(std::vector<TModelRecord> Records) : Records(std::move(Records)) {
    NumberField.FieldNo = 1;
    NumberField.DataType = 6;
    ComputeFieldPhysicalSize(NumberField);
    NameField.FieldNo = 2;
    NameField.DataType = 1;
    NameField.Size = 10;
    ComputeFieldPhysicalSize(NameField);
  }

  TDataCursor* FilterCursor() override { return nullptr; }
  bool IsRemote() const override { return false; }
  Integer GetPhysicalRecordCount() override { return static_cast<Integer>(Records.size()); }
  Integer GetTableLocaleID() override { return 0; }
  const TFieldDescriptor* FindTableField(SmallInt FieldNo) override {
    return FieldNo == 1 ? &NumberField : FieldNo == 2 ? &NameField : nullptr;
  }
  // The expression itself is never evaluated here: without a callback, ScanAnswer decides.
  // Deletion is not looked at either, unlike in the scan below.
  bool EvaluateFilterRecord(const TFilterCallback& Callback, void* UserData, TExpToken*, Integer N,
                            const Byte* RecordBuffer) override {
    ++RecordsRead;
    return Callback ? Callback(UserData, 0, RecordBuffer, N) : ScanAnswer(N);
  }
  void EvaluateFilterRecords(TRecordsBitmap& Bitmap, const TFilterCallback& Callback, void* UserData, TExpToken*,
                             bool Restricted) override {
    // A restricted scan starts from the bits already set, so only those candidates are read and
    // counted.
    if (!Restricted) Bitmap.SetAll();
    for (Integer n = 1; n <= Bitmap.Count(); ++n) {
      if (!Bitmap.GetBit(n)) continue;
      // Counted before the deletion test, so a deleted candidate is a read too: an unrestricted
      // scan of People() counts 6, not 5.
      ++RecordsRead;
      const bool passes = !Records[static_cast<size_t>(n - 1)].Deleted &&
                          (Callback ? Callback(UserData, 0, nullptr, n) : ScanAnswer(n));
      if (!passes) Bitmap.ClearBit(n);
    }
  }
  void RemoveDeletedRecords(TRecordsBitmap& Bitmap) override {
    for (Integer n = 1; n <= Bitmap.Count(); ++n)
      if (Records[static_cast<size_t>(n - 1)].Deleted) Bitmap.ClearBit(n);
  }
  // Leaves the tree untouched, so the levels that Node() or a test put on the tokens decide which
  // parts use an index.
  Byte OptimizeFilterExpression(TExpToken*, bool) override { return kFilterFullyOptimized; }
  // Operands stay in the order the test wrote them, which the tests about the left and right side
  // of AND rely on.
  bool ReorderAndOperands(TExpToken*, bool) override { return false; }
  Byte GetActiveIndex() override { return ActiveIndex; }
  void SetActiveIndex(Byte Slot) override { ActiveIndex = Slot; }
  // The slot equals the field number: 1 is the index on Number, 2 the one on Name.
  // CollectKeyRangeRecords depends on this mapping.
  bool FindIndexForField(SmallInt FieldNo, bool, bool) override {
    ActiveIndex = static_cast<Byte>(FieldNo);
    return true;
  }
  bool ActiveIndexCaseInsensitive() override { return false; }
  // Low arrives holding the value key and is copied whole. Neither bound is changed, because the
  // operator is kept beside the key and applied when the range is collected.
  void BuildKeyBounds(Byte Operator, Byte, bool, bool IsNull, Byte* Low, Byte*, Integer PrefixLength,
                      Integer ValueSize) override {
    Bounds = {Operator, IsNull, PrefixLength, ValueSize, std::vector<Byte>(Low, Low + kKeyBoundSize)};
  }
  // Sets the records whose key relates to the last bound key as its operator says.
  void CollectKeyRangeRecords(TRecordsBitmap& Bitmap, const Byte*, const Byte*) override {
    ++RangesCollected;
    Bitmap.ClearAll();
    for (Integer n = 1; n <= Bitmap.Count(); ++n) {
      const TModelRecord& r = Records[static_cast<size_t>(n - 1)];
      if (r.Deleted) continue;
      if (ActiveIndex == 31) {
        // The word starts after the flag byte and the two-byte field number, and ends at the first
        // zero byte.
        const AnsiString word(reinterpret_cast<const char*>(Bounds.Key.data() + 3));
        for (const AnsiString& w : r.Words) {
          // Prefix also counts the two bytes of the field number, so 4 compares two letters, as
          // for AP. For a whole word one position more than the entry's length is compared, so the
          // entry APP does not match a search for APPLE.
          const size_t length = Bounds.Prefix > 0 ? static_cast<size_t>(Bounds.Prefix - 2) : w.size() + 1;
          if (w.compare(0, length, word, 0, length) == 0) {
            Bitmap.SetBit(n);
            break;
          }
        }
        continue;
      }
      // A NULL keeps the all-zero key, whose flag byte 0 sorts below the flag 1 of every real
      // value.
      std::vector<Byte> key(kKeyBoundSize, 0);
      const TFieldDescriptor& f = ActiveIndex == 1 ? NumberField : NameField;
      const bool has = ActiveIndex == 1 ? r.Number.has_value() : r.Name.has_value();
      if (has) {
        key[0] = 1;
        // Zero filling ends and pads a name shorter than the buffer, since only its characters are
        // copied.
        std::vector<Byte> value(64, 0);
        if (ActiveIndex == 1)
          std::memcpy(value.data(), &*r.Number, 4);
        else
          std::memcpy(value.data(), r.Name->data(), r.Name->size());
        FieldValueToKey(f, value.data(), key.data() + 1, 0, false);
      }
      // One is added for the flag byte: a Prefix of 2 compares three bytes, the flag and two
      // characters.
      const size_t length = static_cast<size_t>(Bounds.Prefix > 0 ? Bounds.Prefix + 1 : Bounds.ValueSize + 1);
      // Against a NULL bound only NULL records are equal, and all others count as greater. A
      // greater-than NULL range would therefore set every live non-NULL record here, so the empty
      // result the tests expect has to come from the filter.
      const int c = Bounds.IsNull ? (key[0] == 0 ? 0 : 1) : std::memcmp(key.data(), Bounds.Key.data(), length);
      bool in = false;
      // Operators without a case set nothing, so a test using another comparison needs its case
      // added here.
      switch (Bounds.Op) {
        case kOpEqual: in = c == 0; break;
        case kOpNotEqual: in = c != 0; break;
        // NULL keys sort below the bound and have to be left out explicitly; otherwise Number < 30
        // would also return record 4.
        case kOpLess: in = c < 0 && key[0] == 1; break;
        case kOpGreater: in = c > 0; break;
        default: break;
      }
      if (in) Bitmap.SetBit(n);
    }
  }
  // The space appended to the text flushes the last word. Words keep their case and their order in
  // the text.
  void SplitTextSearchWords(SmallInt, const AnsiString& SearchText, TStrings* Words) override {
    AnsiString word;
    for (char ch : SearchText + " ") {
      if (ch != ' ') {
        word += ch;
      } else if (!word.empty()) {
        Words->Add(word);
        word.clear();
      }
    }
  }
  // Both spellings are accepted, so the answer does not depend on whether the filter changes case
  // before asking.
  bool IsTextIndexStopWord(const AnsiString& Word) override { return Word == "THE" || Word == "the"; }

  // The answer of a record scan; by default every live record passes.
  std::function<bool(Integer)> ScanAnswer = [](Integer) { return true; };

  // The condition from the last BuildKeyBounds call. Key is the value key with its flag byte; a
  // Prefix above 0 limits the comparison to the leading part, otherwise ValueSize sets its length.
  struct TBounds {
    Byte Op = 0;
    bool IsNull = false;
    Integer Prefix = 0;
    Integer ValueSize = 0;
    std::vector<Byte> Key;
  } Bounds;
  std::vector<TModelRecord> Records;
  TFieldDescriptor NumberField;
  TFieldDescriptor NameField;
  Byte ActiveIndex = 0;
  Integer RecordsRead = 0;
  Integer RangesCollected = 0;
};

TExpToken* Column(SmallInt FieldNo, Byte Type) {
  auto* t = new TExpToken();
  t->Kind = kKindColumn;
  t->FieldNumber = FieldNo;
  t->DataType = Type;
  return t;
}

// An empty Value gives a NULL constant: it still has a type and a size, but its value bytes are
// not written.
TExpToken* IntConstant(std::optional<Integer> Value) {
  auto* t = new TExpToken();
  t->Kind = kKindConstant;
  t->DataType = kTypeInteger;
  t->SetDataSize(4);
  t->IsNull = Value ? 0 : 1;
  if (Value) std::memcpy(t->Value(), &*Value, 4);
  return t;
}

// The size includes the terminating zero, so "AB" takes 3 bytes.
TExpToken* TextConstant(const AnsiString& Text) {
  auto* t = new TExpToken();
  t->Kind = kKindConstant;
  t->DataType = kTypeString;
  t->SetDataSize(static_cast<Integer>(Text.size()) + 1);
  std::memcpy(t->Value(), Text.c_str(), Text.size() + 1);
  return t;
}

// A boolean value is stored as a two-byte word, 1 or 0.
TExpToken* BoolConstant(bool Value) {
  auto* t = new TExpToken();
  t->Kind = kKindConstant;
  t->DataType = kTypeBoolean;
  t->SetDataSize(2);
  const Word w = Value ? 1 : 0;
  std::memcpy(t->Value(), &w, 2);
  return t;
}

// Takes over both operands as part of the tree; Right is null for a unary operator. The default
// level marks the node as fully answerable from indexes, and a test lowers it to force a record
// scan.
TExpToken* Node(Byte Kind, Byte Code, TExpToken* Left, TExpToken* Right, Byte Level = kFilterFullyOptimized) {
  auto* t = new TExpToken();
  t->Kind = Kind;
  t->Code = Code;
  t->Left = Left;
  t->Right = Right;
  t->DataType = kTypeBoolean;
  t->OptimizeLevel = Level;
  return t;
}

TExpToken* Compare(Byte Code, TExpToken* Left, TExpToken* Right) { return Node(kKindBinary, Code, Left, Right); }

// Numbers come out in ascending order, so a result can be compared directly with an expected list.
std::vector<Integer> Passing(const TRecordsBitmap& Bitmap) {
  std::vector<Integer> n;
  for (Integer i = 1; i <= Bitmap.Count(); ++i)
    if (Bitmap.GetBit(i)) n.push_back(i);
  return n;
}

std::vector<TModelRecord> People() {
  return {
      {10, AnsiString("ABE"), false, {}},      // 1
      {20, AnsiString("ABC"), false, {}},      // 2
      {30, AnsiString("KATO"), false, {}},     // 3
      {std::nullopt, std::nullopt, false, {}},  // 4
      {40, AnsiString("ABX"), true, {}},       // 5 deleted
      {50, AnsiString("SATO"), false, {}},     // 6
  };
}

// The filter owns Tree and frees it on return, so each call needs a newly built tree, and changes
// to its tokens must be made before the call. The numbers are copied out while the filter still
// exists.
std::vector<Integer> Evaluate(TModelHost& Host, TExpToken* Tree) {
  TFilter filter(&Host, TFilterCallback(), nullptr, false, false, true, Tree, "");
  filter.Evaluate(false);
  return Passing(*filter.Result);
}

// Each case holds a function that builds its tree, because evaluating consumes it. In the NOT
// case, Number = 10 gives record 1; its complement is 2 to 6, and the deleted record 5 must then
// be dropped, since ranges never contain it but a complement does.
TEST(FilterSetTest, SetsOfConditionsAnsweredFromTheIndexes) {
  struct Case {
    const char* name;
    std::function<TExpToken*()> tree;
    std::vector<Integer> expected;
  } cases[] = {
      {"Number = 20", [] { return Compare(kOpEqual, Column(1, kTypeInteger), IntConstant(20)); }, {2}},
      {"Number < 30", [] { return Compare(kOpLess, Column(1, kTypeInteger), IntConstant(30)); }, {1, 2}},
      {"Number <> 20 (every live record but the value's, NULL too: NULL <> 20 is true)",
       [] { return Compare(kOpNotEqual, Column(1, kTypeInteger), IntConstant(20)); }, {1, 3, 4, 6}},
      {"Number > NULL matches nothing",
       [] { return Compare(kOpGreater, Column(1, kTypeInteger), IntConstant(std::nullopt)); }, {}},
      {"Number = NULL is the NULL records",
       [] { return Compare(kOpEqual, Column(1, kTypeInteger), IntConstant(std::nullopt)); }, {4}},
      {"OR whose left side matches nothing still yields the right side",
       [] {
         return Node(kKindBinary, kOpOr, Compare(kOpEqual, Column(1, kTypeInteger), IntConstant(99)),
                     Compare(kOpEqual, Column(1, kTypeInteger), IntConstant(30)));
       },
       {3}},
      {"AND of two ranges",
       [] {
         // Above 10 gives 2, 3 and 6, below 50 gives 1, 2 and 3; their intersection is 2 and 3.
         return Node(kKindBinary, kOpAnd, Compare(kOpGreater, Column(1, kTypeInteger), IntConstant(10)),
                     Compare(kOpLess, Column(1, kTypeInteger), IntConstant(50)));
       },
       {2, 3}},
      {"NOT leaves out the deleted records",
       [] { return Node(kKindUnary, kOpNot, Compare(kOpEqual, Column(1, kTypeInteger), IntConstant(10)), nullptr); },
       {2, 3, 4, 6}},
      {"constant true is every live record", [] { return BoolConstant(true); }, {1, 2, 3, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host for each case keeps bounds and active index from carrying over.
    TModelHost host(People());
    EXPECT_EQ(c.expected, Evaluate(host, c.tree()));
  }
}

TEST(FilterSetTest, UnequalToAPrefixYieldsEveryLiveRecordNotStartingWithIt) {
  TModelHost host(People());
  TExpToken* tree = Node(kKindCompare, kOpNotEqual, Column(2, kTypeString), TextConstant("AB"));
  // Limits the comparison to two characters. Compared whole, no name equals "AB", and records 1
  // and 2 would pass as well.
  tree->PartialLength = 2;
  // ABE, ABC and the deleted ABX start with "AB"; the NULL name does not.
  EXPECT_EQ((std::vector<Integer>{3, 4, 6}), Evaluate(host, tree));
}

TEST(FilterSetTest, AndWithConstantFalseReadsNoRecord) {
  TModelHost host(People());
  TExpToken* scanned = Compare(kOpEqual, Column(1, kTypeInteger), IntConstant(20));
  // Compare() marks nodes as fully optimized; lowering the level makes this operand one that needs
  // the records.
  scanned->OptimizeLevel = kFilterNotOptimized;
  EXPECT_TRUE(Evaluate(host, Node(kKindBinary, kOpAnd, BoolConstant(false), scanned)).empty());
  EXPECT_EQ(0, host.RecordsRead);
}

TEST(FilterSetTest, RightSideOfAndIsScannedOnlyOverTheLeftSurvivors) {
  TModelHost host(People());
  TExpToken* scanned = Compare(kOpEqual, Column(2, kTypeString), TextConstant("x"));
  scanned->OptimizeLevel = kFilterNotOptimized;
  // The left range leaves records 1 and 2, so the scan reads 2 records; unrestricted it would read
  // 6. The result is ignored, as the model's scan passes every live record.
  Evaluate(host, Node(kKindBinary, kOpAnd, Compare(kOpLess, Column(1, kTypeInteger), IntConstant(30)), scanned));
  EXPECT_EQ(2, host.RecordsRead);
}

// Candidates are records 2 and 3. Unrestricted, NOT would add 4 and 6, OR would add 1 and 6, and
// constant true would add 1, 4 and 6. The check is that the result stays a subset of the
// candidates.
TEST(FilterSetTest, RestrictedEvaluationNeverPassesARecordOutsideTheCandidates) {
  struct Case {
    const char* name;
    std::function<TExpToken*()> tree;
  } cases[] = {
      {"NOT", [] { return Node(kKindUnary, kOpNot, Compare(kOpEqual, Column(1, kTypeInteger), IntConstant(10)), nullptr); }},
      {"OR", [] {
         return Node(kKindBinary, kOpOr, Compare(kOpEqual, Column(1, kTypeInteger), IntConstant(99)),
                     Compare(kOpGreater, Column(1, kTypeInteger), IntConstant(0)));
       }},
      {"constant true", [] { return BoolConstant(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TModelHost host(People());
    TFilter filter(&host, TFilterCallback(), nullptr, false, true, true, c.tree(), "");
    // The bitmap must cover all six records before candidate bits are set in it.
    filter.Result->SetCount(6);
    filter.Result->SetBit(2);
    filter.Result->SetBit(3);
    filter.Evaluate(true);
    for (Integer n : Passing(*filter.Result)) EXPECT_TRUE(n == 2 || n == 3) << n;
  }
}

// Argument 0 is the column, the later ones are the values. NOT IN intersects the records unequal
// to 10 (2, 3, 4, 6) with those unequal to 30 (1, 2, 4, 6), giving 2, 4 and 6.
TEST(FilterSetTest, InListIsTheUnionAndNotInListTheIntersection) {
  auto list = [](Byte code) {
    TExpToken* t = Node(kKindExtended, code, nullptr, nullptr);
    t->SetArgument(0, Column(1, kTypeInteger));
    t->SetArgument(1, IntConstant(10));
    t->SetArgument(2, IntConstant(30));
    return t;
  };
  TModelHost in(People());
  EXPECT_EQ((std::vector<Integer>{1, 3}), Evaluate(in, list(kOpInList)));
  TModelHost notIn(People());
  // NULL differs from every value of the list.
  EXPECT_EQ((std::vector<Integer>{2, 4, 6}), Evaluate(notIn, list(kOpNotInList)));
}

TEST(FilterSetTest, ActiveIndexIsRestoredAfterAnIndexedCondition) {
  TModelHost host(People());
  // The model selects slot 1 for this condition, so finding 7 afterwards shows that the filter put
  // the earlier index back.
  host.ActiveIndex = 7;
  Evaluate(host, Compare(kOpEqual, Column(1, kTypeInteger), IntConstant(20)));
  EXPECT_EQ(7, host.ActiveIndex);
}

// Each word gives a set and the sets are intersected: RED is in 1 and 2, APPLE in 1 and 3, leaving
// 1. The model compares bytes exactly, so the lower-case texts match only if the filter converts
// them to upper case first.
TEST(FilterSetTest, TextSearchNeedsEveryWordAndTakesAStarAsAPrefix) {
  std::vector<TModelRecord> records = {
      {1, std::nullopt, false, {"RED", "APPLE"}},
      {2, std::nullopt, false, {"RED", "APRICOT"}},
      {3, std::nullopt, false, {"GREEN", "APPLE"}},
  };
  // Builds a text search call compared with constant true; the call takes the text first and the
  // column second.
  auto search = [](const AnsiString& text) {
    auto* call = new TExpToken();
    call->Kind = kKindFunction;
    call->Code = kFnTextSearch;
    call->SetArgument(0, TextConstant(text));
    call->SetArgument(1, Column(2, kTypeString));
    return Compare(kOpEqual, call, BoolConstant(true));
  };
  struct Case {
    AnsiString text;
    std::vector<Integer> expected;
  } cases[] = {
      {"red apple", {1}},
      {"AP*", {1, 2, 3}},
      {"red AP*", {1, 2}},
      // Stop words only: no key shows where it holds, so the records are read (here every record passes).
      {"the", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TModelHost host(records);
    EXPECT_EQ(c.expected, Evaluate(host, search(c.text)));
    EXPECT_EQ(0, host.ActiveIndex) << "the text index is made active only for the search";
  }
}

// Covers the full scan and the single-record path. The callback looks only at the record number,
// so the null buffers do no harm. Record 4 passes and stays set until ExcludeRecord clears its bit
// without asking the callback.
TEST(FilterRecordTest, CallbackFilterDecidesEachRecordAndExclusionClearsIt) {
  TModelHost host(People());
  auto even = [](void*, Integer, const Byte*, Integer n) { return n % 2 == 0; };
  TFilter filter(&host, even, nullptr, false, true, false, nullptr, "");
  EXPECT_TRUE(filter.IsCallback);
  filter.Evaluate(false);
  EXPECT_EQ((std::vector<Integer>{2, 4, 6}), Passing(*filter.Result));
  EXPECT_FALSE(filter.EvaluateRecord(3, nullptr));
  EXPECT_TRUE(filter.EvaluateRecord(4, nullptr));
  filter.ExcludeRecord(4);
  EXPECT_EQ((std::vector<Integer>{2, 6}), Passing(*filter.Result));
}

}  // namespace
