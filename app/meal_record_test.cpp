/*
 * Runs the day record through real tables: saving and loading a day, its targets and scores, the
 * client block, the weight diary and the list of saved days. A test makes a client current, fills
 * ShokujiRows with PutDay, stores it with SaveDay and reads it back with LoadDay or a query. Much
 * passes through globals such as ShokujiRows, CurKojin, CurMsavId and DayScores, so the order of
 * calls matters: SelectClient comes before AddTargets, and CurMsavId is set before the SaveDay
 * that is to record it.
 */
#include "app/meal_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app_test_fixture.h"
#include "app/data_module.h"
#include "base/date_texts.h"
#include "base/folders.h"
#include "services/table_helpers.h"
#include "base/ini_settings.h"
#include "base/text_split.h"
#include "base/text_utils.h"
#include "db/components/component_test_fixture.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

// The shared database with five dishes, their salt set, and one client; each test adds the other clients and
// the targets it needs.
class MealRecordDbTest : public AppDbTest {
 protected:
  // The ids that AddDish returns are kept, so that the tests can compare them with the DishNo of
  // loaded rows.
  MealRecordDbTest() {
    Rice = AddDish("0011002", "ご飯", {1.5, 0, 0, 0, 0}, 252, 0);
    Fish = AddDish("0031001", "焼き魚", {0, 0, 2, 0, 0}, 355, 1.3);
    Salad = AddDish("0021001", "和え物", {0, 1, 0, 0, 0}, 41, 0.4);
    Milk = AddDish("0041001", "牛乳", {0, 0, 0, 2, 0}, 134, 0.2);
    Orange = AddDish("0051001", "みかん", {0, 0, 0, 0, 1}, 45, 0);
    Client = AddClient("0109060001", "山田花子", "1975/04/01", "35");
  }

  // Closes every table and opens them again, as a new run of the program does.
  void Reopen() {
    // The old module goes before the new one is made, so the tables are not held by two at once.
    // The emptied lists and the cleared flag force the dishes to be read again from the reopened
    // table.
    Module.reset();
    SelRyouriCache.clear();
    SelRyouriCodes.Clear();
    CookCacheLoaded = false;
    Module = std::make_unique<TD_M1>(nullptr);
  }

  Integer AddDish(const AnsiString& Code, const AnsiString& Name, std::vector<double> Groups, double Kcal,
                  double Salt) {
    return AppDbTest::AddDish({Code, Name, std::move(Groups), Kcal, Salt, std::nullopt});
  }
  Integer AddClient(const AnsiString& Code, const AnsiString& Name, const AnsiString& Bday,
                    const AnsiString& Age) {
    return AppDbTest::AddClient({Code, Name, Bday, Age, std::nullopt});
  }
  // A target record of the current client: the five groups packed, energy and salt.
  Integer AddTargets(const AnsiString& Day, std::vector<double> Groups, double Kcal) {
    TROVADATable* t = Module->K_MsavTb;
    t->Append();
    t->FieldByName("Kcode")->SetAsString(Module->Knj_Tb->FieldByName("Kcode")->AsString());
    t->FieldByName("Hsday")->SetAsString(Day);
    t->FieldByName("Taijyu")->SetAsFloat(55);
    static const char* const kGroups[5] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
    for (Integer i = 0; i < 5; ++i) t->FieldByName(kGroups[i])->SetAsFloat(Groups[i]);
    t->FieldByName("Kcal")->SetAsFloat(Kcal);
    t->FieldByName("Salt")->SetAsFloat(8);
    t->Post();
    // Read after Post; the tests put this number into CurMsavId to say which targets a day is
    // saved with.
    return t->FieldByName("Id")->AsInteger();
  }

