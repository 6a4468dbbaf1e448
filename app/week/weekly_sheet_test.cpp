// The weekly sheet driven through its controls: a week saved in the database and the same week received as a
// package show the same cells; the reply hands the memo over with result 10 and "戻る" does not; a package
// that cannot be read is reported and opens nothing; the marks are drawn where the week puts them; the photo
// zoom, the collapsed day column with its text table, the comment panels, the layouts and the printouts.
#include "app/week/weekly_sheet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>
#include <memory>
#include <vector>

#include "app/app_test_fixture.h"
#include "app/data_module.h"
#include "app/meal_record.h"
#include "app/schema.h"
#include "app/week/weekly_sheet_test_util.h"
#include "base/folders.h"
#include "base/grid_helpers.h"
#include "base/ini_settings.h"
#include "base/pdf_test_tools.h"
#include "base/screen_services.h"
#include "controls/jpeg_test_util.h"
#include "controls/panel_group.h"
#include "controls/picture_choose.h"
#include "controls/smart_grid.h"
#include "controls/zm_image.h"
#include "db/components/component_test_fixture.h"
#include "platform/jvcl/caption_panel.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

namespace {

const TDateTime kStart = EncodeDate(2009, 6, 15);

// One saved day of the week: its offset from the start, score, dishes (row, code) and photos.
struct TDayFixture {
  Integer Offset;
  Integer Score;
  std::vector<std::pair<Integer, const char*>> Dishes;
  std::array<const char*, 4> Photos;
};

// Three recorded days (scores 12, 15 and 10: levels 1, 3 and 0), weights on two days, a lunch photo on
// the first day; the other four days have nothing.
const TDayFixture kDays[] = {
    {0, 12, {{1, "0011002"}, {7, "0011002"}, {8, "0031001"}, {13, "0041001"}}, {"", "lunch0.jpg", "", ""}},
    {2, 15, {{2, "0021001"}, {19, "0051001"}}, {"", "", "", ""}},
    {4, 10, {{1, "0011002"}, {14, "0031001"}}, {"", "", "", ""}},
};
// The third day has lab values only.
const std::pair<Integer, const char*> kWeights[] = {{0, "60.2,59.8,1,2,3"}, {1, "61,60.4,,,"}, {2, ",,4,5,6"}};

class WeeklySheetTest : public AppDbTest {
 protected:
  WeeklySheetTest() : AppDbTest(TProgramFolders::Set) {
    ForceDirectories(BDataFolder);
    ForceDirectories(ScrJpgFolder);
    DialogService().Reset();

    TBitmap rice;
    rice.SetSize(8, 6);
    rice.SaveToFile(BDataFolder + "\\rice.bmp");
    const TTestDish dishes[] = {
        {"0011002", "ご飯", {1.5, 0, 0, 0, 0}, 252, std::nullopt, "rice.bmp"},
        {"0031001", "焼き 魚", {0, 0, 3, 0, 0}, 355, std::nullopt, ""},
        {"0021001", "和え物", {0, 1, 0, 0, 0}, 41, std::nullopt, ""},
        {"0041001", "牛乳", {0, 0, 0, 2, 0}, 134, std::nullopt, ""},
        {"0051001", "みかん", {0, 0, 0, 0, 2}, 45, std::nullopt, ""},
    };
    for (const TTestDish& dish : dishes) AddDish(dish);
    AddClient({kCode, "山田花子", std::nullopt, "34", std::nullopt});
    EXPECT_TRUE(KnjLocateByKcode(kCode));
    CurKokyaku = LoadKokyakuBlock(kCode);
    if (ReplyLines) ReplyLines->Clear();
  }
  ~WeeklySheetTest() override {
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    EXPECT_EQ(0u, DialogService().PendingMessageAnswers());
    DialogService().Reset();
    ClearTensouKoz(CurTensou);
  }

