#include "app/days/saved_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/client_index.h"
#include "app/days/input_dialog.h"
#include "app/days/month_calendar.h"
#include "app/days/saved_records_test_fixture.h"
#include "base/date_texts.h"
#include "services/shown_names_test_util.h"
#include "services/yes_or_no3.h"
#include "controls/pl_button.h"
#include "controls/s_grid_ex.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/date_pickers.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/timer.h"
#include "platform/vcl/user_input.h"

namespace {

const TDateTime kSavedDay = EncodeDate(2026, 5, 11);

class SavedRecordsTest : public DayDialogsDbTest {
 protected:
  SavedRecordsTest() {
    SanshouLabel.clear();
    SaveTaitStr = "一般食,減塩食,\"一般食,朝\"";
    AddClient("0000000001", "加藤一郎", "ｶﾄｳｲﾁﾛｳ");
    AddClient("0000000002", "佐藤, 次郎", "ｻﾄｳｼﾞﾛｳ");
    AddClient("0000000003", "青木", "ｱｵｷ");
  }
  ~SavedRecordsTest() override {
    SanshouLabel.clear();
    SaveTaitStr = "一般食,減塩食,腎食,糖尿食,介護食";
  }

  // Opens the list, runs Act on it and answers what Sanshou_Call gave.
  bool Open(const std::function<void(TRy_SanshouF*)>& Act, AnsiString& Code, Integer& Id) {
    DialogService().ActOnNextForm<TRy_SanshouF>(Act);
    return Sanshou_Call(Code, Id);
  }
  void OpenAndClose(const std::function<void(TRy_SanshouF*)>& Act) {
    AnsiString code = "-";
    Integer id = -2;
    Open(
        [&](TRy_SanshouF* f) {
          Act(f);
          f->SetModalResult(mrAbort);
        },
        code, id);
  }
};

// The shown grid's names and labels, "name/label" per data row that holds a line.
std::vector<AnsiString> Shown(const TRy_SanshouF* f) {
  std::vector<AnsiString> rows;
  for (Integer r = 1; r < f->Sg2->RowCount() && !f->Sg2->Cells(0, r).empty(); ++r) {
    rows.push_back(f->Sg2->Cells(1, r) + "/" + f->Sg2->Cells(4, r));
  }
  return rows;
}

// The lines the grid's rows in view show, as fields.
std::vector<TSavedDayFields> RowsInViewOf(const TRy_SanshouF* f) {
  std::vector<TSavedDayFields> rows;
  for (Integer r = f->Sg2->TopRow(); r < f->Sg2->TopRow() + f->Sg2->VisibleRowCount() && r < f->Sg2->RowCount();
       ++r) {
    TSavedDayFields cells;
    for (Integer c = 0; c < 12; ++c) cells.push_back(f->Sg2->Cells(c, r));
    rows.push_back(cells);
  }
  return rows;
}

void ClickTab(TTabControl* Tabs, const AnsiString& Caption) {
  const TRect r = Tabs->TabRect(Tabs->Tabs()->IndexOf(Caption));
  PressControl(Tabs, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

void ClickRow(TSGridEx* Grid, Integer Row) {
  const TRect r = Grid->CellRect(1, Row);
  PressControl(Grid, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

void ChooseLabel(TComboBox* Combo, const AnsiString& Label) {
  Combo->SetItemIndex(Combo->Items()->IndexOf(Label));
  Combo->OnSelect(Combo);
}

TEST(SavedDayFieldsTest, NamesAndLabelsWithCommasStayWhole) {
  struct Case {
    const char* Name;  // the name the client list gives; nullptr: the client is not in the list
    const char* Line;
    const char* Name1;
    const char* Label;
  };
  const std::vector<Case> cases = {
      {"加藤", "7,加藤,0000000001,2026/05/11,一般食,1.5,,2,,,  3.5,607", "加藤", "一般食"},
      {"佐藤, 次郎", "7,佐藤, 次郎,0000000001,2026/05/11,一般食,朝,1.5,,2,,,  3.5,607", "佐藤, 次郎", "一般食,朝"},
      {"a,0000000001,b", "7,a,0000000001,b,0000000001,2026/05/11,,1.5,,2,,,  3.5,607", "a,0000000001,b", ""},
      {nullptr, "7,佐藤, 次郎,0000000001,2026/05/11,,朝,1.5,,2,,,  3.5,607", "佐藤, 次郎", ",朝"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    KnjCodeList.Clear();
    KnjBlocks.clear();
    if (c.Name) {
      KnjCodeList.Add("0000000001");
      KnjBlocks.resize(1);
      KnjBlocks[0].Kojin.Name = c.Name;
    }
    SavedDayLines.Clear();
    SavedDayCodes.Clear();
    SavedDayIds.Clear();
    SavedDayLines.Add(c.Line);
    SavedDayCodes.Add("0000000001");
    SavedDayIds.Add("7");
    const TSavedDayFields f = SavedDayFields(0);
    ASSERT_EQ(12u, f.size());
    EXPECT_EQ("7", f[0]);
    EXPECT_EQ(c.Name1, f[1]);
    EXPECT_EQ("0000000001", f[2]);
    EXPECT_EQ("2026/05/11", f[3]);
    EXPECT_EQ(c.Label, f[4]);
    EXPECT_EQ("1.5", f[5]);
    EXPECT_EQ("", f[6]);
    EXPECT_EQ("2", f[7]);
    EXPECT_EQ("  3.5", f[10]);
    EXPECT_EQ("607", f[11]);
  }
  KnjCodeList.Clear();
  KnjBlocks.clear();
  SavedDayLines.Clear();
  SavedDayCodes.Clear();
  SavedDayIds.Clear();
  KnjChanged = true;
}

TEST_F(SavedRecordsTest, ADayFoundByLabelAndKanaTabIsDeletedWithItsDishLinesAndNoOther) {
  const Integer kato = SaveClientDay("0000000001", kSavedDay, "一般食,朝");
  const Integer sato = SaveClientDay("0000000002", kSavedDay + 1, "一般食,朝");
  const Integer satoOther = SaveClientDay("0000000002", kSavedDay + 2, "一般食");
  const Integer aoki = SaveClientDay("0000000003", kSavedDay + 3, "減塩食");
  ASSERT_EQ(2, StoredDishLines("0000000002", sato));
  OpenAndClose([&](TRy_SanshouF* f) {
    EXPECT_EQ(" 3人 4件 ", f->Label_MaxDp->Caption());
    EXPECT_EQ(21, f->Sg2->RowCount());
    EXPECT_EQ("", f->InpCbx->Text());
    EXPECT_EQ(3, f->InpCbx->Items()->Count());
    ChooseLabel(f->InpCbx, "一般食,朝");
    EXPECT_EQ((std::vector<AnsiString>{"加藤一郎/一般食,朝", "佐藤, 次郎/一般食,朝"}), Shown(f));
    ClickTab(f->TabC1, "さ");
    ASSERT_EQ((std::vector<AnsiString>{"佐藤, 次郎/一般食,朝"}), Shown(f));
    EXPECT_EQ("0000000002", f->Sg2->Cells(2, 1));
    EXPECT_EQ(IntToStr(sato), f->Sg2->Cells(0, 1));
    EXPECT_EQ("2026/05/12", f->Sg2->Cells(3, 1));
    EXPECT_EQ("1.5", f->Sg2->Cells(5, 1));
    EXPECT_EQ("2", f->Sg2->Cells(7, 1));
    EXPECT_EQ("607", f->Sg2->Cells(11, 1));
    ClickRow(f->Sg2, 1);
    // NO keeps the record; OK deletes it.
    DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* q) { PressControl(q->NoBtn); });
    PressControl(f->Btn_DataDel);
    EXPECT_EQ(1u, Shown(f).size());
    DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* q) { PressControl(q->OkBtn); });
    PressControl(f->Btn_DataDel);
    EXPECT_TRUE(Shown(f).empty());
    EXPECT_EQ(" 3人 0件 ", f->Label_MaxDp->Caption());
    ClickTab(f->TabC1, "全");
    EXPECT_EQ((std::vector<AnsiString>{"加藤一郎/一般食,朝"}), Shown(f));
  });
  EXPECT_EQ(-1, StoredDishLines("0000000002", sato));
  EXPECT_EQ(0, [&] {
    Integer n = 0;
    for (Module->K_SsavSubTb->First(); !Module->K_SsavSubTb->Eof(); Module->K_SsavSubTb->Next()) {
      if (Module->K_SsavSubTb->FieldByName("K_SsavId")->AsInteger() == sato) ++n;
    }
    return n;
  }());
  EXPECT_EQ(2, StoredDishLines("0000000002", satoOther));
  EXPECT_EQ(2, StoredDishLines("0000000001", kato));
  EXPECT_EQ(2, StoredDishLines("0000000003", aoki));
  // The label filter lasts for the run: the next opening lists only that label's days.
  OpenAndClose([](TRy_SanshouF* f) {
    EXPECT_EQ("", f->InpCbx->Text());
    EXPECT_EQ((std::vector<AnsiString>{"加藤一郎/一般食,朝"}), Shown(f));
  });
}

TEST_F(SavedRecordsTest, NoControlShowsItsNameAsItsText) {
  SaveClientDay("0000000001", kSavedDay, "一般食");
  std::vector<AnsiString> shown;
  OpenAndClose([&](TRy_SanshouF* f) {
    shown = ControlsShowingTheirNames(f);
    SavePng(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/saved_records.png");
  });
  EXPECT_EQ(std::vector<AnsiString>(), shown);
}

TEST_F(SavedRecordsTest, SeveralSelectedRowsAreDeletedFromTheBottomUp) {
  const Integer a = SaveClientDay("0000000001", kSavedDay, "");
  const Integer b = SaveClientDay("0000000001", kSavedDay + 1, "");
  const Integer c = SaveClientDay("0000000003", kSavedDay + 2, "");
  OpenAndClose([&](TRy_SanshouF* f) {
    PressControl(f->Ms_CheckBox);
    EXPECT_EQ(1, f->Sg2->InputMode());
    TGridRect rows;
    rows.Left = 0;
    rows.Right = 11;
    rows.Top = 1;
    rows.Bottom = 2;
    f->Sg2->SetSelection(rows);
    DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* q) { PressControl(q->OkBtn); });
    PressControl(f->Btn_DataDel);
    EXPECT_EQ((std::vector<AnsiString>{"青木/"}), Shown(f));
  });
  EXPECT_EQ(-1, StoredDishLines("0000000001", a));
  EXPECT_EQ(-1, StoredDishLines("0000000001", b));
  EXPECT_EQ(2, StoredDishLines("0000000003", c));
}

TEST_F(SavedRecordsTest, ARecordThatCannotBeDeletedStaysListedAndTheOthersGo) {
  const Integer gone = SaveClientDay("0000000001", kSavedDay, "");
  const Integer kept = SaveClientDay("0000000003", kSavedDay + 1, "");
  const Integer other = SaveClientDay("0000000003", kSavedDay + 2, "");
  OpenAndClose([&](TRy_SanshouF* f) {
    // The first record vanishes behind the list's back.
    ASSERT_TRUE(DeleteCascade3(Module->Knj_Tb, Module->K_SsavTb, Module->K_SsavSubTb, gone, "Kcode", "0000000001",
                               "Id", "K_SsavId"));
    PressControl(f->Ms_CheckBox);
    TGridRect rows;
    rows.Left = 0;
    rows.Right = 11;
    rows.Top = 1;
    rows.Bottom = 2;
    f->Sg2->SetSelection(rows);
    MouseEnterControl(f->Btn_DataDel);
    EXPECT_EQ(static_cast<TColor>(4227327), f->Sg2->CellSelectColor());
    DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* q) { PressControl(q->OkBtn); });
    PressControl(f->Btn_DataDel);
    EXPECT_EQ(2u, Shown(f).size());
    EXPECT_EQ(IntToStr(gone), f->Sg2->Cells(0, 1));
    EXPECT_EQ(IntToStr(other), f->Sg2->Cells(0, 2));
    // Pointing at OK takes the multi-select off.
    MouseEnterControl(f->Btn_RetOk);
    EXPECT_FALSE(f->Ms_CheckBox->Checked());
    EXPECT_EQ(0, f->Sg2->InputMode());
  });
  EXPECT_EQ(-1, StoredDishLines("0000000003", kept));
  EXPECT_EQ(2, StoredDishLines("0000000003", other));
}

