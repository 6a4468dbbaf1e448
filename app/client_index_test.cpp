// The mirrors of the client codes and of the saved days give what a walk through the tables gives: the same
// saved-records list (order, period ends, label, clients without a record and records without a client) and
// the same new client codes (month boundaries, gaps, the largest code), after the module's own writes, which
// they follow without reading the table again, and after a write they did not see, after which they read it.
#include "app/client_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_test_fixture.h"
#include "app/meal_record.h"
#include "services/table_helpers.h"
#include "db/components/table_component.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text_codec.h"

namespace {

class ClientIndexTest : public AppDbTest {
 protected:
  ClientIndexTest() {
    Other.SetDatabaseName(DbFolder);
    Other.SetTableName("K_Ssav");
    Other.Open();
    OtherKnj.SetDatabaseName(DbFolder);
    OtherKnj.SetTableName("Kdata");
    OtherKnj.Open();
    KnjChanged = true;
  }
  ~ClientIndexTest() override {
    Other.Close();
    OtherKnj.Close();
    SavedDayLines.Clear();
    SavedDayCodes.Clear();
    SavedDayIds.Clear();
    KnjChanged = true;
  }

  // A day record written through Table, a component of the module or one of the test's own.
  static void WriteDay(TROVADATable& Table, const AnsiString& Code, TDateTime Day, const AnsiString& Label,
                       double Kcal) {
    Table.Append();
    Table.FieldByName("Kcode")->SetAsString(Code);
    Table.FieldByName("Sday")->SetAsDateTime(Day);
    if (!Label.empty()) Table.FieldByName("LabelStr")->SetAsString(Label);
    Table.FieldByName("Shushoku")->SetAsFloat(Kcal / 500);
    Table.FieldByName("Fruit")->SetAsFloat(1);
    Table.FieldByName("Kcal")->SetAsFloat(Kcal);
    Table.Post();
  }

  // The list as the walk through the client table and each client's days gives it: a filter on the day
  // table that every record passes keeps the mirrors out of it.
  std::vector<std::string> WalkList(const AnsiString& Label, TDateTime To, TDateTime From) {
    ApplyFilter(Module->K_SsavTb, "Id > 0");
    SavedDayList("", Label, To, From);
    ClearFilter(Module->K_SsavTb);
    return Lines();
  }
  std::vector<std::string> MirrorList(const AnsiString& Label, TDateTime To, TDateTime From) {
    SavedDayList("", Label, To, From);
    return Lines();
  }
  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (Integer i = 0; i < SavedDayLines.Count(); ++i) {
      lines.push_back(Cp932ToUtf8(SavedDayIds[i] + "|" + SavedDayCodes[i] + "|" + SavedDayLines[i]));
    }
    return lines;
  }
  void ExpectSameLists(const char* When) {
    SCOPED_TRACE(When);
    KnjListUpdate(0);
    const struct {
      AnsiString Label;
      TDateTime To, From;
    } cases[] = {{"", 0, 0}, {"", kDay + 3, kDay + 1}, {"減塩食", 0, 0}, {"減塩食", kDay + 2, kDay + 2}};
    for (const auto& c : cases) {
      SCOPED_TRACE(Cp932ToUtf8(c.Label) + " " + std::to_string(c.From - kDay) + "-" + std::to_string(c.To - kDay));
      EXPECT_EQ(WalkList(c.Label, c.To, c.From), MirrorList(c.Label, c.To, c.From));
    }
  }

  const TDateTime kDay = EncodeDate(2009, 6, 1);
  TROVADATable Other{nullptr};
  TROVADATable OtherKnj{nullptr};
};

TEST_F(ClientIndexTest, TheListIsTheWalksInClientOrderWithBothPeriodEndsAndTheLabel) {
  // Clients in Id order C, A, B; A has no day; a day of a code no client has is never listed.
  AddClient({"0109060003", "佐藤,花子", std::nullopt, std::nullopt, std::string("ｻﾄｳ")});
  AddClient({"0109060001", "青木一郎", std::nullopt, std::nullopt, std::string("ｱｵｷ")});
  AddClient({"0109060002", "田中次郎", std::nullopt, std::nullopt, std::string("ﾀﾅｶ")});
  for (Integer d = 0; d < 5; ++d) {
    WriteDay(Other, "0109060002", kDay + d, d % 2 == 0 ? "減塩食" : "", 1800 + d);
    WriteDay(Other, "0109060003", kDay + 4 - d, d == 2 ? "減塩食" : "", 1500 + d);
  }
  WriteDay(Other, "0109069999", kDay + 2, "減塩食", 2000);
  KnjListUpdate(0);

  const std::vector<std::string> all = MirrorList("", 0, 0);
  ASSERT_EQ(10u, all.size());
  // The first client of the table comes first, its days in the order of their Id, and its name holds a comma.
  EXPECT_EQ(Cp932ToUtf8("2|0109060003|2,佐藤,花子,0109060003,2009/06/05,,3,,,,1,    4,1500"), all[0]);
  EXPECT_EQ(Cp932ToUtf8("1|0109060002|1,田中次郎,0109060002,2009/06/01,減塩食,3.6,,,,1,  4.6,1800"), all[5]);
  ExpectSameLists("the first read");
  EXPECT_EQ(6u, MirrorList("", kDay + 3, kDay + 1).size());
  EXPECT_EQ(4u, MirrorList("減塩食", 0, 0).size());
}

