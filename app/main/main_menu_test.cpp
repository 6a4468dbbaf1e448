// The main menu driven through its buttons over the staged database: each opens the screen its row names,
// the master choice opens nothing when left without a choice, the receive button starts the mail program of
// the program folder (a path with blanks) with its two arguments apart, the database button connects only a
// folder chosen that exists, the settings are read and written with an out-of-range ninth target read as the
// default, the support addresses are settings, the task bar is hidden on a screen lower than 900 pixels, and
// the offscreen picture shows the menu's gradient.
#include "app/main/main_menu.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/clients/balance_guide.h"
#include "app/clients/client_master.h"
#include "app/clients/client_select.h"
#include "app/clients/dish_master.h"
#include "app/clients/dish_select.h"
#include "app/clients/dish_cache.h"
#include "app/clients/goal_help.h"
#include "app/clients/goal_wizard.h"
#include "app/clients/yes_select.h"
#include "app/data_module.h"
#include "app/days/daily_record.h"
#include "app/days/input_dialog.h"
#include "app/days/monthly_record.h"
#include "app/main/main_menu_test_fixture.h"
#include "app/meal_record_rows.h"
#include "app/settings/system_settings.h"
#include "services/shared_records.h"
#include "base/sounds.h"
#include "cmake/test_child.h"
#include "controls/grad_box.h"
#include "controls/shine_speed_button.h"
#include "platform/jvcl/items_panel.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/os/network.h"
#include "platform/os/shell.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/test_harness.h"