TEST_F(SavedRecordsTest, OkHandsBackTheChosenRowsRecordAndCancelLeavesTheOutsAlone) {
  SaveClientDay("0000000001", kSavedDay, "");
  const Integer sato = SaveClientDay("0000000002", kSavedDay + 1, "一般食,朝");
  AnsiString code = "-";
  Integer id = -2;
  EXPECT_TRUE(Open(
      [](TRy_SanshouF* f) {
        // A row without a record does nothing.
        ClickRow(f->Sg2, 5);
        PressControl(f->Btn_RetOk);
        EXPECT_EQ(mrNone, f->ModalResult());
        ClickRow(f->Sg2, 2);
        MouseEnterControl(f->Btn_RetOk);
        EXPECT_EQ(static_cast<TColor>(12648322), f->Sg2->CellSelectColor());
        MouseLeaveControl(f->Btn_RetOk);
        PressControl(f->Btn_RetOk);
      },
      code, id));
  EXPECT_EQ("0000000002", code);
  EXPECT_EQ(sato, id);

  code = "-";
  id = -2;
  EXPECT_FALSE(Open(
      [](TRy_SanshouF* f) {
        ClickRow(f->Sg2, 1);
        PressControl(f->Btn_About);
      },
      code, id));
  EXPECT_EQ("-", code);
  EXPECT_EQ(-2, id);
}

