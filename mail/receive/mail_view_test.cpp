// The mail program's week viewer over a database of its own: the package the request form builds from a
// saved week shows the dishes, marks, weights and averages that Tavelin's weekly sheet shows of that week,
// except where the mail program's edition differs (its cell lines, weekly weights with their decimal and
// over their own entries, meal averages over the days the package holds); the reply hands the memo to the
// guidance reply; the picture frame is the mail program's; damaged packages never crash the viewer.
#include "mail/receive/mail_view.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <QWidget>

#include "app/data_module.h"
#include "app/meal_record.h"
#include "app/week/weekly_sheet.h"
#include "app/week/weekly_sheet_test_util.h"
#include "services/shared_records.h"
#include "controls/jpeg_test_util.h"
#include "controls/picture_choose.h"
#include "controls/smart_grid.h"
#include "controls/win_place.h"
#include "controls/zm_image.h"
#include "db/components/table_component.h"
#include "mail/send/mail_db_test_fixture.h"
#include "mail/start/mail_accounts.h"
#include "mail/start/mail_data_module.h"
#include "mail/start/mail_yes_no.h"
#include "mail/send/mail_package.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

constexpr Integer kStart = 40638;  // 2011-04-05
// The days of the period with a day record: five of seven.
constexpr std::array<Integer, 5> kRecordedDays = {0, 1, 2, 4, 5};

class MailViewTest : public LettrioDbTest {
 protected:
  MailViewTest() {
    OpenProgramDatabase();
    SidoMemoLines.Clear();
  }
  ~MailViewTest() override {
    ClearTensouKoz(CurTensou);
    PackageLines.Clear();
    SidoMemoLines.Clear();
    InitKojinKoz(CurKojin);
  }

  // Client C1 with targets and five recorded days: rice at breakfast (with a photo on the first day), fish
  // at lunch on every other day, milk as a snack; weights on three days, one without its night weight and
  // one with a zero morning.
  void FillWeek() {
    TD_M1* m = Module.get();
    Put(m->Cook_Tb, {{"Rcode", "0011002"}, {"Rname", "ご飯"}, {"Shushoku", "1.4"}, {"Kcal", "252"},
                     {"K", "44"}, {"Gazou", "gohan.jpg"}});
    Put(m->Cook_Tb, {{"Rcode", "0031001"}, {"Rname", "焼き魚"}, {"Shusai", "2"}, {"Kcal", "123"},
                     {"Salt", "1.5"}, {"K", "300"}});
    Put(m->Cook_Tb, {{"Rcode", "0071001"}, {"Rname", "牛乳"}, {"Milk", "1"}, {"Kcal", "134"}, {"K", "300"}});
    Put(m->Knj_Tb, {{"Kcode", "C1"}, {"Name", "山田花子"}, {"Sex", "1"}, {"Bday", Day(29358)}, {"Tosi", "30"},
                    {"Tday", Day(40603)}});
    ASSERT_TRUE(KnjLocateByKcode("C1"));
    Put(m->K_karadaTb, {{"Kcode", "C1"}, {"Hkday", Day(40603)}, {"Kyoudo", "1"}, {"Sinchou", "158"},
                        {"Taijyu", "60"}, {"Fukui", "80"}, {"BMI", "24"}});
    const Integer targets = Put(m->K_MsavTb, {{"Kcode", "C1"}, {"Hsday", Day(40600)}, {"Shushoku", "5"},
                                              {"Kcal", "2000"}});
    const Integer scores[] = {10, 12, 7, 15, 9};
    for (size_t i = 0; i < kRecordedDays.size(); ++i) {
      const Integer day = kStart + kRecordedDays[i];
      const Integer id =
          Put(m->K_SsavTb, {{"Kcode", "C1"}, {"Sday", Day(day)}, {"Msav_Id", IntToStr(targets)},
                            {"Hyouka", IntToStr(scores[i])}, {"imgA", i == 0 ? "0001110405A.jpg" : ""}});
      Put(m->K_SsavSubTb, {{"K_SsavId", IntToStr(id)}, {"dn1", "1"}, {"dn2", "0"}, {"Gno", "1"},
                           {"Rcood", "0011002"}});
      if (i % 2 == 0) {
        Put(m->K_SsavSubTb, {{"K_SsavId", IntToStr(id)}, {"dn1", "2"}, {"dn2", "0"}, {"Gno", "7"},
                             {"Rcood", "0031001"}});
      }
      Put(m->K_SsavSubTb, {{"K_SsavId", IntToStr(id)}, {"dn1", "3"}, {"dn2", "0"}, {"Gno", "19"},
                           {"Rcood", "0071001"}});
    }
    Put(m->K_Taijyuu_Tb, {{"Kcode", "C1"}, {"Hkday", Day(kStart)}, {"TjAsa1", "60.2"}, {"TjYru1", "60.8"},
                          {"Y1", "1"}});
    Put(m->K_Taijyuu_Tb, {{"Kcode", "C1"}, {"Hkday", Day(kStart + 1)}, {"TjAsa1", "61"}});
    Put(m->K_Taijyuu_Tb, {{"Kcode", "C1"}, {"Hkday", Day(kStart + 4)}, {"TjAsa1", "0"}, {"TjYru1", "61.2"}});
  }