TEST_F(ClientIndexTest, TheListFollowsTheModulesWritesWithoutReadingAgainAndReadsAfterAnotherComponents) {
  AddClient({"0109060001", "青木一郎", std::nullopt, std::nullopt, std::nullopt});
  AddClient({"0109060002", "田中次郎", std::nullopt, std::nullopt, std::nullopt});
  for (Integer d = 0; d < 4; ++d) WriteDay(Other, d % 2 ? "0109060001" : "0109060002", kDay + d, "", 1700 + d);
  ExpectSameLists("the first read");
  const Integer reads = SavedDays().Reads();

  // The module's own writes: a new day of the current client, a changed label, a deleted day.
  ASSERT_TRUE(KnjLocateByKcode("0109060001"));
  WriteDay(*Module->K_SsavTb, "0109060001", kDay + 2, "減塩食", 2100);
  ExpectSameLists("after a day was added");
  Module->K_SsavTb->First();
  Module->K_SsavTb->Edit();
  Module->K_SsavTb->FieldByName("LabelStr")->SetAsString("減塩食");
  Module->K_SsavTb->FieldByName("Kcal")->SetAsFloat(1234);
  Module->K_SsavTb->Post();
  ExpectSameLists("after a day was changed");
  Module->K_SsavTb->Last();
  Module->K_SsavTb->Delete();
  ExpectSameLists("after a day was deleted");
  // A client deleted with its days, and one added.
  ASSERT_TRUE(DeleteKnjAll("Kcode", "0109060002"));
  AddClient({"0109060003", "佐藤花子", std::nullopt, std::nullopt, std::nullopt});
  ExpectSameLists("after the clients changed");
  EXPECT_EQ(reads, SavedDays().Reads());

  // Another component's write passes the module's events by: the next list reads the table again.
  WriteDay(Other, "0109060003", kDay + 3, "減塩食", 1900);
  Other.First();
  Other.Edit();
  Other.FieldByName("Kcal")->SetAsFloat(999);
  Other.Post();
  ExpectSameLists("after another component's writes");
  EXPECT_EQ(reads + 1, SavedDays().Reads());
  // So does a new date layout, which the texts of the lines follow.
  const AnsiString layout = ShortDateFormat;
  ShortDateFormat = "yy/MM/dd";
  ExpectSameLists("under another date layout");
  ShortDateFormat = layout;
}

