// The food balance guide: the class of each group button, the two animations taking turns from one opening
// to the next with the label and note of the spinning top, a group's text on hover loaded once, the dish
// selection opened on the group's class, an explanation page, the way on to the goal wizard and the
// settings kept between openings.
#include "app/clients/balance_guide.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "app/body_metrics.h"
#include "app/clients/goal_wizard.h"
#include "app/clients/yes_select.h"
#include "base/folders.h"
#include "services/dfn_test_files.h"
#include "services/help_dfn.h"
#include "base/heard_sounds.h"
#include "controls/shine_speed_button.h"
#include "platform/jvcl/gif_animator.h"
#include "platform/jvcl/items_panel.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/gif_test_util.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

namespace {

TEST(GuideGroupClass, EachTagOpensItsGroupAndOthersNone) {
  const struct {
    Integer Tag;
    const char* Class;
  } cases[] = {{0, "主食"}, {1, "副菜"}, {2, "主菜"}, {3, "乳"}, {4, "果物"}, {5, "-"}, {-1, "-"}};
  for (const auto& c : cases) EXPECT_EQ(c.Class, GuideGroupClass(c.Tag)) << c.Tag;
}

class GuideTest : public DfnFilesTest {
 protected:
  struct TDishCall {
    AnsiString Class, Code;
    bool Hint;
  };
  void SetUp() override {
    DfnFilesTest::SetUp();
    InstallBodyMetrics();  // as the main program installs it
    DialogService().Reset();
    WriteDfn("Tavelin.Dfn", {"<chapter>主食", "ご飯は主食です。", "<chapter>副菜", "野菜を食べます。",
                             "<chapter>主菜", "魚と肉です。", "<chapter>乳", "牛乳を飲みます。",
                             "<chapter>果物", "みかんです。", "<chapter>イラスト", "コマの絵です。"});
    // Two frames for the spinning top, three for the program's own animation.
    WriteGif("Koma0.gif", AnimatedGif({{10, false}, {10, true}}, 0));
    WriteGif("Tavelin0.gif", AnimatedGif({{10, false}, {10, true}, {10, false}}, 0));
    GuidePictureOn = true;
    SetGuideDishSelect([this](const AnsiString& c, const AnsiString& code, bool hint) {
      DishCalls.push_back({c, code, hint});
      return 3;
    });
  }
  void TearDown() override {
    SetGuideDishSelect(nullptr);
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    DialogService().Reset();
    DfnFilesTest::TearDown();
  }
  static void WriteGif(const AnsiString& Name, const std::string& Bytes) {
    std::ofstream out(HostPath(BTextFolder + "\\" + Name), std::ios::binary | std::ios::trunc);
    out << Bytes;
  }
  // Opens the guide with Action on the shown window and closes it by its return button.
  static TModalResult Open(std::function<void(TRy_guidanceF*)> Action) {
    DialogService().ActOnNextForm<TRy_guidanceF>([Action](TRy_guidanceF* f) {
      Action(f);
      if (f->ModalResult() == mrNone) PressControl(f->RetBtn);
    });
    return Guidance_Call();
  }
  static AnsiString Status(TRy_guidanceF* f) { return f->StatusBar1->Panels()->Items(0)->Text(); }
  static bool Shows(TJvRichEdit* Edit, const char* Text) { return Edit->Text().find(Text) != AnsiString::npos; }

