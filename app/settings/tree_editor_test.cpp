// The classification-tree editor driven through its controls: nodes added, renamed, moved by dragging and
// deleted reach the caller only on "登録"; the load and save buttons go through the file dialogs on the
// "btext" folder; the print size is kept between showings.
#include "app/settings/tree_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/settings/settings_test_fixture.h"
#include "app/settings/tree_file.h"
#include "base/pdf_test_tools.h"
#include "base/ini_settings.h"
#include "controls/cute_button.h"
#include "controls/pl_button.h"
#include "controls/tr_view.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/tool_bar.h"

namespace {

// Gives each test a fresh tree loaded from kDishTree, playing the part of the caller's nodes.
// Tests compare TreeShape strings, where a bar parts the nodes and the dots before a text count
// its level: "主食|.ご飯|..白飯" is a chain of three levels.
class TreeEditorTest : public SettingsTest {
 protected:
  TreeEditorTest() : Holder(std::make_unique<TForm>(nullptr)), Tree(new TTrView(Holder.get())) {
    Tree->SetParent(Holder.get());
    WriteFile(BText("start.tvt"), kDishTree);
    LoadClassTree(Tree, BText("start.tvt"));
  }
  // Runs the editor over the tree's nodes with Action on it; the editor's answer.
  bool Edit(std::function<void(TPtreevItemSetF*)> Action) {
    // The action has to be queued first, because PtreevItemSet_Call does not return until the
    // modal form has closed. An action that leaves the form open would keep the test waiting.
    DialogService().ActOnNextForm<TPtreevItemSetF>(Action);
    return PtreevItemSet_Call(Tree->Items(), "料理分類");
  }

