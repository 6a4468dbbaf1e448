// The system settings form driven through its controls: the guidance text and the trees are read from the
// "btext" folder and written back on "登録" and "戻る" (a tree edited in the editor round-trips through its
// file; closed by its frame after a change, the form asks whether to store it), a tree that was not read
// whole never overwrites its file, a missing guidance text is reported and starts empty, the radio groups
// change the settings the main menu keeps, the serving grid edits its table, and the form is rendered
// offscreen.
#include "app/settings/system_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "app/settings/settings_test_fixture.h"
#include "app/settings/tree_editor.h"
#include "controls/cute_button.h"
#include "controls/tr_view.h"
#include "db/components/table_component.h"
#include "platform/jvcl/jv_panel.h"
#include "platform/data/field.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/db_ctrls.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"
#include "services/yes_or_no3.h"

namespace {

class SystemSettingsTest : public SettingsTest {
 protected:
  // Runs SysMas_Call with Action on the live form.
  static void Settings(std::function<void(TRy_SysMasF*)> Action) {
    // Queued before the call, because SysMas_Call returns only once the modal form is closed.
    // Action therefore has to end by closing the form.
    DialogService().ActOnNextForm<TRy_SysMasF>(Action);
    SysMas_Call();
  }
  // Presses KonEdTvBtn (on its page, chosen by its tab) with Action on the editor it opens.
  static void EditDishTree(TRy_SysMasF* f, std::function<void(TPtreevItemSetF*)> Action) {
    // Queued while the settings form is already open; the press below opens the editor, and Action
    // has to close it again.
    DialogService().ActOnNextForm<TPtreevItemSetF>(Action);
    // The button lies on TabSheet2, while the form opens on TabSheet3, so the page must be brought
    // up before the press.
    if (f->PageControl1->ActivePage() != f->TabSheet2) ClickTab(f->TabSheet2);
    PressControl(f->KonEdTvBtn);
  }
};

TEST_F(SystemSettingsTest, ATreeEditedInTheEditorRoundTripsThroughItsFile) {
  WriteSettingsFiles();
  // The result of four edits on kDishTree: "麺" added after "パン", "肉" renamed to "肉類", "魚" dragged
  // in front of it, and "白飯" deleted from under "ご飯".
  const std::string edited = "主食\r\n\tご飯\r\n\tパン\r\n\t麺\r\n主菜\r\n\t魚\r\n\t肉類\r\n";
  Settings([&](TRy_SysMasF* f) {
    EXPECT_EQ(f->TabSheet3, f->PageControl1->ActivePage());
    ClickTab(f->TabSheet2);
    EXPECT_EQ("主食|.ご飯|..白飯|.パン|主菜|.肉|.魚", TreeShape(f->KonTv->Items()));
    EXPECT_EQ("地区|.北地区|.南地区|担当", TreeShape(f->KanjBTv->Items()));
    EditDishTree(f, [](TPtreevItemSetF* e) {
      EXPECT_EQ("料理分類", e->Caption());
      ClickNode(e->TrV, "パン");
      // Adds a node beside the selected "パン"; the text entered next becomes its name.
      PressControl(e->CuteButton1);
      e->LaEd1->SetText("麺");
      SendKey(e->LaEd1, VK_RETURN);
      ClickNode(e->TrV, "肉");
      // Here the edit field is pressed directly, without CuteButton1, so the text renames the
      // selected node instead of adding one.
      PressControl(e->LaEd1);
      e->LaEd1->SetText("肉類");
      SendKey(e->LaEd1, VK_RETURN);
      DragBefore(e->TrV, "魚", "肉類");
      // "白飯" is two levels down and must be visible to be clicked by its position, so the whole
      // first branch is opened.
      e->TrV->Items()->GetFirstNode()->Expand(true);
      ClickNode(e->TrV, "白飯");
      PressControl(e->CuteButton3);
      PressControl(e->BtnOK);
    });
    // The accepted edits are in the form's own tree as soon as the editor closes.
    EXPECT_EQ("主食|.ご飯|.パン|.麺|主菜|.魚|.肉類", TreeShape(f->KonTv->Items()));
    // Nothing is written before the form closes.
    EXPECT_EQ(kDishTree, ReadFile(BText(kDishTreeFile)));
    PressControl(f->OKBtn);
  });
  EXPECT_EQ(edited, ReadFile(BText(kDishTreeFile)));
  EXPECT_EQ(kClientTree, ReadFile(BText(kClientTreeFile)));
  // The fixture sets this to true before each test, so false shows that the save ran.
  EXPECT_FALSE(LSelKonTreeLoaded);

  // Read again and written again by "戻る", the file stays byte for byte what the editor made.
  Settings([&](TRy_SysMasF* f) {
    EXPECT_EQ("主食|.ご飯|.パン|.麺|主菜|.魚|.肉類", TreeShape(f->KonTv->Items()));
    PressControl(f->NOBtn);
  });
  EXPECT_EQ(edited, ReadFile(BText(kDishTreeFile)));
}

TEST_F(SystemSettingsTest, StoppingTheEditorLeavesTheTreeAndReturningStillSaves) {
  WriteSettingsFiles();
  Settings([&](TRy_SysMasF* f) {
    EditDishTree(f, [](TPtreevItemSetF* e) {
      ClickNode(e->TrV, "主菜");
      PressControl(e->CuteButton3);
      // Leaves the editor by BtnNO after "主菜" was deleted in it; the form's tree must still hold
      // that node and its children.
      PressControl(e->BtnNO);
    });
    EXPECT_EQ("主食|.ご飯|..白飯|.パン|主菜|.肉|.魚", TreeShape(f->KonTv->Items()));
    f->Memo1->Lines()->Add("野菜を先に");
    PressControl(f->NOBtn);
  });
  // The dish tree was loaded whole and is therefore written again, giving the same bytes.
  EXPECT_EQ(kDishTree, ReadFile(BText(kDishTreeFile)));
  EXPECT_EQ("指導の基本\r\n*主食\r\nご飯を毎食\r\n野菜を先に\r\n", ReadFile(BText(kGuidanceBaseFile)));
  EXPECT_FALSE(LSelKonTreeLoaded);
}

TEST_F(SystemSettingsTest, ATreeNotReadWholeLeavesItsFileUntouchedOnBothButtons) {
  // "北地区" stands at level 2 directly below "地区" at level 0. Level 1 is skipped, which makes the
  // file broken.
  const std::string jump = "地区\r\n\t\t北地区\r\n担当\r\n";
  for (const char* button : {"OKBtn", "NOBtn"}) {
    SCOPED_TRACE(button);
    // Restores all three files on each pass, since the pass before has added a line to the
    // guidance text.
    WriteSettingsFiles();
    WriteFile(BText(kClientTreeFile), jump);
    DeleteFile(BText(kDishTreeFile));
    // One answer is enough: the broken client tree raises a message, the missing dish tree does
    // not. It is queued ahead because the message comes while the form is being constructed.
    DialogService().AnswerNextMessage(mrOk);
    Settings([&](TRy_SysMasF* f) {
      EXPECT_EQ(tlMissing, f->DishTreeLoad().State);
      EXPECT_EQ(tlBroken, f->ClientTreeLoad().State);
      f->Memo1->Lines()->Add("追記");
      PressControl(Find<TSpeedButton>(f, button));
    });
    // The level error was shown when the form read the file.
    const TDialogRequest& shown = DialogService().Requests().front();
    EXPECT_EQ(mtError, shown.DlgType);
    EXPECT_NE(AnsiString::npos, shown.Text.find("アイテム \"北地区\" の階層 (2) が不正です"));
    EXPECT_NE(AnsiString::npos, shown.Text.find(kClientTreeFile));
    // Both buttons save, yet the broken file keeps its bytes and the missing one is not created,
    // because no tree was built in the editor.
    EXPECT_EQ(jump, ReadFile(BText(kClientTreeFile)));
    EXPECT_EQ("(missing)", ReadFile(BText(kDishTreeFile)));
    // The rest is saved as ever.
    EXPECT_EQ("指導の基本\r\n*主食\r\nご飯を毎食\r\n追記\r\n", ReadFile(BText(kGuidanceBaseFile)));
    // Drops the recorded requests, so that front() on the next pass is the message of that pass.
    DialogService().Reset();
  }
}

TEST_F(SystemSettingsTest, ATreeBuiltInTheEditorMakesAMissingFileButNeverOverwritesAnUnreadOne) {
  const std::string jump = "主食\r\n\t\tご飯\r\n";
  struct TCase {
    const char* Name;
    bool Missing;
    std::string After;
  };
  // Both cases make the same edit and differ only in how the load went: a missing file becomes
  // "汁物", a broken one keeps its old content.
  const TCase cases[] = {
      {"missing", true, "汁物\r\n"},
      {"level jump", false, jump},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteSettingsFiles();
    if (c.Missing) {
      DeleteFile(BText(kDishTreeFile));
    } else {
      WriteFile(BText(kDishTreeFile), jump);
      // Only the broken file raises a message; an answer queued for the missing one would be left
      // over.
      DialogService().AnswerNextMessage(mrOk);
    }
    Settings([&](TRy_SysMasF* f) {
      // A broken file leaves the tree empty, not filled up to the faulty line.
      EXPECT_EQ(0, f->KonTv->Items()->Count());
      EditDishTree(f, [](TPtreevItemSetF* e) {
        // With no node in the tree, the new one becomes a top-level node, hence "汁物" without a tab
        // in the file.
        PressControl(e->CuteButton1);
        e->LaEd1->SetText("汁物");
        SendKey(e->LaEd1, VK_RETURN);
        PressControl(e->BtnOK);
      });
      EXPECT_EQ("汁物", TreeShape(f->KonTv->Items()));
      PressControl(f->OKBtn);
    });
    EXPECT_EQ(c.After, ReadFile(BText(kDishTreeFile)));
    DialogService().Reset();
  }
}

TEST_F(SystemSettingsTest, ClosingWithoutSavingWritesNothing) {
  WriteSettingsFiles();
  Settings([&](TRy_SysMasF* f) {
    f->Memo1->Lines()->Add("消える行");
    EditDishTree(f, [](TPtreevItemSetF* e) {
      ClickNode(e->TrV, "主菜");
      PressControl(e->CuteButton3);
      PressControl(e->BtnOK);
    });
    // Both the text and the tree have changed, but this button closes without a question, so no
    // answer is queued for one.
    PressControl(f->AboutBtn);
  });
  EXPECT_EQ(kDishTree, ReadFile(BText(kDishTreeFile)));
  EXPECT_EQ("指導の基本\r\n*主食\r\nご飯を毎食\r\n", ReadFile(BText(kGuidanceBaseFile)));
  // Still the fixture's value: CodeMemoSave did not run.
  EXPECT_TRUE(LSelKonTreeLoaded);
}

// Closed by its frame after the text was typed into or a tree edited, the form asks whether to store them:
// OK stores them as "登録" does, NO leaves the files as they were. Unchanged, it closes without a question.
TEST_F(SystemSettingsTest, ClosingByTheFrameAfterAChangeAsksWhetherToStoreIt) {
  const std::string kGuidance = "指導の基本\r\n*主食\r\nご飯を毎食\r\n";
  // The typed text goes after the final line break and gets none of its own, so the expected
  // guidance ends without "\r\n". Deleting "主菜" takes its children "肉" and "魚" with it, which
  // leaves only the branch of "主食".
  const struct {
    const char* Name;
    bool Type;
    bool EditTree;
    bool Ok;
    std::string Guidance;
    std::string DishTree;
  } cases[] = {
      {"text, OK", true, false, true, kGuidance + "野菜を先に", kDishTree},
      {"text, NO", true, false, false, kGuidance, kDishTree},
      {"tree, OK", false, true, true, kGuidance, "主食\r\n\tご飯\r\n\t\t白飯\r\n\tパン\r\n"},
      {"nothing changed", false, false, false, kGuidance, kDishTree},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteSettingsFiles();
    // Makes sure the pass starts from the original text and not from what the previous one stored.
    ASSERT_EQ(kGuidance, ReadFile(BText(kGuidanceBaseFile)));
    bool asked = false;
    Settings([&](TRy_SysMasF* f) {
      if (c.Type) {
        ClickTab(f->TabSheet1);
        ClickAt(f->Memo1);
        // Ctrl+End puts the caret behind the last line break, so the text starts a new line.
        PressKey(VK_END, ssCtrl);
        CommitImeText(f->Memo1, "野菜を先に");
      }
      if (c.EditTree) {
        EditDishTree(f, [](TPtreevItemSetF* e) {
          ClickNode(e->TrV, "主菜");
          PressControl(e->CuteButton3);
          PressControl(e->BtnOK);
        });
      }
      // Queued in every case, including the one that expects no question; whether it ran is seen
      // from asked.
      DialogService().ActOnNextForm<TYesOrNo3F>([&](TYesOrNo3F* q) {
        asked = true;
        EXPECT_NE(AnsiString::npos, q->CkPanel->Caption().find("登録しますか"));
        ClickAt(c.Ok ? static_cast<TControl*>(q->OkBtn) : static_cast<TControl*>(q->NoBtn));
      });
      // Closes the window itself, as its frame does. None of the form's buttons is involved, so
      // FClosingByButton stays false and the query decides.
      f->Widget()->close();
    });
    EXPECT_EQ(c.Type || c.EditTree, asked);
    // Without a question the queued form script is still pending and would fail the check in the
    // fixture's destructor.
    if (!asked) DialogService().Reset();
    EXPECT_EQ(c.Guidance, ReadFile(BText(kGuidanceBaseFile)));
    EXPECT_EQ(c.DishTree, ReadFile(BText(kDishTreeFile)));
  }
}

TEST_F(SystemSettingsTest, AMissingGuidanceTextStartsEmptyWithANoticeAndIsWrittenOnSaving) {
  WriteSettingsFiles();
  DeleteFile(BText(kGuidanceBaseFile));
  // A leftover entry in the shared list; the load has to remove it although there is no file to
  // read.
  GuidanceBaseGroups()->Add("old");
  DialogService().AnswerNextMessage(mrOk);
  Settings([&](TRy_SysMasF* f) {
    EXPECT_EQ(mtWarning, DialogService().Requests().front().DlgType);
    EXPECT_NE(AnsiString::npos, DialogService().Requests().front().Text.find(kGuidanceBaseFile));
    EXPECT_EQ(0, f->Memo1->Lines()->Count());
    // The notice appears twice, in the message box and in the status bar, where it can still be
    // read after the box is closed.
    EXPECT_NE(AnsiString::npos, f->StatusBar1->Panels()->Items(0)->Text().find(kGuidanceBaseFile));
    EXPECT_EQ(0, GuidanceBaseGroups()->Count());
    f->Memo1->SetText("基本\r\n*主食\r\nご飯\r\n*副菜\r\n野菜\r\n");
    PressControl(f->OKBtn);
  });
  EXPECT_EQ("基本\r\n*主食\r\nご飯\r\n*副菜\r\n野菜\r\n", ReadFile(BText(kGuidanceBaseFile)));
  // The shared list follows the saved text.
  ASSERT_LT(0, GuidanceBaseGroups()->Count());
  // The first string collects the group headings: "*主食" and "*副菜" give "主食,副菜". "基本", which stands
  // before the first heading, is not among them.
  EXPECT_EQ("主食,副菜", GuidanceBaseGroups()->Strings(0));
}

TEST_F(SystemSettingsTest, TheRadioGroupsChangeTheSettingsTheMainMenuKeeps) {
  WriteSettingsFiles();
  // Neither 2 nor 1 is the fixture's value (5 and 3), so the choices shown must come from the
  // settings.
  Sys_SelEiyou = 2;
  JpgYokoSizIdx = 1;
  Settings([&](TRy_SysMasF* f) {
    EXPECT_EQ(2, f->SelEiyou_RBtn->ItemIndex());
    EXPECT_EQ(1, f->JpgYokoSzBox->ItemIndex());
    EXPECT_EQ("りん", f->SelEiyou_RBtn->Items()->Strings(6));
    ClickTab(f->TabSheet6);
    // Covers the last and the first item. Every press moves to an item not yet chosen, starting
    // from 2, and the last one leaves 5.
    for (Integer i : {6, 0, 5}) {
      PressControl(f->SelEiyou_RBtn->Buttons(i), mbLeft, 0, 6, 6);
      EXPECT_EQ(i, Sys_SelEiyou);
    }
    ClickTab(f->TabSheet3);
    PressControl(f->JpgYokoSzBox->Buttons(5), mbLeft, 0, 6, 6);
    EXPECT_EQ(5, JpgYokoSizIdx);
    // Closes by the button that drops text and tree changes; the checks below show that the radio
    // choices stay.
    PressControl(f->AboutBtn);
  });
  EXPECT_EQ(5, Sys_SelEiyou);
  EXPECT_EQ(5, JpgYokoSizIdx);

  // A stored width outside the list shows the default 400.
  JpgYokoSizIdx = 9;
  Settings([&](TRy_SysMasF* f) {
    EXPECT_EQ("400", f->JpgYokoSzBox->Items()->Strings(f->JpgYokoSzBox->ItemIndex()));
    PressControl(f->AboutBtn);
  });
}

TEST_F(SystemSettingsTest, ALargeTreeShowsOnlyItsTopLevel) {
  WriteSettingsFiles();
  std::string large;
  // Ten parents with two children each make 30 nodes, and the single last line brings them to 31.
  for (int i = 0; i < 10; ++i) large += "親" + std::to_string(i) + "\r\n\t子a\r\n\t子b\r\n";
  large += "末\r\n";  // 31 nodes
  WriteFile(BText(kDishTreeFile), large);
  Settings([&](TRy_SysMasF* f) {
    EXPECT_EQ(31, f->KonTv->Items()->Count());
    // getNextSibling stays on the top level, so just the 11 root nodes are checked.
    for (TTreeNode* n = f->KonTv->Items()->GetFirstNode(); n != nullptr; n = n->getNextSibling()) {
      EXPECT_FALSE(n->Expanded()) << n->Text();
    }
    PressControl(f->AboutBtn);
  });
}

TEST_F(SystemSettingsTest, TheServingGridEditsItsTable) {
  WriteSettingsFiles();
  // Has to come before the form is made, because its constructor takes the data sources from the
  // data module at that moment.
  OpenDatabase();
  TROVADATable* t = Module->MasSavData_Tb;
  t->Append();
  t->FieldByName("shubetu")->SetAsInteger(1);
  t->FieldByName("Kcal")->SetAsFloat(2000);
  t->Post();
  Settings([&](TRy_SysMasF* f) {
    ClickTab(f->TabSheet4);
    TDBGrid* grid = f->SavGrid;
    ASSERT_EQ(1, grid->DataRowCount());
    // Column 9, counted from 0, is "Kcal" in kServingColumns; column 1 of the code grid below is
    // "m_CdNo".
    EXPECT_EQ("熱量", grid->TitleText(9));
    EXPECT_EQ("2000", grid->CellText(9, 0));
    EXPECT_EQ("順番号", f->CoodGrid->TitleText(1));
    grid->SetFocus();
    grid->SetSelectedField(t->FieldByName("Kcal"));
    grid->ShowEditor();
    ASSERT_NE(nullptr, grid->InplaceEditor());
    grid->InplaceEditor()->SetText("1800");
    // Posting through the navigator stores the text still open in the cell editor. The form then
    // closes without saving, which does not matter to the table.
    f->SavNavigator->BtnClick(nbPost);
    PressControl(f->AboutBtn);
  });
  // A second table component reads the stored record, so the check does not rely on the data
  // module's own buffer.
  TROVADATable check(nullptr);
  check.SetDatabaseName(kDatabaseName);
  check.SetTableName("MasSavData");
  check.Open();
  check.First();
  EXPECT_EQ(1800, check.FieldByName("Kcal")->AsFloat());
}

TEST_F(SystemSettingsTest, TheFormRendersOffscreen) {
  WriteSettingsFiles();
  Settings([&](TRy_SysMasF* f) {
    const std::string grabs = HostPath(savedCurrentDir) + "/grabs/";
    ASSERT_TRUE(SavePng(f, grabs + "system_settings.png"));
    // The first page shows the photo widths with 400 chosen: its button is drawn checked.
    const std::unique_ptr<TBitmap> chosen(GrabControl(f->JpgYokoSzBox->Buttons(3)));
    const std::unique_ptr<TBitmap> other(GrabControl(f->JpgYokoSzBox->Buttons(0)));
    bool differs = false;
    for (Integer y = 0; y < chosen->Height() && !differs; ++y) {
      // Only the left 16 pixels are compared, where the round mark is drawn, so that the differing
      // captions "400" and "900" do not decide the result.
      for (Integer x = 0; x < 16 && !differs; ++x) {
        differs = chosen->Canvas()->Pixels(x, y) != other->Canvas()->Pixels(x, y);
      }
    }
    EXPECT_TRUE(differs);
    ClickTab(f->TabSheet2);
    ASSERT_TRUE(SavePng(f, grabs + "system_settings_trees.png"));
    PressControl(f->AboutBtn);
  });
}

}  // namespace