namespace {

using Texts = std::vector<AnsiString>;

class MainMenuTest : public TavelinProgramTest {
 protected:
  MainMenuTest() {
    AddSettings("[Ry_Menue1F]\r\nApFirstIniF=1\r\n");
    UseProgramDatabase();
    Module.reset(new TD_M1(nullptr));
    MenuOpeners().CkMonth = [this](const AnsiString& Code, Integer Mode, TDateTime Date) {
      Opened.push_back("month " + Code + " " + IntToStr(Mode) + " " + FloatToStr(Date));
    };
    MenuOpeners().SysMas = [this] { Opened.push_back("settings"); };
  }
  ~MainMenuTest() override {
    Menu.reset();
    Module.reset();
  }
  TRy_Menue1F* MakeMenu() {
    Menu.reset(new TRy_Menue1F(nullptr));
    Menu->DoCreate();
    Menu->Show();
    return Menu.get();
  }
  static void ClickItem(TJvItemsPanel* Panel, Integer Index) {
    const TRect r = Panel->ItemRect(Index);
    PressControl(Panel, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // The classes of the modal forms shown so far, each noted when it closed.
  static Texts FormsShown() {
    Texts forms;
    for (const TDialogRequest& r : DialogService().Requests()) {
      if (r.Kind == dkForm) forms.push_back(r.FormClass);
    }
    return forms;
  }

  std::unique_ptr<TD_M1> Module;
  std::unique_ptr<TRy_Menue1F> Menu;
  Texts Opened;
};

TEST_F(MainMenuTest, EachButtonOpensTheScreenItsRowNames) {
  MakeMenu();
  CurKojin.Kcode = "0112100001";
  const AnsiString month = "month 0112100001 1 " + FloatToStr(CkMonthScreenDate());
  // The master choice answered with item Index, or left through its return button (-1).
  auto chooseMaster = [](Integer Index) {
    DialogService().ActOnNextForm<TYesSelF>([Index](TYesSelF* f) {
      EXPECT_EQ(f->SeLMenue->Items()->CommaText(), "料理マスタ－,利用者マスタ－,システムコ－ド");
      if (Index >= 0) {
        ClickItem(f->SeLMenue, Index);
      } else {
        PressControl(f->RetBtn);
      }
    });
  };
  const struct Case {
    const char* Button;
    std::function<void()> Script;
    Texts Forms;
    Texts Opened;
  } cases[] = {
      {"Sb0", [] { DialogService().ActOnNextForm<TRy_guidanceF>(nullptr, mrCancel); }, {"TRy_guidanceF"}, {}},
      // The wizard asks which client is meant while it opens, and closes after that question.
      {"Sb1",
       [] {
         DialogService().ActOnNextForm<TRy_MokuhyouF>(nullptr, mrCancel);
         DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) { PressControl(f->RetBtn); });
       },
       {"TYesSelF", "TRy_MokuhyouF"},
       {}},
      // The daily record asks for the client first; none chosen, it opens no further.
      {"Sb2",
       [] {
         DialogService().ActOnNextForm<TPSeleKokyakuF>([](TPSeleKokyakuF* f) { PressControl(f->RetAboutBtn); });
       },
       {"TPSeleKokyakuF"},
       {}},
      {"Sb3", nullptr, {}, {month}},
      {"MCall_Btn",
       [&] {
         chooseMaster(0);
         DialogService().ActOnNextForm<TRy_RMasF>(nullptr, mrCancel);
       },
       {"TYesSelF", "TRy_RMasF"},
       {}},
      {"MCall_Btn",
       [&] {
         chooseMaster(1);
         DialogService().ActOnNextForm<TRy_MasKnjF>(nullptr, mrCancel);
       },
       {"TYesSelF", "TRy_MasKnjF"},
       {}},
      {"MCall_Btn", [&] { chooseMaster(2); }, {"TYesSelF"}, {"settings"}},
      {"MCall_Btn", [&] { chooseMaster(-1); }, {"TYesSelF"}, {}},
      {"UCall_Btn", nullptr, {}, {"settings"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Button + (" " + (c.Forms.empty() ? AnsiString() : c.Forms.back())));
    DialogService().Reset();
    Opened.clear();
    if (c.Script) c.Script();
    PressControl(Find<TControl>(Menu.get(), c.Button));
    EXPECT_EQ(FormsShown(), c.Forms);
    EXPECT_EQ(Opened, c.Opened);
    EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
  }
}

// A new client in the goal wizard opened from the menu: the flow window shows the shipped folder's chapter on
// the program's flow, not an empty page.
TEST_F(MainMenuTest, TheWizardsFlowWindowForANewClientShowsTheProgramsFlow) {
  MakeMenu();
  AnsiString caption, text;
  DialogService().ActOnNextForm<TRy_MokuhyouF>(nullptr, mrCancel);
  DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) { ClickItem(f->SeLMenue, 0); });
  DialogService().ActOnNextForm<TRy_KjinJpF>([&](TRy_KjinJpF* f) {
    caption = f->plButton1->CaptionA()->Caption();
    text = f->Redit->Text();
    EXPECT_TRUE(SavePng(f, std::string(TAVELIN_TEST_SANDBOX) + "/grabs/program_flow.png"));
    PressControl(f->AbortBtn);
  });
  PressControl(Menu->Sb1);
  EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
  EXPECT_EQ(caption, "ﾌﾟﾛｸﾞﾗﾑ　流れ図");
  // The five steps in their order, each under its screen's own name.
  size_t at = 0;
  for (const char* step : {"適量の設定", "調査日", "食事記録", "評価", "記録表", "スタ－ト"}) {
    SCOPED_TRACE(Cp932ToUtf8(step));
    const size_t found = text.find(step, at);
    ASSERT_NE(found, AnsiString::npos);
    at = found;
  }
}