  // The client becomes the current record and the current client.
  static void SelectClient(const AnsiString& Code) {
    // ASSERT leaves only this helper when it fails. The test then goes on with CurKojin still
    // naming the client before.
    ASSERT_TRUE(KnjLocateByKcode(Code));
    CurKojin.Kcode = Code;
  }
  // Rows of the day into ShokujiRows with their totals in row 21.
  static void PutDay(std::vector<std::pair<Integer, std::pair<AnsiString, Integer>>> Rows) {
    InitMatrix(ShokujiRows);
    TShokujiRow& totals = ShokujiRows[kShokujiTotalRow];
    for (const auto& r : Rows) {
      TShokujiRow row = MakeRow(r.second.first, r.second.second);
      row.RowNo = r.first;
      ShokujiRows[r.first] = row;
      for (Integer v = 1; v <= 9; ++v) totals.Val[v] += row.Val[v];
    }
  }
  // Puts the filled dish rows into one text, so that two matrices can be compared in a single
  // check. The row's place and its own RowNo are both written, which shows a row that landed in
  // the wrong place; the totals row is left out.
  static AnsiString RowsText(const TShokujiRows& M) {
    AnsiString text;
    for (Integer r = 1; r <= kShokujiDishRows; ++r) {
      const TShokujiRow& row = M[r];
      if (row.DishNo == 0) continue;
      text += IntToStr(r) + ":" + IntToStr(row.DishNo) + "," + row.Rcode + "," + row.DispName + "," +
              IntToStr(row.MultIdx) + "," + IntToStr(row.RowNo);
      for (Integer v = 1; v <= 9; ++v) text += "," + FloatToPlainText(row.Val[v]);
      text += ";";
    }
    return text;
  }
  Integer CountLines(Integer SsavId) {
    TROVADATable* sub = Module->K_SsavSubTb;
    Integer n = 0;
    // Both filters come off first, so that no day or line is hidden. The count relies on the sub
    // table showing the lines of the day record on which the cursor stands.
    sub->SetFiltered(false);
    ClearFilter(Module->K_SsavTb);
    for (Module->K_SsavTb->First(); !Module->K_SsavTb->Eof(); Module->K_SsavTb->Next()) {
      if (Module->K_SsavTb->FieldByName("Id")->AsInteger() != SsavId) continue;
      for (sub->First(); !sub->Eof(); sub->Next()) ++n;
    }
    return n;
  }
  // Counts what the table shows under the filter then set, and leaves the cursor at the end.
  Integer DayRecordCount() {
    Integer n = 0;
    for (Module->K_SsavTb->First(); !Module->K_SsavTb->Eof(); Module->K_SsavTb->Next()) ++n;
    return n;
  }

  Integer Rice = 0, Fish = 0, Salad = 0, Milk = 0, Orange = 0, Client = 0;
};

// Later than both target dates used below, 2009/05/01 and 2009/06/01, so either record can apply
// to it.
const TDateTime kDay = EncodeDate(2009, 6, 15);