TEST_F(SavedRecordsTest, PeriodsTakeTheirDaysBothEndsIncludedAndCancellingShowsAllAgain) {
  const TDateTime today = Date();
  for (const Integer back : {0, 1, 2, 7, 8, 31, 32}) SaveClientDay("0000000001", today - back, "");
  TDateTime pickFrom = 0;
  OpenAndClose([&](TRy_SanshouF* f) {
    EXPECT_EQ(" 3人 7件 ", f->Label_MaxDp->Caption());
    EXPECT_FALSE(f->CalPnL->Visible());
    struct Case {
      Integer Item;
      Integer Count;
    };
    for (const Case& c : {Case{1, 4}, Case{2, 2}, Case{0, 6}}) {
      SCOPED_TRACE(c.Item);
      PressControl(f->RadioGroup1->Buttons(c.Item));
      EXPECT_EQ(Format(" 3人 %d件 ", {c.Count}), f->Label_MaxDp->Caption());
      EXPECT_TRUE(f->CalPnL->Visible());
    }
    EXPECT_EQ(FormatDateRange(2, today - 31, today), f->DayHText->Caption());
    // Cancelling the period lists every day again, also after a label is chosen.
    PressControl(f->CalCancelBtn);
    EXPECT_FALSE(f->CalPnL->Visible());
    EXPECT_EQ(-1, f->RadioGroup1->ItemIndex());
    EXPECT_EQ(" 3人 7件 ", f->Label_MaxDp->Caption());
    PressControl(f->InpCbxClearBtn);
    EXPECT_EQ(" 3人 7件 ", f->Label_MaxDp->Caption());
    // A range picked in the calendar, which opens on the remembered from-day.
    DialogService().ActOnNextForm<TRy_MonthCalendarF>([&](TRy_MonthCalendarF* m) {
      pickFrom = m->MonthCalendar1->Date();
      m->MonthCalendar1->SelectDay(today - 8, 0);
      m->MonthCalendar1->SelectDay(today - 2, ssShift);
      PressControl(m->Btn_RetOk);
    });
    PressControl(f->BtnCalender_Call);
    EXPECT_EQ(" 3人 3件 ", f->Label_MaxDp->Caption());
    EXPECT_EQ(FormatDateRange(2, today - 8, today - 2), f->DayHText->Caption());
    // The calendar left with "中止" drops the period.
    DialogService().ActOnNextForm<TRy_MonthCalendarF>([](TRy_MonthCalendarF* m) { PressControl(m->Btn_About); });
    PressControl(f->BtnCalender_Call);
    EXPECT_FALSE(f->CalPnL->Visible());
    EXPECT_EQ(" 3人 7件 ", f->Label_MaxDp->Caption());
  });
  EXPECT_EQ(today - 31, pickFrom);
}

