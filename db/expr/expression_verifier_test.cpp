/*
 * Runs expression texts through the parser and then the verifier, and compares the types, sizes,
 * messages and tree shapes that result. A fixture holds one parser, one verifier and the current
 * tree; a fake column resolver and a fake custom function supply what a table and an application
 * would. The larger tests are tables of cases in a loop, where a new case replaces the tree of the
 * one before. The last two build or alter trees by hand, to show that a malformed tree ends in an
 * error. The custom function finder is set outside the fixture's objects, so the destructor has to
 * clear it.
 */
#include "db/expr/expression_verifier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "db/expr/custom_function_table.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expr_test_support.h"
#include "db/expr/expression_parser.h"
#include "db/expr/expression_stream.h"
#include "platform/rtl/strings.h"

namespace {

struct TColumn {
  Byte type;
  Byte subtype;
  Integer size;
  Byte scale;
};

// The columns of the table the fake resolver knows, one of each field type.
const std::map<std::string, TColumn>& Columns() {
  // A std::map iterates in key order, so the field number ResolveColumn derives is the
  // alphabetical place of the name and not its place in this list. Active comes first and gets 1,
  // which the boolean rewrite test relies on; a new name that sorts before it would shift the
  // number.
  static const std::map<std::string, TColumn> columns = {
      {"Name", {kTypeString, 0, 21, 0}},        {"Code", {kTypeString, kSubFixedChar, 11, 0}},
      {"Guid", {kTypeString, kSubGuid, 39, 0}}, {"Wide", {kTypeString, kSubWideChar, 20, 0}},
      {"Memo", {kTypeBlob, kSubMemo, 8, 0}},    {"Pic", {kTypeBlob, kSubGraphic, 8, 0}},
      {"Blob", {kTypeBlob, 0, 8, 0}},           {"Active", {kTypeBoolean, 0, 2, 0}},
      {"Small", {kTypeSmallInt, 0, 2, 0}},      {"Qty", {kTypeInteger, 0, 4, 0}},
      {"Id", {kTypeInteger, kSubAutoInc, 4, 0}}, {"Price", {kTypeFloat, 0, 8, 0}},
      {"Money", {kTypeFloat, kSubCurrency, 8, 0}}, {"Amount", {kTypeBcd, 0, 34, 2}},
      {"Raw", {kTypeBytes, 0, 10, 0}},          {"VRaw", {kTypeVarBytes, 0, 10, 0}},
      {"Day", {kTypeDate, 0, 4, 0}},            {"At", {kTypeTime, 0, 4, 0}},
      {"Stamp", {kTypeTimestamp, 0, 8, 0}},     {"Wrd", {kTypeWord, 0, 2, 0}},
      {"Big", {kTypeLargeInt, 0, 8, 0}},
  };
  return columns;
}

// Returns false for an unknown name, which the verifier turns into the error that a column name
// was expected. The owner is ignored because the fixture registers none, and a table qualifier
// plays no part in the lookup.
bool ResolveColumn(TObject*, TExpToken* column) {
  int number = 1;
  for (const auto& entry : Columns()) {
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

// Hands out a pointer to a static entry, since the verifier goes on reading the entry after the
// call returns. The two parameters, a string and an integer, let MYFUNC(Name, Qty) pass and make
// MYFUNC(Qty, 1) fail at its first argument.
const TCustomFunctionEntry* FindTestFunction(const AnsiString& name) {
  static const TCustomFunctionEntry entry = [] {
    TCustomFunctionEntry e;
    e.Name = "MYFUNC";
    e.ResultType = kTypeInteger;
    e.ParamCount = 2;
    e.Params[0] = {kTypeString, 20};
    e.Params[1] = {kTypeInteger, 4};
    return e;
  }();
  return SameText(name, "MYFUNC") ? &entry : nullptr;
}

// Gives parser and verifier the same error code and context name, so that a message ends in the
// same words whichever of them raises it. The fixture owns the tree, which the destructor frees
// even when a verification raised halfway.
class ExpressionVerifierTest : public testing::Test {
 protected:
  ExpressionVerifierTest() : parser_(nullptr), verifier_(nullptr) {
    parser_.ErrorCode = 10051;
    parser_.ContextName = "filter expression";
    verifier_.ErrorCode = 10051;
    verifier_.ContextName = "filter expression";
    verifier_.ContextTable = "Kdata";
    verifier_.ContextDatabase = "DB";
    verifier_.SetColumnResolver(nullptr, &ResolveColumn);
    SetCustomFunctionFinder(&FindTestFunction);
  }
  ~ExpressionVerifierTest() override {
    FreeExpressionTree(tree_);
    SetCustomFunctionFinder(nullptr);
  }

  // Parses and verifies the text; the tree stays with the fixture.
  TExpToken* Verified(const AnsiString& text, bool rewrite = false, bool untyped = true) {
    // Frees the tree of the previous call, so a pointer from an earlier Verified is dead once this
    // is called again; a test must finish with one tree before asking for the next.
    FreeExpressionTree(tree_);
    parser_.SetSource(text, 1, 1);
    parser_.NextToken();
    tree_ = parser_.ParseExpression(kAllowExtended | kAllowAggregates | kAllowStar | kAllowQualified);
    // The tree is stored in tree_ before this call because Verify may raise and leave a partly
    // typed tree that still has to be freed.
    verifier_.Verify(tree_, rewrite, untyped);
    return tree_;
  }

  // Verifies with boolean rewriting on and returns the error that was raised. A Code of 0 means
  // none was, which is how the tests below assert success.
  TEngineErrorInfo VerifyError(const AnsiString& text, bool untyped = true) {
    return CaughtEngineError([&] { Verified(text, true, untyped); });
  }

  TExpressionParser parser_;
  TExpressionVerifier verifier_;
  TExpToken* tree_ = nullptr;
};

struct TTypeCase {
  const char* text;
  Byte type;
  Byte subtype;
  Integer size;
  Byte scale;
};

TEST_F(ExpressionVerifierTest, OperatorsGiveTheirResultTypes) {
  // Division of two integers gives Float; Float wins over BCD, and BCD over the integers; a
  // currency operand passes its subtype on. Joined texts lose one terminator, so 21 and 11 give
  // 31, and Name with a memo of 8 gives 28. Day - Day gives an Integer, while Stamp - Day and
  // Stamp - Stamp give a Float.
  const TTypeCase kCases[] = {
      {"Qty + Qty", kTypeInteger, 0, 4, 0},          {"Small + Wrd", kTypeInteger, 0, 4, 0},
      {"Qty + Big", kTypeLargeInt, 0, 8, 0},         {"Qty + Price", kTypeFloat, 0, 8, 0},
      {"Qty + Amount", kTypeBcd, 0, 34, 2},          {"Amount + Qty", kTypeBcd, 0, 34, 2},
      {"Price + Amount", kTypeFloat, 0, 8, 0},       {"Amount + Price", kTypeFloat, 0, 8, 0},
      {"Day + 1", kTypeDate, 0, 4, 0},               {"1 + Day", kTypeDate, 0, 4, 0},
      {"At + 1000", kTypeTime, 0, 4, 0},             {"Stamp + Small", kTypeTimestamp, 0, 8, 0},
      {"Name + Name", kTypeString, 0, 41, 0},        {"Name + Code", kTypeString, 0, 31, 0},
      {"Name + Memo", kTypeBlob, kSubMemo, 28, 0},   {"Memo + Name", kTypeBlob, kSubMemo, 28, 0},
      {"Day - Day", kTypeInteger, 0, 4, 0},          {"Day - 1", kTypeDate, 0, 4, 0},
      {"Stamp - Day", kTypeFloat, 0, 8, 0},          {"Stamp - Stamp", kTypeFloat, 0, 8, 0},
      {"Stamp - 1", kTypeTimestamp, 0, 8, 0},        {"At - At", kTypeInteger, 0, 4, 0},
      {"At - 1", kTypeTime, 0, 4, 0},                {"Qty - Big", kTypeLargeInt, 0, 8, 0},
      {"Qty - Amount", kTypeBcd, 0, 34, 2},          {"Qty * Wrd", kTypeInteger, 0, 4, 0},
      {"Big * Price", kTypeFloat, 0, 8, 0},          {"Amount * Amount", kTypeBcd, 0, 34, 2},
      {"Qty / Qty", kTypeFloat, 0, 8, 0},            {"Qty / Amount", kTypeBcd, 0, 34, 2},
      {"Price / Qty", kTypeFloat, 0, 8, 0},          {"Qty MOD Qty", kTypeInteger, 0, 4, 0},
      {"Big MOD Qty", kTypeLargeInt, 0, 8, 0},       {"Qty MOD Big", kTypeLargeInt, 0, 8, 0},
      {"Money + Qty", kTypeFloat, kSubCurrency, 8, 0}, {"Qty * Money", kTypeFloat, kSubCurrency, 8, 0},
      {"Money - Price", kTypeFloat, kSubCurrency, 8, 0}, {"Price / Money", kTypeFloat, kSubCurrency, 8, 0},
      {"Qty > 1", kTypeBoolean, 0, 2, 0},            {"Name <= Code", kTypeBoolean, 0, 2, 0},
      {"Active AND Active", kTypeBoolean, 0, 2, 0},  {"-Qty", kTypeInteger, 0, 4, 0},
      {"-Amount", kTypeBcd, 0, 34, 2},               {"+Money", kTypeFloat, kSubCurrency, 8, 0},
      {"NOT Active", kTypeBoolean, 0, 2, 0},         {"Name LIKE 'a%'", kTypeBoolean, 0, 2, 0},
      {"Qty IN (1, 2)", kTypeBoolean, 0, 2, 0},      {"Day BETWEEN '2001-01-01' AND '2001-12-31'", kTypeBoolean, 0, 2, 0},
      {"Raw = VRaw", kTypeBoolean, 0, 2, 0},         {"Raw > Qty", kTypeBoolean, 0, 2, 0},
      {"Active = Qty", kTypeBoolean, 0, 2, 0},       {"Name IS NULL", kTypeBoolean, 0, 2, 0},
  };
  for (const TTypeCase& c : kCases) {
    SCOPED_TRACE(c.text);
    const TExpToken* tree = Verified(c.text);
    EXPECT_EQ(tree->DataType, c.type);
    EXPECT_EQ(tree->SubType, c.subtype);
    EXPECT_EQ(tree->DataSize(), c.size);
    EXPECT_EQ(tree->Scale, c.scale);
  }
}

TEST_F(ExpressionVerifierTest, FunctionsGiveTheirResultTypes) {
  // How some sizes arise: CAST(Qty AS CHAR(10)) is 10 characters and a terminator, 11; CAST(Name
  // AS MEMO) takes the 21 of its source; CAST(Qty AS BYTES(512)) has no terminator and stays 512;
  // LIST sets no size and keeps 0. SUM(NULL) falls back to Float because an untyped argument gives
  // it no type to copy.
  const TTypeCase kCases[] = {
      {"SUM(Small)", kTypeInteger, 0, 4, 0},         {"SUM(Qty)", kTypeLargeInt, 0, 8, 0},
      {"RUNSUM(Price)", kTypeFloat, 0, 8, 0},        {"SUM(Money)", kTypeFloat, kSubCurrency, 8, 0},
      {"SUM(NULL)", kTypeFloat, 0, 8, 0},            {"AVG(Day)", kTypeDate, 0, 4, 0},
      {"AVG(Amount)", kTypeBcd, 0, 34, 2},           {"MIN(Id)", kTypeInteger, 0, 4, 0},
      {"MAX(Name)", kTypeString, 0, 21, 0},          {"MAX(NULL)", kTypeFloat, 0, 8, 0},
      {"COUNT(*)", kTypeInteger, 0, 4, 0},           {"STDDEV(Qty)", kTypeFloat, 0, 8, 0},
      {"LIST(Name, ',')", kTypeBlob, kSubMemo, 0, 0}, {"UPPER(Name)", kTypeString, 0, 21, 0},
      {"LOWER(Code)", kTypeString, kSubFixedChar, 11, 0}, {"UPPER(Memo)", kTypeBlob, kSubMemo, 8, 0},
      {"SUBSTRING(Name FROM 2 FOR 3)", kTypeString, 0, 21, 0},
      {"REPLACE('a' WITH 'b' IN Memo)", kTypeBlob, kSubMemo, 8, 0},
      {"POS('a' IN Name)", kTypeInteger, 0, 4, 0},    {"OCCURS('a', Memo)", kTypeInteger, 0, 4, 0},
      {"TRIM(BOTH ' ' FROM Code)", kTypeString, kSubFixedChar, 11, 0},
      {"RTRIM(Name)", kTypeString, 0, 21, 0},        {"LENGTH(Name)", kTypeInteger, 0, 4, 0},
      {"LEFT(Name, 3)", kTypeString, 0, 21, 0},      {"RIGHT(Memo, Qty)", kTypeBlob, kSubMemo, 8, 0},
      {"REPEAT(Name, 3)", kTypeString, 0, 61, 0},    {"REPEAT(Name, Qty)", kTypeString, 0, 21, 0},
      {"CONCAT(Name WITH Code)", kTypeString, 0, 31, 0}, {"CONCAT(Name, Memo)", kTypeBlob, kSubMemo, 28, 0},
      {"CAST(Qty AS CHAR(10))", kTypeString, kSubFixedChar, 11, 0},
      {"CAST(Qty AS VARCHAR(512))", kTypeString, 0, 513, 0},
      {"CAST(Name AS INTEGER)", kTypeInteger, 0, 4, 0}, {"CAST(Name AS DECIMAL(10,2))", kTypeBcd, 0, 34, 2},
      {"CAST(Name AS DECIMAL)", kTypeBcd, 0, 34, 0}, {"CAST(Name AS GUID)", kTypeString, kSubGuid, 39, 0},
      {"CAST(Qty AS VARBYTES(5))", kTypeVarBytes, 0, 5, 0}, {"CAST(Qty AS BYTES(512))", kTypeBytes, 0, 512, 0},
      {"CAST(Name AS MEMO)", kTypeBlob, kSubMemo, 21, 0}, {"CAST(Name AS DATE)", kTypeDate, 0, 4, 0},
      {"CAST(Day AS TIMESTAMP)", kTypeTimestamp, 0, 8, 0}, {"CAST(Qty AS MONEY)", kTypeFloat, kSubCurrency, 8, 0},
      {"CAST(NULL AS WIDECHAR(5))", kTypeString, kSubWideChar, 6, 0},
      {"EXTRACT(YEAR FROM Day)", kTypeInteger, 0, 4, 0}, {"EXTRACT(HOUR FROM '10:30')", kTypeInteger, 0, 4, 0},
      {"YEARSFROMMSECS(Big)", kTypeInteger, 0, 4, 0}, {"ABS(Amount)", kTypeBcd, 0, 34, 2},
      {"ROUND(Price, 2)", kTypeFloat, 0, 8, 0},      {"TRUNCATE(Qty)", kTypeInteger, 0, 4, 0},
      {"MOD(Qty, Small)", kTypeInteger, 0, 4, 0},    {"MOD(Big, Qty)", kTypeLargeInt, 0, 8, 0},
      {"SQRT(Qty)", kTypeFloat, 0, 8, 0},            {"ATAN2(Qty, Price)", kTypeFloat, 0, 8, 0},
      {"POWER(Amount TO 2)", kTypeFloat, 0, 8, 0},   {"CEILING(Price)", kTypeLargeInt, 0, 8, 0},
      {"FLOOR(Amount)", kTypeLargeInt, 0, 8, 0},     {"PI", kTypeFloat, 0, 8, 0},
      {"RAND(10)", kTypeFloat, 0, 8, 0},             {"SIGN(Price)", kTypeInteger, 0, 4, 0},
      {"TEXTSEARCH('a' IN Memo)", kTypeBoolean, 0, 2, 0}, {"TEXTOCCURS('a', Memo)", kTypeInteger, 0, 4, 0},
      {"LASTAUTOINC('T')", kTypeInteger, 0, 4, 0},   {"NULLIF(Qty, 0)", kTypeInteger, 0, 4, 0},
      {"CURRENT_DATE", kTypeDate, 0, 4, 0},          {"CURRENT_TIME", kTypeTime, 0, 4, 0},
      {"CURRENT_TIMESTAMP", kTypeTimestamp, 0, 8, 0}, {"CURRENT_GUID", kTypeString, 0, 39, 0},
      {"MYFUNC(Name, Qty)", kTypeInteger, 0, 4, 0},
      {"CASE WHEN Active THEN Qty ELSE Price END", kTypeFloat, 0, 8, 0},
      {"COALESCE(NULL, Qty)", kTypeInteger, 0, 4, 0}, {"COALESCE(Code, Name)", kTypeString, 0, 21, 0},
      {"IFNULL(Qty, Small, Big)", kTypeLargeInt, 0, 8, 0},
  };
  for (const TTypeCase& c : kCases) {
    SCOPED_TRACE(c.text);
    // Rewriting stays off: with it on, TEXTSEARCH would come back as a comparison with TRUE at the
    // root, and the test would look at the wrong node.
    const TExpToken* tree = Verified(c.text);
    EXPECT_EQ(tree->DataType, c.type);
    EXPECT_EQ(tree->SubType, c.subtype);
    EXPECT_EQ(tree->DataSize(), c.size);
    EXPECT_EQ(tree->Scale, c.scale);
  }
}

TEST_F(ExpressionVerifierTest, TheCommonTypeTakesTheLargerArgumentAndWidensWhereAValueWouldBeLost) {
  // Small is signed and Wrd unsigned, both in 2 bytes: neither holds both -1 and 65535, so the
  // pair widens to Integer in either order. Float wins over LargeInt and BCD, a timestamp over a
  // date and a memo over a string. Two BCD values take the larger scale, so DECIMAL(5,1) beside
  // Amount gives 2. Unlike in CONCAT, text sizes are not added: Name and Memo give 8.
  const TTypeCase kCases[] = {
      {"IF(Active, Qty, Price)", kTypeFloat, 0, 8, 0},   {"IF(Active, Big, Price)", kTypeFloat, 0, 8, 0},
      {"IF(Active, Amount, Price)", kTypeFloat, 0, 8, 0}, {"IF(Active, Qty, Amount)", kTypeBcd, 0, 34, 2},
      {"IF(Active, Amount, Big)", kTypeBcd, 0, 34, 2},   {"IF(Active, Small, Qty)", kTypeInteger, 0, 4, 0},
      {"IF(Active, Small, Wrd)", kTypeInteger, 0, 4, 0}, {"IF(Active, Qty, Big)", kTypeLargeInt, 0, 8, 0},
      {"IF(Active, Wrd, Small)", kTypeInteger, 0, 4, 0}, {"IF(Active, Active, Small)", kTypeSmallInt, 0, 2, 0},
      {"IF(Active, Price, Amount)", kTypeFloat, 0, 8, 0}, {"IF(Active, Money, Amount)", kTypeFloat, kSubCurrency, 8, 0},
      {"IF(Active, Stamp, Day)", kTypeTimestamp, 0, 8, 0}, {"IF(Active, Memo, Name)", kTypeBlob, kSubMemo, 8, 0},
      {"COALESCE(Small, Wrd, Qty)", kTypeInteger, 0, 4, 0}, {"COALESCE(Big, Price, Amount)", kTypeFloat, 0, 8, 0},
      {"CASE WHEN Active THEN Wrd ELSE Small END", kTypeInteger, 0, 4, 0},
      {"IF(Active, Day, Stamp)", kTypeTimestamp, 0, 8, 0}, {"IF(Active, Code, Name)", kTypeString, 0, 21, 0},
      {"IF(Active, Name, Memo)", kTypeBlob, kSubMemo, 8, 0},
      {"COALESCE(CAST(Qty AS DECIMAL(5,1)), Amount)", kTypeBcd, 0, 34, 2},
  };
  for (const TTypeCase& c : kCases) {
    SCOPED_TRACE(c.text);
    const TExpToken* tree = Verified(c.text);
    EXPECT_EQ(tree->DataType, c.type);
    EXPECT_EQ(tree->SubType, c.subtype);
    EXPECT_EQ(tree->DataSize(), c.size);
    EXPECT_EQ(tree->Scale, c.scale);
  }
}

struct TVerifyErrorCase {
  const char* text;
  const char* message;
  Integer column;
};

// Compares the whole message, since it spells out the types the failing check allows; a change to
// a type set in the verifier therefore shows up here as a changed list. The column tells which
// operand was blamed.
TEST_F(ExpressionVerifierTest, TypeErrorsNameTheAllowedTypesAndTheOffendingNode) {
  const char kNumericAndDates[] =
      "NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, or Timestamp";
  const char kComparableWithInteger[] =
      "NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD";
  const char kTextOrBlob[] = "NULL, FixedChar, GUID, String, Memo, or BLOB";
  // Contains no wide text, which is why a cast of Name to WIDECHAR and a comparison with the
  // column Wide are both refused with this list.
  const char kAny[] =
      "NULL, FixedChar, GUID, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
      "Currency, Float, BCD, Date, Time, Timestamp, Memo, Graphic, or BLOB";
  const std::string in = " in filter expression";
  // The message is a std::string because it is put together from parts; a const char* into the
  // temporary would dangle. Columns count from 1 and point at the blamed node: in Qty + 'a' > 1
  // the constant starts at 7. In CAST(Qty AS DECIMAL(10,5)) it is the scale at 24, but for a
  // target type that is refused it is the CAST itself at 1.
  const struct {
    const char* text;
    std::string message;
    Integer column;
  } kCases[] = {
      {"Qty + 'a' > 1", "Expected " + std::string(kNumericAndDates) + " expression but instead found 'a'" + in, 7},
      {"Day > 'x'", "Expected NULL, Date, Time, or Timestamp expression but instead found 'x'" + in, 7},
      {"Day > '2001-02-30'", "Expected NULL, Date, Time, or Timestamp expression but instead found '2001-02-30'" + in, 7},
      {"NoSuchField = 1", "Expected column name but instead found NoSuchField" + in, 1},
      {"IF(Active, NULL, NULL)", "At least one of the IF expression arguments must be a non-NULL value" + in, 12},
      {"COALESCE(NULL, '')", "At least one of the COALESCE expression arguments must be a non-NULL value" + in, 10},
      {"UPPER(Qty) = 'A'", "Expected NULL, Memo expression but instead found Qty" + in, 7},
      {"CAST(Qty AS CHAR(0))", "Length argument must be greater than 0 and less than or equal to 512" + in, 18},
      {"CAST(Qty AS CHAR(513))", "Length argument must be greater than 0 and less than or equal to 512" + in, 18},
      {"CAST(Qty AS BYTES(513))", "Length argument must be greater than 0 and less than or equal to 512" + in, 19},
      {"CAST(NULL AS WIDECHAR(257))", "Length argument must be greater than 0 and less than or equal to 512" + in, 23},
      {"CAST(Qty AS DECIMAL(10,5))",
       "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0" + in, 24},
      {"CAST(Name AS WIDECHAR(5))", "Expected " + std::string(kAny) + " expression but instead found CAST" + in, 1},
      {"CAST(Day AS TIME)",
       "Expected NULL, FixedChar, String, Bytes, VarBytes, Time, or Timestamp expression but instead found Day" + in, 6},
      {"CAST(Memo AS INTEGER)",
       "Expected NULL, FixedChar, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
       "Currency, Float, or BCD expression but instead found Memo" + in,
       6},
      {"Name = Qty", "Expected " + std::string(kTextOrBlob) + " expression but instead found Qty" + in, 8},
      {"Blob = Blob", "Expected NULL expression but instead found Blob" + in, 8},
      {"Wide = 'a'", "Expected " + std::string(kAny) + " expression but instead found Wide" + in, 1},
      {"Active AND Name", "Expected NULL, Boolean expression but instead found Name" + in, 12},
      {"NOT Name", "Expected NULL, Boolean expression but instead found Name" + in, 5},
      {"-Name > 1",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD expression but instead "
       "found Name" + in,
       2},
      {"Qty MOD Price > 1",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found Price" + in, 9},
      {"Day - Price > 1",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, or Date expression but instead found Price" + in, 7},
      {"Active > Active",
       "Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, SmallInt, Word, AutoInc, Integer, LargeInt, "
       "Currency, Float, BCD, Date, Time, Timestamp, Memo, or BLOB expression but instead found Active" + in,
       1},
      {"Name LIKE Qty", "Expected NULL, Memo expression but instead found Qty" + in, 11},
      {"Qty IN (1, 'a')", "Expected " + std::string(kComparableWithInteger) + " expression but instead found 'a'" + in, 12},
      {"EXTRACT(YEAR FROM 'x') > 1", "Expected NULL, Date, Time, or Timestamp expression but instead found 'x'" + in, 19},
      {"EXTRACT(YEAR FROM Qty) > 1", "Expected NULL, Date, Time, or Timestamp expression but instead found Qty" + in, 19},
      {"TEXTSEARCH('a' IN 'b')", "Expected column name but instead found 'b'" + in, 19},
      {"LASTAUTOINC(Name) > 1", "Expected constant value but instead found Name" + in, 13},
      {"COALESCE(Qty, Name) > 1", "Expected " + std::string(kComparableWithInteger) + " expression but instead found Name" + in, 15},
      {"CASE WHEN Name THEN 1 END > 0",
       "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found Name" + in, 11},
      {"MYFUNC(Qty, 1) > 0", "Expected " + std::string(kTextOrBlob) + " expression but instead found Qty" + in, 8},
      {"T.Nothing = 1", "Expected column name but instead found T.Nothing" + in, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const TEngineErrorInfo info = VerifyError(c.text);
    EXPECT_EQ(info.Code, 10051);
    EXPECT_EQ(info.MessageText, c.message);
    EXPECT_EQ(info.Line, 1);
    EXPECT_EQ(info.Column, c.column);
    EXPECT_EQ(info.TableName, "Kdata");
    EXPECT_EQ(info.DatabaseName, "DB");
  }
}

// A NULL constant is untyped. As an operand of + it passes the type check only when untyped nodes
// are allowed; the first two calls differ in nothing but that flag.
TEST_F(ExpressionVerifierTest, UntypedNodesPassOnlyWhenAllowed) {
  EXPECT_EQ(VerifyError("Qty + NULL > 1", true).Code, 0);
  EXPECT_NE(VerifyError("Qty + NULL > 1", false).MessageText.find("but instead found NULL in filter expression"),
            std::string::npos);
  // A comparison with a NULL constant, IS [NOT] NULL among them, and a NULL in an IN list or as a BETWEEN
  // bound test an operand of any type, untyped nodes allowed or not: their value is Boolean all the same.
  for (const char* text : {"Qty IS NULL", "Name IS NOT NULL", "Qty IS NULL AND Name IS NOT NULL", "Qty = NULL",
                           "NULL <> Name", "Qty < NULL", "NULL >= Qty", "Qty IN (1, NULL)", "Name NOT IN (NULL)",
                           "Qty BETWEEN NULL AND 3", "NULL = NULL"}) {
    EXPECT_EQ(VerifyError(text, false).Code, 0) << text;
  }
  // The other operand keeps its own check.
  EXPECT_NE(VerifyError("Active < NULL", false).Code, 0);
}

// A leaf is completed where a boolean is needed: as an operand of AND, OR or NOT, or as the whole
// expression. Comparisons are boolean already and stay as they are. The arguments of IF are left
// alone, and the function as a whole is compared with TRUE.
TEST_F(ExpressionVerifierTest, BooleanLeavesBecomeComparisonsWithTrue) {
  // In the shapes, K is a column, V a constant, U and B an operator with one or two operands, and
  // F a function; the number is the operator or function code, the brackets hold the text and the
  // parentheses the children. Qty AND Active shows that an integer leaf is completed too, and NOT
  // Active OR TRUE that a TRUE constant becomes TRUE = TRUE.
  const struct {
    const char* text;
    bool rewrite;
    const char* shape;
  } kCases[] = {
      {"Active", true, "B3[=](K[Active],V[TRUE])"},
      {"Active", false, "K[Active]"},
      {"Qty > 2 AND Active", true, "B10[AND](B5[>](K[Qty],V[2]),B3[=](K[Active],V[TRUE]))"},
      {"Qty AND Active", true, "B10[AND](B3[=](K[Qty],V[TRUE]),B3[=](K[Active],V[TRUE]))"},
      {"NOT Active OR TRUE", true, "B11[OR](U9[NOT](B3[=](K[Active],V[TRUE])),B3[=](V[TRUE],V[TRUE]))"},
      {"IF(Active, TRUE, FALSE)", true, "B3[=](F67[IF](K[Active],V[TRUE],V[FALSE]),V[TRUE])"},
      {"Name = 'x'", true, "B3[=](K[Name],V['x'])"},
      {"Name = 'x' AND Big", true, "B10[AND](B3[=](K[Name],V['x']),B3[=](K[Big],V[TRUE]))"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TreeShape(Verified(c.text, c.rewrite)), c.shape);
  }
  // The root pointer stays valid because the node itself becomes the comparison and its old
  // content moves to a new left child. That child must carry the field number and source position
  // along, and both children must point back to the root. The field number 1 is the place of
  // Active in the sorted column map.
  const TExpToken* tree = Verified("Active", true);
  EXPECT_EQ(tree->Left->Parent, tree);
  EXPECT_EQ(tree->Right->Parent, tree);
  EXPECT_EQ(tree->Left->FieldNumber, 1);
  EXPECT_EQ(tree->Left->Column, 1);
  tree = Verified("IF(Active, TRUE, FALSE)", true);
  // Moving a function also means pointing its arguments at the node it moved to; a stale parent
  // would still name the comparison.
  EXPECT_EQ(tree->Left->GetArgument(0)->Parent, tree->Left);
}

TEST_F(ExpressionVerifierTest, DateAndTimeTextsBecomeTheTypeTheyMeet) {
  // Dates are day numbers with 0001-01-01 as day 1, so 2001-01-31 is 730516, and times are
  // milliseconds since midnight: 10:30 is 10.5 * 3600000 = 37800000. In 1:05:02.5 PM the digit
  // after the point counts as 5 milliseconds, not half a second: 47102000 + 5. A timestamp is the
  // day number times 86400000 plus the time, so 06:00 adds 21600000.
  const struct {
    const char* text;
    bool right;  // the constant is the right operand (else the left)
    Byte type;
    double value;
  } kCases[] = {
      {"Day > '2001-01-31'", true, kTypeDate, 730516},
      {"'2001-01-31' < Day", false, kTypeDate, 730516},
      {"At = '10:30'", true, kTypeTime, 37800000},
      {"At = '1:05:02.5 PM'", true, kTypeTime, 47102005},
      {"At = '12:00 AM'", true, kTypeTime, 0},
      {"Stamp > '2001-01-31 06:00'", true, kTypeTimestamp, 730516.0 * 86400000 + 21600000},
      {"Stamp > '2001-01-31'", true, kTypeTimestamp, 730516.0 * 86400000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const TExpToken* tree = Verified(c.text);
    const TExpToken* constant = c.right ? tree->Right : tree->Left;
    EXPECT_EQ(constant->DataType, c.type);
    double value;
    // A timestamp is stored as an 8-byte floating-point number, a date or time as a 4-byte
    // integer; both are brought to double so that one comparison serves all cases.
    if (c.type == kTypeTimestamp) {
      std::memcpy(&value, constant->Value(), 8);
      EXPECT_EQ(constant->DataSize(), 8);
    } else {
      std::int32_t v;
      std::memcpy(&v, constant->Value(), 4);
      value = v;
      EXPECT_EQ(constant->DataSize(), 4);
    }
    EXPECT_EQ(value, c.value);
  }
  const TExpToken* in = Verified("Day IN ('2001-01-31', '2001-02-01')");
  EXPECT_EQ(in->GetArgument(2)->DataType, kTypeDate);
  const TExpToken* empty = Verified("Day = ''");
  EXPECT_EQ(empty->Right->DataType, kTypeDate);
  EXPECT_EQ(empty->Right->IsNull, 1);
  const TExpToken* extract = Verified("EXTRACT(YEAR FROM '2001-01-31 10:00')");
  EXPECT_EQ(extract->GetArgument(0)->DataType, kTypeTimestamp);
}

// Verification adds a third argument to the two that are written, and a second pass must replace
// it and not add a fourth. The added node must also stay out of the common type, or its Boolean
// would be weighed together with Qty.
TEST_F(ExpressionVerifierTest, NullIfGetsOneWorkNodeEvenWhenVerifiedAgain) {
  TExpToken* tree = Verified("NULLIF(Qty, 0)");
  ASSERT_EQ(tree->ArgumentCount(), 3);
  EXPECT_EQ(tree->GetArgument(2)->DataType, kTypeBoolean);
  EXPECT_EQ(tree->GetArgument(2)->DataSize(), 2);
  verifier_.Verify(tree, false, true);
  EXPECT_EQ(tree->ArgumentCount(), 3);
  EXPECT_EQ(tree->DataType, kTypeInteger);
}

// The tree is built by hand, with a left operand and no right one. A missing operand has no
// position of its own, so the error is placed at the operator, column 5.
TEST_F(ExpressionVerifierTest, ATreeMissingAnOperandIsAnErrorNotACrash) {
  TExpToken* node = new TExpToken;
  node->Kind = kKindBinary;
  node->Code = kOpEqual;
  node->Text = "=";
  node->Line = 1;
  node->Column = 5;
  node->Left = new TExpToken;
  node->Left->Kind = kKindConstant;
  FreeExpressionTree(tree_);
  tree_ = node;
  const TEngineErrorInfo info = CaughtEngineError([&] { verifier_.Verify(tree_, true, true); });
  EXPECT_EQ(info.MessageText, "Expected expression but instead found = in filter expression");
  EXPECT_EQ(info.Column, 5);
  // A kind the verifier has no rule for; the message then lists the kinds it accepts. The same
  // node is used after the first failure, so a raise must leave it fit to be verified again.
  node->Kind = 9;
  EXPECT_EQ(CaughtEngineError([&] { verifier_.Verify(tree_, true, true); }).MessageText,
            "Expected unary operator, binary operator, compare operator, extended binary operator, column name, "
            "constant value, or function name but instead found = in filter expression");
}

// A tree that comes as a stream (a filter a server receives) may hold the string-comparison nodes that only
// preparing makes, and nodes of kinds nothing makes: each is checked with all its operands, so that nothing the
// evaluator would call through is left unchecked.
TEST_F(ExpressionVerifierTest, AStreamedCompareNodeIsCheckedWithItsOperandsAndAReservedNodeIsRefused) {
  // Shape changes a tree that has already parsed and verified correctly. The first case shows the
  // accepted form: a compare node over a text comparison, with both operands present, passes as
  // Boolean.
  const struct {
    const char* Name;
    const char* Text;
    std::function<void(TExpToken*)> Shape;
    const char* Error;  // nullptr: the tree passes as a boolean
  } cases[] = {
      {"a string comparison", "Name = 'ab'", [](TExpToken* t) { t->Kind = kKindCompare; }, nullptr},
      {"ATAN2 with one argument under a compare root", "ATAN2(Qty, Price) = 1.5",
       [](TExpToken* t) {
         // The fault is one level below the compare node, so it is found only if the compare
         // node's operands are verified as well.
         t->Kind = kKindCompare;
         FreeExpressionTree(t->Left->Arguments[1]);
         // The slot has to go together with the node, or saving would follow a freed pointer.
         t->Left->Arguments.resize(1);
       },
       "Expected expression but instead found ATAN2 in filter expression"},
      {"a compare node without its right operand", "Name = 'ab'",
       [](TExpToken* t) {
         t->Kind = kKindCompare;
         FreeExpressionTree(t->Right);
         t->Right = nullptr;
       },
       "Expected expression but instead found = in filter expression"},
      {"a compare node with an arithmetic code", "Qty + 1", [](TExpToken* t) { t->Kind = kKindCompare; },
       "Expected comparison but instead found + in filter expression"},
      {"a reserved node", "Qty = 1", [](TExpToken* t) { t->Left->Kind = kKindReserved; },
       "Expected unary operator, binary operator, compare operator, extended binary operator, column name, "
       "constant value, or function name but instead found Qty in filter expression"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TExpToken* shaped = Verified(c.Text);
    // Takes the tree away from the fixture: it is freed by hand below, and tree_ is then filled by
    // the loaded one. Otherwise a raise in between could free it twice.
    tree_ = nullptr;
    c.Shape(shaped);
    std::vector<Byte> stream;
    SaveExpressionTree(shaped, stream);
    FreeExpressionTree(shaped);
    LoadExpressionTree(stream.data(), static_cast<Integer>(stream.size()), tree_);
    const TEngineErrorInfo info = CaughtEngineError([&] { verifier_.Verify(tree_, false, false); });
    if (c.Error == nullptr) {
      EXPECT_EQ(0, info.Code);
      EXPECT_EQ(kTypeBoolean, tree_->DataType);
    } else {
      EXPECT_EQ(c.Error, info.MessageText);
    }
  }
}

}  // namespace