// A client found by its code is the client table's first record of that code (in the order of the Id), read
// into the client array, after the module's writes and another component's, and inside a filter; a code no
// record has moves nothing. Many finds between two writes read the table once.
TEST_F(ClientIndexTest, AClientFoundByItsCodeIsTheTablesFirstRecordOfThatCode) {
  AddClient({"0109060001", "一", std::nullopt, std::nullopt, std::nullopt});
  AddClient({"0109060002", "二", std::nullopt, std::nullopt, std::nullopt});
  AddClient({"0109060001", "三", std::nullopt, std::nullopt, std::nullopt});
  TROVADATable* knj = Module->Knj_Tb;
  auto nameOf = [&](const AnsiString& Code) -> std::string {
    if (!KnjLocateByKcode(Code)) return "-";
    EXPECT_EQ(Code, KnjFields[1]);
    return Cp932ToUtf8(knj->FieldByName("Name")->AsString());
  };
  const struct {
    const char* Name;
    std::function<void()> Change;
    std::vector<std::pair<const char*, const char*>> Found;  // code -> name ("-": none)
  } steps[] = {
      {"as written", [] {}, {{"0109060001", "一"}, {"0109060002", "二"}, {"0109069999", "-"}, {"", "-"}}},
      {"the first of a code deleted by the module", [&] {
         ASSERT_TRUE(KnjLocateByKcode("0109060001"));
         knj->Delete();
       }, {{"0109060001", "三"}, {"0109060002", "二"}}},
      {"a client added by another component", [&] {
         OtherKnj.Append();
         OtherKnj.FieldByName("Kcode")->SetAsString("0109060004");
         OtherKnj.FieldByName("Name")->SetAsString("四");
         OtherKnj.Post();
       }, {{"0109060004", "四"}, {"0109060001", "三"}}},
      {"a code changed by another component", [&] {
         ASSERT_TRUE(OtherKnj.Locate("Name", Variant(AnsiString("三")), TLocateOptions()));
         OtherKnj.Edit();
         OtherKnj.FieldByName("Kcode")->SetAsString("0109060005");
         OtherKnj.Post();
       }, {{"0109060001", "-"}, {"0109060005", "三"}, {"0109060002", "二"}}},
      {"the module's table filtered", [&] { ApplyFilter(knj, "Name <> '三'"); },
       {{"0109060005", "-"}, {"0109060004", "四"}, {"0109060002", "二"}}},
      {"the filter gone", [&] { ClearFilter(knj); }, {{"0109060005", "三"}, {"0109060004", "四"}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Change();
    for (const auto& [code, name] : step.Found) {
      const Integer before = knj->FieldByName("Id")->AsInteger();
      EXPECT_EQ(Cp932ToUtf8(name), nameOf(code)) << code;
      if (std::string(name) == "-") EXPECT_EQ(before, knj->FieldByName("Id")->AsInteger()) << code;
    }
  }
  const Integer reads = ClientCodes().Reads();
  for (Integer i = 0; i < 50; ++i) {
    EXPECT_EQ(Cp932ToUtf8(i % 2 ? "二" : "四"), nameOf(i % 2 ? "0109060002" : "0109060004"));
  }
  EXPECT_EQ(reads, ClientCodes().Reads());
}

TEST_F(ClientIndexTest, NewCodesAreTheScansAcrossMonthsGapsAndTheLargestCode) {
  // Not in the order of their numbers: the largest of a month is not the last written.
  for (const char* code : {"0109060003", "0109060001", "0109070001", "0209060007", "0109059999", "010906002x"}) {
    AddClient({code, "利用者", std::nullopt, std::nullopt, std::nullopt});
  }
  const struct {
    Integer Kind, Year, Month;
    const char* Code;  // nullptr: the number does not fit four digits
  } cases[] = {
      {1, 9, 6, "0109060002"},  // the largest text "010906002x" holds no number: counted from 1
      {1, 9, 7, "0109070002"},  // the next month has its own numbers
      {1, 9, 8, "0109080001"},  // a month without clients starts at 1
      {2, 9, 6, "0209060008"},  // another kind
      {1, 9, 5, nullptr},       // 9999 was the last number of May
  };
  auto check = [&](const char* When) {
    SCOPED_TRACE(When);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.Kind) + "/" + std::to_string(c.Year) + "/" + std::to_string(c.Month));
      if (c.Code == nullptr) {
        EXPECT_THROW(NextKnjCode(c.Kind, c.Year, c.Month), ERangeError);
        EXPECT_THROW(NextFreeCode(Module->Knj_Tb, "Kcode", c.Kind, c.Year, c.Month, 4), ERangeError);
        continue;
      }
      const AnsiString scan = NextFreeCode(Module->Knj_Tb, "Kcode", c.Kind, c.Year, c.Month, 4);
      EXPECT_EQ(scan, NextKnjCode(c.Kind, c.Year, c.Month));
    }
  };
  check("the first read");
  const Integer reads = ClientCodes().Reads();

  // A new client under the code given, a changed code and a deleted client: followed, not read again.
  const AnsiString code = KnjAppendNew(1);
  Module->Knj_Tb->FieldByName("Name")->SetAsString("新規");
  Module->Knj_Tb->Post();
  Integer year = 0, month = 0;
  DateCodeYearMonth(year, month);
  EXPECT_EQ(Format("01%.2d%.2d0001", {year, month}), code);
  ASSERT_TRUE(KnjLocateByKcode("010906002x"));
  Module->Knj_Tb->Edit();
  Module->Knj_Tb->FieldByName("Kcode")->SetAsString("0109060005");
  Module->Knj_Tb->Post();
  EXPECT_EQ("0109060006", NextKnjCode(1, 9, 6));
  ASSERT_TRUE(DeleteKnjAll("Kcode", "0109060005"));
  check("after the module's writes");
  EXPECT_EQ(reads, ClientCodes().Reads());

  // Another component's client is seen at once.
  OtherKnj.Append();
  OtherKnj.FieldByName("Kcode")->SetAsString("0109060009");
  OtherKnj.Post();
  EXPECT_EQ("0109060010", NextKnjCode(1, 9, 6));
  check("after another component's write");
}

