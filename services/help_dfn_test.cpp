/*
 * Drives the definition viewer and its lookup functions through scripted dialogs, clicks and keys,
 * against two small definition files written anew for each test. The fixture replaces the shell
 * launcher and the connection probe, so an opened link ends as an entry in Opened. Because the
 * viewer is modal, ShowAndDo queues an action first and then opens the viewer; the action makes
 * the checks and the close button lets the call return. TearDown deletes the shared viewer and
 * checks that no queued script or answer is left over.
 */
#include "services/help_dfn.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "services/dfn_file.h"
#include "services/dfn_test_files.h"
#include "platform/os/network.h"
#include "platform/os/shell.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/clipboard.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/find_dialog.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

// A section body in RTF: "主食" in bold, "ごはん" plain, on two paragraphs.
const std::vector<AnsiString> kRtfBody = {"{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0 MS Gothic;}}",
                                          "\\f0\\fs20 \\b \\'8e\\'e5\\'90\\'48\\b0\\par", "\\'82\\'b2\\'82\\'cd\\'82\\'f1}"};

class HelpDfnTest : public DfnFilesTest {
 protected:
  void SetUp() override {
    DfnFilesTest::SetUp();
    DialogService().Reset();
    // The launcher only records its arguments and reports success, so no program starts. It
    // captures the fixture, which is why TearDown has to take it out again.
    SetShellLauncher([this](const AnsiString&, const std::vector<AnsiString>& args) {
      Opened.insert(Opened.end(), args.begin(), args.end());
      return true;
    });
    SetInternetConnectionProbe([] { return true; });
    std::vector<AnsiString> main = {"<chapter>主食", "<content>"};
    main.insert(main.end(), kRtfBody.begin(), kRtfBody.end());
    main.insert(main.end(), {"</content>", "<chapter>主菜", "肉や魚", "<chapter>Ac_10", "十番", "<chapter>Ac_1", "一番"});
    WriteDfn(kMainDfnFile, main);
    // The group makes 使い方 a child of はじめに; the other titles are roots. みかん stands in the child and
    // in 終わりに but in no later section, which the search test relies on.
    WriteDfn(kHelpDfnFile, {"<chapter>はじめに", "りんご", "<group>", "<chapter>使い方", "青いみかん", "</group>",
                            "<chapter>終わりに", "ぶどう みかん", "<chapter>リンク", "https://example.jp/guide",
                            "<chapter>ファイル", "file:///etc/passwd"});
  }
  void TearDown() override {
    // The viewer outlives a single call, so it is deleted here to keep its tree, zoom and colours
    // out of the next test. A test that never made one deletes null, which does nothing.
    delete HelpDfnF;
    SetShellLauncher(nullptr);
    SetInternetConnectionProbe(nullptr);
    // A count above zero means that a dialog the test prepared for never opened. The counts are
    // read ahead of Reset so that leftovers are still there to be seen.
    EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
    EXPECT_EQ(DialogService().PendingCommonDialogScripts(), 0u);
    EXPECT_EQ(DialogService().PendingMessageAnswers(), 0u);
    DialogService().Reset();
    DfnFilesTest::TearDown();
  }

  // Opens the viewer on the section and runs Action on it while it is shown; the close button ends it.
  static void ShowAndDo(const AnsiString& Name, Integer Kind, std::function<void(THelpDfnF*)> Action) {
    // The action must be queued before ShowDfnHelp, which returns only when the form closes. An
    // ASSERT that fails inside Action leaves Action alone, so the close button is still pressed
    // and the test does not hang in the modal loop.
    DialogService().ActOnNextForm<THelpDfnF>([Action](THelpDfnF* f) {
      Action(f);
      PressControl(f->FmCloseBtn);
    });
    EXPECT_TRUE(ShowDfnHelp(Name, Kind));
  }

  std::vector<AnsiString> Opened;
};