TEST_F(MealRecordDbTest, SavedDayReopensWithItsRowsScoresAndMarkAndTheDishMastersNewServings) {
  SelectClient("0109060001");
  CurMsavId = AddTargets("2009/06/01", {5.007, 5.006, 3.005, 2, 2}, 2000);
  // Breakfast, lunch, dinner and a snack, at 1/2, 1/3, 1.5 and 1.
  PutDay({{1, {"0011002", 4}}, {2, {"0041001", 0}}, {7, {"0031001", 5}}, {8, {"0021001", 1}},
          {13, {"0011002", 1}}, {14, {"0031001", 0}}, {19, {"0051001", 0}}});
  TDayTotalsCells cells;
  const TShokujiRow& totals = ShokujiRows[kShokujiTotalRow];
  const char* targets[6] = {"", "5～7", "5～6", "3～5", "2", "2"};
  for (Integer i = 1; i <= 5; ++i) {
    cells.Cell[i][6] = FloatToPlainText(totals.Val[i]);
    cells.Cell[i][7] = targets[i];
  }
  // Figures set by hand, not the sums of the meals above: breakfast alone would come to 0.8 + 2 =
  // 2.8. The test compares the scores before and after storing, so they need not match the rows.
  cells.Cell[6][2] = "1.5";
  cells.Cell[6][3] = "3.5";
  cells.Cell[6][4] = "5.3";
  cells.Cell[6][6] = FloatToPlainText(totals.Val[6]);
  // The sum of the high bounds, 7 + 6 + 5 + 2 + 2.
  cells.Cell[6][7] = "22";
  cells.Cell[7][6] = FloatToPlainText(totals.Val[7]);
  cells.Cell[7][7] = "2000";
  const Integer value = DayEvaluationOf(cells);
  // DayEvaluationOf leaves its mark in CurHyouka and its scores in DayScores. Both are copied now,
  // as these globals may be written again before the comparison.
  const AnsiString mark = CurHyouka.Text;
  Integer scores[10];
  for (Integer i = 0; i < 10; ++i) scores[i] = DayScores[i];
  MealPhotos[0] = "00010906151.jpg";
  // A copy is needed because LoadDay fills ShokujiRows itself; without it the matrix would be
  // compared with itself.
  const TShokujiRows saved = ShokujiRows;
  SaveDay(SetSsavKey(0, "", kDay), value);

  // From here on the day can come back only from the stored records and not from tables or dishes
  // still in memory.
  Reopen();
  CurKojin.Kcode = "0109060001";
  LoadDay(SetSsavKey(0, "", kDay));
  EXPECT_EQ(RowsText(saved), RowsText(ShokujiRows));
  EXPECT_EQ(Rice, ShokujiRows[1].DishNo);
  EXPECT_EQ("ご飯*1/2", ShokujiRows[1].DispName);
  EXPECT_EQ("焼き魚*1/3", ShokujiRows[7].DispName);
  EXPECT_EQ("00010906151.jpg", MealPhotos[0]);
  EXPECT_EQ("", MealPhotos[1]);
  EXPECT_EQ(mark, DayEvaluationText("0109060001", kDay));
  Integer stored[11];
  ASSERT_TRUE(StoredDayScores("0109060001", kDay, stored));
  EXPECT_EQ(value, stored[0]);
  // Slot 0 of the stored scores is the value of the whole day, so every score stands one place
  // further on than in DayScores.
  for (Integer m = 0; m < 3; ++m) EXPECT_EQ(scores[5 + m], stored[6 + m]) << m;
  for (Integer g = 0; g < 5; ++g) EXPECT_EQ(scores[g], stored[1 + g]) << g;
  EXPECT_EQ(scores[9], stored[10]);
  ASSERT_TRUE(LocateDay("0109060001", kDay));
  EXPECT_DOUBLE_EQ(saved[kShokujiTotalRow].Val[7], Module->K_SsavTb->FieldByName("Kcal")->AsFloat());
  EXPECT_DOUBLE_EQ(saved[kShokujiTotalRow].Val[1], Module->K_SsavTb->FieldByName("Shushoku")->AsFloat());

  // The dish master changes: the stored day shows the dish's new servings.
  ASSERT_TRUE(CookLocate("Rcode", "0011002"));
  Module->Cook_Tb->Edit();
  // Raises the rice from 1.5 servings to 2. The stored line keeps the code and the multiplier, so
  // the next load works the servings out again from the dish master.
  Module->Cook_Tb->FieldByName("Shushoku")->SetAsFloat(2);
  Module->Cook_Tb->Post();
  LoadDay(SetSsavKey(0, "", kDay));
  EXPECT_DOUBLE_EQ(1, ShokujiRows[1].Val[1]);   // 2 × 1/2
  EXPECT_DOUBLE_EQ(3, ShokujiRows[13].Val[1]);  // 2 × 1.5
  EXPECT_DOUBLE_EQ(2, ShokujiRows[2].Val[4]);
}

TEST_F(MealRecordDbTest, SecondSaveLeavesOneDayRecordWithTheLinesOfThatSave) {
  SelectClient("0109060001");
  PutDay({{1, {"0011002", 0}}, {2, {"0041001", 0}}, {7, {"0031001", 0}}, {13, {"0021001", 0}}});
  SaveDay(SetSsavKey(0, "", kDay), 10);
  // Fewer rows than the first save and in other places, so any of its four lines left behind would
  // show in the count or in the rows.
  PutDay({{3, {"0051001", 4}}, {19, {"0011002", 2}}});
  SaveDay(SetSsavKey(0, "", kDay), 8);
  ASSERT_EQ(1, DayRecordCount());
  // The count has walked to the end of the table, where the cursor rests on the last record, here
  // the only one.
  const Integer id = Module->K_SsavTb->FieldByName("Id")->AsInteger();
  EXPECT_EQ(2, CountLines(id));
  LoadDay(SetSsavKey(0, "", kDay));
  EXPECT_EQ(Orange, ShokujiRows[3].DishNo);
  EXPECT_EQ(Rice, ShokujiRows[19].DishNo);
  EXPECT_EQ(0, ShokujiRows[1].DishNo);
  EXPECT_EQ(" ○:8", DayEvaluationText("0109060001", kDay));
}