// The numbers of a line are the fields' own texts and the sum's fixed text, whole or not: a whole read writes
// whole and half numbers by their digits, which must be what the texts give for zero, negative, large and
// fractional values alike.
TEST_F(ClientIndexTest, TheLinesNumbersAreTheFieldsTextsWhateverTheirValues) {
  AddClient({"0109060001", "青木一郎", std::nullopt, std::nullopt, std::nullopt});
  const double kValues[] = {0, -0.0, 3, -3, 2.5, 1.5, -2.5, 0.1, 0.3, 1e14, 123456789012345, 1e15, 1e300, -7.25e-5};
  for (const double v : kValues) {
    Other.Append();
    Other.FieldByName("Kcode")->SetAsString("0109060001");
    Other.FieldByName("Sday")->SetAsDateTime(kDay);
    for (const char* g : {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit", "Kcal"}) {
      Other.FieldByName(g)->SetAsFloat(v);
    }
    Other.Post();
  }
  ExpectSameLists("a whole read");
  EXPECT_EQ(Cp932ToUtf8("3|0109060001|3,青木一郎,0109060001,2009/06/01,,3,3,3,3,3,   15,3"),
            MirrorList("", 0, 0)[2]);
}

// A read in steps gives what a whole read gives, goes on only over the table it began on, and is finished by
// the next use that needs the mirror whole.
TEST_F(ClientIndexTest, AReadInStepsIsTheWholeReadAndStartsAgainAfterAWriteBetweenItsSteps) {
  AddClient({"0109060001", "青木一郎", std::nullopt, std::nullopt, std::nullopt});
  AddClient({"0109060002", "田中次郎", std::nullopt, std::nullopt, std::nullopt});
  // More records than a step of no time takes.
  for (Integer d = 0; d < 200; ++d) WriteDay(Other, d % 3 ? "0109060001" : "0109060002", kDay + d % 9, "", 1500 + d);
  TSavedDays& days = SavedDays();
  TROVADATable* table = Module->K_SsavTb;
  const struct {
    const char* Name;
    bool WriteBetween;  // another component writes a day between two steps
    bool Finish;        // a use that needs the mirror whole comes before the last step
  } cases[] = {{"steps to the end", false, false}, {"a write between two steps", true, false},
               {"finished by a use", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    days.Forget();
    const Integer reads = days.Reads();
    EXPECT_FALSE(days.ReadStep(table, 0));
    EXPECT_TRUE(days.Reading());
    EXPECT_FALSE(days.Loaded());
    EXPECT_FALSE(days.UpToDate(table));
    if (c.WriteBetween) WriteDay(Other, "0109060002", kDay + 20, "減塩食", 1999);
    if (c.Finish) {
      EXPECT_EQ(WalkList("", 0, 0), MirrorList("", 0, 0));
    } else {
      // 200 records, 64 a step; after the write the read starts again.
      Integer calls = 1;
      bool done = false;
      while (!done && calls < 100) {
        done = days.ReadStep(table, 0);
        ++calls;
      }
      EXPECT_EQ(c.WriteBetween ? 5 : 4, calls);
    }
    EXPECT_FALSE(days.Reading());
    EXPECT_TRUE(days.UpToDate(table));
    EXPECT_EQ(reads + 1, days.Reads());
    EXPECT_EQ(WalkList("", 0, 0), MirrorList("", 0, 0));
    EXPECT_EQ(reads + 1, days.Reads());
  }
}

// The client list's walk through the client table gives the mirror of the client codes, which the next
// code and list then use without reading the table again; a filtered walk, which does not see every client,
// gives it nothing.
TEST_F(ClientIndexTest, TheClientListsWalkGivesTheClientCodesUnlessItIsFiltered) {
  for (const char* code : {"0109060001", "0109060003", "0109070001"}) {
    AddClient({code, "利用者", std::nullopt, std::nullopt, std::nullopt});
  }
  for (const bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "filtered" : "whole");
    ClientCodes().Forget();
    if (filtered) ApplyFilter(Module->Knj_Tb, "Kcode <> '0109060003'");
    KnjChanged = true;
    KnjListUpdate(0);
    if (filtered) ClearFilter(Module->Knj_Tb);
    EXPECT_EQ(!filtered, ClientCodes().Loaded());
    const Integer reads = ClientCodes().Reads();
    EXPECT_EQ("0109060004", NextKnjCode(1, 9, 6));
    EXPECT_EQ(filtered ? reads + 1 : reads, ClientCodes().Reads());
  }
}

}  // namespace