TEST_F(HelpDfnTest, KindTwoShowsOnlyTheTextPaneOnTheNamedSectionOfTheMainFile) {
  ShowAndDo("Ac_1", 2, [](THelpDfnF* f) {
    // The window is titled by the section it shows, never by its name.
    EXPECT_EQ(f->Caption(), "Ac_1");
    EXPECT_FALSE(f->TrdV->Visible());
    EXPECT_FALSE(f->TvPnL->Visible());
    EXPECT_FALSE(f->CuteSplitter1->Visible());
    EXPECT_TRUE(f->Redit->Visible());
    EXPECT_EQ(f->Redit->Text(), "一番");  // the equal title, not "Ac_10" that comes first
    EXPECT_EQ(f->EdMLabel->Caption(), "Ac_1");
    EXPECT_EQ(f->StatusBar2->Panels()->Items(0)->Text(), kMainDfnFile);
    EXPECT_EQ(f->Redit->Zoom(), 100);
  });
  // Kind 1 shows the tree and its tools again, on the help file; an unknown name keeps the previous text.
  ShowAndDo("ありません", 1, [](THelpDfnF* f) {
    EXPECT_TRUE(f->TrdV->Visible());
    EXPECT_TRUE(f->TvPnL->Visible());
    // The name is unknown in the help file, so the pane still holds the main file's text although
    // the tree beside it already lists the help file's titles.
    EXPECT_EQ(f->Redit->Text(), "一番");
    EXPECT_EQ(f->TrdV->Tv->Items()->Item(0)->Text(), "はじめに");
  });
}

TEST_F(HelpDfnTest, TheZoomStepAndPaneColourAreKeptPerKind) {
  ShowAndDo("主菜", 2, [](THelpDfnF* f) {
    // Step 15 gives 15 x 10 = 150 percent. Kind 1 must then still show step 10 and white, and a
    // second opening of kind 2 must bring back 150 and the chosen colour.
    f->SpinEdit1->SetValue(15);
    EXPECT_EQ(f->Redit->Zoom(), 150);
    DialogService().ActOnNextCommonDialog<TColorDialog>([](TColorDialog* d) {
      d->SetColor(RGB(255, 255, 200));
      return true;
    });
    PressControl(f->SpeedButton1);
  });
  ShowAndDo("主菜", 1, [](THelpDfnF* f) {
    EXPECT_EQ(f->SpinEdit1->Value(), 10);
    EXPECT_EQ(f->Redit->Color(), clWhite);
  });
  ShowAndDo("主菜", 2, [](THelpDfnF* f) {
    EXPECT_EQ(f->SpinEdit1->Value(), 15);
    EXPECT_EQ(f->Redit->Zoom(), 150);
    EXPECT_EQ(f->Redit->Color(), RGB(255, 255, 200));
  });
}