TEST_F(MealRecordDbTest, NewDayStartsFromAnEmptyRecordAndLeavesTheDayLoadedBeforeAlone) {
  SelectClient("0109060001");
  PutDay({{1, {"0011002", 0}}});
  SaveDay(SetSsavKey(0, "", kDay), 10);
  ASSERT_TRUE(LocateDay("0109060001", kDay));
  const Integer first = Module->K_SsavTb->FieldByName("Id")->AsInteger();
  Module->K_SsavTb->Edit();
  // A memo on the first day serves as a marker: it must stay there and must not appear in the
  // record made for the next day.
  Module->K_SsavTb->FieldByName("Rmemo")->SetAsString("初日のメモ");
  Module->K_SsavTb->Post();
  // The array holds the first day now, as after any screen read it.
  SsavTransfer(false);
  PutDay({{7, {"0031001", 0}}});
  // No record exists for this day yet, while the array still holds the first day; its memo would
  // come along if the array were not emptied for a new record.
  SaveDay(SetSsavKey(0, "", kDay + 1), 9);
  EXPECT_EQ(2, DayRecordCount());
  ASSERT_TRUE(LocateDay("0109060001", kDay + 1));
  EXPECT_NE(first, Module->K_SsavTb->FieldByName("Id")->AsInteger());
  EXPECT_EQ("", Module->K_SsavTb->FieldByName("Rmemo")->AsString());
  ASSERT_TRUE(LocateDay("0109060001", kDay));
  EXPECT_EQ("初日のメモ", Module->K_SsavTb->FieldByName("Rmemo")->AsString());
  EXPECT_EQ(10, Module->K_SsavTb->FieldByName("Hyouka")->AsInteger());
  // The first day keeps its one line after the save of the second.
  EXPECT_EQ(1, CountLines(first));
}

TEST_F(MealRecordDbTest, StoredLinesOutsideTheRowsOrWithBadMultipliersLoadSafely) {
  SelectClient("0109060001");
  PutDay({{1, {"0011002", 0}}});
  SaveDay(SetSsavKey(0, "", kDay), 10);
  ASSERT_TRUE(LocateDay("0109060001", kDay));
  const Integer id = Module->K_SsavTb->FieldByName("Id")->AsInteger();
  struct {
    Integer Row, Mult;
    const char* Code;
  } lines[] = {{25, 0, "0031001"}, {0, 0, "0021001"}, {5, 9, "0031001"}, {6, 200, "0011002"}};
  TROVADATable* sub = Module->K_SsavSubTb;
  for (const auto& l : lines) {
    // Written straight into the sub table, because PutDay could not place such rows: the matrix
    // raises an error for 0 and 25.
    sub->Append();
    sub->FieldByName("K_SsavId")->SetAsInteger(id);
    sub->FieldByName("dn1")->SetAsInteger(1);
    sub->FieldByName("dn2")->SetAsInteger(l.Mult);
    sub->FieldByName("Gno")->SetAsInteger(l.Row);
    sub->FieldByName("Rcood")->SetAsString(l.Code);
    sub->Post();
  }
  LoadDay(SetSsavKey(0, "", kDay));
  EXPECT_EQ(Rice, ShokujiRows[1].DishNo);
  EXPECT_EQ("焼き魚", ShokujiRows[5].DispName);
  EXPECT_EQ(0, ShokujiRows[5].MultIdx);
  EXPECT_EQ(0, ShokujiRows[6].MultIdx);
  // Multiplier 200 reads as index 0, so the rice keeps its full 252 kcal.
  EXPECT_DOUBLE_EQ(252, ShokujiRows[6].Val[7]);
  // The line with row 0 goes to the spare row instead of the matrix.
  EXPECT_EQ("和え物", ShokujiSpare.DispName);
  // Row 25 must not turn up in any other row, the totals included.
  for (Integer r = 7; r <= kShokujiTotalRow; ++r) EXPECT_EQ(0, ShokujiRows[r].DishNo) << r;
}