  // Holder is declared before Tree because members are initialised in that order and Tree is built
  // with Holder as its owner. The owner also deletes it, hence the plain pointer.
  std::unique_ptr<TForm> Holder;
  TTrView* Tree;
};

TEST_F(TreeEditorTest, NodesAddedRenamedMovedAndDeletedComeBackOnRegistering) {
  const bool registered = Edit([this](TPtreevItemSetF* e) {
    EXPECT_EQ("料理分類", e->Caption());
    EXPECT_EQ(1, e->Mode);
    // Opened on level 1 with the first node selected; sub items are made only in mode 3.
    EXPECT_EQ("主食", e->TrV->Selected()->Text());
    EXPECT_TRUE(NodeOf(e->TrV, "主食")->Expanded());
    EXPECT_FALSE(NodeOf(e->TrV, "ご飯")->Expanded());
    EXPECT_FALSE(e->CuteButton2->Visible());
    EXPECT_EQ("主食", e->LaEd1->Text());
    EXPECT_EQ("主食,ご飯,白飯,パン", e->StatusBar1->Panels()->Items(0)->Text());

    // Add after "パン", named through the side edit.
    ClickNode(e->TrV, "パン");
    EXPECT_EQ("パン", e->Memo1->Text());
    PressControl(e->CuteButton1);
    EXPECT_TRUE(e->LaEd1->Focused());
    // The leading blank is deliberate: the shape checked further down has "麺" without it, which
    // proves that the side edit goes through ClassNodeText.
    e->LaEd1->SetText(" 麺");
    SendKey(e->LaEd1, VK_RETURN);
    EXPECT_TRUE(e->CuteButton1->Focused());
    // Rename through the memo.
    ClickNode(e->TrV, "肉");
    e->Memo1->SetText("肉類");
    PressControl(e->plButton2);
    // Move "魚" before "肉類" by dragging it onto the upper half of that row.
    DragBefore(e->TrV, "魚", "肉類");
    // Delete "白飯".
    ClickNode(e->TrV, "ご飯");
    SendKey(e->TrV, VK_RIGHT);  // the arrow to the right goes to the side edit
    EXPECT_TRUE(e->LaEd1->Focused());
    // The editor opens with "ご飯" closed, so "白飯" has no visible row to click until the whole
    // branch is expanded.
    e->TrV->Items()->GetFirstNode()->Expand(true);
    ClickNode(e->TrV, "白飯");
    PressControl(e->CuteButton3);
    EXPECT_EQ("主食|.ご飯|.パン|.麺|主菜|.魚|.肉類", TreeShape(e->TrV->Items()));
    EXPECT_TRUE(SavePng(e, HostPath(savedCurrentDir) + "/grabs/tree_editor.png"));
    PressControl(e->BtnOK);
  });
  EXPECT_TRUE(registered);
  // The same shape is checked once inside the editor and once here, which shows that the copy back
  // to the caller keeps order and levels.
  EXPECT_EQ("主食|.ご飯|.パン|.麺|主菜|.魚|.肉類", TreeShape(Tree->Items()));
}

TEST_F(TreeEditorTest, StoppingOrClosingLeavesTheGivenNodesAsTheyWere) {
  const AnsiString before = TreeShape(Tree->Items());
  using TClose = std::function<void(TPtreevItemSetF*)>;
  // Two ways out without registering: the stop button, and a plain Close that sets no result of
  // its own.
  const TClose closes[] = {
      [](TPtreevItemSetF* e) { PressControl(e->BtnNO); },
      [](TPtreevItemSetF* e) { e->Close(); },
  };
  for (const TClose& close : closes) {
    EXPECT_FALSE(Edit([&](TPtreevItemSetF* e) {
      ClickNode(e->TrV, "主菜");
      PressControl(e->CuteButton3);
      PressControl(e->CuteButton1);
      // Makes sure the copy really changed before the form closes; without this the comparison
      // after it would pass even if the buttons did nothing.
      EXPECT_NE(before, TreeShape(e->TrV->Items()));
      close(e);
    }));
    EXPECT_EQ(before, TreeShape(Tree->Items()));
  }
}

// Guards the zeroed key in CuteButton1KeyDown. The new node lands beside the selected "主菜" on the
// top level, and a second one would show as an extra entry at the end of the shape.
TEST_F(TreeEditorTest, EnterOnTheNewButtonAddsOneNode) {
  EXPECT_TRUE(Edit([](TPtreevItemSetF* e) {
    ClickNode(e->TrV, "主菜");
    e->CuteButton1->SetFocus();
    SendKey(e->CuteButton1, VK_RETURN);
    e->LaEd1->SetText("汁物");
    SendKey(e->LaEd1, VK_RETURN);
    PressControl(e->BtnOK);
  }));
  EXPECT_EQ("主食|.ご飯|..白飯|.パン|主菜|.肉|.魚|汁物", TreeShape(Tree->Items()));
}

TEST_F(TreeEditorTest, TheSideButtonsLoadAndSaveTreeFilesInTheTextFolder) {
  WriteFile(BText("other.tvt"), "X\r\n\tY\r\n");
  EXPECT_TRUE(Edit([&](TPtreevItemSetF* e) {
    DialogService().ActOnNextCommonDialog<TOpenDialog>([&](TOpenDialog* d) {
      EXPECT_EQ("TreeV|*.tvt", d->Filter());
      EXPECT_EQ(BTextFolder, d->InitialDir());
      d->SetFileName(BText("other.tvt"));
      return true;
    });
    PressControl(e->LoadBtn);
    EXPECT_EQ("X|.Y", TreeShape(e->TrV->Items()));
    EXPECT_EQ("X", e->LaEd1->Text());
    // A cancelled save writes nothing.
    DialogService().ActOnNextCommonDialog<TSaveDialog>(nullptr);
    PressControl(e->SaveBtn);
    DialogService().ActOnNextCommonDialog<TSaveDialog>([&](TSaveDialog* d) {
      EXPECT_EQ("TreeV|*.tvt", d->Filter());
      d->SetFileName(BText("saved.tvt"));
      return true;
    });
    PressControl(e->SaveBtn);
    PressControl(e->BtnOK);
  }));
  // The saved bytes equal those of the loaded file, with one TAB for the level and CR LF after
  // each node.
  EXPECT_EQ("X\r\n\tY\r\n", ReadFile(BText("saved.tvt")));
  EXPECT_EQ("X|.Y", TreeShape(Tree->Items()));
}

TEST_F(TreeEditorTest, ThePrintSizeSetsTheTreesFontAndIsKeptBetweenShowings) {
  Edit([](TPtreevItemSetF* e) {
    // Nothing is stored yet, so the first showing falls back to kDefaultPrintSize.
    EXPECT_EQ(15, e->PrnSizBtn->Value());
    EXPECT_EQ(15, e->TrV->Font()->Size());
    e->PrnSizBtn->SetValue(20);
    EXPECT_EQ(20, e->TrV->Font()->Size());
    // Leaves by the stop button on purpose: the size must be kept even though the tree edit is
    // dropped.
    PressControl(e->BtnNO);
  });
  EXPECT_EQ(20, IniReadShort("PtreevItemSetF", "PrnSizBtn", 0));
  Edit([](TPtreevItemSetF* e) {
    EXPECT_EQ(20, e->PrnSizBtn->Value());
    EXPECT_EQ(20, e->TrV->Font()->Size());
    PressControl(e->BtnNO);
  });
}

TEST_F(TreeEditorTest, ThePrintButtonPrintsTheOutlineUnderTheCaptionOnlyAfterThePrintDialog) {
  const AnsiString pdf = folder + "\\outline.pdf";
  {
    // Lives in a block of its own so that the printer is gone, and the PDF finished, before the
    // words are read from it.
    pdf_test_tools::TPdfPrinter printer(pdf);
    Edit([](TPtreevItemSetF* e) {
      // The first press meets a cancelled dialog and the second an accepted one, so exactly one
      // outline may reach the PDF.
      DialogService().ActOnNextCommonDialog<TPrintDialog>(nullptr);
      PressControl(e->ToolButton6);
      DialogService().ActOnNextCommonDialog<TPrintDialog>([](TPrintDialog*) { return true; });
      PressControl(e->ToolButton6);
      PressControl(e->BtnNO);
    });
    EXPECT_FALSE(Printer()->Printing());
  }
  AnsiString words;
  if (!pdf_test_tools::PdfWords(pdf, {"-layout"}, words)) GTEST_SKIP() << "pdftotext is not available";
  size_t at = 0;
  // Each search starts behind the previous hit, so the words must appear in tree order with the
  // caption first, not merely somewhere on the page.
  for (const char* e : {"料理分類", "主食", "ご飯", "白飯", "パン", "主菜", "肉", "魚"}) {
    SCOPED_TRACE(e);
    const size_t found = words.find(e, at);
    ASSERT_NE(AnsiString::npos, found);
    at = found + AnsiString(e).size();
  }
  // One job: the cancelled dialog printed nothing before it.
  EXPECT_EQ(AnsiString::npos, words.find("料理分類", words.find("料理分類") + 1));
}

TEST_F(TreeEditorTest, TheButtonUnderTheMouseIsColouredUntilItLeaves) {
  Edit([](TPtreevItemSetF* e) {
    const TColor rest = e->SaveBtn->Color();
    MouseEnterControl(e->SaveBtn);
    EXPECT_EQ(4227327, e->SaveBtn->Color());
    MouseLeaveControl(e->SaveBtn);
    // Leaving sets the panel's colour, and the next check shows that this is also the colour the
    // button had before the mouse came.
    EXPECT_EQ(e->SidePn->Color(), e->SaveBtn->Color());
    EXPECT_EQ(rest, e->SaveBtn->Color());
    PressControl(e->BtnNO);
  });
}

}  // namespace
