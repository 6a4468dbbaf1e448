// Every screen of Tavelin and Lettrio on a real desktop (see platform/vcl/desktop_check.h for what is checked
// of each window). A screen opens through its opener on a small database of the test's own, as the screens'
// own tests open it: a client with a body record and targets, a week of several dishes a meal, the dish
// classes, and for the mail program an account, a contact, a stored mail and a week package, both programs
// staged in one folder as they are installed. The questions a screen asks before it shows are answered by
// script; a screen whose state a person reaches by hand (the weight entry) is brought there by real input;
// every window that shows is looked at and closed through the window manager.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QAbstractButton>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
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
#include "app/week/weekly_sheet_test_util.h"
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
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/date_pickers.h"
#include "platform/vcl/desktop_check.h"
#include "platform/vcl/desktop_session.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "controls/pl_button.h"
#include "mail/start/mail_host_editor.h"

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

// Until the window stands where the program fitted it (the window manager may still move or size a window
// it has just framed, and the program fits it again then).
void WaitFitted(TCustomForm* Form) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (Form->FittingToDesktop() && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
}

// Where Control lies in the layout of its form, whose window shows the part VisibleClientRect says.
TRect LayoutRect(const TCustomForm* Form, const TControl* Control) {
  const TRect shown = Form->VisibleClientRect();
  const QPoint at = Control->Widget()->mapTo(Form->ClientWidget(), QPoint(0, 0));
  return Bounds(at.x() + shown.Left, at.y() + shown.Top, Control->Width(), Control->Height());
}

bool ShowsWhole(const TCustomForm* Form, const TControl* Control) {
  const TRect r = LayoutRect(Form, Control);
  const TRect shown = Form->VisibleClientRect();
  return r.Left >= shown.Left && r.Top >= shown.Top && r.Right <= shown.Right && r.Bottom <= shown.Bottom;
}

// The form's controls a person cannot press now (see ReachFaults), each a failure; for the states a screen
// reaches by hand, which the inspector's first look at the window does not see.
void ExpectEveryControlReachable(const TCustomForm* Form, const char* State) {
  for (const std::string& fault : ReachFaults(Form)) ADD_FAILURE() << State << ": " << fault;
  for (const std::string& fault : ControlFaults(Form)) ADD_FAILURE() << State << ": " << fault;
}

// Every column of Grid shows whole at once, none behind a scroll bar.
void ExpectColumnsWhole(const TCustomGrid* Grid) {
  const Integer row = Grid->FixedRows() > 0 ? 0 : Grid->TopRow();
  for (Integer col = 0; col < Grid->ColCount(); ++col) {
    EXPECT_EQ(Grid->ColWidths(col), Grid->CellRect(col, row).Width())
        << Grid->Name() << ": column " << col << " is out of view or cut (" << Grid->VisibleColCount()
        << " of " << Grid->ColCount() << " show)";
  }
}

// On a laptop's screen the window shows scaled down to fit where its layout needs no less than 85 percent of
// its size, and then each of Controls shows whole with the others, under the pointer at its middle.
void ExpectInViewAtOnce(TCustomForm* Form, const std::vector<TControl*>& Controls) {
  if (DesktopSize() == "1280x800") {
    EXPECT_LT(Form->ViewScale(), 1) << "the window does not show scaled on the smaller screen";
  }
  EXPECT_GE(Form->ViewScale(), 0.85) << "shown scaled below what reads";
  for (TControl* c : Controls) {
    EXPECT_TRUE(ShowsWhole(Form, c)) << PathOf(c->Widget()) << " is out of view";
    EXPECT_EQ(c, ControlUnder(c)) << PathOf(c->Widget()) << " is not under the pointer at its middle";
  }
}