TEST_F(MealRecordDbTest, DayByIdFindsOnlyThatClientsRecordAndClearsTheFilters) {
  // The apostrophe in the code tests the search of this client, since a quoted filter value would
  // end early at it if it were not doubled.
  AddClient("01'0906002", "O'Hara", "", "");
  SelectClient("0109060001");
  PutDay({{7, {"0031001", 2}}});
  SaveDay(SetSsavKey(0, "", kDay), 10);
  const Integer id = Module->K_SsavTb->FieldByName("Id")->AsInteger();
  // Another day of the same client, and one of the other client, with other rows.
  PutDay({{1, {"0011002", 0}}, {13, {"0021001", 0}}});
  SaveDay(SetSsavKey(0, "", kDay + 1), 10);
  const Integer next = Module->K_SsavTb->FieldByName("Id")->AsInteger();
  SelectClient("01'0906002");
  PutDay({{2, {"0041001", 0}}});
  SaveDay(SetSsavKey(0, "", kDay), 10);
  const Integer other = Module->K_SsavTb->FieldByName("Id")->AsInteger();
  // Emptied so that the rows checked next must come from the load and not from the last PutDay.
  InitMatrix(ShokujiRows);
  EXPECT_TRUE(LoadDayById("0109060001", id));
  // Two servings of fish times 2, the factor of multiplier index 2.
  EXPECT_DOUBLE_EQ(4, ShokujiRows[7].Val[3]);
  // Every dish row is checked, so that a line taken from another day or another client would be
  // seen.
  for (Integer r = 1; r <= kShokujiDishRows; ++r) {
    EXPECT_EQ(r == 7 ? AnsiString("0031001") : "", ShokujiRows[r].Rcode) << r;
  }
  EXPECT_TRUE(LoadDayById("0109060001", next));
  for (Integer r = 1; r <= kShokujiDishRows; ++r) {
    EXPECT_EQ(r == 1 ? AnsiString("0011002") : r == 13 ? AnsiString("0021001") : "", ShokujiRows[r].Rcode) << r;
  }
  EXPECT_TRUE(LoadDayById("01'0906002", other));
  EXPECT_EQ("0041001", ShokujiRows[2].Rcode);
  // The record exists but belongs to the other client. The load fails and also empties the matrix,
  // so the rows of the load before do not stay.
  EXPECT_FALSE(LoadDayById("0109060001", other));
  EXPECT_EQ("", ShokujiRows[2].Rcode);
  EXPECT_FALSE(LoadDayById("01'0906002", id));
  EXPECT_EQ(0, ShokujiRows[7].DishNo);
  EXPECT_FALSE(LoadDayById("0109060001", other + 1));
  EXPECT_FALSE(LoadDayById("0109069999", id));
  // Checked after the failed searches, which have to take their filters off as well.
  EXPECT_FALSE(Module->Knj_Tb->Filtered());
  EXPECT_FALSE(Module->K_SsavTb->Filtered());
}

TEST_F(MealRecordDbTest, DayTargetsAreTheRecordInForceOrTheLastOne) {
  SelectClient("0109060001");
  // Without any targets the client code in the result is empty, which is how a caller can tell.
  EXPECT_EQ("", LoadDayTargets(kDay).Kcode);
  const Integer older = AddTargets("2009/05/01", {4.005, 5.006, 3.005, 2, 2}, 1800);
  const Integer newer = AddTargets("2009/06/01", {5.007, 5.006, 3.005, 2, 2}, 2200);
  // No day record: the client's last targets.
  TMsavMokuhyou t = LoadDayTargets(kDay);
  EXPECT_EQ("0109060001", t.Kcode);
  // The five ranges, the sum of their high bounds (22), energy, salt and a last value.
  EXPECT_EQ("5～7,5～6,3～5,2,2,22,2200,8,0,", t.Text);
  EXPECT_EQ(EncodeDate(2009, 6, 1), t.Hsday);
  EXPECT_FLOAT_EQ(55, t.TargetWeight);
  // The day was saved with the older targets.
  CurMsavId = older;
  PutDay({{1, {"0011002", 0}}});
  SaveDay(SetSsavKey(0, "", kDay), 10);
  EXPECT_EQ("4～5,5～6,3～5,2,2,20,1800,8,0,", LoadDayTargets(kDay).Text);
  // With this flag on, CurMsavId goes before the targets noted with the day. It is a global and is
  // switched off again at the end.
  UseCurTargets = true;
  CurMsavId = newer;
  EXPECT_EQ("5～7,5～6,3～5,2,2,22,2200,8,0,", LoadDayTargets(kDay).Text);
  UseCurTargets = false;
}