  // The week's package as the request form writes it, under the contact's personal code; returns its path.
  AnsiString WritePackage() {
    TKokyakuKoz block = LoadKokyakuBlock("C1");
    block.ICode = "AB123";
    CurTensou = MakeTensouKoz(block, 7, kStart);
    EXPECT_EQ(static_cast<Integer>(kRecordedDays.size()), BuildWeekPackageLines(kStart));
    const AnsiString dir = AnsiString(kRoot) + "\\Mail\\1104\\I110406120000\\Temp";
    ForceDirectories(dir);
    const AnsiString path = dir + "\\" + CurTensou.BaseName + ".csv";
    PackageLines.SaveToFile(path);
    return path;
  }

  struct TSeen {
    std::vector<std::vector<AnsiString>> Cells;  // [column 1..8 - 1][row 1..5 - 1]
    std::array<Integer, kWeekTotalCol + 1> Marks{};
    std::array<std::array<AnsiString, kWeekMeals + 1>, kWeekDays + 1> Photos{};
    AnsiString Memo;
    bool MailFrame = false;
    AnsiString PlacementKey;
  };
  static void Look(TRy_CkWeekF* f, TSeen& Seen) {
    for (Integer c = 1; c <= kWeekTotalCol; ++c) {
      Seen.Cells.emplace_back();
      for (Integer r = 1; r <= kWeekWeightRow; ++r) Seen.Cells.back().push_back(f->WkCkFm->SG1->Cells(c, r));
    }
    Seen.Marks = f->Week.DayMarks;
    Seen.Photos = f->Week.PhotoNames;
    Seen.Memo = f->WkCkFm->Memo1->Lines()->Text();
    Seen.MailFrame = dynamic_cast<TZmImageMailFm*>(f->ZmFm) != nullptr;
    Seen.PlacementKey = f->WinPlace1->KeyName();
  }
  // Opens the sheet through Opener, looks, and leaves by the return button.
  static TSeen Open(const std::function<Integer()>& Opener) {
    TSeen seen;
    DialogService().ActOnNextForm<TRy_CkWeekF>([&seen](TRy_CkWeekF* f) {
      Look(f, seen);
      PressControl(f->WkCkFm->CloseBtn);
    });
    EXPECT_NE(kWeekReplyResult, Opener());
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    return seen;
  }
  // Tavelin's sheet in mode 1 over the same week, with the reading options of an edition.
  static TSeen OpenFromDatabase(const TWeekOptions& Data) {
    TKokyakuKoz block = LoadKokyakuBlock("C1");
    CurTensou = MakeTensouKoz(block, 7, kStart);
    CurKojin.Kcode = "C1";
    TWeekSheetOptions options;
    options.Data = Data;
    return Open([&options] { return CkWeek_Call(AnsiString(), options); });
  }

};