TEST_F(SavedRecordsTest, KanaTabsBringUpTheRowsButtonsOnlyForMoreThanSixLines) {
  AddClient("0000000004", "木村", "ｷﾑﾗ");
  AddClient("0000000005", "久保", "ｸﾎﾞ");
  for (Integer i = 0; i < 2; ++i) SaveClientDay("0000000001", kSavedDay + i, "");
  for (Integer i = 0; i < 2; ++i) SaveClientDay("0000000004", kSavedDay + i, "");
  SaveClientDay("0000000003", kSavedDay, "");
  OpenAndClose([](TRy_SanshouF* f) {
    ClickTab(f->TabC1, "か");
    EXPECT_EQ(4u, Shown(f).size());
    EXPECT_FALSE(f->Panel4->Visible());
    ClickTab(f->TabC1, "あ");
    EXPECT_EQ((std::vector<AnsiString>{"青木/"}), Shown(f));
  });
  for (Integer i = 0; i < 3; ++i) SaveClientDay("0000000005", kSavedDay + i, "");
  OpenAndClose([](TRy_SanshouF* f) {
    ClickTab(f->TabC1, "か");
    EXPECT_EQ(7u, Shown(f).size());
    ASSERT_TRUE(f->Panel4->Visible());
    EXPECT_EQ("ｶ,ｷ,ｸ,ｹ,ｺ", f->Sbtn0->Caption() + "," + f->Sbtn1->Caption() + "," + f->Sbtn2->Caption() + "," +
                              f->Sbtn3->Caption() + "," + f->Sbtn4->Caption());
    PressControl(f->Sbtn1);
    EXPECT_EQ((std::vector<AnsiString>{"木村/", "木村/"}), Shown(f));
    ClickTab(f->TabC1, "A");
    EXPECT_TRUE(Shown(f).empty());
    EXPECT_FALSE(f->Panel4->Visible());
  });
}

TEST_F(SavedRecordsTest, TheGridKeepsTwentyDataRowsAndGrowsPastThem) {
  for (Integer i = 0; i < 25; ++i) SaveClientDay("0000000003", kSavedDay + i, "");
  OpenAndClose([](TRy_SanshouF* f) {
    EXPECT_EQ(26, f->Sg2->RowCount());
    EXPECT_EQ(25u, Shown(f).size());
    ClickTab(f->TabC1, "か");
    EXPECT_EQ(21, f->Sg2->RowCount());
    EXPECT_EQ("", f->Sg2->Cells(0, 1));
  });
}

TEST_F(SavedRecordsTest, TheLabelBoxEditsItsHistoryForThisOpeningOnly) {
  OpenAndClose([](TRy_SanshouF* f) {
    f->InpCbx->SetFocus();
    f->InpCbx->SetText("減塩食");
    SendKey(f->InpCbx, VK_RETURN);
    EXPECT_EQ("減塩食", f->InpCbx->Items()->Strings(0));
    EXPECT_EQ(3, f->InpCbx->Items()->Count());
    // Coming back from the range dialog keeps the edited list.
    DialogService().ActOnNextForm<TRy_MonthCalendarF>([](TRy_MonthCalendarF* m) { PressControl(m->Btn_About); });
    PressControl(f->BtnCalender_Call);
    EXPECT_EQ("減塩食", f->InpCbx->Items()->Strings(0));
  });
  EXPECT_EQ("一般食,減塩食,\"一般食,朝\"", SaveTaitStr);
}

// The lines as the walk through the client table and each client's days gives them (a filter on the day
// table that every record passes keeps the mirrors out of it), each split into its fields.
std::vector<TSavedDayFields> WalkedLines(TROVADATable* Days, const AnsiString& Label, TDateTime To,
                                         TDateTime From) {
  ApplyFilter(Days, "Id > 0");
  SavedDayList("", Label, To, From);
  ClearFilter(Days);
  std::vector<TSavedDayFields> lines;
  for (Integer i = 0; i < SavedDayLines.Count(); ++i) lines.push_back(SavedDayFields(i));
  return lines;
}