TEST_F(MealRecordDbTest, StoredScoresOfADayAgainstItsTargets) {
  SelectClient("0109060001");
  CurMsavId = AddTargets("2009/06/01", {5.007, 5.006, 3.005, 2, 2}, 2000);
  // 主食 3 (range 5-7: 6), 副菜 1 (5-6: 2), 主菜 2 (3-5: 6.6, 7), 牛乳 2 (10), 果物 0; the sum 8 of the high
  // bounds 22 gives 4; 1034 kcal of 2000 gives 5.
  PutDay({{1, {"0011002", 2}}, {2, {"0041001", 0}}, {7, {"0031001", 0}}, {8, {"0021001", 0}}});
  // The three meal scores are set by hand and must come back as they are in places 6-8. The others
  // follow from totals and targets: the sum score is 10 × 8 / 22 = 3.6, rounded to 4.
  DayScores[5] = 7;
  DayScores[6] = 12;
  DayScores[7] = 0;
  SaveDay(SetSsavKey(0, "", kDay), 5);
  Integer s[11];
  ASSERT_TRUE(StoredDayScores("0109060001", kDay, s));
  const Integer expected[11] = {5, 6, 2, 7, 10, 0, 7, 12, 0, 4, 5};
  for (Integer i = 0; i < 11; ++i) EXPECT_EQ(expected[i], s[i]) << i;
  EXPECT_FALSE(StoredDayScores("0109060001", kDay + 1, s));
  // The array still held 5 from the call before, so a day without a record has to clear it.
  EXPECT_EQ(0, s[0]);
}