// A click on a title of the tree, as the pointer gives it.
void ClickTitle(TTrView* Tree, const AnsiString& Title) {
  // Items counts nested titles too, and the first equal one is taken. The rectangle covers the
  // title's text alone, so its centre misses the expand button; the title has to be in view for
  // the click to reach it.
  for (Integer i = 0; i < Tree->Items()->Count(); ++i) {
    TTreeNode* node = Tree->Items()->Item(i);
    if (node->Text() != Title) continue;
    const TRect r = node->DisplayRect(true);
    ClickAt(Tree, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    return;
  }
  ADD_FAILURE() << "no title " << Title;
}

// The lookup selects the section it shows: the tree highlights it, a click on the first title shows that one,
// and the keys move on from the section shown. Pane edits go to the section they were made in.
TEST_F(HelpDfnTest, TheTreeSelectsTheShownSectionAndPaneEditsStayWithIt) {
  ShowAndDo("使い方", 1, [](THelpDfnF* f) {
    TTrView* tv = f->TrdV->Tv;
    ASSERT_EQ(f->Redit->Text(), "青いみかん");
    ASSERT_NE(tv->Selected(), nullptr);
    EXPECT_EQ(tv->Selected()->Text(), "使い方");
    // The highlight stands on the shown title's row.
    std::unique_ptr<TBitmap> grab(GrabControl(tv));
    const TRect shown = tv->Selected()->DisplayRect(true);
    const TRect first = tv->Items()->Item(0)->DisplayRect(true);
    // Samples one pixel line through the middle of the row. The letters cover part of the
    // highlight, so more than a quarter of the width is enough: a row 80 wide needs 21 lit pixels.
    // clHighlight is a system colour and must be resolved before it can equal a pixel.
    auto highlighted = [&](const TRect& Row) {
      Integer lit = 0;
      for (Integer x = Row.Left; x < Row.Right; ++x) {
        lit += grab->Canvas()->Pixels(x, (Row.Top + Row.Bottom) / 2) == ColorToRGB(clHighlight) ? 1 : 0;
      }
      return lit > Row.Width() / 4;
    };
    EXPECT_TRUE(highlighted(shown));
    EXPECT_FALSE(highlighted(first));

    f->Redit->SetFocus();
    // 青いみかん has five characters, so the caret stands at its end. The key comes without Shift and
    // types a small x.
    f->Redit->SetSelStart(5);
    SendKey(f->Redit, 'X');
    // Leaving the section has to store the edit in its node, and coming back has to read it from
    // there; the other section must not receive the x.
    ClickTitle(tv, "はじめに");
    EXPECT_EQ(f->Redit->Text(), "りんご");
    EXPECT_EQ(f->EdMLabel->Caption(), "はじめに");
    ClickTitle(tv, "使い方");
    EXPECT_EQ(f->Redit->Text(), "青いみかんx");
    // No control is named here, so the key goes to the one with the focus, the tree that was just
    // clicked. From the child 使い方 the next title down is 終わりに.
    PressKey(VK_DOWN);
    EXPECT_EQ(f->EdMLabel->Caption(), "終わりに");
  });
  // A new opening shows the file's own text again, as the edit lived only in the tree in memory.
  ShowAndDo("使い方", 1, [](THelpDfnF* f) { EXPECT_EQ(f->Redit->Text(), "青いみかん"); });
}

TEST_F(HelpDfnTest, ASearchStartedWithTheFindButtonGoesOnThroughTheOtherSections) {
  ShowAndDo("はじめに", 1, [](THelpDfnF* f) {
    TTrView* tv = f->TrdV->Tv;
    std::vector<AnsiString> shown;
    // The answer is for the warning that the fifth search brings up. Both it and the dialog action
    // are queued before the button press that sets them off.
    DialogService().AnswerNextMessage(mrOk);
    DialogService().ActOnNextCommonDialog<TFindDialog>([&](TFindDialog* d) {
      // Calls 1 and 3 find nothing more in the shown section and only move to the next one that
      // holds the text, so the selection is empty. Calls 2 and 4 select the word there. Call 5
      // finds no further section, shows the warning and leaves the selection as it was.
      for (int i = 0; i < 5; ++i) {
        d->FindNext("みかん", true);
        shown.push_back(tv->Selected()->Text() + ":" + f->Redit->SelText());
      }
      d->FindNext("りんご", false);
      shown.push_back(tv->Selected()->Text());
      return true;
    });
    PressControl(f->FindBtn);
    EXPECT_EQ(shown, (std::vector<AnsiString>{"使い方:", "使い方:みかん", "終わりに:", "終わりに:みかん",
                                               "終わりに:みかん", "はじめに"}));
    TDialogRequest box;
    // The request list can hold forms and common dialogs as well, so the last entry of the message
    // kind is picked out.
    for (const TDialogRequest& r : DialogService().Requests()) {
      if (r.Kind == dkMessage) box = r;
    }
    EXPECT_EQ(box.Text, "Text \"みかん\" not found.");
    EXPECT_EQ(box.DlgType, mtWarning);
    f->Redit->CloseFindDialog();
  });
}

TEST_F(HelpDfnTest, OnlyWebAndMailLinksOpen) {
  struct TCase {
    const char* section;
    std::vector<AnsiString> opened;
  };
  const std::vector<TCase> cases = {{"リンク", {"https://example.jp/guide"}}, {"ファイル", {}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.section);
    // Opened gathers over the whole test; without the clearing, the refused file link would be
    // compared with the web address of the case before.
    Opened.clear();
    // Each of the two bodies is a bare address, so a click near the top left corner of the pane
    // lands on it.
    ShowAndDo(c.section, 1, [](THelpDfnF* f) { PressControl(f->Redit, mbLeft, 0, 12, 14); });
    EXPECT_EQ(Opened, c.opened);
  }
  // The scheme is matched without regard to case, and an address without a scheme is refused even
  // if it looks like a web site.
  EXPECT_TRUE(IsDfnLinkAllowed("MAILTO:info@example.jp"));
  EXPECT_FALSE(IsDfnLinkAllowed("www.example.jp"));
  EXPECT_FALSE(IsDfnLinkAllowed("ftp://example.jp/x"));
}

TEST_F(HelpDfnTest, TheLookupsCopySectionsIntoOtherEditors) {
  TForm host(nullptr);
  auto* rich = new TJvRichEdit(&host);
  rich->SetParent(&host);
  auto* memo = new TMemo(&host);
  memo->SetParent(&host);

  EXPECT_TRUE(DfnSectionToRichEdit(kMainDfnFile, "主食", rich));
  EXPECT_EQ(rich->Text(), "主食\r\nごはん");
  EXPECT_EQ(rich->Title(), "主食");
  rich->SetSelStart(0);
  rich->SetSelLength(1);
  EXPECT_TRUE(rich->SelAttributes()->Style() & fsBold);
  EXPECT_FALSE(DfnSectionToRichEdit(kMainDfnFile, "乳製品", rich));

  // An empty middle field finds nothing and the trailing comma adds no field.
  EXPECT_TRUE(DfnSectionsToRichEdit(kMainDfnFile, "主菜,,Ac_1,", rich));
  EXPECT_EQ(rich->Text(), "肉や魚一番");
  EXPECT_FALSE(DfnSectionsToRichEdit(kMainDfnFile, "乳製品,果物", rich));
  EXPECT_EQ(rich->Text(), "");

  // The old text shows that a hit replaces the content and does not add to it. A miss clears the
  // memo as well.
  memo->SetText("前の内容");
  EXPECT_TRUE(DfnSectionToEditor(kMainDfnFile, "主食", memo));
  EXPECT_EQ(memo->Text(), "主食\r\nごはん");
  EXPECT_FALSE(DfnSectionToEditor(kMainDfnFile, "乳製品", memo));
  EXPECT_EQ(memo->Text(), "");
}

TEST_F(HelpDfnTest, AFailedLookupLoadLetsTheNextLookupReadItsFileAgain) {
  TForm host(nullptr);
  auto* rich = new TJvRichEdit(&host);
  rich->SetParent(&host);
  EXPECT_TRUE(DfnSectionToRichEdit(kMainDfnFile, "主菜", rich));
  // The lookup skips loading when the file is the last one loaded. If that name survived the
  // failed load, the next lookup could search a tree that no longer holds the main file's
  // sections.
  EXPECT_THROW(DfnSectionToRichEdit("Missing.Dfn", "主菜", rich), EFOpenError);
  EXPECT_TRUE(DfnSectionToRichEdit(kMainDfnFile, "主菜", rich));
  EXPECT_EQ(rich->Text(), "肉や魚");
  // A file that is missing when the viewer opens stops it before it shows.
  std::filesystem::remove(HostPath(BTextFolder + "\\" + kHelpDfnFile));
  EXPECT_THROW(ShowDfnHelp("x", 1), EFOpenError);
  EXPECT_EQ(DialogService().Requests().size(), 0u);
}

// ---- The tree frame, driven through its buttons, menu and keys ----

TEST_F(HelpDfnTest, TheSideBarCheckBoxStartsInStepWithTheBar) {
  ShowAndDo("はじめに", 1, [](THelpDfnF* f) {
    TTreeEdVFm* fm = f->TrdV;
    EXPECT_FALSE(fm->BarLtDispCk->Checked());
    EXPECT_FALSE(fm->TBarLt->Visible());
    // Both start off; if they disagreed, the first press would set the bar to the opposite of what
    // the box shows.
    PressControl(fm->BarLtDispCk);
    EXPECT_TRUE(fm->BarLtDispCk->Checked());
    EXPECT_TRUE(fm->TBarLt->Visible());
    PressControl(fm->BarLtDispCk);
    EXPECT_FALSE(fm->TBarLt->Visible());
  });
}

TEST_F(HelpDfnTest, CutAndPasteMoveSectionsWithTheirBodies) {
  ShowAndDo("はじめに", 1, [](THelpDfnF* f) {
    TTreeEdVFm* fm = f->TrdV;
    TTrView* tv = fm->Tv;
    PressControl(fm->BarLtDispCk);
    tv->SetSelected(tv->Items()->Item(0));
    PressControl(fm->VnDelItm);  // はじめに with its child goes to the buffer
    EXPECT_EQ(Outline(*tv), (std::vector<AnsiString>{"終わりに:ぶどう みかん", "リンク:https://example.jp/guide",
                                                      "ファイル:file:///etc/passwd"}));
    // The buffer survives a paste, so it is used twice. The first paste puts the branch after 終わりに
    // as a sibling; the second goes inside that new copy, ahead of its child 使い方.
    tv->SetSelected(tv->Items()->Item(0));
    fm->TvPasteBe->Click();
    fm->TvPasteCd->Click();
    EXPECT_EQ(Outline(*tv), (std::vector<AnsiString>{"終わりに:ぶどう みかん", "はじめに:りんご", "\tはじめに:りんご",
                                                      "\t\t使い方:青いみかん", "\t使い方:青いみかん",
                                                      "リンク:https://example.jp/guide", "ファイル:file:///etc/passwd"}));
  });
}

TEST_F(HelpDfnTest, TheRenamePanelAndTheClipboardItemsWorkOnTheSelection) {
  ShowAndDo("はじめに", 1, [](THelpDfnF* f) {
    TTreeEdVFm* fm = f->TrdV;
    TTrView* tv = fm->Tv;
    tv->SetSelected(tv->Items()->Item(0));
    fm->N15->Click();
    ASSERT_TRUE(fm->NodeNamePn->Visible());
    EXPECT_EQ(fm->NodeNameED->Text(), "はじめに");
    fm->NodeNameED->SetText("序");
    // Enter takes the typed name and closes the panel. The second round ends with Escape, so 序 has
    // to stay.
    SendKey(fm->NodeNameED, VK_RETURN);
    EXPECT_FALSE(fm->NodeNamePn->Visible());
    EXPECT_EQ(tv->Items()->Item(0)->Text(), "序");
    fm->N15->Click();
    fm->NodeNameED->SetText("消える名前");
    SendKey(fm->NodeNameED, VK_ESCAPE);
    EXPECT_EQ(tv->Items()->Item(0)->Text(), "序");

    // Each clipboard line becomes a title with its outer blanks removed, placed in order after the
    // selected one.
    Clipboard()->SetAsText(" 主食 \r\n副菜");
    tv->SetSelected(tv->Items()->Item(0));
    fm->pmnuClip2Node->Click();
    std::vector<AnsiString> top;
    // Only root titles are walked, so the child 使い方 is not in the list.
    for (TTreeNode* n = tv->Items()->GetFirstNode(); n != nullptr; n = n->getNextSibling()) top.push_back(n->Text());
    EXPECT_EQ(top, (std::vector<AnsiString>{"序", "主食", "副菜", "終わりに", "リンク", "ファイル"}));
    tv->SetSelected(tv->Items()->Item(0));
    fm->pmnuNode2Clip->Click();
    EXPECT_EQ(Clipboard()->AsText(), "序\r\n");
  });
}

TEST_F(HelpDfnTest, TreeKeysDependOnWhetherATitleEditHasEnded) {
  ShowAndDo("はじめに", 1, [](THelpDfnF* f) {
    TTreeEdVFm* fm = f->TrdV;
    TTrView* tv = fm->Tv;
    tv->SetFocus();
    tv->SetSelected(tv->Items()->Item(0));
    ASSERT_FALSE(tv->ReadOnly());
    // The meaning of the keys hangs on the tree's ReadOnly state, which is false until a title
    // edit has ended. After that, Space opens the rename panel and Enter starts a title edit where
    // it used to move on.
    SendKey(tv, VK_RETURN);  // before any title edit Enter walks the tree, into the collapsed branch too
    EXPECT_EQ(tv->Selected()->Text(), "使い方");
    EXPECT_EQ(f->Redit->Text(), "青いみかん");
    SendKey(tv, 'T', ssCtrl);
    ASSERT_TRUE(tv->IsEditing());
    SendKey(tv->EditControl(), VK_RETURN);
    ASSERT_FALSE(tv->IsEditing());
    EXPECT_TRUE(tv->ReadOnly());
    SendKey(tv, VK_SPACE);
    EXPECT_TRUE(fm->NodeNamePn->Visible());
    SendKey(fm->NodeNameED, VK_ESCAPE);
    tv->SetSelected(tv->Items()->Item(0));
    // Collapsed first so that the Right key has something to open; it must expand the branch
    // without moving the selection to the child.
    tv->Items()->Item(0)->Collapse(false);
    SendKey(tv, VK_RIGHT);
    EXPECT_TRUE(tv->Items()->Item(0)->Expanded());
    EXPECT_EQ(tv->Selected(), tv->Items()->Item(0));
    SendKey(tv, VK_RETURN);
    EXPECT_TRUE(tv->IsEditing());
    // Cancels the open title edit before ShowAndDo presses the close button.
    tv->Selected()->EndEdit(true);
  });
}

}  // namespace