std::vector<TSavedDayFields> ListedLines(const TRy_SanshouF* f) {
  std::vector<TSavedDayFields> lines;
  for (Integer i = 0; i < f->ShownCount(); ++i) lines.push_back(f->ShownLine(i));
  return lines;
}

// The list read from the tables' mirrors, and by the walk while a table is filtered, gives the walk's lines:
// client order, each client's days in the order of their Id, names and labels holding commas, a day whose
// client has gone, both ends of a period and a label.
TEST_F(SavedRecordsTest, TheListIsTheWalksWhetherReadFromTheMirrorsOrByTheWalk) {
  SaveClientDay("0000000003", kSavedDay + 2, "減塩食");
  SaveClientDay("0000000002", kSavedDay, "一般食,朝");
  SaveClientDay("0000000003", kSavedDay, "");
  SaveClientDay("0000000002", kSavedDay + 3, "減塩食");
  SaveClientDay("0000000001", kSavedDay + 1, "");
  AddClient("0000000009", "去った人", "ｻﾙ");
  SaveClientDay("0000000009", kSavedDay + 1, "減塩食");
  ASSERT_TRUE(KnjLocateByKcode("0000000009"));
  Module->Knj_Tb->Delete();
  KnjChanged = true;
  const struct {
    const char* Label;
    TDateTime To, From;
    size_t Lines;
  } cases[] = {
      {"", 0, 0, 5}, {"", kSavedDay + 2, kSavedDay + 1, 2}, {"減塩食", 0, 0, 2}, {"一般食,朝", 0, 0, 1}};
  for (const bool walk : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(walk ? "walk " : "mirrors ") + c.Label + " " + std::to_string(c.From - kSavedDay));
      std::vector<TSavedDayFields> listed;
      OpenAndClose([&](TRy_SanshouF* f) {
        if (walk) ApplyFilter(Module->K_SsavTb, "Id > 0");
        f->SsavMas_Read("", c.Label, c.To, c.From);
        if (walk) ClearFilter(Module->K_SsavTb);
        listed = ListedLines(f);
      });
      EXPECT_EQ(c.Lines, listed.size());
      EXPECT_EQ(WalkedLines(Module->K_SsavTb, c.Label, c.To, c.From), listed);
    }
  }
}

// A list far longer than the window: the rows that Page Down brings into view show their lines, and the
// last one, clicked, is the record OK hands back.
TEST_F(SavedRecordsTest, RowsScrolledIntoViewShowTheirLinesAndTheLastOneIsHandedBack) {
  constexpr Integer kDays = 150;
  ASSERT_TRUE(KnjLocateByKcode("0000000003"));
  TROVADATable* days = Module->K_SsavTb;
  for (Integer i = 0; i < kDays; ++i) {
    days->Append();
    days->FieldByName("Kcode")->SetAsString("0000000003");
    days->FieldByName("Sday")->SetAsDateTime(kSavedDay + i);
    days->FieldByName("Kcal")->SetAsFloat(1000 + i);
    days->Post();
  }
  const Integer last = days->FieldByName("Id")->AsInteger();
  AnsiString code;
  Integer id = 0;
  ASSERT_TRUE(Open(
      [&](TRy_SanshouF* f) {
        ASSERT_EQ(kDays, f->ShownCount());
        const Integer rows = f->Sg2->VisibleRowCount();
        ASSERT_GT(rows, 5);
        // Page by page to the end: every row in view shows its line.
        const TRect first = f->Sg2->CellRect(1, 1);
        ClickAt(f->Sg2, (first.Left + first.Right) / 2, (first.Top + first.Bottom) / 2);
        for (Integer pages = 0; f->Sg2->Row() < kDays && pages < kDays; ++pages) {
          PressKey(VK_NEXT);
          for (Integer r = f->Sg2->TopRow(); r < f->Sg2->TopRow() + rows && r <= kDays; ++r) {
            SCOPED_TRACE(r);
            const TSavedDayFields line = f->ShownLine(r - 1);
            for (Integer c = 0; c < 12; ++c) EXPECT_EQ(line[c], f->Sg2->Cells(c, r));
          }
        }
        ASSERT_EQ(kDays + 1 - rows, f->Sg2->TopRow());
        EXPECT_EQ(IntToStr(1000 + kDays - 1), f->Sg2->Cells(11, kDays));
        const TRect bottom = f->Sg2->CellRect(1, kDays);
        ClickAt(f->Sg2, (bottom.Left + bottom.Right) / 2, (bottom.Top + bottom.Bottom) / 2);
        ASSERT_EQ(kDays, f->Sg2->Row());
        ClickAt(f->Btn_RetOk);
      },
      code, id));
  EXPECT_EQ("0000000003", code);
  EXPECT_EQ(last, id);
}


// The first opening of a long list, before the day table's mirror is read: the rows in view show the walk's
// lines at once, the list being the first clients' days read through the index, and the rest is read in the
// steps the program takes while it waits; a step of the person's that needs the whole list has it at once.
class SavedRecordsFirstRowsTest : public SavedRecordsTest {
 protected:
  static constexpr Integer kClients = 12;
  static constexpr Integer kDaysEach = 20;