// The age is read from the stored text: 300 is held to 127, an empty text with a birthday gives 0,
// and a missing birthday gives -1. An unknown client gives 0 with an empty name.
TEST_F(MealRecordDbTest, ClientBlockAgesAreClampedAndAnEmptyBirthdayGivesMinusOne) {
  AddClient("0109060002", "若者", "", "");
  AddClient("0109060003", "長寿", "1890/01/01", "300");
  AddClient("0109060004", "記録なし", "2000/01/01", "");
  struct {
    const char* Code;
    Integer Age;
    const char* Name;
  } cases[] = {{"0109060001", 35, "山田花子"}, {"0109060002", -1, "若者"}, {"0109060003", 127, "長寿"},
               {"0109060004", 0, "記録なし"}, {"0199999999", 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    const TKokyakuKoz b = LoadKokyakuBlock(c.Code);
    EXPECT_EQ(c.Age, b.Kojin.Age);
    EXPECT_EQ(c.Name, b.Kojin.Name);
  }
  ASSERT_TRUE(KnjLocateByKcode("0109060001"));
  TROVADATable* k = Module->K_karadaTb;
  // Two body records of the same day; the height of 160 expected below shows that the one added
  // last counts.
  for (const char* height : {"150", "160"}) {
    k->Append();
    k->FieldByName("Kcode")->SetAsString("0109060001");
    k->FieldByName("Hkday")->SetAsString("2009/06/01");
    k->FieldByName("Kyoudo")->SetAsInteger(1);
    k->FieldByName("Sinchou")->SetAsString(height);
    k->FieldByName("Taijyu")->SetAsFloat(60);
    k->FieldByName("K1")->SetAsFloat(55);
    k->Post();
  }
  const TKokyakuKoz b = LoadKokyakuBlock("0109060001");
  EXPECT_EQ(1, b.Kojin.SexState);
  EXPECT_EQ("女", b.Kojin.SexText);
  EXPECT_EQ(1, b.Kojin.Activity);
  EXPECT_FLOAT_EQ(160, b.Kojin.Height);
  // The standard weight is 22 times the square of the height in metres: 22 × 1.6 × 1.6 = 56.32.
  EXPECT_FLOAT_EQ(56.32f, b.Kojin.StdWeight);
  EXPECT_FLOAT_EQ(55, b.Kojin.TargetWeight);
  EXPECT_EQ(static_cast<Integer>(EncodeDate(1975, 4, 1)), b.Kojin.BirthDay);
}

// The test button of the client master: ten days of weight diary from the first day of the calendar page of
// the previous month, with random values.
void AddTestTaijyuuData(TROVADATable* Table, const AnsiString& Code, TDateTime From) {
  for (Integer d = 0; d < 10; ++d) {
    Table->Append();
    Table->FieldByName("Kcode")->SetAsString(Code);
    Table->FieldByName("Hkday")->SetAsString(DateToStr(From + d));
    auto put = [Table](const char* Field, double Value) {
      Table->FieldByName(Field)->SetAsString(Trim(FloatToFixedText(5, 1, Value)));
    };
    // The ranges are 50.0-53.9 in the morning and 55.0-58.9 in the evening; the three values below
    // are whole numbers within 70-80, 90-120 and 300-380.
    put("TjAsa1", (Random(40) + 500) / 10.0);
    put("TjYru1", (Random(40) + 550) / 10.0);
    put("Y1", static_cast<double>(Round((Random(100) + 700) / 10.0)));
    put("Y2", static_cast<double>(Round((Random(300) + 900) / 10.0)));
    put("Y3", static_cast<double>(Round((Random(800) + 3000) / 10.0)));
    Table->Post();
  }
}

TEST_F(MealRecordDbTest, WeightDiaryRewritesTheDaysRecordOrAddsOne) {
  ASSERT_TRUE(KnjLocateByKcode("0109060001"));
  // Fills the ten days up to the day before kDay, so the first WeightSave has to add a record of
  // its own.
  AddTestTaijyuuData(Module->K_Taijyuu_Tb, "0109060001", kDay - 10);
  WeightSave("0109060001", "2009/06/15,52.5,55,70,,300", kDay);
  EXPECT_EQ("2009/06/15,52.5,55,70,,300", WeightLine("0109060001", true, kDay));
  // The first field is no date, yet the record of kDay is rewritten, so the day comes from the
  // last argument. The empty fields wipe the 70 and the 300 saved before.
  WeightSave("0109060001", "x,52,54.5,,,", kDay);
  EXPECT_EQ(IntToStr(static_cast<Integer>(kDay)) + ",52,54.5,,,", WeightLine("0109060001", false, kDay));
  Integer n = 0;
  for (Module->K_Taijyuu_Tb->First(); !Module->K_Taijyuu_Tb->Eof(); Module->K_Taijyuu_Tb->Next()) ++n;
  // Ten diary days and one record for kDay: the second save has not added another.
  EXPECT_EQ(11, n);
  EXPECT_EQ(6u, SplitFields(',', WeightLine("0109060001", true, kDay - 10)).size());
  // A day without a record gives its date alone, with no commas after it.
  EXPECT_EQ(DateToStr(kDay + 1), WeightLine("0109060001", true, kDay + 1));
}

TEST_F(MealRecordDbTest, SavedDayListTakesTheClientsDaysInTheRangeAndOfTheLabel) {
  const Integer other = AddClient("0109060002", "佐藤", "", "");
  (void)other;
  KnjListUpdate(0);
  SelectClient("0109060001");
  PutDay({{1, {"0011002", 0}}, {7, {"0031001", 0}}});
  ShokujiRows[kShokujiTotalRow].Val[7] = 607;
  SaveDay(SetSsavKey(0, "", kDay), 10);
  SaveDay(SetSsavKey(0, "朝食のみ", kDay + 3), 10);
  SelectClient("0109060002");
  SaveDay(SetSsavKey(0, "", kDay + 1), 10);
  // To stands before From, as in the arguments of SavedDayList, and 0 leaves a side open. An empty
  // code or label takes every client or label, so the first case finds all three saved days.
  struct {
    const char* Code;
    const char* Label;
    TDateTime To, From;
    Integer Count;
  } cases[] = {{"", "", 0, 0, 3},          {"0109060001", "", 0, 0, 2},       {"", "", kDay + 1, kDay, 2},
               {"", "朝食のみ", 0, 0, 1},   {"0109060002", "", kDay, kDay, 0}, {"0199999999", "", 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("%s %s %g", {c.Code, c.Label, c.From}));
    SavedDayList(c.Code, c.Label, c.To, c.From);
    // The three lists run in parallel, one entry per day, so their counts must agree.
    EXPECT_EQ(c.Count, SavedDayLines.Count());
    EXPECT_EQ(c.Count, SavedDayCodes.Count());
    EXPECT_EQ(c.Count, SavedDayIds.Count());
  }
  SavedDayList("0109060001", "", kDay, kDay);
  ASSERT_EQ(1, SavedDayLines.Count());
  // The empty field after the date is the label. Groups without servings stay blank, and the sum
  // 1.5 + 2 is padded to a width of five.
  EXPECT_EQ(SavedDayIds[0] + ",山田花子,0109060001,2009/06/15,,1.5,,2,,,  3.5,607", SavedDayLines[0]);
}

}  // namespace
