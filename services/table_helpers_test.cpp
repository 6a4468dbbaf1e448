/*
 * Runs the table routines on small real tables and compares their results, the records left behind
 * and the filter state afterwards. The table tests fill up to three linked tables through two
 * adding helpers, call one routine and then count or locate records. The folder tests queue
 * answers for the question form and the folder browser before the call that opens them, since the
 * call does not return until those dialogs are answered. Today's date, the folder globals and the
 * queued dialog answers outlive a single test, so the fixtures put them back when they finish. The
 * remaining tests check pure text and number results from tables of cases.
 */
#include "services/table_helpers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "base/date_texts.h"
#include "base/folders.h"
#include "services/yes_or_no3.h"
#include "base/ini_settings.h"
#include "base/settings_file_fixture.h"
#include "base/text_split.h"
#include "controls/pl_button.h"
#include "db/components/component_test_fixture.h"
#include "platform/jvcl/jv_panel.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/test_harness.h"

namespace {

// The client, saved-day and dish-line tables of the program, cut to the fields the routines touch, on an
// engine database in this test's folder on drive C.
class TableHelpersTest : public ComponentTest {
 protected:
  TableHelpersTest() {
    // The order of the fields matters: the row tests address them by position, so Id is element 0,
    // Kcode 1 and Name 2.
    Kdata = CreateOpenTable(false, "Kdata", {{"Id", ftAutoInc, 0}, {"Kcode", ftString, 10}, {"Name", ftString, 30}});
    Ssav = CreateOpenTable(false, "K_Ssav", {{"Id", ftAutoInc, 0}, {"Kcode", ftString, 10}, {"Sday", ftInteger, 0}});
    // K_SsavId holds the Id of the K_Ssav record a line belongs to; the cascade tests delete along
    // this link.
    SsavSub = CreateOpenTable(false, "K_SsavSub",
                              {{"Id", ftAutoInc, 0}, {"K_SsavId", ftInteger, 0}, {"Rcode", ftString, 10}});
  }
  ~TableHelpersTest() override {
    // The date set by a test is global and would otherwise reach the tests that follow.
    SetTodayDate(0);
    Kdata.reset();
    Ssav.reset();
    SsavSub.reset();
  }

  // Leaves the new record current, so a test that depends on the current record has to locate it
  // again afterwards. The Id is left to the engine.
  void AddClient(const AnsiString& Code, const AnsiString& Name) {
    Kdata->Append();
    Kdata->FieldByName("Kcode")->SetAsString(Code);
    Kdata->FieldByName("Name")->SetAsString(Name);
    Kdata->Post();
  }
  // A saved day of the client with Lines dish lines; its Id.
  Integer AddDay(const AnsiString& Code, Integer Day, Integer Lines) {
    Ssav->Append();
    Ssav->FieldByName("Kcode")->SetAsString(Code);
    Ssav->FieldByName("Sday")->SetAsInteger(Day);
    Ssav->Post();
    // Read after Post, while the new record is still current, because the dish lines below need it
    // as their K_SsavId.
    const Integer id = Ssav->FieldByName("Id")->AsInteger();
    for (Integer i = 0; i < Lines; ++i) {
      SsavSub->Append();
      SsavSub->FieldByName("K_SsavId")->SetAsInteger(id);
      SsavSub->FieldByName("Rcode")->SetAsString("R" + IntToStr(i));
      SsavSub->Post();
    }
    return id;
  }
  // Adds 1 for each matching record. It walks the table to its end, so the current record is lost,
  // and it sees only what an active filter lets through.
  static Integer CountWhere(TROVADADataSet* Table, const AnsiString& Field, Integer Value) {
    Integer n = 0;
    for (Table->First(); !Table->Eof(); Table->Next()) n += Table->FieldByName(Field)->AsInteger() == Value;
    return n;
  }