// The buttons without a caption show the glyphs the data folder ships, their background left out; the sound
// switch shows its waves only while the sound is on.
TEST_F(MainMenuTest, TheCaptionlessButtonsShowTheirGlyphsAndTheSoundSwitchItsState) {
  MakeMenu();
  Menu->Show();
  ASSERT_TRUE(SavePng(Menu.get(), std::string(TAVELIN_TEST_SANDBOX) + "/grabs/main_menu_glyphs.png"));
  // The pixels of a colour within a button, on the menu as it is painted.
  auto count = [this](TControl* Button, TColor Colour) {
    const std::unique_ptr<TBitmap> grab(GrabControl(Menu.get()));
    const unsigned wanted = static_cast<unsigned>(ColorToRGB(Colour));
    int n = 0;
    for (Integer y = Button->Top(); y < Button->Top() + Button->Height(); ++y) {
      for (Integer x = Button->Left(); x < Button->Left() + Button->Width(); ++x) {
        const unsigned c = static_cast<unsigned>(ColorToRGB(grab->Canvas()->Pixels(x, y)));
        int far = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          far = std::max(far, std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((wanted >> shift) & 0xFF)));
        }
        n += far <= 24;
      }
    }
    return n;
  };
  const TColor kEnvelopeArrow = static_cast<TColor>(0xE07020);
  const TColor kFace = static_cast<TColor>(0x80E0FF);
  const TColor kWaves = static_cast<TColor>(0x00A000);
  EXPECT_GT(count(Menu->RecvBtn, kEnvelopeArrow), 30);
  EXPECT_GT(count(Menu->Ap_IniMsjBtn, kFace), 100);
  for (TControl* b : std::initializer_list<TControl*>{Menu->RecvBtn, Menu->Ap_IniMsjBtn, Menu->SoundBtn}) {
    EXPECT_EQ(0, count(b, clOlive)) << b->Name() << " shows its glyph's background";
  }
  ASSERT_TRUE(SoundSwitch);
  EXPECT_GT(count(Menu->SoundBtn, kWaves), 8);
  PressControl(Menu->SoundBtn);
  EXPECT_FALSE(SoundSwitch);
  EXPECT_EQ(0, count(Menu->SoundBtn, kWaves));
  PressControl(Menu->SoundBtn);
  EXPECT_GT(count(Menu->SoundBtn, kWaves), 8);
}

