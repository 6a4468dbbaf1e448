// Every screen of Tavelin and Lettrio on a real desktop (see platform/vcl/desktop_check.h for what is checked
// of each window). A screen opens through its opener on a small database of the test's own, as the screens'
// own tests open it: a client with a body record and targets, a week of several dishes a meal, the dish
// classes, and for the mail program an account, a contact, a stored mail and a week package, both programs
// staged in one folder as they are installed. The questions a screen asks before it shows are answered by
// script; a screen whose state a person reaches by hand (the weight entry) is brought there by real input;
// every window that shows is looked at and closed through the window manager.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/clients/balance_guide.h"
#include "app/clients/balance_settings.h"
#include "app/clients/client_master.h"
#include "app/clients/dish_classes.h"
#include "app/clients/goal_help.h"
#include "app/clients/survey_sheet.h"
#include "app/clients/target_weight_form.h"
#include "app/clients/client_select.h"
#include "app/clients/dish_master.h"
#include "app/clients/dish_select.h"
#include "app/clients/goal_wizard.h"
#include "app/clients/yes_select.h"
#include "app/days/daily_record_test_fixture.h"
#include "app/days/evaluation.h"
#include "app/days/input_dialog.h"
#include "app/days/month_calendar.h"
#include "app/days/monthly_record.h"
#include "app/days/saved_records.h"
#include "app/days/survey_day.h"
#include "app/settings/system_settings.h"
#include "services/help_dfn.h"
#include "platform/rtl/string_list.h"
#include "app/main/main_menu.h"
#include "app/main/tavelin_seams.h"
#include "app/week/weekly_sheet.h"
#include "base/folders.h"
#include "services/shared_records.h"
#include "base/ini_settings.h"
#include "base/month_calendar.h"
#include "controls/s_grid2.h"
#include "controls/smart_grid.h"
#include "data/dish_pictures.h"
#include "data/shipped_text_test_util.h"
#include "mail/jis_code.h"
#include "mail/start/lettrio_app.h"
#include "mail/start/lettrio_jobs.h"
#include "mail/start/mail_accounts.h"
#include "mail/start/mail_config_opener.h"
#include "mail/mail_dialogs.h"
#include "mail/send/mail_package.h"
#include "mail/mail_program.h"
#include "mail/receive/mail_recv.h"
#include "mail/receive/mail_recv_store.h"
#include "mail/send/mail_send.h"
#include "mail/receive/mail_view.h"
#include "mail/start/mail_yes_no.h"
#include "mail/pselcbox_form.h"
#include "platform/mailnet/mime_message.h"
#include "platform/rtl/files.h"
#include "platform/rtl/numbers.h"
#include "platform/jvcl/roll_out.h"
#include "platform/vcl/application.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/date_pickers.h"
#include "platform/vcl/desktop_check.h"
#include "platform/vcl/desktop_session.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

const TDateTime kDay = EncodeDate(2024, 1, 15);

class DesktopScreensTest;
struct TScreenCase;
void PrintTo(const TScreenCase& Case, std::ostream* Out);

struct TScreenCase {
  const char* Name;
  std::function<void(DesktopScreensTest&)> Open;
};