  SavedRecordsFirstRowsTest() : SavedStepReadAbove(TRy_SanshouF::StepReadAbove) {
    TRy_SanshouF::StepReadAbove = 50;
    TROVADATable* days = Module->K_SsavTb;
    for (Integer c = 0; c < kClients; ++c) {
      const AnsiString code = Format("00000001%.2d", {c});
      AddClient(code, Format("利用者%d", {c}), c % 2 == 0 ? "ｶﾜｲ" : "ﾀｶﾞﾐ");
      EXPECT_TRUE(KnjLocateByKcode(code));
      for (Integer d = 0; d < kDaysEach; ++d) {
        days->Append();
        days->FieldByName("Kcode")->SetAsString(code);
        days->FieldByName("Sday")->SetAsDateTime(kSavedDay + d);
        if (d % 4 == 0) days->FieldByName("LabelStr")->SetAsString("減塩食");
        days->FieldByName("Shushoku")->SetAsFloat(1 + d % 3);
        days->FieldByName("Kcal")->SetAsFloat(1500 + c * 10 + d);
        days->Post();
      }
    }
  }
  ~SavedRecordsFirstRowsTest() override { TRy_SanshouF::StepReadAbove = SavedStepReadAbove; }

  static std::vector<TSavedDayFields> RowsInView(const TRy_SanshouF* f) { return RowsInViewOf(f); }

  const Integer SavedStepReadAbove;
};