// The dish selection over the staged folder: the picture page shows the shipped picture of each dish, a
// plate on the table, where it showed empty cells.
TEST_F(MainMenuTest, TheDishSelectionsPicturePageShowsTheShippedDishPictures) {
  EnsureProgramFolders();
  LSelKonTreeLoaded = false;
  CookCacheLoaded = false;
  std::string file = std::string(TAVELIN_TEST_SANDBOX) + "/grabs/dish_select_pictures.png";
  DialogService().ActOnNextForm<TLSelKonF>(
      [&](TLSelKonF* f) {
        f->SetBounds(0, 0, 1000, 760);
        const TRect tab = f->PageEx->TabRect(2);
        PressControl(f->PageEx, mbLeft, 0, (tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2);
        ASSERT_TRUE(SavePng(f, file));
        QImage png;
        ASSERT_TRUE(png.load(QString::fromStdString(file), "PNG"));
        const TPoint origin = f->ClientToScreen(Point(0, 0));
        Integer pictured = 0;
        for (Integer i = 0; i < 6 && i < f->Lv3->Items()->Count(); ++i) {
          const TRect cell = f->SG1->CellRect(i % f->SG1->ColCount(), i / f->SG1->ColCount());
          // The table's colour near the picture's corner, the plate's white at its middle.
          const TPoint corner = f->SG1->ClientToScreen(Point(cell.Left + 3, cell.Top + 3));
          const TPoint middle = f->SG1->ClientToScreen(Point((cell.Left + cell.Right) / 2, cell.Top + 12));
          const QColor a = png.pixelColor(corner.X - origin.X, corner.Y - origin.Y);
          const QColor b = png.pixelColor(middle.X - origin.X, middle.Y - origin.Y);
          pictured += a.red() > 0xC0 && a.green() > 0xA8 && a.blue() < 0xB8 && b != a;
        }
        EXPECT_GE(pictured, 5) << "cells without their dish's picture";
      },
      mrCancel);
  LSelKon_Call("主食", "", false);
  delete LSelKonF;
  LSelKonF = nullptr;
}

TEST_F(MainMenuTest, TheReceiveButtonStartsTheMailProgramBesideItWithItsTwoArgumentsApart) {
  MakeMenu();
  ASSERT_NE(ProgramFolder.find(' '), AnsiString::npos);
  const std::string lettrio = HostPath(ProgramFolder + "\\Lettrio");
  {
    std::ofstream script(lettrio);
    script << "#!/bin/sh\n"
              "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
              "exit 3\n";
  }
  std::filesystem::permissions(lettrio, std::filesystem::perms::owner_all);
  Menu->Show();
  PressControl(Menu->RecvBtn);
  std::ifstream in(HostPath(ProgramFolder + "\\args.txt"));
  std::stringstream args;
  args << in.rdbuf();
  EXPECT_EQ(args.str(), "[dpath][1,2,3,4]");
  EXPECT_TRUE(Menu->Showing());
  // A mail program that cannot start leaves the menu as it was.
  std::filesystem::remove(lettrio);
  PressControl(Menu->RecvBtn);
  EXPECT_TRUE(Menu->Showing());
}

TEST_F(MainMenuTest, TheDatabaseButtonConnectsTheFolderChosenAndNothingElse) {
  MakeMenu();
  const AnsiString other = AnsiString(kProgRoot) + "\\Other DB";
  std::filesystem::copy(HostPath(AnsiString(kProgram) + "\\DBSJ"), HostPath(other),
                        std::filesystem::copy_options::recursive);
  auto choose = [](const AnsiString& Folder) {
    DialogService().ActOnNextCommonDialog<TSelectDirectoryDialog>([Folder](TSelectDirectoryDialog* d) {
      if (Folder.empty()) return false;
      d->SetDirectory(Folder);
      return true;
    });
  };
  const AnsiString before = CurDbDir;
  choose("");
  PressControl(Menu->DBaseDirChagBtn);
  EXPECT_EQ(DialogService().LastRequest().Caption, "ﾃﾞﾚｸﾄﾘ-の指定");
  choose(AnsiString(kProgRoot) + "\\Missing");
  PressControl(Menu->DBaseDirChagBtn);
  EXPECT_EQ(CurDbDir, before);
  choose(other);
  PressControl(Menu->DBaseDirChagBtn);
  EXPECT_EQ(CurDbDir, other);
  EXPECT_TRUE(Module->Knj_Tb->Active());
  EXPECT_EQ(DialogService().PendingCommonDialogScripts(), 0u);
}

TEST_F(MainMenuTest, SettingsAreReadAtCreationAndWrittenBackWithTheNinthTargetInRange) {
  const struct {
    const char* Stored;
    Integer Read;
  } cases[] = {{nullptr, 5}, {"0", 0}, {"6", 6}, {"7", 5}, {"-1", 5}, {"2147483647", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored ? c.Stored : "none");
    if (c.Stored) {
      IniWriteStr(kMenuSection, "Sys_SelEiyou", c.Stored);
    } else {
      OpenProgramIni()->DeleteKey(kMenuSection, "Sys_SelEiyou");
    }
    MakeMenu();
    EXPECT_EQ(Sys_SelEiyou, c.Read);
    Screen->SetActiveForm(Menu.get());
    EXPECT_EQ(ChosenNutrientName, NutrientNames[c.Read]);
    EXPECT_EQ(KnjCodeKind, 1);
    Screen->SetActiveForm(nullptr);
    Menu.reset();
    EXPECT_EQ(IniReadInt(kMenuSection, "Sys_SelEiyou", -9), c.Read);
  }
  // The lists and switches come back as they were left.
  EXPECT_EQ(SaveTaitStr, "一般食,減塩食,腎食,糖尿食,介護食");
  EXPECT_EQ(TeishokuStr, "朝定,和定,洋定,中定,作成中です");
  EXPECT_TRUE(SoundSwitch);
  MakeMenu();
  SaveTaitStr = "一般食,特別食";
  TeishokuStr = "朝定";
  PressControl(Menu->SoundBtn);
  Menu.reset();
  SaveTaitStr.clear();
  TeishokuStr.clear();
  MakeMenu();
  EXPECT_EQ(SaveTaitStr, "一般食,特別食");
  EXPECT_EQ(TeishokuStr, "朝定");
  EXPECT_FALSE(SoundSwitch);
  EXPECT_EQ(JpgYokoSizIdx, 3);
}

TEST_F(MainMenuTest, TheSupportAddressesAreSettingsAndEmptyUntilSet) {
  Texts shell;
  SetShellLauncher([&](const AnsiString&, const std::vector<AnsiString>& args) {
    shell.insert(shell.end(), args.begin(), args.end());
    return true;
  });
  SetInternetConnectionProbe([] { return true; });
  ProgDesc = "「食事バランス」を整えるプログラム";
  MakeMenu();
  EXPECT_EQ(SupportMailAddress, "");
  EXPECT_EQ(SupportHomePage, "");
  PressControl(Menu->MyMail);
  AddSettings("SupportMailAddress=help@example.jp\r\nSupportHomePage=https://example.jp/tavelin\r\n");
  MakeMenu();
  PressControl(Menu->MyMail);
  PressControl(Menu->MyHP);
  SetShellLauncher(nullptr);
  SetInternetConnectionProbe(nullptr);
  const AnsiString subject = ProgDesc + "について質問";
  EXPECT_EQ(shell, (Texts{MailToAddress("", subject, ""), MailToAddress("help@example.jp", subject, ""),
                          "https://example.jp/tavelin"}));
  SupportMailAddress.clear();
  SupportHomePage.clear();
}

// Run by the test below in a process whose offscreen screen is as high as the variable says: exits with 10
// when the menu's activation hid the task bar, 20 when it did not.
class MainMenuChild : public MainMenuTest {};

TEST_F(MainMenuChild, ScreenHeight) {
  NoteScreenSize();
  MakeMenu();
  Screen->SetActiveForm(Menu.get());
  const bool hidden = TaskBarHidden();
  Screen->SetActiveForm(nullptr);
  Menu.reset();
  Module.reset();
  std::fflush(nullptr);
  std::_Exit(hidden ? 10 : 20);
}

TEST(MainMenuScreenTest, AScreenLowerThan900PixelsHidesTheTaskBarOnActivation) {
  const struct {
    int Height;
    int Exit;
  } cases[] = {{899, 10}, {900, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Height);
    const std::string config = std::string(TAVELIN_TEST_SANDBOX) + "/screen" + std::to_string(c.Height) + ".json";
    std::ofstream(config) << "{\"screens\":[{\"name\":\"S\",\"x\":0,\"y\":0,\"width\":1280,\"height\":" << c.Height
                          << ",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}";
    const pid_t child = StartChildTest("MainMenuChild.ScreenHeight", "QT_QPA_PLATFORM",
                                       "offscreen:configfile=" + config);
    EXPECT_EQ(WaitForChildTest(child), c.Exit);
  }
}

TEST_F(MainMenuTest, TheMenuShowsItsGradientFromWhiteToBlue) {
  MakeMenu();
  EXPECT_EQ(Menu->Caption(), ProgDesc);
  EXPECT_EQ(Menu->MainMGBox->StartColor(), static_cast<TColor>(0xFFFFFF));
  EXPECT_EQ(Menu->MainMGBox->EndColor(), static_cast<TColor>(16739436));
  const std::unique_ptr<TBitmap> grab(GrabControl(Menu.get()));
  ASSERT_TRUE(SavePng(Menu.get(), std::string(TAVELIN_TEST_SANDBOX) + "/grabs/main_menu.png"));
  // Between the two columns of buttons, from just under the title bar to the bottom edge.
  const Integer x = 262;
  const Integer top = Menu->MainMGBox->Top() + 2;
  const Integer bottom = Menu->MainMGBox->Top() + Menu->MainMGBox->Height() - 2;
  auto rgb = [&](Integer y) {
    const auto c = static_cast<unsigned>(ColorToRGB(grab->Canvas()->Pixels(x, y)));
    return std::vector<int>{static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                            static_cast<int>(c >> 16 & 0xFF)};
  };
  const std::vector<int> high = rgb(top), low = rgb(bottom), middle = rgb((top + bottom) / 2);
  // Red and green fall from white towards 0x6C while blue stays full.
  EXPECT_GE(high[0], 245);
  EXPECT_GE(high[2], 250);
  EXPECT_LE(low[0], 0x6C + 6);
  EXPECT_LE(low[1], 0x6C + 6);
  EXPECT_GE(low[2], 250);
  EXPECT_LT(middle[0], high[0]);
  EXPECT_GT(middle[0], low[0]);
}

}  // namespace