  static TShokujiRows DayMatrix(const TDayFixture& Day) {
    TShokujiRows rows;
    InitMatrix(rows);
    for (const auto& d : Day.Dishes) {
      TShokujiRow row = MakeRow(d.second, 0);
      row.RowNo = d.first;
      rows[d.first] = row;
      for (Integer v = 1; v <= 9; ++v) rows[kShokujiTotalRow].Val[v] += row.Val[v];
    }
    return rows;
  }

  // The week as the daily record saves it, and the weight diary.
  void SaveWeek() {
    for (const TDayFixture& day : kDays) {
      ShokujiRows = DayMatrix(day);
      for (Integer m = 0; m < 4; ++m) MealPhotos[m] = day.Photos[static_cast<size_t>(m)];
      SaveDay(SetSsavKey(0, "", kStart + day.Offset), day.Score);
    }
    for (const auto& w : kWeights) {
      const Integer serial = static_cast<Integer>(kStart) + w.first;
      WeightSave(kCode, IntToStr(serial) + "," + w.second, kStart + w.first);
    }
    CurTensou = MakeTensouKoz(CurKokyaku, 7, kStart);
  }

  // The same week written as the mail program writes a package, in a folder of its own with the photos.
  AnsiString WritePackage(bool WithWeightLine = true) {
    const AnsiString dir = folder + "\\recv";
    ForceDirectories(dir);
    const AnsiString path = dir + "\\A1B2C090615.csv";
    std::vector<AnsiString> lines = {
        "A1B2C090615.csv",  "x,山田花子,1,女,34,2009/06/01", "x,1300000", "-", "-", "-", "-",
        "2009/06/01,ふつう,158.0,52.5,70.0,21.0"};
    for (const TDayFixture& day : kDays) {
      lines.push_back(IntToStr(static_cast<Integer>(kStart) + day.Offset) + "," + IntToStr(day.Score) + ",target");
      lines.push_back(AnsiString(day.Photos[0]) + "," + day.Photos[1] + "," + day.Photos[2] + "," + day.Photos[3]);
      const TShokujiRows rows = DayMatrix(day);
      for (Integer r = 1; r <= kShokujiDishRows; ++r) {
        const TShokujiRow& row = rows[r];
        if (row.Rcode.empty()) continue;
        AnsiString line = IntToStr(row.DishNo) + "," + row.Rcode + "," + row.DispName + "," + row.Gazou + "," +
                          IntToStr(r);
        for (Integer v = 0; v <= 19; ++v) line += "," + FloatToStr(row.Val[v]);
        lines.push_back(line);
      }
      lines.push_back(">");
    }
    if (WithWeightLine) lines.push_back("Weight");
    // A day without a diary entry is its day number alone.
    for (Integer d = 0; d < 7; ++d) {
      AnsiString line = IntToStr(static_cast<Integer>(kStart) + d);
      for (const auto& w : kWeights)
        if (w.first == d) line += AnsiString(",") + w.second;
      lines.push_back(line);
    }
    std::ofstream out(HostPath(path), std::ios::binary | std::ios::trunc);
    for (const AnsiString& line : lines) out << line << "\r\n";
    return path;
  }

  // Opens the sheet with Action on the shown form; it closes by "戻る" unless Action closed it.
  static Integer Open(const AnsiString& Package, std::function<void(TRy_CkWeekF*)> Action,
                      const TWeekSheetOptions* Options = nullptr) {
    return OpenBy([&] { return Options != nullptr ? CkWeek_Call(Package, *Options) : CkWeek_Call(Package); },
                  std::move(Action));
  }
  static Integer OpenBy(const std::function<Integer()>& Opener, std::function<void(TRy_CkWeekF*)> Action) {
    DialogService().ActOnNextForm<TRy_CkWeekF>([Action](TRy_CkWeekF* f) {
      Action(f);
      if (f->ModalResult() == mrNone) PressControl(f->WkCkFm->CloseBtn);
    });
    return Opener();
  }

  using TCells = std::vector<std::vector<AnsiString>>;
  static TCells CellsOf(TRy_CkWeekF* f) {
    TCells cells;
    for (Integer c = 1; c <= kWeekTotalCol; ++c) {
      cells.emplace_back();
      for (Integer r = 1; r <= kWeekWeightRow; ++r) cells.back().push_back(f->WkCkFm->SG1->Cells(c, r));
    }
    return cells;
  }