TEST_F(MailViewTest, TheViewerShowsWhatTavelinsSheetShowsOfTheSameWeekWhereTheEditionsAgree) {
  FillWeek();
  const AnsiString path = WritePackage();
  const TSeen viewer = Open([&path] { return LettrioCkWeek_Call(path); });
  const TSeen tavelin = OpenFromDatabase(TavelinWeekOptions());
  const TSeen lettrioDb = OpenFromDatabase(LettrioWeekOptions());
  ASSERT_EQ(8u, viewer.Cells.size());
  ASSERT_EQ(8u, tavelin.Cells.size());

  // The dishes of every day and meal, the day marks, the period's mark and the photos are the same.
  for (Integer c = 0; c < kWeekDays; ++c) {
    for (Integer r = 0; r < kWeekMeals; ++r) EXPECT_EQ(tavelin.Cells[c][r], viewer.Cells[c][r]) << c << "," << r;
  }
  EXPECT_EQ(tavelin.Marks, viewer.Marks);
  EXPECT_EQ(tavelin.Photos, viewer.Photos);
  EXPECT_NE(AnsiString::npos, viewer.Cells[0][0].find("ご飯"));
  EXPECT_NE(AnsiString::npos, viewer.Cells[0][1].find("焼き魚"));
  EXPECT_EQ("", Trim(viewer.Cells[1][1]));
  EXPECT_EQ("", Trim(viewer.Cells[3][0]));
  EXPECT_EQ(0, viewer.Marks[1]);
  EXPECT_EQ(kWeekNoMark, viewer.Marks[4]);
  EXPECT_EQ((0 + 1 + 2 + 3 + 0) / 5, viewer.Marks[8]);
  EXPECT_EQ("0001110405A.jpg", viewer.Photos[1][1]);

  // The day weights are the mail program's reading of the same diary; a day whose weight line holds only
  // its number shows none.
  for (Integer c = 0; c < kWeekDays; ++c) EXPECT_EQ(lettrioDb.Cells[c][4], viewer.Cells[c][4]) << c;
  EXPECT_EQ("起床直後=60.2 \r\n就寝直前=60.8 \r\na=1 \r\ns= \r\nb= \r\n", viewer.Cells[0][4]);
  EXPECT_EQ(" 起床直後=60.2\r\n 就寝直前=60.8\r\n a=1\r\n s=\r\n b=\r\n", tavelin.Cells[0][4]);
  EXPECT_EQ("", viewer.Cells[2][4]);

  // Where the editions differ: both average each weight over the days that have it, the viewer with its
  // decimal, the sheet in whole kilograms ((60.2 + 61) / 2 and (60.8 + 61.2) / 2) ...
  EXPECT_EQ("w1=60.6 \r\nw2=61.0 \r\n", viewer.Cells[7][4]);
  EXPECT_EQ(" w1=61.0\r\n w2=61.0\r\n", tavelin.Cells[7][4]);
  // ... and the meal averages over the five days the package holds, against every day of the period.
  EXPECT_NE(AnsiString::npos, viewer.Cells[7][0].find("熱量=252 \r\n")) << viewer.Cells[7][0];
  EXPECT_NE(AnsiString::npos, tavelin.Cells[7][0].find(" 熱量=180\r\n")) << tavelin.Cells[7][0];
  EXPECT_NE(AnsiString::npos, viewer.Cells[7][1].find("熱量=74 \r\n")) << viewer.Cells[7][1];  // 369 / 5

  // The viewer greets the client and uses the mail program's picture frame.
  EXPECT_EQ("山田花子 様\r\n11年04月05日からの食事資料受け取りました\r\n", viewer.Memo);
  EXPECT_TRUE(viewer.MailFrame);
  EXPECT_FALSE(tavelin.MailFrame);
  EXPECT_EQ("Software\\Lettrio\\Dialogs", viewer.PlacementKey);
}

