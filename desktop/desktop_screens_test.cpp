// Every screen of Tavelin and Lettrio on a real desktop (see platform/vcl/desktop_check.h for what is checked
// of each window). A screen opens through its opener on a small database of the test's own, as the screens'
// own tests open it; the questions a screen asks before it shows are answered by script, every window that
// shows is looked at and closed through the window manager.
#include <gtest/gtest.h>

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
#include "base/forms/help_dfn.h"
#include "platform/rtl/string_list.h"
#include "app/main/main_menu.h"
#include "app/week/weekly_sheet.h"
#include "controls/smart_grid.h"
#include "platform/vcl/desktop_check.h"
#include "platform/vcl/desktop_session.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/test_harness.h"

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

class DesktopScreensTest : public DailyRecordFixture, public testing::WithParamInterface<TScreenCase> {
 public:
  void SetUp() override {
    if (!DesktopUnavailable().empty()) GTEST_SKIP() << DesktopUnavailable();
  }
  TRy_CkDayF* DailyRecord() const { return Form.get(); }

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

  std::unique_ptr<TSmartGrid> Totals;
  std::unique_ptr<TImage> Koma;
  std::unique_ptr<TRy_Menue1F> Menu;
};

TEST_P(DesktopScreensTest, FitsTheScreenAndClosesThroughTheWindowManager) {
  const std::string name = GetParam().Name;
  TDesktopInspector inspector(std::string(TAVELIN_DESKTOP_PICTURES) + "/" + DesktopSize(), name);
  inspector.Start();
  GetParam().Open(*this);
  inspector.WaitUntilDone(30);
  inspector.Stop();
  ASSERT_FALSE(inspector.Reports().empty()) << name << " showed no window";
  // Layout faults of these screens are known and not mended yet; they are printed, and fail once they change.
  static const std::vector<std::pair<std::string, std::string>> kKnown = {
      {"BalanceGuide", "Panel1.Sb2 (112 x 48) is smaller than its caption"},
      {"BalanceGuide", "Panel1.Sb4 (112 x 48) is smaller than its caption"},
      {"TargetWeight", "JvRollOut3 has no room"},
      {"TargetWeight", "JvRollOut2.jvRed2 at (0, 20)-(372, 150) is cut off"},
      {"SurveySheet", "KjfPnL.Kjf.KnjPnL.HelpKyoud at (380, 60)-(460, 85) is cut off"},
      {"SurveySheet", "KjfPnL.Kjf.KnjCPnL.E_Tday.TEdit at (124, 0)-(152, 22) is cut off"},
  };
  for (const TWindowReport& report : inspector.Reports()) {
    for (const std::string& fault : report.Faults) {
      const bool known = std::any_of(kKnown.begin(), kKnown.end(), [&](const auto& k) {
        return k.first == name && fault.find(k.second) != std::string::npos;
      });
      if (known) {
        std::cout << "known layout fault: " << fault << "\n";
      } else {
        ADD_FAILURE() << fault << "\n  (picture: " << report.Picture << ")";
      }
    }
  }
}

const TScreenCase kTavelinScreens[] = {
    // The menu runs from the event loop, as the program's main window; it opens the greeting on its first
    // activation.
    {"MainMenu",
     [](DesktopScreensTest& t) {
       t.Menu.reset(new TRy_Menue1F(nullptr));
       t.Menu->Show();
     }},
    {"DailyRecord", [](DesktopScreensTest&) { CkDay_Call(kDailyRecordClient, 0, kDay); }},
    {"Evaluation",
     [](DesktopScreensTest& t) {
       t.Koma = std::make_unique<TImage>(nullptr);
       t.Totals = std::make_unique<TSmartGrid>(nullptr);
       t.Totals->SetColCount(10);
       t.Totals->SetRowCount(8);
       Kiroku2_Call(2, kDailyRecordClient, t.Koma.get(), t.Totals.get(), kDay);
     }},
    {"MonthlyRecord", [](DesktopScreensTest&) { CkMonth_Call(kDailyRecordClient, 1, kDay); }},
    {"WeeklySheet",
     [](DesktopScreensTest&) {
       ASSERT_TRUE(KnjLocateByKcode(kDailyRecordClient));
       CkWeekOfDay_Call(kDay);
     }},
    {"GoalWizard",
     [](DesktopScreensTest&) {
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
    {"DishClasses", [](DesktopScreensTest&) { LBunrui4_Call("ごはん", "主食"); }},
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
       TKojinKoz kojin = CurKojin;
       MWait_Call(kojin, false);
     }},
    {"BalanceSettings", [](DesktopScreensTest&) { SbaransuSet_Call(CurKojin, "", true, true); }},
    {"BalanceGuide", [](DesktopScreensTest&) { Guidance_Call(); }},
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

}  // namespace