  static constexpr const char* kCode = "0109060001";
};

TEST_F(WeeklySheetTest, ASavedWeekAndItsPackageShowTheSameDishesWeightsMarksAndAverages) {
  SaveWeek();
  struct TSeen {
    TCells Cells;
    std::array<Integer, kWeekTotalCol + 1> Marks{};
    AnsiString Title1, Name;
    bool PrintButton = false, GuidancePanel = false;
  };
  auto look = [](TSeen& seen) {
    return [&seen](TRy_CkWeekF* f) {
      seen.Cells = CellsOf(f);
      seen.Marks = f->Week.DayMarks;
      seen.Title1 = f->WkCkFm->SG1->Cells(1, 0);
      seen.Name = f->WkCkFm->E_Name->Text();
      seen.PrintButton = f->WkCkFm->PrnBtn2->Visible();
      seen.GuidancePanel = f->WkCkFm->SidouPnL->Visible();
    };
  };
  TSeen database, package;
  // The monthly record's way in: the current client's seven days from a date.
  ClearTensouKoz(CurTensou);
  OpenBy([] { return CkWeekOfDay_Call(kStart); }, look(database));
  Open(WritePackage(), look(package));

  EXPECT_EQ(database.Cells, package.Cells);
  EXPECT_EQ(database.Marks, package.Marks);
  EXPECT_EQ(database.Title1, package.Title1);
  EXPECT_EQ("山田花子", database.Name);
  EXPECT_EQ("山田花子", package.Name);
  EXPECT_TRUE(database.PrintButton && !database.GuidancePanel);
  EXPECT_TRUE(!package.PrintButton && package.GuidancePanel);

  // What the cells hold: the dishes of each meal, the weight diary, marks of the recorded days only.
  ASSERT_EQ(8u, database.Cells.size());
  EXPECT_NE(AnsiString::npos, database.Cells[0][0].find("ご飯"));
  EXPECT_NE(AnsiString::npos, database.Cells[0][1].find("焼き 魚"));
  EXPECT_NE(AnsiString::npos, database.Cells[2][3].find("みかん"));
  EXPECT_EQ("", Trim(database.Cells[1][0]));
  EXPECT_NE(AnsiString::npos, database.Cells[0][4].find("起床直後=60.2"));
  EXPECT_EQ("", Trim(database.Cells[3][4]));
  EXPECT_NE(AnsiString::npos, database.Cells[7][0].find("主食"));
  // Each weight over the days that have it: 60.6 rounds to 61, 60.1 to 60.
  EXPECT_EQ(" w1=61.0\r\n w2=60.0\r\n", database.Cells[7][4]);
  EXPECT_EQ(1, database.Marks[1]);
  EXPECT_EQ(kWeekNoMark, database.Marks[2]);
  EXPECT_EQ(3, database.Marks[3]);
  EXPECT_EQ(0, database.Marks[5]);
  EXPECT_EQ((1 + 3 + 0) / 3, database.Marks[8]);
}

TEST_F(WeeklySheetTest, TheReplyHandsTheMemoOverWithResultTenAndTheReturnButtonDoesNot) {
  const AnsiString package = WritePackage();
  const struct {
    const char* Button;
    bool Reply;
  } cases[] = {{"HensinBtn", true}, {"CloseBtn", false}};
  for (const auto& c : cases) {
    ReplyLines = std::make_unique<TStringList>();
    ReplyLines->Add("an earlier reply");
    std::vector<AnsiString> greeting;
    const Integer result = Open(package, [&](TRy_CkWeekF* f) {
      TMemo* memo = f->WkCkFm->Memo1;
      for (Integer i = 0; i < memo->Lines()->Count(); ++i) greeting.push_back(memo->Lines()->Strings(i));
      memo->Lines()->Add("野菜を増やしましょう");
      if (c.Reply) OpenCommentPanel(f);
      PressControl(Find<TControl>(f, c.Button));
    });
    ASSERT_EQ(2u, greeting.size()) << c.Button;
    EXPECT_EQ("山田花子 様", greeting[0]);
    EXPECT_NE(AnsiString::npos, greeting[1].find("からの食事資料受け取りました"));
    if (c.Reply) {
      EXPECT_EQ(kWeekReplyResult, result);
      ASSERT_EQ(3, ReplyLines->Count());
      EXPECT_EQ("野菜を増やしましょう", ReplyLines->Strings(2));
    } else {
      EXPECT_NE(kWeekReplyResult, result);
      EXPECT_EQ(0, ReplyLines->Count());
    }
  }

  // The mail program's edition hands an empty memo to its own list, and still closes with 10.
  TStringList guidance;
  guidance.Add("old");
  TWeekSheetOptions options;
  options.Data = LettrioWeekOptions();
  options.ReplyTarget = &guidance;
  const Integer result = Open(
      package,
      [](TRy_CkWeekF* f) {
        f->WkCkFm->Memo1->Lines()->Clear();
        OpenCommentPanel(f);
        PressControl(f->WkCkFm->HensinBtn);
      },
      &options);
  EXPECT_EQ(kWeekReplyResult, result);
  EXPECT_EQ(0, guidance.Count());
}

TEST_F(WeeklySheetTest, APackageThatCannotBeReadIsReportedOpensNothingAndKeepsTheLastReply) {
  ReplyLines = std::make_unique<TStringList>();
  ReplyLines->Add("kept");
  const AnsiString dir = folder + "\\recv";
  ForceDirectories(dir);
  // A missing file and a folder in place of the file.
  ForceDirectories(dir + "\\A1B2C090622.csv");
  for (const AnsiString& path : {dir + "\\A1B2C090615.csv", dir + "\\A1B2C090622.csv"}) {
    DialogService().Reset();
    DialogService().AnswerNextMessage(mrOk);
    EXPECT_EQ(mrCancel, CkWeek_Call(path)) << path;
    ASSERT_FALSE(DialogService().Requests().empty());
    EXPECT_FALSE(DialogService().LastRequest().Text.empty());
  }
  ASSERT_EQ(1, ReplyLines->Count());
  EXPECT_EQ("kept", ReplyLines->Strings(0));
  EXPECT_TRUE(DirectoryExists(dir + "\\A1B2C090622.csv"));
}

TEST_F(WeeklySheetTest, TheMarksAreDrawnInTheWeightRowWhereTheWeekPutsThem) {
  SaveWeek();
  Open("", [](TRy_CkWeekF* f) {
    ExpectWeekMarksDrawn(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/weekly_sheet.png");
    SavePng(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/weekly_sheet_form.png");
    const std::array<Integer, kWeekTotalCol + 1>& marks = f->Week.DayMarks;
    // Days 1, 3 and 5 and the period carry a mark; the others none.
    EXPECT_EQ(kWeekNoMark, marks[2]);
    EXPECT_NE(kWeekNoMark, marks[1]);
    EXPECT_NE(kWeekNoMark, marks[8]);
  });
}

TEST_F(WeeklySheetTest, APressOnThePhotoCornerMarkZoomsThePhotoOfThePackageFolder) {
  const AnsiString package = WritePackage();
  {
    std::ofstream out(HostPath(ExtractFileDir(package) + "\\lunch0.jpg"), std::ios::binary | std::ios::trunc);
    out << JpegBytes(40, 30);
  }
  Open(package, [&](TRy_CkWeekF* f) {
    TSmartGrid* g = f->WkCkFm->SG1;
    TRect mark;
    CellCornerMarkRect(g, 1, 2, false, mark);
    const TRect cell = g->CellRect(1, 2);
    // Beside the mark, or on the corner of a meal without a photo, nothing opens.
    PressControl(g, mbLeft, 0, cell.Left + 10, cell.Bottom - 10);
    EXPECT_FALSE(f->ZmFm->Visible());
    TRect other;
    CellCornerMarkRect(g, 1, 1, false, other);
    PressControl(g, mbLeft, 0, (other.Left + other.Right) / 2, (other.Top + other.Bottom) / 2);
    EXPECT_FALSE(f->ZmFm->Visible());
    PressControl(g, mbRight, 0, (mark.Left + mark.Right) / 2, (mark.Top + mark.Bottom) / 2);
    EXPECT_FALSE(f->ZmFm->Visible());
    PressControl(g, mbLeft, 0, (mark.Left + mark.Right) / 2, (mark.Top + mark.Bottom) / 2);
    EXPECT_TRUE(f->ZmFm->Visible());
    EXPECT_EQ(ExtractFileDir(package) + "\\lunch0.jpg", CurrentPicturePath);
    PressControl(f->ZmFm->Zm_CloseBtn);
    EXPECT_FALSE(f->ZmFm->Visible());
  });
}

TEST_F(WeeklySheetTest, ARightClickOnADayTitleCollapsesItAndTextTablesLeaveItOut) {
  SaveWeek();
  Open("", [](TRy_CkWeekF* f) {
    TWkChkFm* fm = f->WkCkFm;
    TSmartGrid* g = fm->SG1;
    // Without the comment panel a table goes to the first comment memo.
    g->SetSelection(GridRect(TGridCoord{1, 1}, TGridCoord{3, 1}));
    const TRect b1 = g->CellRect(2, 1);
    PressControl(g, mbRight, 0, b1.Left + 5, b1.Top + 5);
    EXPECT_NE(AnsiString::npos, fm->Mem[0]->Text().find("ご飯"));
    const AnsiString title3 = g->Cells(3, 0) + "(朝)";
    EXPECT_NE(AnsiString::npos, fm->Mem[0]->Text().find(title3));
    EXPECT_NE(AnsiString::npos, fm->Mem[0]->Text().find("和え物"));

    const TRect t3 = g->CellRect(3, 0);
    PressControl(g, mbRight, 0, t3.Left + 5, t3.Top + 5);
    EXPECT_EQ(1, g->ColWidths(3));
    EXPECT_EQ(1, fm->ColWidthList[3]);
    EXPECT_TRUE(fm->RchEdtPanel->Visible());
    EXPECT_TRUE(fm->BtnAndou->Enabled());

    fm->Memo1->Lines()->Clear();
    g->SetSelection(GridRect(TGridCoord{1, 1}, TGridCoord{3, 1}));
    const TRect b2 = g->CellRect(1, 1);
    PressControl(g, mbRight, 0, b2.Left + 5, b2.Top + 5);
    const AnsiString table = fm->Memo1->Text();
    EXPECT_NE(AnsiString::npos, table.find(g->Cells(1, 0) + "(朝)"));
    EXPECT_EQ(AnsiString::npos, table.find(title3));
    EXPECT_EQ(AnsiString::npos, table.find("和え物"));

    PressControl(fm->BtnAndou);
    EXPECT_FALSE(fm->RchEdtPanel->Visible());
    EXPECT_FALSE(fm->BtnAndou->Enabled());
    EXPECT_GT(g->ColWidths(3), 9);
  });
}

TEST_F(WeeklySheetTest, BodyAndCommentPanelsOpenByTheirButtonsAndKeepTheirTextWhenTheSheetComesBack) {
  const AnsiString package = WritePackage();
  Open(package, [](TRy_CkWeekF* f) {
    TWkChkFm* fm = f->WkCkFm;
    // The body data of the package's line 7 in the body panel, shown and hidden by its button.
    EXPECT_FALSE(fm->BodyPanel->Visible());
    PressControl(fm->BtnPls);
    EXPECT_TRUE(fm->BodyPanel->Visible());
    EXPECT_EQ("158", Trim(fm->E_Sinchou->Text()));  // a whole number without decimals
    EXPECT_EQ("21", Trim(fm->E_BMI->Text()));
    EXPECT_EQ("52.5", Trim(fm->E_MTaijyu->Text()));
    PressControl(fm->BtnPls);
    EXPECT_FALSE(fm->BodyPanel->Visible());

    PressControl(fm->SpeedButton1);
    for (TJvCaptionPanel* p : fm->ComePL) EXPECT_TRUE(p->Visible());
    fm->Mem[1]->Lines()->Add("体重が増えています");
    fm->Mem[2]->Lines()->Add("other");
    // Closing panel 0 unchecks its item; minimising panel 2 empties its memo.
    fm->ComePL[0]->OnButtonClick(fm->ComePL[0], capClose);
    EXPECT_FALSE(fm->ComePL[0]->Visible());
    EXPECT_FALSE(fm->PanelCheckGroup1->Checked(0));
    fm->ComePL[2]->OnButtonClick(fm->ComePL[2], capMin);
    EXPECT_EQ("", Trim(fm->Mem[2]->Text()));
    // A dialog the sheet opened closes and the sheet is active again: nothing typed is lost.
    DialogService().ActOnNextCommonDialog<TFontDialog>([](TFontDialog* d) {
      d->Font()->SetSize(14);
      return true;
    });
    OpenCommentPanel(f);
    PressControl(fm->MFontBtn);
    EXPECT_EQ(14, fm->Memo1->Font()->Size());
    f->FormActivate(f);
    EXPECT_EQ("体重が増えています", Trim(fm->Mem[1]->Text()));
    EXPECT_TRUE(fm->ComePL[1]->Visible());
    PressControl(fm->SpeedButton1);
    for (TJvCaptionPanel* p : fm->ComePL) EXPECT_FALSE(p->Visible());
  });
}

TEST_F(WeeklySheetTest, AShortPeriodGivesTheLaterDaysNoWidthAndTheLayoutsSizeRowsAndColumns) {
  SaveWeek();
  CurTensou.Days = 3;
  Open("", [](TRy_CkWeekF* f) {
    TSmartGrid* g = f->WkCkFm->SG1;
    for (Integer c = 1; c <= 3; ++c) EXPECT_GT(g->ColWidths(c), 9) << c;
    for (Integer c = 4; c <= 7; ++c) {
      EXPECT_EQ(0, g->ColWidths(c)) << c;
      EXPECT_EQ("", Trim(g->Cells(c, 1))) << c;
    }
    EXPECT_EQ(100, g->ColWidths(8));
    EXPECT_EQ(g->ColWidths(2), g->RowHeights(4));
    EXPECT_EQ(75, g->RowHeights(5));
    f->WkCkFm->WeekDispPrnModOn();
    EXPECT_EQ(2, g->ColWidths(8));
    EXPECT_EQ(70, g->RowHeights(4));
    EXPECT_EQ(8, g->Selection().Left);
    EXPECT_EQ(5, g->Selection().Bottom);
    f->WkCkFm->WeekDispPrnModOff();
    EXPECT_EQ(100, g->ColWidths(8));
  });
}

TEST_F(WeeklySheetTest, BothPrintoutsGoToThePrinterInLandscapeAndTheWeekIsShownAgain) {
  SaveWeek();
  const AnsiString pdf = folder + "\\print\\week.pdf";
  const pdf_test_tools::TPdfPrinter printer(pdf);
  for (const char* button : {"ScCopyBtn", "PrnBtn2"}) {
    DeleteFile(pdf);
    DialogService().ActOnNextCommonDialog<TPrintDialog>([&](TPrintDialog* d) {
      d->SetPrintToFile(true);
      d->SetFileName(pdf);
      return true;
    });
    TCells before, after;
    Open("", [&](TRy_CkWeekF* f) {
      before = CellsOf(f);
      PressControl(Find<TControl>(f, button));
      after = CellsOf(f);
      EXPECT_FALSE(f->WkCkFm->PrintLayout) << button;
      EXPECT_EQ(100, f->WkCkFm->SG1->ColWidths(8)) << button;
    });
    EXPECT_EQ(before, after) << button;
    ASSERT_TRUE(FileExists(pdf)) << button;
    pdf_test_tools::TRaster page;
    if (!pdf_test_tools::PdfRaster(pdf, page, 30)) continue;
    EXPECT_GT(page.Width, page.Height) << button;
  }
}

}  // namespace
