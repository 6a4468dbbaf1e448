// Field and index definitions, parameters and the packed decimals of BCD fields.
#include <cstring>

#include "platform/data/bcd.h"
#include "platform/data/dataset_test_fixture.h"
#include "platform/data/field_defs.h"
#include "platform/data/index_defs.h"
#include "platform/data/params.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/numbers.h"

namespace {

// A table that counts what its definition collections tell it.
class TCountingTable : public TMemoryDataSet {
 public:
  Integer DefChanges = 0;
  // UpdateIndexDefs only counts its calls and adds no definitions, so the indexes seen in a test
  // are the ones the test added itself.
  Integer IndexReads = 0;

 protected:
  void DefChanged(TObject*) override { ++DefChanges; }
  void UpdateIndexDefs() override { ++IndexReads; }
};

// Gives each test a closed three-column table named "Defs". The dataset errors expected in these
// tests start with that name, and the calls the table reports through Trace collect in Log.
class Definitions : public ::testing::Test {
 protected:
  Definitions() {
    Table.SetName("Defs");
    Table.Columns = {{"Id", ftAutoInc, 0, false}, {"Name", ftString, 12, true}, {"Qty", ftSmallint, 0, false}};
    Table.Trace = &Log;
  }
  // Declared before Table and therefore destroyed after it, because Table keeps a pointer to Log
  // for its whole life.
  Trace Log;
  TCountingTable Table;
};

TEST_F(Definitions, FieldDefinitionsOfAClosedTableAreReadWithoutOpeningIt) {
  TFieldDefs* defs = Table.FieldDefs();
  defs->Update();
  // The whole sequence is compared, so an extra step such as an open call would fail here as well.
  EXPECT_EQ(Log, (Trace{"InternalInitFieldDefs", "InternalClose"}));
  EXPECT_FALSE(Table.Active());
  ASSERT_EQ(defs->Count(), 3);
  EXPECT_TRUE(defs->Updated());
  EXPECT_EQ(defs->Find("name")->Size(), 12);
  EXPECT_TRUE(defs->Find("Name")->Required());
  // Items counts from 0 while FieldNo counts from 1, so Items(2), the "Qty" column, has number 3.
  EXPECT_EQ(defs->Items(2)->FieldNo(), 3);
  defs->Update();  // up to date: not read again
  EXPECT_EQ(Log.size(), 2u);
}

TEST_F(Definitions, FieldDefinitionsRefuseWhatTheyCannotHold) {
  TFieldDefs* defs = Table.FieldDefs();
  // Each op runs only inside RaisedBy, which turns the exception into "class: message" text. The
  // last two rows get past Add and fail in CreateField, where the type has to be resolved to a
  // field class.
  struct Case {
    const char* what;
    std::function<void()> op;
    const char* raised;
  } cases[] = {
      {"no name", [&] { defs->Add("", ftString, 10); }, "EDatabaseError: Defs: 項目名がありません"},
      {"unknown name", [&] { defs->Find("Nope"); }, "EDatabaseError: Defs: 項目 'Nope' が見つかりません"},
      {"field of no type", [&] { defs->Add("U", ftUnknown)->CreateField(&Table); },
       "EDatabaseError: Defs: 項目 'U' の型がわかりません"},
      {"field of a type without a field class", [&] { defs->Add("K", ftCursor)->CreateField(&Table); },
       "EDatabaseError: Defs: 項目 'K' はサポートされていない種類です。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RaisedBy(c.op), c.raised);
  }
  EXPECT_EQ(Table.FieldCount(), 0);  // the refused fields were not left behind
}

TEST_F(Definitions, ADefinitionMakesTheFieldItDescribes) {
  TFieldDef* def = Table.FieldDefs()->Add("Memo1", ftString, 30, true);
  // The attribute is added to the set already there. Assigning {faReadonly} alone would replace
  // that set, and the field is expected to be both required and read-only.
  def->SetAttributes(def->Attributes() + TFieldAttributes{faReadonly});
  TField* field = def->CreateField(&Table);
  EXPECT_EQ(field->ClassName(), "TStringField");
  EXPECT_EQ(field->FieldName(), "Memo1");
  EXPECT_EQ(field->Size(), 30);
  EXPECT_TRUE(field->Required());
  EXPECT_TRUE(field->ReadOnly());
  // CreateField has also put the field into the table's list, as the test never calls SetDataSet.
  // The lookup ignores letter case.
  EXPECT_EQ(Table.FindField("memo1"), field);
  // This definition belongs to no collection, and Assign must copy name, size and attributes all
  // the same.
  TFieldDef copy(nullptr);
  copy.Assign(def);
  EXPECT_EQ(copy.Name(), "Memo1");
  EXPECT_EQ(copy.Size(), 30);
  EXPECT_TRUE(copy.Attributes().Contains(faReadonly));
}

TEST_F(Definitions, DefinitionChangesAreToldToTheDatasetOncePerUpdate) {
  TFieldDefs* defs = Table.FieldDefs();
  // Later counts are taken relative to this one, so notifications sent before this point do not
  // matter.
  const Integer before = Table.DefChanges;
  defs->Add("A", ftInteger);
  EXPECT_EQ(Table.DefChanges, before + 1);
  // Between BeginUpdate and EndUpdate the notifications are held back: after Add and SetSize the
  // count is still before + 1, and EndUpdate reports both calls as a single change, giving before
  // + 2.
  defs->BeginUpdate();
  defs->Add("B", ftInteger);
  defs->Items(0)->SetSize(0);
  EXPECT_EQ(Table.DefChanges, before + 1);
  defs->EndUpdate();
  EXPECT_EQ(Table.DefChanges, before + 2);
}

TEST_F(Definitions, IndexDefinitionsServeFieldListsExactlyOrByTheirLeadingFields) {
  TIndexDefs indexes(&Table);
  indexes.Add("Primary", "Id", {ixPrimary, ixUnique});
  indexes.Add("ByName", "Name;Date", {});
  indexes.Add("ByKana", "NameKana", {});
  indexes.Add("ByNameDesc", "Name", {ixDescending});
  indexes.Add("ByExpr", "Qty", {ixExpression});
  indexes.Add("CaseCode", "Code", {ixCaseInsensitive});
  // "Name" must give ByName, whose list merely starts with it, although ByNameDesc lists exactly
  // that field: a descending index does not serve. Nor does an expression index, so "Qty" finds
  // nothing. A match has to end at a field boundary, so "Nam" fails and "NameKana" is not taken
  // for "Name". A case-insensitive request needs an index with that option, hence "Id" with true
  // finds nothing while "Code" finds CaseCode.
  struct Case {
    const char* fields;
    bool caseInsensitive;
    const char* found;  // "" for none
  } cases[] = {
      {"Name", false, "ByName"},      {"name;date", false, "ByName"}, {"NameKana", false, "ByKana"},
      {"Nam", false, ""},             {"Qty", false, ""},             {"Code", true, "CaseCode"},
      {"Id", true, ""},               {"Id", false, "Primary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    TIndexDef* def = indexes.GetIndexForFields(c.fields, c.caseInsensitive);
    // A missing index is turned into an empty name so that found and not-found rows share one
    // comparison.
    EXPECT_EQ(def == nullptr ? AnsiString() : def->Name(), c.found);
  }
  // Index names are unique without regard to case, so "byname" collides with "ByName".
  EXPECT_EQ(RaisedBy([&] { indexes.Add("byname", "X", {}); }),
            "EDatabaseError: Defs: インデックス名 'byname' が重複しています");
  EXPECT_EQ(RaisedBy([&] { indexes.Find("Q"); }), "EDatabaseError: Defs: インデックス 'Q' が見つかりません");
  // Where GetIndexForFields answers nullptr for a list no index serves, FindIndexForFields raises.
  EXPECT_EQ(RaisedBy([&] { indexes.FindIndexForFields("Q"); }),
            "EDatabaseError: Defs: 項目 'Q' のインデックスを持っていません");
  EXPECT_EQ(indexes.Find("primary")->Options(), (TIndexOptions{ixPrimary, ixUnique}));
  indexes.Update();
  // The count covers the whole test, the adds and lookups above included.
  EXPECT_EQ(Table.IndexReads, 1);
}

TEST_F(Definitions, DescendingOptionAndDescendingFieldsEachImplyTheOther) {
  TIndexDefs indexes(&Table);
  TIndexDef* all = indexes.Add("All", "Name;Date", {});
  // With no descending fields named yet, the option applies to the whole list, so DescFields
  // becomes "Name;Date".
  all->SetOptions({ixDescending});
  EXPECT_EQ("Name;Date", all->DescFields());
  TIndexDef* some = indexes.Add("Some", "Name;Date", {ixUnique});
  // Naming a descending field switches ixDescending on and leaves ixUnique in place.
  some->SetDescFields("Date");
  EXPECT_EQ((TIndexOptions{ixUnique, ixDescending}), some->Options());
  // An index that already names its descending fields keeps them: "Date" is not widened to
  // "Name;Date".
  some->SetOptions({ixDescending});
  EXPECT_EQ("Date", some->DescFields());
}

TEST(TParam, AValueGivesAnUntypedParameterItsType) {
  // Some types are not the nearest by name: a byte becomes ftSmallint, a Currency ftBCD, and a
  // pure date ftDateTime rather than ftDate. Null carries no type, so the parameter stays
  // ftUnknown.
  struct Case {
    const char* what;
    Variant value;
    TFieldType type;
  } cases[] = {
      {"smallint", Variant(static_cast<short>(1)), ftSmallint}, {"byte", Variant(static_cast<unsigned char>(1)), ftSmallint},
      {"integer", Variant(1), ftInteger},                       {"word", Variant(static_cast<unsigned short>(1)), ftWord},
      {"int64", Variant(1LL), ftLargeint},                      {"double", Variant(1.5), ftFloat},
      {"currency", Variant(Currency{10000}), ftBCD},            {"date", Variant::FromDate(1), ftDateTime},
      {"string", Variant("x"), ftString},                       {"boolean", Variant(true), ftBoolean},
      {"null", Null(), ftUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row starts with a new ftUnknown parameter, so a type set by an earlier row cannot
    // influence the result.
    TParams params;
    TParam* p = params.CreateParam(ftUnknown, "P", ptInput);
    p->SetValue(c.value);
    EXPECT_EQ(p->DataType(), c.type);
  }
}

TEST(TParam, NullBoundAndTypedAccess) {
  TParams params;
  TParam* p = params.CreateParam(ftInteger, "P", ptInput);
  EXPECT_TRUE(p->IsNull());
  EXPECT_FALSE(p->Bound());
  // Reading a null parameter does not raise but gives the blank value of the requested type: 0, an
  // empty string or false.
  EXPECT_EQ(p->AsInteger(), 0);
  EXPECT_EQ(p->AsString(), "");
  EXPECT_FALSE(p->AsBoolean());
  p->SetValue(Null());
  EXPECT_TRUE(p->Bound());  // Null is a value given
  EXPECT_TRUE(p->IsNull());
  // The typed setters replace the declared type too: the parameter was made as ftInteger and is
  // now ftBoolean, then ftDate.
  p->SetAsBoolean(true);
  EXPECT_EQ(p->DataType(), ftBoolean);
  EXPECT_EQ(p->AsString(), "True");
  p->SetAsDate(EncodeDate(2024, 1, 2));
  EXPECT_EQ(p->DataType(), ftDate);
  EXPECT_EQ(p->AsString(), "2024/01/02");
  p->SetAsString("5");
  p->SetDataType(ftInteger);  // converts the value it holds
  // The stored variant itself has changed from the string "5" to an integer, not just the declared
  // type.
  EXPECT_EQ(p->Value().VType(), varInteger);
  EXPECT_EQ(p->AsInteger(), 5);
  p->SetAsString("x");
  p->SetDataType(ftInteger);  // cannot convert: cleared
  EXPECT_TRUE(p->IsNull());
  p->SetAsInteger(3);
  p->SetDataType(ftCursor);  // a type without values: cleared
  EXPECT_TRUE(p->IsNull());
  p->Clear();
  EXPECT_TRUE(p->IsNull());
}

TEST(TParams, FindByNameAndValuesOfSeveral) {
  TComponent owner(nullptr);
  // The owner's name becomes the prefix of the errors the list raises, here "Query1: ".
  owner.SetName("Query1");
  TParams params(&owner);
  params.CreateParam(ftString, "Code", ptInput)->SetAsString("k1");
  params.CreateParam(ftInteger, "Day", ptInput)->SetAsInteger(5);
  EXPECT_EQ(params.FindParam("code"), params.Items(0));
  EXPECT_EQ(params.FindParam("nope"), nullptr);
  EXPECT_EQ(RaisedBy([&] { params.ParamByName("nope"); }), "EDatabaseError: Query1: パラメータ 'nope' が見つかりません");
  // Several names separated by semicolons give an array in the order of the names. SetParamValues
  // spreads an array the same way: "k2" goes to Code and 6 to Day.
  const Variant both = params.ParamValues("Code;Day");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both[0].AsString(), "k1");
  EXPECT_EQ(both[1].AsInteger(), 5);
  params.SetParamValues("Code;Day", VarArrayOf({"k2", 6}));
  EXPECT_EQ(params.ParamByName("Day")->AsInteger(), 6);

  TParams other;
  other.CreateParam(ftString, "Code", ptInput)->SetAsString("k2");
  other.CreateParam(ftInteger, "Day", ptInput)->SetAsInteger(6);
  EXPECT_TRUE(params.IsEqual(&other));
  other.Items(1)->SetAsInteger(7);
  EXPECT_FALSE(params.IsEqual(&other));
  TParams few;
  few.CreateParam(ftInteger, "Day", ptInput)->SetAsInteger(9);
  few.CreateParam(ftInteger, "Other", ptInput)->SetAsInteger(1);
  // Values are matched by name, not by position: Day is first in few but second in params and
  // still receives 9. Code has no counterpart and keeps "k2", and Other is not added, so the count
  // stays 2.
  params.AssignValues(&few);
  EXPECT_EQ(params.ParamByName("Day")->AsInteger(), 9);
  EXPECT_EQ(params.ParamByName("Code")->AsString(), "k2");
  EXPECT_EQ(params.Count(), 2);
}

TEST_F(PeopleTable, ParametersTakeAndGiveFieldValues) {
  TParams params;
  TParam* p = static_cast<TParam*>(params.Add());
  p->Assign(People.FieldByName("Code"));
  EXPECT_EQ(p->Name(), "Code");
  EXPECT_EQ(p->DataType(), ftString);
  EXPECT_EQ(p->AsString(), "A");
  EXPECT_TRUE(p->Bound());
  p->SetAsString("Z");
  People.Edit();
  // A parameter is not a TField, so TField::Assign hands it on to TComponent::Assign, through
  // which the parameter stores its value in the field.
  People.FieldByName("Name")->Assign(p);
  EXPECT_EQ(People.FieldByName("Name")->AsString(), "Z");
  TPersistent neither;
  EXPECT_EQ(RaisedBy([&] { p->Assign(&neither); }), "EConvertError: Cannot assign a TPersistent to a TParam");
}

TEST(TBcd, CurrencyPacksIntoDigitsAndBack) {
  // signPlaces holds the number of decimals, plus 0x80 for a negative value: -1 with four decimals
  // gives 0x84. Dropped decimals round half to even: 12350 (1.235) to two decimals is 123.5
  // hundredths, hence digits 0124 and 12400 on the way back. At three digits with two decimals
  // 9.99 fits, while 10.00 would need a fourth digit.
  struct Case {
    const char* what;
    Int64 value;  // in 1/10,000
    int precision, decimals;
    const char* digits;  // the Precision digits, "" when it does not fit
    Byte signPlaces;
    Int64 back;
  } cases[] = {
      {"12.5", 125000, 8, 4, "00125000", 0x04, 125000},
      {"smallest negative step", -1, 6, 4, "000001", 0x84, -1},
      {"zero is not negative", 0, 4, 4, "0000", 0x04, 0},
      {"2.5 to no decimals rounds to even", 25000, 3, 0, "002", 0x00, 20000},
      {"3.5 to no decimals rounds to even", 35000, 3, 0, "004", 0x00, 40000},
      {"1.235 to two decimals", 12350, 4, 2, "0124", 0x02, 12400},
      {"largest that fits", 99900, 3, 2, "999", 0x02, 99900},
      {"one digit too many", 100000, 3, 2, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBcd bcd;
    const bool fits = CurrToBCD(Currency{c.value}, bcd, c.precision, c.decimals);
    EXPECT_EQ(fits, *c.digits != '\0');
    if (!fits) continue;
    EXPECT_EQ(bcd.Precision, c.precision);
    EXPECT_EQ(bcd.SignSpecialPlaces, c.signPlaces);
    AnsiString digits;
    for (int i = 0; i < c.precision; ++i) {
      // Two digits share a byte, the earlier one in the high half. With an odd precision the last
      // digit sits in the high half of its byte and the low half is unused.
      const Byte b = bcd.Fraction[i / 2];
      digits += static_cast<char>('0' + (i % 2 == 0 ? b >> 4 : b & 0x0F));
    }
    EXPECT_EQ(digits, c.digits);
    Currency back;
    EXPECT_TRUE(BCDToCurr(bcd, back));
    // The way back gives the rounded value, which differs from the input where decimals were
    // dropped.
    EXPECT_EQ(back.Value, c.back);
  }
}

TEST(TBcd, MoreThanFourDecimalsRoundHalfToEvenAndMalformedValuesAreRefused) {
  // Seven digits with six places: 1.234565, 1.234550, 1.234450.
  auto make = [](const char* digits) {
    TBcd bcd;
    bcd.Precision = 7;
    bcd.SignSpecialPlaces = 6;
    // Each digit replaces its own half of the byte and keeps the other: '1' then '2' make
    // Fraction[0] 0x12. The text must have at least seven digits, as the loop does not look for
    // its end.
    for (int i = 0; i < 7; ++i) {
      const int d = digits[i] - '0';
      Byte& b = bcd.Fraction[i / 2];
      b = i % 2 == 0 ? static_cast<Byte>((b & 0x0F) | (d << 4)) : static_cast<Byte>((b & 0xF0) | d);
    }
    return bcd;
  };
  Currency c;
  // In ten-thousandths the three values are 12345.65, 12345.50 and 12344.50. The first lies above
  // the half and goes up; the other two are ties and go to the even neighbour, 12346 and 12344.
  // Rounding halves up would turn the last into 12345.
  ASSERT_TRUE(BCDToCurr(make("1234565"), c));
  EXPECT_EQ(c.Value, 12346);
  ASSERT_TRUE(BCDToCurr(make("1234550"), c));
  EXPECT_EQ(c.Value, 12346);
  ASSERT_TRUE(BCDToCurr(make("1234450"), c));
  EXPECT_EQ(c.Value, 12344);
  TBcd bad = make("1234565");
  // The high half is now 10, which is no decimal digit, so the conversion must refuse the value.
  bad.Fraction[0] = 0xA1;
  EXPECT_FALSE(BCDToCurr(bad, c));
  // Three decimal places cannot come out of two digits.
  TBcd placesPastDigits;
  placesPastDigits.Precision = 2;
  placesPastDigits.SignSpecialPlaces = 3;
  EXPECT_FALSE(BCDToCurr(placesPastDigits, c));
  // A default-constructed TBcd counts as zero, not as malformed.
  TBcd empty;
  EXPECT_TRUE(BCDToCurr(empty, c));
  EXPECT_EQ(c.Value, 0);
}

}  // namespace