  std::unique_ptr<TROVADATable> Kdata, Ssav, SsavSub;
};

TEST_F(TableHelpersTest, NextDateCodeCountsOnFromTheLargestCodeOfTheMonth) {
  // Fixes the prefix: kind 1, year 109 less 100 and month 6 give "010906".
  SetTodayDate(EncodeDate(2009, 6, 15));
  struct {
    std::vector<const char*> Codes;
    const char* Expected;
  } cases[] = {
      {{}, "0109060001"},
      {{"0109060001", "0109060003"}, "0109060004"},
      // Codes of other months or kinds, larger or not, do not count.
      {{"0109060002", "0109070009", "0209060007"}, "0109060003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    // The codes of the previous case would count towards the largest one, so each case starts with
    // an empty table.
    while (!Kdata->IsEmpty()) {
      Kdata->First();
      Kdata->Delete();
    }
    for (const char* code : c.Codes) AddClient(code, "x");
    // In the third case "0209060007" is the largest code in the table, but only "0109060002"
    // starts with "010906", so the answer ends in 0003.
    EXPECT_EQ(c.Expected, NextDateCode(Kdata.get(), "Kcode", 1, 4));
    EXPECT_FALSE(Kdata->Filtered());
  }
}

TEST_F(TableHelpersTest, NextFreeCodeFailsWhenTheNumberOutgrowsItsWidth) {
  // The largest number of prefix "010906" is 99. The next, 100, does not fit two digits but does
  // fit three.
  AddClient("01090699", "x");
  EXPECT_THROW(NextFreeCode(Kdata.get(), "Kcode", 1, 9, 6, 2), ERangeError);
  EXPECT_EQ("010906100", NextFreeCode(Kdata.get(), "Kcode", 1, 9, 6, 3));
}

TEST_F(TableHelpersTest, NextCodeFromFieldKind9StaysInTheDishClass) {
  // "A002099" is larger than every A001 code and the largest of class A001 is not the last one
  // added, so neither the overall maximum nor the last record gives the right answer.
  for (const char* code : {"A001005", "B002050", "A001007", "A002099"}) AddClient(code, "dish");
  // Kind 9 takes its four-character class from the current record, here "A001".
  ASSERT_TRUE(LocateValue(Kdata.get(), "Kcode", "A001005"));
  EXPECT_EQ("A001008", NextCodeFromField(Kdata.get(), "Kcode", 9));
  // The record that was current stays current.
  EXPECT_EQ("A001005", Kdata->FieldByName("Kcode")->AsString());
}

TEST_F(TableHelpersTest, NextCodeFromFieldPastNumber999IsARangeErrorNeverARepeatedCode) {
  // Both series stand at 998, so one more code fits and the one after it would need four digits.
  for (const char* code : {"A001998", "A002005", "19998"}) AddClient(code, "dish");
  // Kind 2 counts the "19" codes whatever the current code is: from "A002005" the next one is
  // "19999".
  const struct {
    const char* Current;
    Integer Kind;
  } cases[] = {{"A001998", 9}, {"A002005", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Current);
    ASSERT_TRUE(LocateValue(Kdata.get(), "Kcode", c.Current));
    const AnsiString next = NextCodeFromField(Kdata.get(), "Kcode", c.Kind);
    EXPECT_EQ(c.Kind == 9 ? "A001999" : "19999", next);
    AddClient(next, "dish");
    // AddClient made the new record current, so the starting record is located again for the
    // second call.
    ASSERT_TRUE(LocateValue(Kdata.get(), "Kcode", c.Current));
    EXPECT_THROW(NextCodeFromField(Kdata.get(), "Kcode", c.Kind), ERangeError);
  }
}

TEST(BuildFilterTextTest, QuotesValuesAndGivesEmptyForEmptyValues) {
  // Value2 repeats Value for kinds 1 and 2 because an empty Value2 gives "" for every kind. An
  // apostrophe inside a text value is doubled, so O'Neil becomes 'O''Neil'.
  struct {
    Integer Kind;
    const char* Value;
    bool Numeric;
    const char* Value2;
    const char* Expected;
  } cases[] = {
      {1, "", false, "", ""},
      {0, "a", false, "", ""},
      {1, "0101", false, "0101", "Kcode='0101'"},
      {1, "O'Neil", false, "O'Neil", "Kcode='O''Neil'"},
      {1, "12", true, "12", "Kcode=12"},
      {0, "01", false, "09", "( ([Kcode]>='01') and ([Kcode]<='09') ) "},
      {2, "山", false, "山", " (Kcode='*山*') "},
      {2, "it's", false, "it's", " (Kcode='*it''s*') "},
      {7, "a", false, "a", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(c.Expected, BuildFilterText(c.Kind, "Kcode", c.Value, c.Numeric, c.Value2));
  }
  // A numeric value goes in unquoted, so anything but a number is refused.
  EXPECT_THROW(BuildFilterText(1, "Id", "1 or Id>0", true, "1 or Id>0"), EConvertError);
}

TEST_F(TableHelpersTest, FilterWithAnApostropheSelectsThatNameOnly) {
  // The other two names are the pieces on either side of the apostrophe, so a filter text cut at
  // the quote would show up as a wrong match.
  AddClient("0001", "O'Neil");
  AddClient("0002", "O");
  AddClient("0003", "Neil");
  EXPECT_EQ(1, ApplyFilter(Kdata.get(), BuildFilterText(1, "Name", "O'Neil", false, "O'Neil")));
  EXPECT_EQ("0001", Kdata->FieldByName("Kcode")->AsString());
  Integer unfiltered = 0, filtered = 0;
  // One of three records passes the filter, which gives 0001/0003. The unfiltered count needs the
  // filter off for a moment, hence the check that it is on again.
  EXPECT_EQ(" 0001/0003", FilterCountText(Kdata.get(), unfiltered, filtered));
  EXPECT_TRUE(Kdata->Filtered());
  ClearFilter(Kdata.get());
  EXPECT_EQ(3, Kdata->RecordCount());
}

TEST_F(TableHelpersTest, DeleteCascade3RemovesTheDayWithItsFiveDishLines) {
  AddClient("0109060001", "a");
  // Both days belong to the same client, so only the day's Id can tell them apart; the second day
  // and its two lines must survive.
  const Integer day = AddDay("0109060001", 40000, 5);
  const Integer other = AddDay("0109060001", 40001, 2);
  ASSERT_TRUE(LocateValue(Kdata.get(), "Kcode", "0109060001"));

  // The one number serves twice: as the Id looked up in K_Ssav and as the K_SsavId of the lines to
  // delete.
  EXPECT_TRUE(DeleteCascade3(Kdata.get(), Ssav.get(), SsavSub.get(), day, "Kcode", "0109060001", "Id",
                             "K_SsavId"));
  EXPECT_EQ(1, Ssav->RecordCount());
  EXPECT_EQ(0, CountWhere(SsavSub.get(), "K_SsavId", day));
  EXPECT_EQ(2, CountWhere(SsavSub.get(), "K_SsavId", other));
  // The client's record is only narrowed to, never deleted, and must still be the current one.
  EXPECT_EQ("0109060001", Kdata->FieldByName("Kcode")->AsString());
  for (TROVADADataSet* t : {static_cast<TROVADADataSet*>(Kdata.get()), static_cast<TROVADADataSet*>(Ssav.get()),
                            static_cast<TROVADADataSet*>(SsavSub.get())}) {
    EXPECT_FALSE(t->Filtered());
  }

  // A day number the saved days do not hold deletes nothing.
  EXPECT_FALSE(DeleteCascade3(Kdata.get(), Ssav.get(), SsavSub.get(), day, "Kcode", "0109060001", "Id",
                              "K_SsavId"));
  // The first call already removed this day, so the repeat finds no record and leaves the other
  // day with its two lines.
  EXPECT_EQ(1, Ssav->RecordCount());
  EXPECT_EQ(2, SsavSub->RecordCount());
}

TEST_F(TableHelpersTest, DeleteWhereDeletesOnlyRecordsHoldingTheValue) {
  AddClient("0109060001", "a");
  AddClient("0109060002", "b");
  AddClient("01090600*", "c");
  // The cases share one table and run in order, so Left falls from 3 to 1. For "01090600*" the
  // filter also lets the two ordinary codes through by prefix; comparing each record's field
  // before deleting keeps them, and one record goes.
  struct {
    const char* Value;
    Integer Deleted;
    Integer Left;
  } cases[] = {
      {"", 0, 3},            // an empty filter would select every record
      {"010906*", 0, 3},     // a trailing "*" matches by prefix in the filter, but no code is that text
      {"01090600*", 1, 2},
      {"0109060002", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(c.Deleted, DeleteWhere(Kdata.get(), "Kcode", c.Value, false));
    EXPECT_EQ(c.Left, Kdata->RecordCount());
    EXPECT_FALSE(Kdata->Filtered());
  }
}

TEST_F(TableHelpersTest, DeleteCascade2DeletesParentsWithTheirChildren) {
  // Client B's day lies between the two days of A, and the three days have 3 + 2 + 1 = 6 lines in
  // all.
  const Integer a1 = AddDay("A", 1, 3);
  const Integer b1 = AddDay("B", 1, 2);
  const Integer a2 = AddDay("A", 2, 1);
  EXPECT_EQ(0, DeleteCascade2(Ssav.get(), SsavSub.get(), "Kcode", "", "K_SsavId"));
  EXPECT_EQ(3, Ssav->RecordCount());
  EXPECT_EQ(6, SsavSub->RecordCount());

  // Both A days go with their 3 + 1 lines, leaving one parent and the two lines of B.
  EXPECT_EQ(2, DeleteCascade2(Ssav.get(), SsavSub.get(), "Kcode", "A", "K_SsavId"));
  EXPECT_EQ(1, Ssav->RecordCount());
  EXPECT_EQ(0, CountWhere(SsavSub.get(), "K_SsavId", a1) + CountWhere(SsavSub.get(), "K_SsavId", a2));
  EXPECT_EQ(2, CountWhere(SsavSub.get(), "K_SsavId", b1));
}

TEST_F(TableHelpersTest, DeleteByIdAndDeleteAndFlush) {
  const Integer a = AddDay("A", 1, 0);
  AddDay("B", 1, 0);
  // Neither 0 nor a negative number may delete anything, even when its positive counterpart is an
  // existing Id.
  DeleteById(Ssav.get(), "Id", 0);
  DeleteById(Ssav.get(), "Id", -a);
  EXPECT_EQ(2, Ssav->RecordCount());
  DeleteById(Ssav.get(), "Id", a);
  EXPECT_EQ(1, Ssav->RecordCount());
  // DeleteAndFlush works on the current record, so the table is first placed on the one that is
  // left.
  Ssav->First();
  DeleteAndFlush(Ssav.get());
  EXPECT_TRUE(Ssav->IsEmpty());
}

TEST_F(TableHelpersTest, RowStringsMoveWholeRecords) {
  // An Id of "0" asks for a new record, as does the empty text used next. The 2 passed with the
  // row is its highest index, not its length.
  AnsiString row[3] = {"0", "0109060001", "山田"};
  EXPECT_TRUE(PutRowStrings(row, 2, Kdata.get()));
  row[0] = "";
  row[1] = "0109060002";
  EXPECT_TRUE(PutRowStrings(row, 2, Kdata.get()));
  EXPECT_EQ(2, Kdata->RecordCount());

  AnsiString last[3];
  ASSERT_TRUE(LastRowStrings(last, 2, Kdata.get()));
  EXPECT_EQ("0109060002", last[1]);
  // Kept as text, since the same value goes back in as element 0 to address the record.
  const AnsiString id = last[0];

  // An existing Id rewrites that record; an empty text empties its field.
  AnsiString update[3] = {id, "0109060009", ""};
  EXPECT_TRUE(PutRowStrings(update, 2, Kdata.get()));
  ASSERT_TRUE(LocateValue(Kdata.get(), "Id", id));
  EXPECT_EQ("0109060009", Kdata->FieldByName("Kcode")->AsString());
  // The empty text must leave the field null, not merely blank.
  EXPECT_TRUE(Kdata->FieldByName("Name")->IsNull());

  // An Id that no record has leaves every record as it was, the current one included.
  Kdata->First();
  // Remembered so that a write that wrongly went to the current record would show.
  const AnsiString firstCode = Kdata->FieldByName("Kcode")->AsString();
  AnsiString missing[3] = {"999", "XXXX", "ghost"};
  EXPECT_FALSE(PutRowStrings(missing, 2, Kdata.get()));
  EXPECT_EQ(2, Kdata->RecordCount());
  Kdata->First();
  EXPECT_EQ(firstCode, Kdata->FieldByName("Kcode")->AsString());
  // Searches the whole table for the refused code, in case it was written to a record other than
  // the first.
  EXPECT_EQ(0, ApplyFilter(Kdata.get(), BuildFilterText(1, "Kcode", "XXXX", false, "XXXX")));
  ClearFilter(Kdata.get());

  // An array shorter than the record is a range error, never a write past it.
  AnsiString shortRow[2];
  // With High at 1 the array has no place for field 2, Name.
  EXPECT_THROW(GetRowStrings(shortRow, 1, Kdata.get()), ERangeError);
  EXPECT_THROW(PutRowStrings(shortRow, 1, Kdata.get()), ERangeError);
}

TEST_F(TableHelpersTest, FilteredRowsToListGivesOneLinePerRecord) {
  const Integer day = AddDay("A", 1, 2);
  AddDay("A", 2, 3);
  TStringList lines;
  EXPECT_EQ(2, FilteredRowsToList(SsavSub.get(), "K_SsavId", day, &lines));
  ASSERT_EQ(2, lines.Count());
  // The first dish line has Id 1 in the fresh table. Each field is followed by a comma, the last
  // one included.
  EXPECT_EQ(AnsiString("1,") + IntToStr(day) + ",R0,", lines[0]);
  EXPECT_FALSE(SsavSub->Filtered());
  EXPECT_EQ(5, SsavSub->RecordCount());
}

TEST_F(TableHelpersTest, DuplicateRecordCopiesAllButTheAutoincrementField) {
  AddClient("0001", "a");
  Kdata->First();
  // Mode 4 appends the copy and leaves it unposted, so the test posts it.
  DuplicateRecord(Kdata.get(), 4);
  Kdata->Post();
  EXPECT_EQ(2, Kdata->RecordCount());
  Kdata->Last();
  EXPECT_EQ("0001", Kdata->FieldByName("Kcode")->AsString());
  EXPECT_EQ("a", Kdata->FieldByName("Name")->AsString());
  // The copy gets the engine's next number, 2, instead of the original's 1.
  EXPECT_EQ(2, Kdata->FieldByName("Id")->AsInteger());
  // Acts on the copy, which Last made current, and leaves it in edit mode for the Post below.
  ClearAllFields(Kdata.get());
  Kdata->Post();
  EXPECT_TRUE(Kdata->FieldByName("Kcode")->IsNull());
}

// Answers the question form and the folder browser from queued handlers, so CheckDbFolder can loop
// without a user. Every answer must be queued before the call that needs it, in the order the
// dialogs appear.
class DbFolderTest : public ComponentTest {
 protected:
  DbFolderTest() {
    // IsDbFolder looks for this file name, and these tests call it without ResolveDbFolder, which
    // would otherwise set it.
    DbTableFile = "K_Karada.dat";
    DbSuffix = "\\DBSJ";
    DialogService().Reset();
  }
  ~DbFolderTest() override {
    // A queued question handler holds a pointer to this fixture, so none may remain once it is
    // gone.
    DialogService().Reset();
  }
  AnsiString MakeDbFolder(const AnsiString& Name) {
    const AnsiString path = folder + "\\" + Name;
    ForceDirectories(path);
    TStringList marker;
    // Saving an empty list makes an empty file; its presence alone marks the folder.
    marker.SaveToFile(path + "\\K_Karada.dat");
    return path;
  }
  void ChooseNextFolder(const AnsiString& Folder) {
    // The folder is captured by value because the handler runs later, when the browser opens.
    DialogService().ActOnNextCommonDialog<TSelectDirectoryDialog>([Folder](TSelectDirectoryDialog* d) {
      d->SetDirectory(Folder);
      return true;
    });
  }
  // The next continue-or-stop question is answered so; its lines are kept in Asked.
  void AnswerNextQuestion(bool Continue) {
    DialogService().ActOnNextForm<TYesOrNo3F>([this, Continue](TYesOrNo3F* f) {
      // The text is taken before the button is pressed, while the form is still open.
      Asked.push_back(f->CkPanel->Caption());
      EXPECT_EQ("ﾃﾞ-ﾀﾍﾞ-ｽﾌｫﾙﾀﾞ-のﾊﾟｽ指定", f->TaitolTx->CaptionA()->Caption());
      EXPECT_EQ(11, f->CkPanel->Font()->Size());
      PressControl(Continue ? f->OkBtn : f->NoBtn);
    });
  }
  void AnswerNextQuestions(std::initializer_list<bool> Answers) {
    for (const bool answer : Answers) AnswerNextQuestion(answer);
  }
  std::vector<AnsiString> Asked;
};

TEST_F(DbFolderTest, CheckDbFolderAsksUntilAValidFolderIsChosen) {
  const AnsiString good = MakeDbFolder("db.v2");
  const AnsiString empty = folder + "\\empty";
  // The folder exists but has no marker file, so existence alone must not be enough.
  ForceDirectories(empty);
  EXPECT_TRUE(IsDbFolder(good));
  EXPECT_FALSE(IsDbFolder(empty));
  EXPECT_EQ(good, CheckDbFolder(good));
  // A valid folder is returned without asking.
  EXPECT_TRUE(Asked.empty());

  // First a folder without the marker file, then the database folder.
  AnswerNextQuestions({true, true});
  // The missing folder brings the first question and this choice; without the marker it brings the
  // second question, whose choice is valid and ends the loop. That makes two questions for two
  // choices.
  ChooseNextFolder(empty);
  ChooseNextFolder(good);
  EXPECT_EQ(good, CheckDbFolder(folder + "\\gone.old"));
  ASSERT_EQ(2u, Asked.size());
  // The folder stands whole in its line, dots and all.
  EXPECT_EQ(CommaToLines(",接続先パソコンの,電源が切れているか," + folder + "\\gone.old は存在しません。,再指定して下さい"),
            Asked[0]);
}

TEST_F(DbFolderTest, GivingUpYieldsAnEmptyFolder) {
  AnswerNextQuestion(false);
  EXPECT_EQ("", CheckDbFolder(folder + "\\missing"));
  AnswerNextQuestion(true);
  // Continuing and then cancelling the browser also ends the loop: only one answer is queued, so a
  // second question would have none.
  DialogService().ActOnNextCommonDialog<TSelectDirectoryDialog>(nullptr);  // cancelled
  EXPECT_EQ("", CheckDbFolder(folder + "\\missing"));
}

TEST(PhotoNamesTest, NamesCarryTheNumberAndTheDate) {
  const TDateTime day = EncodeDate(2009, 6, 5);
  // The blanks around the text are trimmed before the date, 090605, is added.
  EXPECT_EQ("A1234090605", NameWithDate(" A1234 ", day));
  EXPECT_EQ("0042090605", PhotoBaseName(42, day));
  // The meal number follows the photo's base name directly: "0042090605" and then "3".
  EXPECT_EQ(DataScrJpgFolder + "\\00420906053.jpg", MealPhotoPath(3, 42, day));
  // In Shift-JIS the second byte of 表, ソ and 能 equals the code of "\", so the check must go by
  // characters, not bytes. "a..b" is refused although it would stay inside the folder, because any
  // ".." is.
  struct {
    const char* Name;
    bool Plain;
  } cases[] = {{"A1234", true}, {"表ソ能", true}, {"..\\x", false}, {"a\\b", false}, {"a/b", false},
               {"C:x", false},  {"a..b", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Plain, IsPlainFileName(c.Name));
  }
}

TEST(ShokujiRowsTest, PeriodsMapToTheirGridRows) {
  struct {
    Integer Period, First, Last;
  } cases[] = {{1, 1, 6}, {2, 7, 12}, {3, 13, 18}, {4, 19, 20}, {0, 0, 0}, {5, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Period);
    // Starting from -1 shows that an unknown period really writes 0 to both values.
    Integer first = -1, last = -1;
    ShokujiRowRange(c.Period, first, last);
    EXPECT_EQ(c.First, first);
    EXPECT_EQ(c.Last, last);
  }
  TStringGrid grid(nullptr);
  grid.SetColCount(5);
  // Rows 0 to 20, just enough for the last snack row.
  grid.SetRowCount(21);
  TGridRect cols;
  cols.Left = 2;
  cols.Right = 3;
  cols.Top = 1;
  cols.Bottom = 1;
  grid.SetSelection(cols);
  // Only the rows change, from 1 to 7-12; columns 2-3 stay selected.
  SelectShokujiRows(&grid, 2);
  EXPECT_EQ(2, grid.Selection().Left);
  EXPECT_EQ(3, grid.Selection().Right);
  EXPECT_EQ(7, grid.Selection().Top);
  EXPECT_EQ(12, grid.Selection().Bottom);
}

}  // namespace

namespace {

class ResolveDbFolderTest : public SettingsFileTest {
 protected:
  // The process number in the folder name keeps test programs running at the same time apart.
  ResolveDbFolderTest() : SettingsFileTest("C:\\resolve_" + std::to_string(getpid())) {}
  void SetUp() override {
    SettingsFileTest::SetUp();
    SetProgramFolders();
  }
  void TearDown() override {
    DialogService().Reset();
    // Global, and set by the test to a folder of its own, so it is emptied for the tests that
    // follow.
    DataFolder = "";
    SettingsFileTest::TearDown();
  }
  static AnsiString MakeDbFolder(const AnsiString& Path) {
    ForceDirectories(Path);
    TStringList marker;
    marker.SaveToFile(Path + "\\K_Karada.dat");
    return Path;
  }
};

TEST_F(ResolveDbFolderTest, TakesTheSettingThenTheDataFolder) {
  const AnsiString set = MakeDbFolder(ProgramFolder + "\\set.db");
  // Must be set before the fallback folder is made, since that path is built from it.
  DataFolder = ProgramFolder + "\\data";
  const AnsiString fallback = MakeDbFolder(DataFolder + "\\dbi\\DBKon");

  // Both folders are valid here, so the result shows that the setting comes first.
  Store("[D_M1]\nAppDBASEDir=" + set + "\n");
  EXPECT_EQ(set, ResolveDbFolder("D_M1", "\\DBSJ", "K_Karada.dat"));
  EXPECT_EQ("\\DBSJ", DbSuffix);
  EXPECT_EQ("K_Karada.dat", DbTableFile);

  Store("[D_M1]\nAppDBASEDir=" + ProgramFolder + "\\gone\n");
  // The folder in the setting does not exist, so the data folder is used without a question; no
  // answer is queued for one.
  EXPECT_EQ(fallback, ResolveDbFolder("D_M1", "\\DBSJ", "K_Karada.dat"));

  // A folder that exists without the marker file is asked about; giving up gives "".
  Store("[D_M1]\nAppDBASEDir=" + DataFolder + "\n");
  // The marker lies further down, in dbi\DBKon, not in the data folder itself. Because the folder
  // in the setting exists, the fallback is not tried and the question appears.
  DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* f) { PressControl(f->NoBtn); });
  EXPECT_EQ("", ResolveDbFolder("D_M1", "\\DBSJ", "K_Karada.dat"));
}

}  // namespace