void PrintTo(const TScreenCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Runs the event loop until Form shows on the desktop.
void WaitShown(TCustomForm* Form) {
  for (int i = 0; i < 500 && !(Form->Widget()->windowHandle() != nullptr && Form->Widget()->windowHandle()->isExposed());
       ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
}

// Where Control lies in the layout of its form, whose window shows the part VisibleClientRect says.
TRect LayoutRect(const TCustomForm* Form, const TControl* Control) {
  const TRect shown = Form->VisibleClientRect();
  const QPoint at = Control->Widget()->mapTo(Form->Widget(), QPoint(0, 0));
  return Bounds(at.x() + shown.Left, at.y() + shown.Top, Control->Width(), Control->Height());
}

bool ShowsWhole(const TCustomForm* Form, const TControl* Control) {
  const TRect r = LayoutRect(Form, Control);
  const TRect shown = Form->VisibleClientRect();
  return r.Left >= shown.Left && r.Top >= shown.Top && r.Right <= shown.Right && r.Bottom <= shown.Bottom;
}

// Pages the window down through its scroll bar, as a person clicks the bar under its thumb, until Control
// shows whole (a few clicks at most).
void ScrollIntoViewByTheBar(TCustomForm* Form, const TControl* Control) {
  const Integer bar = Form->Widget()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Form->Widget());
  for (int click = 0; click < 10 && !ShowsWhole(Form, Control); ++click) {
    const TRect shown = Form->VisibleClientRect();
    ClickAt(Form, shown.Right + bar / 2, shown.Bottom - 2 * bar);
  }
}

// Leaves a scripted modal form to the inspector: the event loop runs until the window manager closed it.
void StayOpen(TCustomForm* Form) {
  while (Form->ModalResult() == mrNone && Form->Visible() && !Application->Terminated()) {
    Application->HandleMessage();
  }
}

class DesktopScreensTest : public DailyRecordFixture, public testing::WithParamInterface<TScreenCase> {
 public:
  // The buttons' glyphs that the data folder ships are there before the daily record is made again.
  DesktopScreensTest() : FJobs(MailJobOpeners()), FOpeners(MailSetupOpeners()) {
    // The main program's seams: the check opens its screens as the program does.
    InstallTavelinSeams();
    DrawMenuGlyphs(BTextFolder);
    // The guide texts as they ship, so that the greeting and the text viewer show what a person reads.
    TStringList texts;
    texts.SetText(SourceFile("btext\\Tavelin.Dfn"));
    texts.SaveToFile(BTextFolder + "\\Tavelin.Dfn");
    MakeForm();
  }
  ~DesktopScreensTest() override {
    MailJobOpeners() = FJobs;
    SetMailSetupOpeners(FOpeners);
    SetMailTransport(nullptr);
    CurMailSendD = TMail_SendD{};
    HostList.Clear();
    IraiList.Clear();
    PackageLines.Clear();
    ClearTensouKoz(CurTensou);
  }
  void SetUp() override {
    if (!DesktopUnavailable().empty()) GTEST_SKIP() << DesktopUnavailable();
  }
  TRy_CkDayF* DailyRecord() const { return Form.get(); }
  // The mail program makes its own data module over the same database.
  void CloseTavelinsDatabase() { Module.reset(); }

  // The registered client is the current one, as after choosing her in the menu.
  static void MakeCurrent() {
    ASSERT_TRUE(KnjLocateByKcode(kDailyRecordClient));
    CurKokyaku = LoadKokyakuBlock(kDailyRecordClient);
    CurKojin = CurKokyaku.Kojin;
  }

  // The week from kDay saved as the daily record saves it: every meal of every day with five dishes (the
  // snacks with two), a score for each day.
  void SaveWeekOfDishes() {
    MakeCurrent();
    std::vector<AnsiString> codes;
    TROVADATable* dishes = Module->Cook_Tb;
    for (dishes->First(); !dishes->Eof() && codes.size() < 24; dishes->Next()) {
      codes.push_back(dishes->FieldByName("Rcode")->AsString());
    }
    ASSERT_GE(codes.size(), 24u);
    for (Integer day = 0; day < 7; ++day) {
      InitMatrix(ShokujiRows);
      for (const Integer first : {1, 7, 13, 19}) {
        for (Integer i = 0; i < (first == 19 ? 2 : 5); ++i) {
          const Integer row = first + i;
          TShokujiRow dish = MakeRow(codes[static_cast<size_t>((row + day) % 24)], 0);
          dish.RowNo = row;
          ShokujiRows[row] = dish;
          for (Integer v = 1; v <= 9; ++v) ShokujiRows[kShokujiTotalRow].Val[v] += dish.Val[v];
        }
      }
      for (AnsiString& photo : MealPhotos) photo.clear();
      SaveDay(SetSsavKey(0, "", kDay + day), 8 + day);
    }
  }

  // Word groups for the class chooser, a long one among them.
  static void WriteDishClasses() {
    ForceDirectories(ProgramFolder + "\\SData");
    TStringList groups;
    for (const char* line : {"主食=ごはん,パン,めん,もち", "料理法=焼く,煮る,蒸す,揚げる,炒める,和える,生",
                             "食材=肉類,魚類,野菜,卵,大豆,牛乳,果物,海藻,茸,芋,穀類,種実",
                             "器=大皿,中皿,小皿,椀,丼", "味=甘い,辛い,酸っぱい,塩味"}) {
      groups.Add(line);
    }
    groups.SaveToFile(ProgramFolder + "\\SData\\献立分類.txt");
  }

  // The mail program beside Tavelin with an account, a contact and the program's settings done.
  void PrepareMailProgram(bool SetupDone = true) {
    StageInZimData(folder);
    SetProgramFileName(folder + "\\ZimData\\Lettrio.exe");
    ProgramFolder.clear();
    SetProgramFoldersInMail();
    DrawMenuGlyphs(BTextFolder);
    IniWriteStr("Mail", "NewSetMd", SetupDone ? "0" : "1");
    HostList.Clear();
    HostList.Add("自宅,smtp.example.jp,587,pop.example.jp,995,tester,tester@example.jp,0,secret-pass");
    HostList.Add("職場,smtp.work.example.jp,587,pop.work.example.jp,995,taro,taro@work.example.jp,1,pass");
    ASSERT_TRUE(SaveHostList(MailHostFileName()));
    IraiList.Clear();
    IraiList.Add("山田先生,A1B2C,yamada,yamada@example.jp,");
    ASSERT_TRUE(SaveContactBook(MailIraiFileName()));
    CurHost = HostLineToRecord(HostList.Strings(0));
    CurIrai = ContactLineToRecord(IraiList.Strings(0));
    // Nothing leaves the machine.
    SetMailTransport([](TSmtpClient&, const TMailMessage&) { throw ESmtpError(TSmtpFailure::Connect, "offline"); });
  }

  // The saved week as the mail program packs it, written where a received package lies; its path.
  AnsiString WriteWeekPackage() {
    TKokyakuKoz block = LoadKokyakuBlock(kDailyRecordClient);
    block.ICode = "A1B2C";
    CurTensou = MakeTensouKoz(block, 7, kDay);
    EXPECT_GT(BuildWeekPackageLines(static_cast<Integer>(kDay)), 0);
    const AnsiString dir = ProgramFolder + "\\Mail\\2401\\I240116120000\\Temp";
    ForceDirectories(dir);
    const AnsiString path = dir + "\\" + CurTensou.BaseName + ".csv";
    PackageLines.SaveToFile(path);
    return path;
  }

  // A request for guidance in the mail folder, as the receive form stored it.
  static void StoreReceivedRequest() {
    const AnsiString raw =
        "From: Yamada <yamada@example.jp>\r\nTo: tester@example.jp\r\nSubject: " +
        EncodeJisHeaderWords(SjisToJis("[tavelin~Irai] 依頼(山田花子)")) +
        "\r\nDate: Tue, 16 Jan 2024 03:00:00 +0000\r\nMessage-ID: <m1@example.jp>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" +
        SjisToJis("一週間の記録です。\r\nよろしくお願いします。") + "\r\n";
    ASSERT_EQ(StoreReceivedMail(raw, ProgramFolder + "\\Mail", false, kDay).Outcome, TStoreOutcome::Stored);
  }

  // The client choice answered with the registered client, as a person picks her.
  static void ChooseTheClient() {
    DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) {
      const TRect r = f->SeLMenue->ItemRect(1);
      PressControl(f->SeLMenue, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
    DialogService().ActOnNextForm<TPSeleKokyakuF>([](TPSeleKokyakuF* f) {
      for (Integer r = 0; r < f->Sg2->RowCount(); ++r) {
        for (Integer c = 0; c < f->Sg2->ColCount(); ++c) {
          if (f->Sg2->Cells(c, r) != "山田花子") continue;
          const TRect cell = f->Sg2->CellRect(c, r);
          PressControl(f->Sg2, mbLeft, 0, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
          PressControl(f->RetOkBtn);
          return;
        }
      }
      PressControl(f->RetAboutBtn);
    });
  }

  // The survey day the daily record asks for at its opening from the menu, answered as a person does:
  // "調査日を指定します。", Day clicked in the survey-day calendar and OK.
  static void ChooseTheSurveyDay(TDateTime Day) {
    DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) {
      const TRect r = f->SeLMenue->ItemRect(1);
      ClickAt(f->SeLMenue, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
    DialogService().ActOnNextForm<TRy_DaySelF>([Day](TRy_DaySelF* f) {
      Integer col = 0, row = 0;
      WeekIndexOfDate(col, row, Day);
      const TRect r = f->CalFm->Sg1->CellRect(col, row);
      ClickAt(f->CalFm->Sg1, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
      ClickAt(f->RetOkBtn);
    });
  }
  // The daily record opened from the menu on the day before kDay, chosen in the survey-day calendar (which
  // opens on kDay, the date the opener passes); Act runs on the screen, which shows that day, and the
  // inspector closes it.
  static void OpenDailyRecordOnAChosenDay(const std::function<void(TRy_CkDayF*)>& Act = {}) {
    const TDateTime day = kDay - 1;
    DialogService().ActOnNextForm<TRy_CkDayF>([Act, day](TRy_CkDayF* f) {
      WaitShown(f);
      EXPECT_EQ(day, f->SjInp_DatePic->DateTime()) << "the screen shows another day than the one chosen";
      if (Act) Act(f);
      StayOpen(f);
    });
    ChooseTheSurveyDay(day);
    CkDay_Call(kDailyRecordClient, 1, kDay);
  }

  std::unique_ptr<TSmartGrid> Totals;
  std::unique_ptr<TImage> Koma;
  std::unique_ptr<TRy_Menue1F> Menu;

 private:
  TMailJobs FJobs;
  TMailSetupOpeners FOpeners;
};

TEST_P(DesktopScreensTest, FitsTheScreenAndClosesThroughTheWindowManager) {
  const std::string name = GetParam().Name;
  TDesktopInspector inspector(std::string(TAVELIN_DESKTOP_PICTURES) + "/" + DesktopSize(), name);
  inspector.Start();
  GetParam().Open(*this);
  inspector.WaitUntilDone(30);
  inspector.Stop();
  ASSERT_FALSE(inspector.Reports().empty()) << name << " showed no window";
  for (const TWindowReport& report : inspector.Reports()) {
    for (const std::string& fault : report.Faults) ADD_FAILURE() << fault << "\n  (picture: " << report.Picture << ")";
  }
}

// The inspector closes each window it has looked at, but never under a hand: a dialog whose OK button still
// delivers its click's events when the window manager has framed the window (as on a busy machine) closes
// with the button's result, not with the close the inspector would ask for.
TEST(DesktopInspectorTest, LeavesAWindowToTheClickUnderWayBeforeItClosesIt) {
  if (!DesktopUnavailable().empty()) GTEST_SKIP() << DesktopUnavailable();
  TDesktopInspector inspector(std::string(TAVELIN_DESKTOP_PICTURES) + "/" + DesktopSize(), "InspectorAndAClick");
  inspector.Start();
  TForm form(nullptr);
  form.SetCaption("確認");
  form.SetClientWidth(300);
  form.SetClientHeight(120);
  auto* ok = new TButton(&form);
  ok->SetParent(&form);
  ok->SetBounds(110, 50, 80, 28);
  ok->SetCaption("OK");
  ok->OnClick = [&form](TObject*) {
    form.SetModalResult(mrOk);
    // Long enough for the window manager to frame the window and the inspector to look at it.
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < 800) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  DialogService().ActOnNextForm<TForm>([ok](TForm*) { ClickAt(ok); });
  EXPECT_EQ(mrOk, form.ShowModal());
  inspector.WaitUntilDone(10);
  inspector.Stop();
  ASSERT_EQ(1u, inspector.Reports().size()) << "the inspector never looked at the dialog";
  EXPECT_TRUE(inspector.Reports()[0].Faults.empty());
}

const TScreenCase kTavelinScreens[] = {
    // The menu runs from the event loop, as the program's main window; it opens the greeting on its first
    // activation.
    {"MainMenu",
     [](DesktopScreensTest& t) {
       t.Menu.reset(new TRy_Menue1F(nullptr));
       t.Menu->Show();
     }},
    // The menu once the greeting was answered with "スタート", as a person sees it then.
    {"MainMenuAfterTheGreeting",
     [](DesktopScreensTest& t) {
       DialogService().ActOnNextForm<TRy_KjinJpF>([](TRy_KjinJpF* f) { PressControl(f->NextBtn); });
       t.Menu.reset(new TRy_Menue1F(nullptr));
       t.Menu->Show();
     }},
    // Opened from the menu on a day chosen in the survey-day calendar.
    {"DailyRecord", [](DesktopScreensTest&) { DesktopScreensTest::OpenDailyRecordOnAChosenDay(); }},
    // The window enlarged by its frame's corner: the dish grid and the totals grid show and paint every
    // column and row, the dish rows sized again by the screen's rule.
    {"DailyRecordEnlarged",
     [](DesktopScreensTest&) {
       DesktopScreensTest::OpenDailyRecordOnAChosenDay([](TRy_CkDayF* f) {
         const QRect area = f->Widget()->screen()->availableGeometry();
         const QSize now = f->Widget()->size();
         const QSize larger(std::min(now.width() + 200, area.width() - 40), std::min(now.height() + 120, area.height() - 60));
         if (larger.width() > now.width() && larger.height() > now.height()) {
           ASSERT_TRUE(ResizeByWindowManager(f->Widget(), larger.width(), larger.height()));
           EXPECT_EQ(larger, f->Widget()->size()) << "the window manager did not enlarge the window";
         }
         for (const std::string& fault : GridFaults(f)) ADD_FAILURE() << fault;
         for (TSmartGrid* grid : {f->SGrid1, f->SGrid2}) {
           // As the screen shows it: the window's own painting, which keeps what it painted before.
           grid->Widget()->repaint();
           QWidget* window = grid->Widget()->window();
           const QPoint at = grid->Widget()->mapTo(window, QPoint(0, 0));
           const QImage image =
               window->screen()->grabWindow(window->winId(), at.x(), at.y(), grid->Width(), grid->Height()).toImage();
           const Integer inset = (grid->Width() - grid->ClientWidth()) / 2;
           // The last column's title and the last row's first cell are painted (they hold text).
           for (TRect cell : {grid->CellRect(grid->ColCount() - 1, 0), grid->CellRect(0, grid->RowCount() - 1)}) {
             OffsetRect(cell, inset, inset);
             bool ink = false;
             for (int y = cell.Top + 1; y < cell.Bottom - 1 && !ink; ++y) {
               for (int x = cell.Left + 1; x < cell.Right - 1 && !ink; ++x) ink = qGray(image.pixel(x, y)) < 96;
             }
             EXPECT_TRUE(ink) << grid->Name() << " leaves its cell at " << cell.Left << ", " << cell.Top << " unpainted";
           }
         }
       });
     }},
    // The day's balance check, as the Chart button opens it.
    {"DailyRecordChart",
     [](DesktopScreensTest&) {
       DesktopScreensTest::OpenDailyRecordOnAChosenDay([](TRy_CkDayF* f) {
         ClickAt(f->ChartBtn, f->ChartBtn->Width() / 2, f->ChartBtn->Height() / 2);
         EXPECT_TRUE(f->Ck_PnL->Visible()) << "the balance check did not open";
       });
     }},
    // The body panel shows the client's body comment, two lines a button.
    {"Evaluation",
     [](DesktopScreensTest& t) {
       DesktopScreensTest::MakeCurrent();
       t.Koma = std::make_unique<TImage>(nullptr);
       t.Totals = std::make_unique<TSmartGrid>(nullptr);
       t.Totals->SetColCount(10);
       t.Totals->SetRowCount(8);
       Kiroku2_Call(2, kDailyRecordClient, t.Koma.get(), t.Totals.get(), kDay);
     }},
    {"MonthlyRecord",
     [](DesktopScreensTest& t) {
       t.SaveWeekOfDishes();
       DesktopScreensTest::MakeCurrent();
       CkMonth_Call(kDailyRecordClient, 1, kDay);
     }},
    // The weight page with the weight entry started, as a key in the week grid starts it.
    {"MonthlyRecordWeightEntry",
     [](DesktopScreensTest&) {
       DesktopScreensTest::MakeCurrent();
       DialogService().ActOnNextForm<TRy_CkMonthF>([](TRy_CkMonthF* f) {
         WaitShown(f);
         const TRect cell = f->Sg_Wait->CellRect(1, 1);
         ClickAt(f->Sg_Wait, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
         PressKey(VK_RIGHT);
         EXPECT_TRUE(f->TjInpPnL->Visible()) << "the weight entry did not start";
         StayOpen(f);
       });
       CkMonth_Call(kDailyRecordClient, 1, kDay);
     }},
    // A week of five dishes a meal: every dish of a meal must show in its cell.
    {"WeeklySheet",
     [](DesktopScreensTest& t) {
       t.SaveWeekOfDishes();
       DesktopScreensTest::MakeCurrent();
       CkWeekOfDay_Call(kDay);
     }},
    {"GoalWizard",
     [](DesktopScreensTest&) {
       DesktopScreensTest::ChooseTheClient();
       Mokuhyou_Call();
     }},
    // On a screen lower than the wizard its buttons under the tables come into view through the window's
    // scroll bar, where the pointer reaches them.
    {"GoalWizardButtons",
     [](DesktopScreensTest&) {
       DialogService().ActOnNextForm<TRy_MokuhyouF>([](TRy_MokuhyouF* f) {
         WaitShown(f);
         if (DesktopSize() == "1280x800") {
           EXPECT_FALSE(ShowsWhole(f, f->PL_SaveBtn)) << "the wizard fits the screen";
         }
         ScrollIntoViewByTheBar(f, f->PL_NextBtn);
         for (TControl* button : {static_cast<TControl*>(f->PL_RetBtn), static_cast<TControl*>(f->PL_SaveBtn),
                                  static_cast<TControl*>(f->PL_NextBtn)}) {
           EXPECT_TRUE(ShowsWhole(f, button)) << button->Caption() << " is out of reach";
           EXPECT_EQ(button, ControlUnder(button)) << button->Caption() << " is not under the pointer at its middle";
         }
         StayOpen(f);
       });
       DesktopScreensTest::ChooseTheClient();
       Mokuhyou_Call();
     }},
    {"DishMaster", [](DesktopScreensTest&) { RMas_Call(); }},
    {"ClientMaster", [](DesktopScreensTest&) { MasKnj_Call(); }},
    {"ClientSelect",
     [](DesktopScreensTest&) {
       AnsiString code;
       SeleKokyaku_Call(code);
     }},
    {"DishSelect", [](DesktopScreensTest&) { LSelKon_Call("", "", false); }},
    {"DishClasses",
     [](DesktopScreensTest&) {
       DesktopScreensTest::WriteDishClasses();
       LBunrui4_Call("ごはん", "ごはん,焼く");
     }},
    {"TextEditor",
     [](DesktopScreensTest&) {
       TStringList lines;
       lines.Add("ごはん");
       PFEdit_Call(&lines);
     }},
    {"SavedRecords",
     [](DesktopScreensTest&) {
       AnsiString code = kDailyRecordClient;
       Integer id = 0;
       Sanshou_Call(code, id);
     }},
    {"InputDialog",
     [](DesktopScreensTest&) {
       AnsiString history = "朝,昼";
       AnsiString text;
       YesInp_Call(history, text, 12, true, true, 0, "中止", "OK");
     }},
    {"MonthCalendar",
     [](DesktopScreensTest&) {
       TDateTime from = kDay;
       TDateTime to = kDay + 6;
       MonthCalendar_Call(from, to);
     }},
    {"SurveyDay", [](DesktopScreensTest&) { DaySel_Call("山田花子", kDailyRecordClient, "調査日を選びます", kDay); }},
    {"SurveySheet", [](DesktopScreensTest&) { List0_Call(); }},
    {"SystemSettings", [](DesktopScreensTest&) { SysMas_Call(); }},
    {"GoalHelp", [](DesktopScreensTest&) { MokuhyouSub_Call(0); }},
    {"Greeting", [](DesktopScreensTest&) { KjinJp_Call("Tavelin.Dfn", "ご挨拶,製品v", "ご挨拶", false, true, 16515050); }},
    {"TargetWeight",
     [](DesktopScreensTest&) {
       DesktopScreensTest::MakeCurrent();
       TKojinKoz kojin = CurKojin;
       MWait_Call(kojin, false);
     }},
    {"BalanceSettings",
     [](DesktopScreensTest&) {
       DesktopScreensTest::MakeCurrent();
       SbaransuSet_Call(CurKojin, "", true, true);
     }},
    {"BalanceGuide", [](DesktopScreensTest&) { Guidance_Call(); }},
    // The guide texts' viewer, as the screens' guide buttons open it, and with the file's titles beside.
    {"DefinitionViewer", [](DesktopScreensTest&) { ShowDfnHelp("食事バランスガイド", 2); }},
    {"DefinitionViewerWithTitles", [](DesktopScreensTest&) { ShowDfnHelp("食事バランスガイド", 3); }},
    {"Choice", [](DesktopScreensTest&) { YesSel_Call("利用者の選択", "新規利用者,登録済み利用者,戻る", 14, 16, 0); }},
    // A message box over the window that asks.
    {"MessageOverTheDailyRecord",
     [](DesktopScreensTest& t) {
       t.DailyRecord()->Show();
       MessageDlg("保存しますか？", mtConfirmation, mbYes | mbNo, 0);
     }},
    // The label dialog over the daily record that asks for it, shown where the program would place it.
    {"SaveLabelOverTheDailyRecord",
     [](DesktopScreensTest& t) {
       t.DailyRecord()->Show();
       AnsiString history;
       AnsiString text;
       YesInpSaveLabel_Call(history, text, 12);
     }},
};

INSTANTIATE_TEST_SUITE_P(Tavelin, DesktopScreensTest, testing::ValuesIn(kTavelinScreens),
                         [](const testing::TestParamInfo<TScreenCase>& Info) { return std::string(Info.param.Name); });

// The mail program's screens, through their openers.
const TScreenCase kLettrioScreens[] = {
    // The program started with its setup pending: the main form asks whether to set up now; closing the
    // question chooses the setup, whose wizard then shows.
    {"Start",
     [](DesktopScreensTest& t) {
       t.PrepareMailProgram(false);
       t.CloseTavelinsDatabase();
       LettrioMain({"dpath"});
     }},
    {"MainForm",
     [](DesktopScreensTest& t) {
       t.PrepareMailProgram();
       t.CloseTavelinsDatabase();
       LettrioMain({"dpath"});
     }},
    {"Setup",
     [](DesktopScreensTest& t) {
       t.PrepareMailProgram();
       MailConfig_Call();
     }},
    {"Accounts",
     [](DesktopScreensTest& t) {
       t.PrepareMailProgram();
       MailHostM_Call();
     }},
    {"Contacts",
     [](DesktopScreensTest& t) {
       t.PrepareMailProgram();
       MailIraiM_Call();
     }},
    {"Request",
     [](DesktopScreensTest& t) {
       t.SaveWeekOfDishes();
       t.PrepareMailProgram();
       MailPak_Call(kDailyRecordClient, IntToStr(static_cast<Integer>(kDay)), "7");
     }},
    {"Send",
     [](DesktopScreensTest& t) {
       t.PrepareMailProgram();
       SetIraiMail("山田花子", CurIrai.Items[kIraiAddress], "");
       MailSend_Call();
     }},
    {"Receive",
     [](DesktopScreensTest& t) {
       t.PrepareMailProgram();
       DesktopScreensTest::StoreReceivedRequest();
       MailRecv_Call();
     }},
    {"WeekViewer",
     [](DesktopScreensTest& t) {
       t.SaveWeekOfDishes();
       t.PrepareMailProgram();
       LettrioCkWeek_Call(t.WriteWeekPackage());
     }},
    // The questions the screens ask.
    {"SetupOrTrial",
     [](DesktopScreensTest& t) {
       t.PrepareMailProgram();
       ShowSetupOrTrial("メ－ルホストの設定", "送受信の為,メ－ルの設定が必要です。,お試しで続行もできます。", 18);
     }},
    {"ContinueInMail",
     [](DesktopScreensTest& t) {
       t.PrepareMailProgram();
       ShowContinueInMail("ﾃﾞ-ﾀﾍﾞ-ｽﾌｫﾙﾀﾞ-のﾊﾟｽ指定", "データベースが見つかりません。,続行しますか？", 11);
     }},
    {"SaveSettings",
     [](DesktopScreensTest& t) {
       t.PrepareMailProgram();
       AskSaveSettingsInMail("送信設定");
     }},
    {"YesNoBox",
     [](DesktopScreensTest& t) {
       t.PrepareMailProgram();
       AskYesNoBox(",連絡先に登録されていない送信者です。,stranger@example.jp,へ返信しますか？,", "返信", true, 11);
     }},
    {"ChoiceList",
     [](DesktopScreensTest& t) {
       t.PrepareMailProgram();
       TStringList names;
       names.Add("山田先生");
       names.Add("鈴木先生");
       AnsiString chosen;
       ShowChoiceDialog(chosen, "連絡先を選択します", "", false, 300, &names);
     }},
};

INSTANTIATE_TEST_SUITE_P(Lettrio, DesktopScreensTest, testing::ValuesIn(kLettrioScreens),
                         [](const testing::TestParamInfo<TScreenCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