TEST_F(MailViewTest, TheReplyHandsTheMemoToTheGuidanceMailAndClosingKeepsTheLastOne) {
  FillWeek();
  const AnsiString path = WritePackage();
  const struct {
    const char* Memo;  // nullptr: leave by the return button
    Integer Result;
    const char* Lines;
  } cases[] = {
      {"よくできました\r\n続けましょう", kWeekReplyResult, "よくできました\r\n続けましょう\r\n"},
      {nullptr, mrCancel, "よくできました\r\n続けましょう\r\n"},
      {"", kWeekReplyResult, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Memo == nullptr ? "close" : c.Memo);
    DialogService().ActOnNextForm<TRy_CkWeekF>([&c](TRy_CkWeekF* f) {
      if (c.Memo == nullptr) {
        PressControl(f->WkCkFm->CloseBtn);
        return;
      }
      f->WkCkFm->Memo1->Lines()->SetText(c.Memo);
      OpenCommentPanel(f);
      PressControl(f->WkCkFm->HensinBtn);
    });
    EXPECT_EQ(c.Result, LettrioCkWeek_Call(path));
    EXPECT_EQ(c.Lines, SidoMemoLines.Text());
  }
}

// Closed by its frame after guidance was typed into the reply memo, the viewer asks whether to reply: "返信"
// replies as the reply button does, NO closes as "戻る". "戻る" itself, and a frame's close with the memo as
// it was laid out, ask nothing.
TEST_F(MailViewTest, ClosingByTheFrameAfterTypingGuidanceAsksWhetherToReply) {
  FillWeek();
  const AnsiString path = WritePackage();
  const struct {
    const char* Name;
    bool Type;
    bool ByFrame;
    bool Reply;
    bool Asked;
    Integer Result;
  } cases[] = {
      {"typed, frame, reply", true, true, true, true, kWeekReplyResult},
      {"typed, frame, NO", true, true, false, true, mrCancel},
      {"typed, return button", true, false, false, false, mrCancel},
      {"untouched, frame", false, true, false, false, mrCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SidoMemoLines.Clear();
    SidoMemoLines.Add("前回の指導");
    bool asked = false;
    AnsiString typed;
    DialogService().ActOnNextForm<TRy_CkWeekF>([&](TRy_CkWeekF* f) {
      if (c.Type) {
        OpenCommentPanel(f);
        ClickAt(f->WkCkFm->Memo1);
        PressKey(VK_END, ssCtrl);
        CommitImeText(f->WkCkFm->Memo1, "よくできました");
      }
      TStringList memo;
      memo.Assign(f->WkCkFm->Memo1->Lines());
      typed = memo.Text();
      DialogService().ActOnNextForm<TYesOrNo3InMailF>([&](TYesOrNo3InMailF* q) {
        asked = true;
        EXPECT_EQ("返信メ－ル", q->TitlePanel->Caption());
        ClickAt(c.Reply ? q->OkBtn : q->SecondBtn);
      });
      if (c.ByFrame) {
        f->Widget()->close();
      } else {
        PressControl(f->WkCkFm->CloseBtn);
      }
    });
    EXPECT_EQ(c.Result, LettrioCkWeek_Call(path));
    EXPECT_EQ(c.Asked, asked);
    if (!asked) DialogService().Reset();
    EXPECT_EQ(c.Reply ? typed : AnsiString("前回の指導\r\n"), SidoMemoLines.Text());
    if (c.Type) {
      EXPECT_NE(AnsiString::npos, typed.find("よくできました"));
    }
  }
}

// The received week as the dietitian sees it: each day's mark is drawn in the weight row, none on the days
// the package holds no block for.
TEST_F(MailViewTest, TheViewerDrawsTheMarksOfTheReceivedWeek) {
  FillWeek();
  const AnsiString path = WritePackage();
  DialogService().ActOnNextForm<TRy_CkWeekF>([](TRy_CkWeekF* f) {
    ExpectWeekMarksDrawn(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/mail_viewer.png");
    SavePng(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/mail_viewer_form.png");
    EXPECT_EQ(kWeekNoMark, f->Week.DayMarks[4]);
    EXPECT_NE(kWeekNoMark, f->Week.DayMarks[1]);
    EXPECT_NE(kWeekNoMark, f->Week.DayMarks[8]);
    PressControl(f->WkCkFm->CloseBtn);
  });
  EXPECT_EQ(mrCancel, LettrioCkWeek_Call(path));
}

// A chosen picture is shrunk by the mail program's routine into the frame's picture, as it stands.
TEST_F(MailViewTest, ThePictureFrameShrinksAChosenPictureToItsPathAndShowsNamesAsTheyStand) {
  TForm host(nullptr);
  auto* frame = new TZmImageMailFm(&host);
  frame->SetParent(&host);
  const AnsiString target = AnsiString(kRoot) + "\\photo.jpg";
  const AnsiString source = AnsiString(kRoot) + "\\camera.jpg";
  WriteBytes(source, JpegBytes(40, 30, clLime));
  DialogService().ActOnNextCommonDialog<TOpenPictureDialog>([&source](TOpenPictureDialog* d) {
    d->SetFileName(source);
    return true;
  });
  EXPECT_TRUE(frame->ZmImg_Disp(0, 0, 0, 0, kZmChoose, target));
  EXPECT_EQ(target, CurrentPicturePath);
  EXPECT_TRUE(FileExists(target));
  EXPECT_FALSE(frame->Overwritten());
  // The stored picture is the shrunk copy, a JPEG of its own.
  EXPECT_NE(FileGetSize(source), 0);
  EXPECT_GT(FileGetSize(target), 0);
  // A name without extension is shown as it stands.
  EXPECT_TRUE(frame->ZmImg_Disp(0, 0, 0, 0, kZmView, AnsiString(kRoot) + "\\photo"));
  EXPECT_EQ(AnsiString(kRoot) + "\\photo", CurrentPicturePath);
}

// Packages damaged at seeded random bytes and lines: the viewer shows them or reports them, never crashes.
class MailViewDamagedTest : public MailViewTest {};

TEST_F(MailViewDamagedTest, PackagesAreShownOrReported) {
  FillWeek();
  const AnsiString path = WritePackage();
  TStringList good;
  good.LoadFromFile(path);
  const AnsiString text = good.Text();
  std::mt19937 random(49107);
  for (Integer round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    AnsiString damaged = text;
    if (round % 2 == 0) {
      for (Integer i = 0; i < 8; ++i) {
        damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
      }
    } else {
      TStringList lines;
      lines.SetText(text);
      const Integer cut = static_cast<Integer>(random() % static_cast<unsigned>(lines.Count()));
      const Integer count = 1 + static_cast<Integer>(random() % 6);
      for (Integer i = 0; i < count && cut < lines.Count(); ++i) lines.Delete(cut);
      if (round % 4 == 1) lines.Insert(cut, ">");
      damaged = lines.Text();
    }
    {
      TStringList out;
      out.SetText(damaged);
      out.SaveToFile(path);
    }
    DialogService().ActOnNextForm<TRy_CkWeekF>([](TRy_CkWeekF* f) { PressControl(f->WkCkFm->CloseBtn); });
    DialogService().AnswerNextMessage(mrOk);
    const Integer result = LettrioCkWeek_Call(path);
    EXPECT_NE(kWeekReplyResult, result);
    // A package that is reported opens no form, one that is shown needs no message: what is left unused
    // is dropped here.
    DialogService().Reset();
  }
}

// An evaluation no field can hold gets the message of every damaged package, not the runtime's range error.
TEST_F(MailViewDamagedTest, AnEvaluationOutOfRangeIsReportedAsADamagedPackage) {
  FillWeek();
  const AnsiString path = WritePackage();
  TStringList lines;
  lines.LoadFromFile(path);
  bool changed = false;
  for (Integer i = 8; i < lines.Count() && !changed; ++i) {
    const AnsiString line = lines.Strings(i);
    const std::size_t comma = line.find(',');
    if (i > 8 && lines.Strings(i - 1) != ">") continue;
    if (comma == AnsiString::npos || line == "Weight") continue;
    lines.Put(i, line.substr(0, comma) + ",99999999999" + line.substr(line.find(',', comma + 1)));
    changed = true;
  }
  ASSERT_TRUE(changed);
  lines.SaveToFile(path);
  DialogService().AnswerNextMessage(mrOk);
  EXPECT_EQ(mrCancel, LettrioCkWeek_Call(path));
  const AnsiString shown = DialogService().LastRequest().Text;
  EXPECT_EQ(0u, shown.find("食事資料 " + path + " を読み込めませんでした。")) << shown;
}

}  // namespace