  std::vector<TDishCall> DishCalls;
  THeardSounds sounds;
};

TEST_F(GuideTest, OpeningsTakeTurnsWithTheTwoAnimations) {
  struct TSeen {
    Integer Frames;
    bool Label, Note, Animating;
  };
  std::vector<TSeen> seen;
  for (Integer opening = 0; opening < 3; ++opening) {
    Open([&](TRy_guidanceF* f) {
      EXPECT_EQ("食事バランスガイド", f->Caption());  // never the window's name
      seen.push_back({f->GifAnim->Image()->FrameCount(), f->Label1->Visible(), f->Memo1->Visible(),
                      f->GifAnim->Animate()});
    });
  }
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(2, seen[0].Frames);  // the spinning top first, with its label and note
  EXPECT_TRUE(seen[0].Label && seen[0].Note && seen[0].Animating);
  EXPECT_EQ(3, seen[1].Frames);
  EXPECT_FALSE(seen[1].Label || seen[1].Note);
  EXPECT_EQ(2, seen[2].Frames);

  // The button switches within one opening; a missing file leaves the animator empty.
  std::filesystem::remove(HostPath(BTextFolder + "\\Tavelin0.gif"));
  Integer before = -1, after = -1;
  bool labelAfter = true;
  Open([&](TRy_guidanceF* f) {
    before = f->GifAnim->Image()->FrameCount();
    PressControl(f->GifChgBtn);
    after = f->GifAnim->Image()->FrameCount();
    labelAfter = f->Label1->Visible();
  });
  EXPECT_EQ(0, before);
  EXPECT_EQ(2, after);
  EXPECT_TRUE(labelAfter);
}

TEST_F(GuideTest, HoverShowsTheGroupsTextOnceAndAClickOpensItsDishes) {
  bool firstShown = false, reloaded = true, fruitShown = false;
  AnsiString hoverStatus, leftStatus;
  TColor fruitColour = 0;
  Open([&](TRy_guidanceF* f) {
    firstShown = Shows(f->Redit, "ご飯は主食です。");
    MouseEnterControl(f->Sb[1]);
    hoverStatus = Status(f);
    MouseLeaveControl(f->Sb[1]);
    leftStatus = Status(f);
    // Marked: a second hover on the same button must not load the section again.
    f->Redit->Lines()->Add("既読");
    MouseEnterControl(f->Sb[1]);
    reloaded = !Shows(f->Redit, "既読") || !Shows(f->Redit, "野菜を食べます。");
    MouseEnterControl(f->Sb[4]);
    fruitShown = Shows(f->Redit, "みかんです。") && !Shows(f->Redit, "既読");
    fruitColour = f->Redit->Color();
    PressControl(f->Sb[2]);
    PressControl(f->Sb[4]);
  });
  EXPECT_TRUE(firstShown);
  EXPECT_EQ("ｸﾘｯｸすると、料理を確認できます。", hoverStatus);
  EXPECT_EQ("", leftStatus);
  EXPECT_FALSE(reloaded);
  EXPECT_TRUE(fruitShown);
  EXPECT_NE(0xFFFFFF, fruitColour);
  ASSERT_EQ(2u, DishCalls.size());
  EXPECT_EQ("主菜", DishCalls[0].Class);
  EXPECT_EQ("", DishCalls[0].Code);
  EXPECT_TRUE(DishCalls[0].Hint);
  EXPECT_EQ("果物", DishCalls[1].Class);
}

TEST_F(GuideTest, ExplanationListShowsItsSectionAndTheStatusNamesTheWayOut) {
  bool illustration = false;
  AnsiString next, back;
  Open([&](TRy_guidanceF* f) {
    DialogService().ActOnNextForm<THelpDfnF>(
        [&](THelpDfnF* h) { illustration = Shows(h->Redit, "コマの絵です。"); }, mrOk);
    const TRect item = f->JvItemsPanel1->ItemRect(1);
    PressControl(f->JvItemsPanel1, mbLeft, 0, (item.Left + item.Right) / 2, (item.Top + item.Bottom) / 2);
    MouseEnterControl(f->NextBtn);
    next = Status(f);
    MouseEnterControl(f->FmCloseBtn);
    back = Status(f);
  });
  EXPECT_TRUE(illustration);
  EXPECT_EQ("次のステップへ、移ります。", next);
  EXPECT_EQ("メニュ－に、戻ります。", back);
}

TEST_F(GuideTest, NextGoesOnToTheGoalWizardAndThenCloses) {
  bool wizardShown = false;
  DialogService().ActOnNextForm<TRy_guidanceF>([](TRy_guidanceF* f) { PressControl(f->NextBtn); });
  DialogService().ActOnNextForm<TRy_MokuhyouF>([&](TRy_MokuhyouF*) { wizardShown = true; }, mrAbort);
  DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* y) { PressControl(y->RetBtn); });
  EXPECT_NE(mrNone, Guidance_Call());
  EXPECT_TRUE(wizardShown);
}

TEST_F(GuideTest, ZoomAndPanelSizesAreKeptForTheNextOpening) {
  Open([](TRy_guidanceF* f) {
    f->SpinEdit1->SetValue(12);
    f->RightPnL->SetWidth(280);
  });
  Integer zoom = 0, width = 0;
  Open([&](TRy_guidanceF* f) {
    zoom = f->Redit->Zoom();
    width = f->RightPnL->Width();
  });
  EXPECT_EQ(120, zoom);
  EXPECT_EQ(280, width);
}

}  // namespace
