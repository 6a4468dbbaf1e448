// The evaluation and guidance screen: the guidance keys by score and sex, and the screen opened for a saved
// day (header, dishes with their pictures, photo buttons, chart, mark and animation, group memos, advice)
// leaving the daily screen's day as it was, a day without a record, the zoom kept between openings and the
// advice swapped for its plain copy while printing.
#include "app/days/evaluation.h"

#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <memory>
#include <vector>

#include "app/clients/photo_frame.h"
#include "app/app_test_fixture.h"
#include "app/data_module.h"
#include "app/meal_record.h"
#include "app/meal_record_eval.h"
#include "base/folders.h"
#include "services/help_dfn.h"
#include "base/ini_settings.h"
#include "base/text_utils.h"
#include "controls/jpeg_test_util.h"
#include "controls/pl_button.h"
#include "controls/zm_image.h"
#include "controls/s_grid_ex.h"
#include "controls/shine_speed_button.h"
#include "controls/smart_grid.h"
#include "db/components/component_test_fixture.h"
#include "platform/chart/series.h"
#include "platform/jvcl/gif_animator.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/gif_test_util.h"
#include "platform/vcl/label.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

namespace {

TEST(GroupMessageKey, CodeSexDigitAndScoreClass) {
  const struct {
    Integer Group, SexState, Score;
    const char* Key;
  } cases[] = {
      {0, 1, 12, "Ck102"},  // a woman eating too much of the staple
      {0, 3, 12, "Ck102"},  // pregnant
      {0, 5, 12, "Ck102"},  // nursing
      {1, 0, 8, "Cf000"},   // a man eating too few side dishes
      {2, -1, 11, "Cs001"}, // unset counts as a man; 11 is still about right
      {3, 0, 9, "Cm001"},
      {4, 1, 0, "Cr100"},
      {4, 2, 30, "Cr102"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Key, GroupMessageKey(c.Group, c.SexState, c.Score)) << c.Key;
  EXPECT_EQ("", GroupMessageKey(5, 0, 10));
}

const TDateTime kEvaluatedDay = EncodeDate(2009, 6, 15);

// A program folder with its btext and bdata folders, the guidance file, the four animations (one, two,
// three and four frames for the marks ◎ ○ △ ×) and a dish picture; a database of its own with five
// dishes, a woman client and her targets. The caller's totals grid is made as the daily screen fills it.
class EvaluationTest : public AppDbTest {
 protected:
  EvaluationTest() : AppDbTest(TProgramFolders::Set) {
    ForceDirectories(BTextFolder);
    ForceDirectories(BDataFolder);
    DialogService().Reset();

    std::vector<AnsiString> dfn;
    for (const char* code : {"Ck", "Cf", "Cs", "Cm", "Cr"})
      for (const char* sex : {"0", "1"})
        for (const char* cls : {"00", "01", "02"}) {
          const AnsiString key = AnsiString(code) + sex + cls;
          dfn.push_back("<chapter>" + key);
          dfn.push_back("text of " + key);
        }
    dfn.push_back("<chapter>Ac_1");
    dfn.push_back("breakfast advice");
    for (const char* section : {"主食", "果物", "バランスチェック"}) {
      dfn.push_back(AnsiString("<chapter>") + section);
      dfn.push_back(AnsiString("about ") + section);
    }
    WriteFile(BTextFolder + "\\Tavelin.Dfn", dfn);
    const char* gifs[4] = {"Tavelin21.gif", "Tavelin23.gif", "Tavelin24.gif", "Tavelin22.gif"};
    for (Integer level = 0; level < 4; ++level) {
      std::vector<TGifFrame> frames(static_cast<size_t>(level + 1), TGifFrame{10, false});
      std::ofstream out(HostPath(BTextFolder + "\\" + gifs[level]), std::ios::binary | std::ios::trunc);
      out << AnimatedGif(frames, 0);
    }
    TBitmap rice;
    rice.SetSize(8, 6);
    rice.SaveToFile(BDataFolder + "\\rice.bmp");

    const TTestDish dishes[] = {
        {"0011002", "ご飯", {1.5, 0, 0, 0, 0}, 252, std::nullopt, "rice.bmp"},
        {"0031001", "焼き魚", {0, 0, 3, 0, 0}, 355, std::nullopt, "missing.bmp"},
        {"0021001", "和え物", {0, 1, 0, 0, 0}, 41, std::nullopt, "..\\prog\\Tavelin.INI"},
        {"0041001", "牛乳", {0, 0, 0, 2, 0}, 134, std::nullopt, ""},
        {"0051001", "みかん", {0, 0, 0, 0, 2}, 45, std::nullopt, ""},
    };
    for (const TTestDish& dish : dishes) AddDish(dish);
    AddClient({kCode, "山田花子", "1975/04/01", "34", std::nullopt});
    EXPECT_TRUE(KnjLocateByKcode(kCode));
    CurKokyaku = LoadKokyakuBlock(kCode);
    CurKojin.SexState = 1;
    CurKojin.Waist = 0;

    Totals = std::make_unique<TSmartGrid>(nullptr);
    Totals->SetColCount(10);
    Totals->SetRowCount(8);
    const char* titles[10] = {" ", "主食", "副菜", "主菜", "乳製", "果物", "計Sv", "Kcal", "塩分", "ｶﾘｳﾑ"};
    for (Integer c = 0; c < 10; ++c) Totals->SetCells(c, 0, titles[c]);
  }
  ~EvaluationTest() override {
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    DialogService().Reset();
    Totals.reset();
  }

  static void WriteFile(const AnsiString& Path, const std::vector<AnsiString>& Lines) {
    std::ofstream out(HostPath(Path), std::ios::binary | std::ios::trunc);
    for (const AnsiString& line : Lines) out << line << "\r\n";
  }
  // The day saved as the daily screen saves it: rice twice for breakfast and lunch, fish and a side dish
  // for lunch, milk for dinner, an orange as a snack; a photo of lunch only.
  void SaveTheDay() {
    InitMatrix(ShokujiRows);
    const std::pair<Integer, const char*> rows[] = {{1, "0011002"}, {7, "0011002"}, {8, "0031001"},
                                                    {9, "0021001"}, {13, "0041001"}, {19, "0051001"}};
    for (const auto& r : rows) {
      TShokujiRow row = MakeRow(r.second, 0);
      row.RowNo = r.first;
      ShokujiRows[r.first] = row;
      for (Integer v = 1; v <= 9; ++v) ShokujiRows[kShokujiTotalRow].Val[v] += row.Val[v];
    }
    for (AnsiString& p : MealPhotos) p.clear();
    MealPhotos[1] = "lunch.jpg";
    SaveDay(SetSsavKey(0, "", kEvaluatedDay), 9);
  }
  // The totals and targets the daily screen shows for that day: 主食 6 of 5 (12), 副菜 4 of 5 (8), the
  // others on target.
  void FillTotals() {
    const char* totals[6] = {"", "6", "4", "3", "2", "2"};
    const char* targets[6] = {"", "5", "5", "3", "2", "2"};
    for (Integer g = 1; g <= 5; ++g) {
      Totals->SetCells(g, 6, totals[g]);
      Totals->SetCells(g, 7, targets[g]);
    }
    Totals->SetCells(6, 2, "6");
    Totals->SetCells(6, 3, "6");
    Totals->SetCells(6, 4, "5");
    Totals->SetCells(6, 6, "17");
    Totals->SetCells(6, 7, "17");
    Totals->SetCells(7, 6, "1900");
    Totals->SetCells(7, 7, "1900");
  }
  // Opens the screen on the day with Action on the shown form, then closes it by its return button.
  void Open(TDateTime Day, std::function<void(TRy_Kiroku2F*)> Action) {
    DialogService().ActOnNextForm<TRy_Kiroku2F>([Action](TRy_Kiroku2F* f) {
      Action(f);
      PressControl(f->FmCloseBtn);
    });
    Kiroku2_Call(2, kCode, Koma.get(), Totals.get(), Day);
  }

  static constexpr const char* kCode = "0109060001";
  std::unique_ptr<TSmartGrid> Totals;
  std::unique_ptr<TImage> Koma;
};

TEST_F(EvaluationTest, ASavedDayShowsItsDishesChartMarkAndGroupMemosAndLeavesTheDailyDayAlone) {
  SaveTheDay();
  FillTotals();
  // The daily screen meanwhile holds other, unsaved rows, photo names and notes.
  InitMatrix(ShokujiWork);
  ShokujiWork[5] = MakeRow("0041001", 1);
  ShokujiWork[5].RowNo = 5;
  const TShokujiRows work = ShokujiWork;
  InitMatrix(ShokujiRows);
  ShokujiRows[2] = MakeRow("0051001", 0);
  const TShokujiRows saved = ShokujiRows;
  for (AnsiString& p : MealPhotos) p.clear();
  MealPhotos[3] = "snack.jpg";
  ClearRowNotes();
  RowNoteLines()->Put(4, "少なめ");
  Koma = std::make_unique<TImage>(nullptr);
  Koma->Picture()->Bitmap()->SetSize(40, 30);

  struct TSeen {
    std::vector<AnsiString> Names, Header, Keys, Memos, Labels;
    std::vector<double> Area, Line;
    AnsiString Total1, Energy, Mark, Day, Advice;
    bool RicePicture = false, FishPicture = true, SidePicture = true, SnackPlaceShown = false;
    std::vector<bool> PhotoButtons;
    Integer Frames = -1, KomaWidth = 0;
  } seen;
  Open(kEvaluatedDay, [&](TRy_Kiroku2F* f) {
    for (Integer r : {1, 7, 8, 9, 13, 19, 2}) seen.Names.push_back(f->SGrid1->Cells(0, r));
    seen.Total1 = f->SGrid1->Cells(1, kShokujiTotalRow);
    seen.Energy = f->SGrid1->Cells(7, kShokujiTotalRow);
    seen.RicePicture = (f->RowImage(1)->Picture()->Width() > 0) && (f->RowImage(7)->Picture()->Width() > 0);
    seen.FishPicture = (f->RowImage(8)->Picture()->Width() > 0);
    seen.SidePicture = (f->RowImage(9)->Picture()->Width() > 0);
    // The first snack's place is one the snack frame shows.
    seen.SnackPlaceShown = f->RowImage(19)->Visible() && f->RowImage(19)->Parent()->Visible();
    for (Integer m = 0; m < 4; ++m) seen.PhotoButtons.push_back(f->GzDispFm[m]->SBtn1->Visible());
    for (TEdit* e : {f->E_Code, f->E_Name, f->E_Tosi, f->E_Fukui}) seen.Header.push_back(e->Text());
    seen.Day = f->RyouriPl->Caption();
    for (Integer g = 0; g < kEvalGroups; ++g) {
      seen.Keys.push_back(f->MessageKeys()[g]);
      seen.Memos.push_back(Trim(f->Mem[g]->Text()));
    }
    for (Integer i = 0; i < f->Series1->Count(); ++i) {
      seen.Labels.push_back(f->Series1->XLabel(i));
      seen.Area.push_back(f->Series1->YValue(i));
      seen.Line.push_back(f->Series2->YValue(i));
    }
    seen.Mark = f->SjLab->Caption();
    seen.Advice = f->MCmtRed->Text();
    seen.Frames = f->GifAnim->Image()->FrameCount();
    seen.KomaWidth = f->KomaImg->Picture()->Width();
    SavePng(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/evaluation.png");
  });

  EXPECT_EQ((std::vector<AnsiString>{"ご飯", "ご飯", "焼き魚", "和え物", "牛乳", "みかん", ""}), seen.Names);
  EXPECT_EQ("3", seen.Total1);
  EXPECT_EQ(FloatToTextBlankZero(252 * 2 + 355 + 41 + 134 + 45), seen.Energy);
  EXPECT_TRUE(seen.RicePicture);
  EXPECT_FALSE(seen.FishPicture);  // a missing file
  EXPECT_FALSE(seen.SidePicture);  // a name that leaves the picture folder
  EXPECT_TRUE(seen.SnackPlaceShown);
  EXPECT_EQ((std::vector<bool>{false, true, false, false}), seen.PhotoButtons);
  EXPECT_EQ("  " + AnsiString(kCode), seen.Header[0]);
  EXPECT_EQ("山田花子", seen.Header[1]);
  EXPECT_EQ("34", seen.Header[2]);
  EXPECT_EQ("", seen.Header[3]);  // no waist
  EXPECT_FALSE(seen.Day.empty());

  // 主食 12 is too much, 副菜 8 too little, the rest about right; a woman's texts.
  EXPECT_EQ((std::vector<AnsiString>{"Ck102", "Cf100", "Cs101", "Cm101", "Cr101"}), seen.Keys);
  for (Integer g = 0; g < kEvalGroups; ++g) EXPECT_EQ("text of " + seen.Keys[g], seen.Memos[g]);

  EXPECT_EQ((std::vector<AnsiString>{"主食", "副菜", "主菜", "乳製", "果物", "朝", "昼", "夜", "計Sv", "Kcal"}),
            seen.Labels);
  EXPECT_EQ((std::vector<double>(10, 10)), seen.Line);
  ASSERT_EQ(10u, seen.Area.size());
  EXPECT_EQ(12, seen.Area[0]);
  EXPECT_EQ(8, seen.Area[1]);
  for (Integer i = 0; i < 10; ++i) EXPECT_EQ(DayScores[i], seen.Area[static_cast<size_t>(i)]) << i;
  // The mark of the totals handed in, and its animation.
  EXPECT_EQ(CurHyouka.Text, seen.Mark);
  EXPECT_EQ(CurHyouka.Level + 1, seen.Frames);
  EXPECT_EQ(40, seen.KomaWidth);
  EXPECT_NE(AnsiString::npos, seen.Advice.find("breakfast advice"));

  // The daily screen's day is as it was.
  for (Integer r = 1; r <= kShokujiTotalRow; ++r) {
    EXPECT_EQ(work[r].DishNo, ShokujiWork[r].DishNo) << r;
    EXPECT_EQ(work[r].DispName, ShokujiWork[r].DispName) << r;
    EXPECT_EQ(saved[r].DishNo, ShokujiRows[r].DishNo) << r;
  }
  EXPECT_EQ("snack.jpg", MealPhotos[3]);
  EXPECT_EQ("", MealPhotos[1]);
  EXPECT_EQ("少なめ", RowNoteLines()->Strings(4));
}

TEST_F(EvaluationTest, TheHeaderLeavesANegativeAgeANoWaistAndAnUnsetDateEmpty) {
  const struct {
    ShortInt Age;
    Single Waist;
    TDateTime RegDate;
    const char *AgeText, *WaistText, *DateText;
  } cases[] = {
      {-1, 0, 0, "", "", ""},
      {0, 82.5f, EncodeDate(2009, 4, 1), "0", "82.5", "09/04/01"},
      {45, 70, 0.5, "45", "70", ""},
  };
  TRy_Kiroku2F form(nullptr);
  for (const auto& c : cases) {
    CurKojin.Age = c.Age;
    CurKojin.Waist = c.Waist;
    CurKojin.RegDate = c.RegDate;
    form.RKoz2Frame();
    EXPECT_EQ(c.AgeText, form.E_Tosi->Text()) << c.DateText;
    EXPECT_EQ(c.WaistText, Trim(form.E_Fukui->Text())) << c.DateText;
    EXPECT_EQ(c.DateText, form.E_Tday->Text()) << c.DateText;
  }
}

TEST_F(EvaluationTest, ADayWithoutARecordIsScoredFromTheTotalsHandedIn) {
  SaveTheDay();
  FillTotals();
  Totals->SetCells(1, 6, "5");  // 主食 on target now
  std::vector<AnsiString> names, keys;
  bool ricePicture = true;
  Open(kEvaluatedDay + 1, [&](TRy_Kiroku2F* f) {
    for (Integer r : {1, 7, kShokujiTotalRow}) names.push_back(f->SGrid1->Cells(1, r));
    ricePicture = (f->RowImage(1)->Picture()->Width() > 0);
    keys.assign(f->MessageKeys().begin(), f->MessageKeys().end());
  });
  EXPECT_EQ((std::vector<AnsiString>{"", "", ""}), names);
  EXPECT_FALSE(ricePicture);
  EXPECT_EQ("Ck101", keys[0]);
  EXPECT_EQ("Cf100", keys[1]);
}

TEST_F(EvaluationTest, PhotoButtonsShowTheDaysOwnPhotoAndGroupButtonsTheirHelp) {
  SaveTheDay();
  FillTotals();
  ForceDirectories(ScrJpgFolder);
  {
    std::ofstream out(HostPath(ScrJpgFolder + "\\lunch.jpg"), std::ios::binary | std::ios::trunc);
    out << JpegBytes(30, 20);
  }
  // The daily screen has no lunch photo: the button still shows the evaluated day's.
  for (AnsiString& p : MealPhotos) p.clear();
  bool shown = false;
  Integer width = 0;
  std::vector<AnsiString> help;
  Open(kEvaluatedDay, [&](TRy_Kiroku2F* f) {
    PressControl(f->GzDispFm[1]->SBtn1);
    shown = f->ZmImgFm->Visible();
    width = f->ZmImgFm->Zm_img->Picture()->Width();
    for (TSpeedButton* b : {f->SBtn[0], f->SBtn[4], f->BnsHpBtn}) {
      DialogService().ActOnNextForm<THelpDfnF>([&](THelpDfnF* h) { help.push_back(Trim(h->Redit->Text())); },
                                               mrOk);
      PressControl(b);
    }
  });
  EXPECT_TRUE(shown);
  EXPECT_GT(width, 0);
  EXPECT_EQ("", MealPhotos[1]);
  EXPECT_EQ((std::vector<AnsiString>{"about 主食", "about 果物", "about バランスチェック"}), help);
}

TEST_F(EvaluationTest, TheZoomIsKeptBetweenOpeningsAndPrintingShowsTheAdviceAsPlainText) {
  SaveTheDay();
  FillTotals();
  Integer firstZoom = 0;
  Open(kEvaluatedDay, [&](TRy_Kiroku2F* f) {
    firstZoom = f->SpinEdit1->Value();
    f->SpinEdit1->SetValue(13);
  });
  EXPECT_EQ(10, firstZoom);

  delete SetPrinter(new TPrinter);
  Integer zoom = 0, memoFont = 0, richZoom = 0;
  bool plainDuringPrint = false, richAfter = false, plainAfter = true;
  Open(kEvaluatedDay, [&](TRy_Kiroku2F* f) {
    zoom = f->SpinEdit1->Value();
    memoFont = f->Mem[2]->Font()->Size();
    richZoom = f->MCmtRed->Zoom();
    DialogService().ActOnNextCommonDialog<TPrintDialog>([&](TPrintDialog*) {
      plainDuringPrint = f->Memo1->Visible() && !f->MCmtRed->Visible();
      return false;
    });
    PressControl(f->BtnPrint);
    richAfter = f->MCmtRed->Visible();
    plainAfter = f->Memo1->Visible();
  });
  EXPECT_EQ(13, zoom);
  EXPECT_EQ(13, memoFont);
  EXPECT_EQ(130, richZoom);
  EXPECT_TRUE(plainDuringPrint);
  EXPECT_TRUE(richAfter);
  EXPECT_FALSE(plainAfter);
  EXPECT_EQ(0u, DialogService().PendingCommonDialogScripts());
  delete SetPrinter(new TPrinter);
}

}  // namespace