TEST_F(SavedRecordsFirstRowsTest, TheRowsInViewShowAtOnceAndTheRestIsReadInStepsOrWhenAStepNeedsIt) {
  const Integer lines = kClients * kDaysEach;
  KnjListUpdate(0);
  const std::vector<TSavedDayFields> all = WalkedLines(Module->K_SsavTb, "", 0, 0);
  const std::vector<TSavedDayFields> labelled = WalkedLines(Module->K_SsavTb, "減塩食", 0, 0);
  ASSERT_EQ(static_cast<size_t>(lines), all.size());
  std::vector<TSavedDayFields> kaRow;
  for (const TSavedDayFields& line : all) {
    if (StrToIntDef(line[2].substr(8), 0) % 2 == 0) kaRow.push_back(line);
  }
  std::vector<TSavedDayFields> allButThird = all;
  allButThird.erase(allButThird.begin() + 2);
  const struct {
    const char* Name;
    std::function<void(TRy_SanshouF*)> Act;  // what the person does before any step
    bool FirstRowsAfter;                     // the list still shows its first rows only after it
    const std::vector<TSavedDayFields>* Listed;
  } cases[] = {
      {"the steps end", [](TRy_SanshouF* f) {
         f->StepTimer->SetEnabled(true);
         for (Integer i = 0; i < 1000 && f->StepTimer->Enabled(); ++i) f->StepTimer->Timer();
       }, false, &all},
      {"page down", [](TRy_SanshouF*) { PressKey(VK_NEXT); }, true, nullptr},
      {"to the end", [](TRy_SanshouF*) { PressKey(VK_END, ssCtrl); }, false, &all},
      {"a label", [](TRy_SanshouF* f) {
         // The label box's items gone through with the arrow key down to the label.
         ClickAt(f->InpCbx);
         for (Integer i = 0; i < 5 && f->InpCbx->Text() != "減塩食"; ++i) PressKey(VK_DOWN);
       }, false, &labelled},
      {"a kana tab", [](TRy_SanshouF* f) {
         const TRect r = f->TabC1->TabRect(f->TabC1->Tabs()->IndexOf("か"));
         ClickAt(f->TabC1, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
       }, false, &kaRow},
      // The last case: the day goes from the table.
      {"a deletion", [](TRy_SanshouF* f) {
         const TRect r = f->Sg2->CellRect(1, 3);
         ClickAt(f->Sg2, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
         DialogService().ActOnNextForm<TYesOrNo3F>([](TYesOrNo3F* q) { ClickAt(q->OkBtn); });
         ClickAt(f->Btn_DataDel);
       }, false, &allButThird},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SanshouLabel.clear();
    ClientCodes().Forget();
    SavedDays().Forget();
    const Integer reads = SavedDays().Reads();
    OpenAndClose([&](TRy_SanshouF* f) {
      ASSERT_TRUE(f->ShowsFirstRowsOnly());
      EXPECT_EQ(reads, SavedDays().Reads()) << "the day table was read whole at the opening";
      EXPECT_EQ(Format(" %d人 %d件 ", {kClients + 3, lines}), f->Label_MaxDp->Caption());
      EXPECT_EQ(lines + 1, f->Sg2->RowCount());
      const std::vector<TSavedDayFields> first = RowsInView(f);
      ASSERT_GT(first.size(), 5u);
      EXPECT_EQ(std::vector<TSavedDayFields>(all.begin(), all.begin() + static_cast<long>(first.size())), first);
      if (&c == &cases[0]) SavePng(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/saved_records_first_rows.png");
      // The person is quicker than the program's first step: the steps wait (the first case takes them).
      f->StepTimer->SetEnabled(false);
      const TRect cell = f->Sg2->CellRect(1, 1);
      ClickAt(f->Sg2, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);

      c.Act(f);
      EXPECT_EQ(c.FirstRowsAfter, f->ShowsFirstRowsOnly());
      const std::vector<TSavedDayFields> view = RowsInView(f);
      const size_t top = static_cast<size_t>(f->Sg2->TopRow() - 1);
      if (c.Listed == nullptr) {
        EXPECT_EQ(reads, SavedDays().Reads());
        ASSERT_LE(top + view.size(), all.size());
        EXPECT_EQ(std::vector<TSavedDayFields>(all.begin() + static_cast<long>(top),
                                               all.begin() + static_cast<long>(top + view.size())),
                  view);
      } else {
        EXPECT_EQ(*c.Listed, ListedLines(f));
        EXPECT_TRUE(SavedDays().Loaded());
      }
    });
    // A read in steps that is not done does not outlast the list, nor does it hold the table open.
    EXPECT_FALSE(SavedDays().Reading());
  }
}

// A label or a period chosen while the day table's mirror is not read yet: the first rows under it show at
// once from the day table's index, without the table read whole, and the steps read the mirror and then
// make the whole list from it, a little each step.
class SavedRecordsPickedEarlyTest : public SavedRecordsTest {
 protected:
  static constexpr Integer kClients = 30;
  static constexpr Integer kDaysEach = 20;

  SavedRecordsPickedEarlyTest()
      : SavedStepReadAbove(TRy_SanshouF::StepReadAbove), SavedStepMilliseconds(TRy_SanshouF::StepMilliseconds) {
    TRy_SanshouF::StepReadAbove = 50;
    // Time enough for the first rows even on a slow build; the steps are given none below.
    TRy_SanshouF::StepMilliseconds = 1000;
    TROVADATable* days = Module->K_SsavTb;
    for (Integer c = 0; c < kClients; ++c) {
      const AnsiString code = Format("00000002%.2d", {c});
      AddClient(code, Format("利用者%d", {c}), c % 2 == 0 ? "ｶﾜｲ" : "ﾀｶﾞﾐ");
      EXPECT_TRUE(KnjLocateByKcode(code));
      for (Integer d = 0; d < kDaysEach; ++d) {
        days->Append();
        days->FieldByName("Kcode")->SetAsString(code);
        days->FieldByName("Sday")->SetAsDateTime(Today - d);
        if (d % 4 == 0) days->FieldByName("LabelStr")->SetAsString("減塩食");
        if (d % 4 == 2) days->FieldByName("LabelStr")->SetAsString("一般食");
        days->FieldByName("Kcal")->SetAsFloat(1500 + c * 10 + d);
        days->Post();
      }
    }
    KnjListUpdate(0);
  }
  ~SavedRecordsPickedEarlyTest() override {
    TRy_SanshouF::StepReadAbove = SavedStepReadAbove;
    TRy_SanshouF::StepMilliseconds = SavedStepMilliseconds;
  }

  // Ticks the list's steps, each given as little time as lets it go on, until there are none left; the
  // number of steps taken after the day table's mirror was whole while the first rows still showed.
  Integer StepsToTheEnd(TRy_SanshouF* f) {
    TRy_SanshouF::StepMilliseconds = 0;
    Integer making = 0;
    for (Integer i = 0; i < 100000 && f->StepTimer->Enabled(); ++i) {
      const bool whole = SavedDays().UpToDate(Module->K_SsavTb);
      f->StepTimer->Timer();
      if (whole) ++making;
    }
    EXPECT_FALSE(f->StepTimer->Enabled());
    return making;
  }

  const TDateTime Today = Date();
  const Integer SavedStepReadAbove;
  const double SavedStepMilliseconds;
};

TEST_F(SavedRecordsPickedEarlyTest, ALabelOrAPeriodChosenAtOnceShowsItsFirstRowsWithoutReadingTheDayTableWhole) {
  auto chooseLabel = [](TRy_SanshouF* f) {
    ClickAt(f->InpCbx);
    for (Integer i = 0; i < 5 && f->InpCbx->Text() != "減塩食"; ++i) PressKey(VK_DOWN);
  };
  // The radio group's periods: a month (31 days back) and a week (7 days back).
  auto choosePeriod = [](Integer Item) {
    return [Item](TRy_SanshouF* f) { PressControl(f->RadioGroup1->Buttons(Item)); };
  };
  const struct {
    const char* Name;
    std::function<void(TRy_SanshouF*)> Choose;
    const char* Label;
    Integer DaysBack;  // 0: no period
  } cases[] = {
      {"a label", chooseLabel, "減塩食", 0},
      {"a period", choosePeriod(1), "", 7},
      {"a period, then a label", [&](TRy_SanshouF* f) {
         choosePeriod(0)(f);
         chooseLabel(f);
       }, "減塩食", 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SanshouLabel.clear();
    const std::vector<TSavedDayFields> listed =
        WalkedLines(Module->K_SsavTb, c.Label, c.DaysBack ? Today : 0, c.DaysBack ? Today - c.DaysBack : 0);
    ASSERT_GT(listed.size(), 100u);
    ClientCodes().Forget();
    SavedDays().Forget();
    const Integer reads = SavedDays().Reads();
    OpenAndClose([&](TRy_SanshouF* f) {
      // The steps wait for the test's ticks.
      f->StepTimer->SetInterval(0);
      ASSERT_TRUE(f->ShowsFirstRowsOnly());
      c.Choose(f);
      ASSERT_TRUE(f->ShowsFirstRowsOnly());
      EXPECT_EQ(reads, SavedDays().Reads()) << "the day table was read whole at the choice";
      const std::vector<TSavedDayFields> first = RowsInViewOf(f);
      ASSERT_GT(first.size(), 5u);
      EXPECT_EQ(std::vector<TSavedDayFields>(listed.begin(), listed.begin() + static_cast<long>(first.size())),
                first);
      EXPECT_GE(f->ShownCount(), static_cast<Integer>(listed.size()));
      if (&c == &cases[2]) SavePng(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/saved_records_chosen_early.png");
      // The rest: the mirror read and the whole list made in steps, and shown once made.
      EXPECT_GT(StepsToTheEnd(f), 1);
      EXPECT_FALSE(f->ShowsFirstRowsOnly());
      EXPECT_EQ(reads + 1, SavedDays().Reads());
      EXPECT_EQ(listed, ListedLines(f));
      EXPECT_EQ(Format(" %d人 %d件 ", {kClients + 3, static_cast<Integer>(listed.size())}),
                f->Label_MaxDp->Caption());
      const std::vector<TSavedDayFields> view = RowsInViewOf(f);
      EXPECT_EQ(std::vector<TSavedDayFields>(listed.begin(), listed.begin() + static_cast<long>(view.size())), view);
      TRy_SanshouF::StepMilliseconds = 1000;
    });
  }
}

// Rows that a label leaves unread at the choice (little time, lines far apart) are read by the next steps,
// and a kana tab then lists the label's lines of that kana row at once.
TEST_F(SavedRecordsPickedEarlyTest, RowsInViewLeftUnreadAreReadByTheNextStepsAndAKanaTabKeepsTheLabel) {
  SanshouLabel.clear();
  const std::vector<TSavedDayFields> listed = WalkedLines(Module->K_SsavTb, "減塩食", 0, 0);
  std::vector<TSavedDayFields> kaRow;
  for (const TSavedDayFields& line : listed) {
    if (StrToIntDef(line[2].substr(8), 0) % 2 == 0) kaRow.push_back(line);
  }
  ClientCodes().Forget();
  SavedDays().Forget();
  OpenAndClose([&](TRy_SanshouF* f) {
    f->StepTimer->SetInterval(0);
    TRy_SanshouF::StepMilliseconds = 0;
    ClickAt(f->InpCbx);
    for (Integer i = 0; i < 5 && f->InpCbx->Text() != "減塩食"; ++i) PressKey(VK_DOWN);
    ASSERT_TRUE(f->ShowsFirstRowsOnly());
    // Each step reads on until the rows in view hold their lines.
    const size_t inView = static_cast<size_t>(f->Sg2->VisibleRowCount());
    ASSERT_GT(inView, 5u);
    for (Integer i = 0; i < 1000 && f->Sg2->Cells(0, static_cast<Integer>(inView)).empty(); ++i) {
      ASSERT_TRUE(f->StepTimer->Enabled());
      f->StepTimer->Timer();
    }
    EXPECT_TRUE(f->ShowsFirstRowsOnly());
    EXPECT_FALSE(SavedDays().Loaded());
    const std::vector<TSavedDayFields> view = RowsInViewOf(f);
    ASSERT_GE(view.size(), inView);
    EXPECT_EQ(std::vector<TSavedDayFields>(listed.begin(), listed.begin() + static_cast<long>(inView)),
              std::vector<TSavedDayFields>(view.begin(), view.begin() + static_cast<long>(inView)));
    TRy_SanshouF::StepMilliseconds = 1000;
    ClickTab(f->TabC1, "か");
    EXPECT_FALSE(f->ShowsFirstRowsOnly());
    EXPECT_EQ(kaRow, ListedLines(f));
  });
}

// A day saved while the whole list is made in steps is in the list made.
TEST_F(SavedRecordsPickedEarlyTest, ADaySavedWhileTheListIsMadeInStepsIsInIt) {
  SanshouLabel.clear();
  ClientCodes().Forget();
  SavedDays().Forget();
  std::vector<TSavedDayFields> listed;
  OpenAndClose([&](TRy_SanshouF* f) {
    f->StepTimer->SetInterval(0);
    TRy_SanshouF::StepMilliseconds = 0;
    for (Integer i = 0; i < 100000 && !SavedDays().UpToDate(Module->K_SsavTb); ++i) f->StepTimer->Timer();
    // The making has gone past the first clients (a step given no time makes one client's lines).
    for (Integer i = 0; i < 6; ++i) f->StepTimer->Timer();
    ASSERT_TRUE(f->ShowsFirstRowsOnly());
    SaveClientDay("0000000200", Today + 1, "");
    StepsToTheEnd(f);
    listed = ListedLines(f);
  });
  EXPECT_EQ(WalkedLines(Module->K_SsavTb, "", 0, 0), listed);
  EXPECT_EQ(static_cast<size_t>(kClients * kDaysEach + 1), listed.size());
}

}  // namespace