// Ink (a dark pixel) inside each of Cells (client rectangles of Control) as the screen shows them now,
// wherever the window shows the control and at whatever scale.
void ExpectInkOnScreen(TControl* Control, const std::vector<TRect>& Cells) {
  Control->Widget()->repaint();
  QCoreApplication::processEvents();
  for (const TRect& cell : Cells) {
    const TPoint from = Control->ClientToScreen(Point(cell.Left + 1, cell.Top + 1));
    const TPoint to = Control->ClientToScreen(Point(cell.Right - 1, cell.Bottom - 1));
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, from.X, from.Y, std::max(to.X - from.X, 1), std::max(to.Y - from.Y, 1))
                             .toImage();
    bool ink = false;
    for (int y = 0; y < image.height() && !ink; ++y) {
      for (int x = 0; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 96;
    }
    EXPECT_TRUE(ink) << Control->Name() << " leaves its cell at " << cell.Left << ", " << cell.Top << " unpainted";
  }
}

// Leaves a scripted modal form to the inspector: the event loop runs until the window manager closed it.
void StayOpen(TCustomForm* Form) {
  while (Form->ModalResult() == mrNone && Form->Visible() && !Application->Terminated()) {
    Application->HandleMessage();
  }
}

class DesktopScreens : public DailyRecordFixture {
 public:
  // The buttons' glyphs that the data folder ships are there before the daily record is made again.
  DesktopScreens() : FJobs(MailJobOpeners()), FOpeners(MailSetupOpeners()) {
    // The main program's seams: the check opens its screens as the program does.
    InstallTavelinSeams();
    DrawMenuGlyphs(BTextFolder);
    // The guide texts as they ship, so that the greeting and the text viewer show what a person reads.
    TStringList texts;
    texts.SetText(SourceFile("btext\\Tavelin.Dfn"));
    texts.SaveToFile(BTextFolder + "\\Tavelin.Dfn");
    MakeForm();
  }
  ~DesktopScreens() override {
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
  using DailyRecordFixture::AnswerLabel;
  using DailyRecordFixture::ChooseDish;
  // The mail program makes its own data module over the same database.
  void CloseTavelinsDatabase() { Module.reset(); }

  // The registered client is the current one, as after choosing her in the menu.
  static void MakeCurrent() {
    ASSERT_TRUE(KnjLocateByKcode(kDailyRecordClient));
    CurKokyaku = LoadKokyakuBlock(kDailyRecordClient);
    CurKojin = CurKokyaku.Kojin;
  }

  // The code of the first dish of the dish table.
  AnsiString FirstDishCode() const {
    TROVADATable* dishes = Module->Cook_Tb;
    dishes->First();
    return dishes->FieldByName("Rcode")->AsString();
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
  // The program's own dish classes, as it ships them.
  static void WriteDishClasses() {
    ForceDirectories(ProgramFolder + "\\SData");
    TStringList groups;
    for (const AnsiString& line : Lines(SourceFile("SData\\献立分類.txt"))) groups.Add(line);
    ASSERT_GT(groups.Count(), 0) << "the shipped dish classes did not load";
    groups.SaveToFile(ProgramFolder + "\\SData\\献立分類.txt");
  }

  // The mail program beside Tavelin with an account, a contact and the program's settings done.
  void PrepareMailProgram(bool SetupDone = true) {
    // Once a test: the staged folder is the program's own after that.
    if (FMailPrepared) return;
    FMailPrepared = true;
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
  bool FMailPrepared = false;
};

class DesktopScreensTest : public DesktopScreens, public testing::WithParamInterface<TScreenCase> {};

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
    // Opened from the menu on a day chosen in the survey-day calendar: its top bar and its buttons at the
    // bottom show together.
    {"DailyRecord",
     [](DesktopScreensTest&) {
       DesktopScreensTest::OpenDailyRecordOnAChosenDay([](TRy_CkDayF* f) {
         ExpectInViewAtOnce(f, {f->FmCloseBtn, f->RetBtn1, f->HyoukaBtn, f->NextBtn1});
       });
     }},
    // After an edit (a dish chosen into the first row) the save button shows, where a person presses it.
    {"DailyRecordAfterAnEdit",
     [](DesktopScreensTest& t) {
       const AnsiString dish = t.FirstDishCode();
       DesktopScreensTest::OpenDailyRecordOnAChosenDay([dish](TRy_CkDayF* f) {
         DesktopScreensTest::ChooseDish(dish);
         ClickAt(f->RowImg[1]);
         ASSERT_TRUE(f->SaveBtn->Visible()) << "the edit did not show the save button";
         ExpectEveryControlReachable(f, "after an edit");
         EXPECT_EQ(f->SaveBtn, ControlUnder(f->SaveBtn));
         DesktopScreensTest::AnswerLabel("週の記録");
         ClickAt(f->SaveBtn);
         EXPECT_FALSE(f->SaveBtn->Visible()) << "the save button did not save";
       });
     }},
    // The window enlarged by its frame's corner: the dish grid and the totals grid show and paint every
    // column and row, the dish rows sized again by the screen's rule.
    {"DailyRecordEnlarged",
     [](DesktopScreensTest&) {
       DesktopScreensTest::OpenDailyRecordOnAChosenDay([](TRy_CkDayF* f) {
         WaitFitted(f);
         const QRect area = f->Widget()->screen()->availableGeometry();
         const QSize now = f->Widget()->size();
         const QSize larger(std::min(now.width() + 200, area.width() - 40), std::min(now.height() + 120, area.height() - 60));
         if (larger.width() > now.width() && larger.height() > now.height()) {
           ASSERT_TRUE(ResizeByWindowManager(f->Widget(), larger.width(), larger.height()));
           EXPECT_EQ(larger, f->Widget()->size()) << "the window manager did not enlarge the window";
         }
         for (const std::string& fault : GridFaults(f)) ADD_FAILURE() << fault;
         for (TSmartGrid* grid : {f->SGrid1, f->SGrid2}) {
           // The last column's title and the last row's first cell are painted (they hold text).
           ExpectInkOnScreen(grid, {grid->CellRect(grid->ColCount() - 1, 0), grid->CellRect(0, grid->RowCount() - 1)});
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
       // The day's totals as the daily record hands them over: its widest figures with them.
       const char* const goal[] = {"目標", "5～7", "5～6", "3～5", "2", "2", "22", "2200", "8", "2000"};
       const char* const day[] = {"計", "12.5", "10.5", "8.5", "4.5", "3.5", "39.5", "3123", "12.3", "3456"};
       const char* const titles[] = {"", "主食", "副菜", "主菜", "乳製", "果物", "計sv", "Kcal", "塩分", "ｶﾘｳﾑ"};
       const char* const units[] = {"単位", "(SV)", "(SV)", "(SV)", "(SV)", "(SV)", "(SV)", "Kcal", "gr", "mg"};
       for (Integer c = 0; c < 10; ++c) {
         t.Totals->SetCells(c, 0, titles[c]);
         t.Totals->SetCells(c, 1, units[c]);
         t.Totals->SetCells(c, 7, goal[c]);
         t.Totals->SetCells(c, 6, day[c]);
       }
       // The totals' rows 計 and 目標 and the return button show with the rest, and every column of the dishes
       // and of the totals (塩分, ｶﾘｳﾑ with the rest).
       DialogService().ActOnNextForm<TRy_Kiroku2F>([](TRy_Kiroku2F* f) {
         WaitShown(f);
         ExpectInViewAtOnce(f, {f->SGrid2, f->FmCloseBtn});
         ExpectColumnsWhole(f->SGrid1);
         ExpectColumnsWhole(f->SGrid2);
         StayOpen(f);
       });
       Kiroku2_Call(2, kDailyRecordClient, t.Koma.get(), t.Totals.get(), kDay);
     }},
    // The picture it prints is its whole layout at its own size, the calendar's fifth week with it.
    {"MonthlyRecord",
     [](DesktopScreensTest& t) {
       t.SaveWeekOfDishes();
       DesktopScreensTest::MakeCurrent();
       DialogService().ActOnNextForm<TRy_CkMonthF>([](TRy_CkMonthF* f) {
         WaitShown(f);
         ExpectInViewAtOnce(f, {f->CalFm->Sg1});
         const std::unique_ptr<TBitmap> picture(f->GetFormImage());
         EXPECT_EQ(f->ClientWidth(), picture->Width());
         EXPECT_EQ(f->ClientHeight(), picture->Height());
         TSGrid2* calendar = f->CalFm->Sg1;
         const QPoint at = calendar->Widget()->mapTo(f->ClientWidget(), QPoint(0, 0));
         const TRect week = calendar->CellRect(0, calendar->RowCount() - 1);
         bool ink = false;
         for (Integer y = at.y() + week.Top + 1; y < at.y() + week.Bottom - 1 && !ink; ++y) {
           for (Integer x = at.x() + week.Left + 1; x < at.x() + week.Right - 1 && !ink; ++x) {
             ink = qGray(picture->Canvas()->Pixels(x, y)) < 96;
           }
         }
         EXPECT_TRUE(ink) << "the printed picture leaves out the calendar's last week";
         StayOpen(f);
       });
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
         ExpectEveryControlReachable(f, "with the weight entry open");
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
    // The comment panel opened by a right click on a day's title, its buttons inside it.
    {"WeeklySheetWithComments",
     [](DesktopScreensTest& t) {
       t.SaveWeekOfDishes();
       DesktopScreensTest::MakeCurrent();
       DialogService().ActOnNextForm<TRy_CkWeekF>([](TRy_CkWeekF* f) {
         WaitShown(f);
         OpenCommentPanel(f);
         ExpectEveryControlReachable(f, "with the comment panel open");
         StayOpen(f);
       });
       CkWeekOfDay_Call(kDay);
     }},
    {"GoalWizard",
     [](DesktopScreensTest&) {
       DesktopScreensTest::ChooseTheClient();
       Mokuhyou_Call();
     }},
    // On a screen lower than the wizard it shows scaled to fit: its buttons under the tables are in view with
    // the rest, where the pointer reaches them.
    {"GoalWizardButtons",
     [](DesktopScreensTest&) {
       DialogService().ActOnNextForm<TRy_MokuhyouF>([](TRy_MokuhyouF* f) {
         WaitShown(f);
         ExpectInViewAtOnce(f, {f->PL_RetBtn, f->PL_SaveBtn, f->PL_NextBtn});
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
       LBunrui4_Call("ご飯(大盛り)", "主食,ご飯");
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
    // The tree editor the settings open from their dish page.
    {"SystemSettingsTreeEditor",
     [](DesktopScreensTest&) {
       DialogService().ActOnNextForm<TRy_SysMasF>([](TRy_SysMasF* f) {
         WaitShown(f);
         ClickTab(f->TabSheet2);
         ClickAt(f->KonEdTvBtn);
         StayOpen(f);
       });
       SysMas_Call();
     }},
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
    // The comment panel that holds the reply opened beside the grid: its buttons within it.
    {"WeekViewerWithComments",
     [](DesktopScreensTest& t) {
       t.SaveWeekOfDishes();
       t.PrepareMailProgram();
       DialogService().ActOnNextForm<TRy_CkWeekF>([](TRy_CkWeekF* f) {
         WaitShown(f);
         OpenCommentPanel(f);
         ExpectEveryControlReachable(f, "with the comment panel open");
         EXPECT_EQ(f->WkCkFm->HensinBtn, ControlUnder(f->WkCkFm->HensinBtn));
         StayOpen(f);
       });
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

// ---- Closing a window with a change in it ----------------------------------------------------------------

// A screen that holds what a person edits, the change typed into it through real input, and what the screen
// shows of the change (read again when the screen opens a second time).
struct TClosingCase {
  const char* Name;
  std::function<void(DesktopScreens&)> Open;
  std::function<void(DesktopScreens&, TCustomForm*)> Change;
  std::function<AnsiString(TCustomForm*)> Shown;
};

void PrintTo(const TClosingCase& Case, std::ostream* Out) { *Out << Case.Name; }

// The question the closing asked, answered as a person who leaves without keeping: "No" where the question
// has it, else what lets the window close (OK, Yes), else its first button.
void AnswerToLeave(QWidget* Window) {
  static const TModalResult kOrder[] = {mrNo, mrAbort, mrIgnore, mrOk, mrYes};
  if (auto* box = qobject_cast<QMessageBox*>(Window)) {
    const TDialogRequest& asked = DialogService().LastRequest();
    for (TModalResult wanted : kOrder) {
      for (size_t i = 0; i < asked.Buttons.size(); ++i) {
        if (asked.Buttons[i] != wanted) continue;
        for (QAbstractButton* button : box->buttons()) {
          if (button->text() == ToQString(asked.ButtonCaptions[i])) {
            button->click();
            return;
          }
        }
      }
    }
    box->reject();
    return;
  }
  auto* form = dynamic_cast<TCustomForm*>(TControl::FromWidget(Window));
  if (form == nullptr) return;
  std::vector<std::pair<TControl*, TModalResult>> buttons;
  const std::function<void(TWinControl*)> collect = [&](TWinControl* Parent) {
    for (int i = 0; i < Parent->ControlCount(); ++i) {
      TControl* c = Parent->Controls(i);
      if (!c->Widget()->isVisible()) continue;
      if (auto* b = dynamic_cast<TButton*>(c)) buttons.emplace_back(b, b->ModalResult());
      if (auto* b = dynamic_cast<TplButton*>(c)) buttons.emplace_back(b, b->ModalResult());
      if (auto* w = dynamic_cast<TWinControl*>(c)) collect(w);
    }
  };
  collect(form);
  for (TModalResult wanted : kOrder) {
    for (const auto& [button, result] : buttons) {
      if (result == wanted) {
        ClickAt(button);
        return;
      }
    }
  }
  if (!buttons.empty()) ClickAt(buttons.front().first);
}

// A click into Edit, the caret to its end and Text typed there.
void TypeAtTheEnd(TWinControl* Edit, const AnsiString& Text) {
  ClickAt(Edit);
  PressKey(VK_END, ssCtrl);
  TypeText(Text);
}

class DesktopClosingCases : public DesktopScreens, public testing::WithParamInterface<TClosingCase> {};

TEST_P(DesktopClosingCases, AChangeIsAskedAboutOrKeptWhenTheWindowIsClosedByItsFrame) {
  if (DesktopSize() != "1920x1080") GTEST_SKIP() << "closing is checked at one screen size";
  const TClosingCase& c = GetParam();
  const std::string folder = std::string(TAVELIN_DESKTOP_PICTURES) + "/" + DesktopSize();
  AnsiString before, changed;
  int questions = 0;
  {
    TDesktopInspector inspector(folder, std::string(c.Name) + "Closing");
    inspector.CheckClosing(
        [&](QWidget* Window) {
          auto* form = dynamic_cast<TCustomForm*>(TControl::FromWidget(Window));
          if (form == nullptr) return;
          before = c.Shown(form);
          c.Change(*this, form);
          changed = c.Shown(form);
        },
        AnswerToLeave);
    inspector.Start();
    c.Open(*this);
    inspector.WaitUntilDone(30);
    inspector.Stop();
    questions = inspector.QuestionsOnClosing();
  }
  ASSERT_NE(before, changed) << "the change could not be typed into " << c.Name;
  bool kept = false;
  if (questions == 0) {
    AnsiString shown;
    TDesktopInspector again(folder, std::string(c.Name) + "Reopened");
    again.CheckClosing(
        [&](QWidget* Window) {
          if (auto* form = dynamic_cast<TCustomForm*>(TControl::FromWidget(Window))) shown = c.Shown(form);
        },
        AnswerToLeave);
    again.Start();
    c.Open(*this);
    again.WaitUntilDone(30);
    again.Stop();
    kept = shown == changed;
  }
  EXPECT_TRUE(questions > 0 || kept) << c.Name << " closed by its frame dropped the change typed into it (\""
                                     << ToQString(changed).toStdString() << "\") without asking";
}

const TClosingCase kClosingCases[] = {
    {"DailyRecord", [](DesktopScreens&) { DesktopScreens::OpenDailyRecordOnAChosenDay(); },
     [](DesktopScreens& t, TCustomForm* f) {
       DesktopScreens::ChooseDish(t.FirstDishCode());
       ClickAt(static_cast<TRy_CkDayF*>(f)->RowImg[1]);
     },
     [](TCustomForm* f) { return static_cast<TRy_CkDayF*>(f)->SGrid1->Cells(0, 1); }},
    {"DishMaster", [](DesktopScreens&) { RMas_Call(); },
     [](DesktopScreens&, TCustomForm* f) { TypeAtTheEnd(Find<TEdit>(f, "Edit2"), "2"); },
     [](TCustomForm* f) { return Find<TEdit>(f, "Edit2")->Text(); }},
    {"ClientMaster", [](DesktopScreens&) { MasKnj_Call(); },
     [](DesktopScreens&, TCustomForm* f) { TypeAtTheEnd(static_cast<TRy_MasKnjF*>(f)->E_Tel1, "9"); },
     [](TCustomForm* f) { return static_cast<TRy_MasKnjF*>(f)->E_Tel1->Text(); }},
    {"SystemSettings", [](DesktopScreens&) { SysMas_Call(); },
     [](DesktopScreens&, TCustomForm* f) {
       auto* settings = static_cast<TRy_SysMasF*>(f);
       ClickTab(settings->TabSheet1);
       TypeAtTheEnd(settings->Memo1, "x");
     },
     [](TCustomForm* f) { return static_cast<TRy_SysMasF*>(f)->Memo1->Text(); }},
    {"TextEditor",
     [](DesktopScreens&) {
       static TStringList lines;
       if (lines.Count() == 0) lines.Add("ごはん");
       PFEdit_Call(&lines);
     },
     [](DesktopScreens&, TCustomForm* f) { TypeAtTheEnd(Find<TMemo>(f, "Memo1"), "x"); },
     [](TCustomForm* f) { return Find<TMemo>(f, "Memo1")->Text(); }},
    {"Accounts",
     [](DesktopScreens& t) {
       t.PrepareMailProgram();
       MailHostM_Call();
     },
     [](DesktopScreens&, TCustomForm* f) { TypeAtTheEnd(static_cast<TMail_HostMF*>(f)->Frame1->NameEdit, "x"); },
     [](TCustomForm* f) { return static_cast<TMail_HostMF*>(f)->Frame1->NameEdit->Text(); }},
    {"Contacts",
     [](DesktopScreens& t) {
       t.PrepareMailProgram();
       MailIraiM_Call();
     },
     [](DesktopScreens&, TCustomForm* f) { TypeAtTheEnd(Find<TEdit>(f, "NameEdit"), "x"); },
     [](TCustomForm* f) { return Find<TEdit>(f, "NameEdit")->Text(); }},
    {"WeekViewer",
     [](DesktopScreens& t) {
       t.SaveWeekOfDishes();
       t.PrepareMailProgram();
       LettrioCkWeek_Call(t.WriteWeekPackage());
     },
     [](DesktopScreens&, TCustomForm* f) {
       auto* sheet = static_cast<TRy_CkWeekF*>(f);
       OpenCommentPanel(sheet);
       TypeAtTheEnd(sheet->WkCkFm->Memo1, "x");
     },
     [](TCustomForm* f) { return static_cast<TRy_CkWeekF*>(f)->WkCkFm->Memo1->Text(); }},
};

INSTANTIATE_TEST_SUITE_P(Screens, DesktopClosingCases, testing::ValuesIn(kClosingCases),
                         [](const testing::TestParamInfo<TClosingCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
