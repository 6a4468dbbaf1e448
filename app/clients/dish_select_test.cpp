/*
 * Drives the dish selection window as a person would, against a database of starter dishes and a
 * small class tree. Open queues an action, LSelKon_Call shows the window and runs it, and the test
 * then checks the call's result and the global ChosenRyouri. The window object LSelKonF outlives
 * an opening, so its class, name text and last search carry over to the next one within a test.
 * CookCache, CookHitList and CookCount are shared with the window, and the tests read them to
 * judge a search.
 */
#include "app/clients/dish_select.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>

#include "app/clients/class_tree.h"
#include "app/clients/dish_cache_test_fixture.h"
#include "services/table_helpers.h"
#include "controls/shine_speed_button.h"
#include "controls/smart_grid.h"
#include "controls/tab_control_ex.h"
#include "controls/tr_view.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

// A small class tree: three groups of leaves.
const char* const kTreeLines[] = {"料理区分", "\t主食", "\t主菜", "\t副菜", "食材", "\t穀類",
                                  "\t肉",     "\t魚",   "器",     "\t大皿", "\t茶碗"};

// Writes the class tree file before a window can exist and clears the loaded flag, so that a tree
// kept from an earlier test is not used again. The destructor deletes the window, which may be
// null, and puts back ShortDateFormat, because creating the window changes that global.
class DishSelectTest : public StarterDishesTest {
 protected:
  DishSelectTest() {
    TStringList tree;
    for (const char* line : kTreeLines) tree.Add(line);
    tree.SaveToFile(BTextFolder + "\\料理分類.tvt");
    LSelKonTreeLoaded = false;
    SavedDateFormat = ShortDateFormat;
  }
  ~DishSelectTest() override {
    delete LSelKonF;
    ShortDateFormat = SavedDateFormat;
  }

  // Opens the dish selection and runs Action on it; the result of the opening.
  static Integer Open(const AnsiString& Class, const AnsiString& Code, std::function<void(TLSelKonF*)> Action,
                      bool Hint = false) {
    // The action has to be queued before the call, since LSelKon_Call returns only after the
    // window has closed. An action that presses no result button ends with mrCancel, for which the
    // call gives 2.
    DialogService().ActOnNextForm<TLSelKonF>(Action, mrCancel);
    return LSelKon_Call(Class, Code, Hint);
  }

  // The middle of the rectangle in the control's own coordinates, which keeps the press away from
  // edges shared with a neighbouring tab, row or cell.
  static TPoint Centre(const TRect& R) { return Point((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }
  static void Press(TControl* Control, const TRect& R) {
    const TPoint p = Centre(R);
    PressControl(Control, mbLeft, 0, p.X, p.Y);
  }
  static void ChooseTab(TLSelKonF* f, const AnsiString& Caption) {
    Press(f->TabControlEx1, f->TabControlEx1->TabRect(f->TabControlEx1->Tabs()->IndexOf(Caption)));
  }
  static void ChoosePage(TLSelKonF* f, Integer Page) { Press(f->PageEx, f->PageEx->TabRect(Page)); }
  // A double click on the node: the first press selects it and starts the delay, the second comes in time.
  static void DoubleClickNode(TLSelKonF* f, const AnsiString& Text) {
    // The search stops at the first node with this text, so the texts in the test tree have to be
    // unique.
    TTreeNode* node = nullptr;
    for (Integer i = 0; i < f->KonTv->Items()->Count() && node == nullptr; ++i) {
      if (f->KonTv->Items()->Item(i)->Text() == Text) node = f->KonTv->Items()->Item(i);
    }
    ASSERT_NE(nullptr, node) << Text;
    // A node under a closed parent or scrolled out of view has no usable rectangle, so it is
    // brought into view before DisplayRect is asked.
    node->MakeVisible();
    Press(f->KonTv, node->DisplayRect(false));
    f->KonTv->OnDblClick(f->KonTv);
  }
  // A click on the row: the press reaches the view's frame, so the selection the view's own rows would make
  // is made first.
  static void ClickItem(TListView* List, Integer Row) {
    // Scrolling comes first, because the rectangle pressed below is the row's place at that
    // moment.
    List->Items()->Item(Row)->MakeVisible(false);
    List->SetItemIndex(Row);
    Press(List, List->Items()->Item(Row)->DisplayRect(drBounds));
  }
  // Turns a hit's index into a cell, counting along the rows: with six columns, index 8 is column
  // 2 of row 1. The grid scrolls only when that row is out of view, since CellRect serves for
  // visible cells.
  static void ClickCell(TSmartGrid* Grid, Integer Index) {
    const Integer col = Index % Grid->ColCount();
    const Integer row = Index / Grid->ColCount();
    if (row < Grid->TopRow() || row >= Grid->TopRow() + Grid->VisibleRowCount()) Grid->SetTopRow(row);
    Press(Grid, Grid->CellRect(col, row));
  }
  // Each caption is followed by a bar, so comparing with one name and its bar also proves that the
  // list holds exactly one row.
  static AnsiString ListText(TListView* List) {
    AnsiString text;
    for (Integer i = 0; i < List->Items()->Count(); ++i) text += List->Items()->Item(i)->Caption() + "|";
    return text;
  }
  // Gives the first row with exactly this caption, or -1. On the first page of hits the row is
  // also the hit's index, which the tests use to find the same dish in the picture grid.
  static Integer RowOf(TListView* List, const AnsiString& Name) {
    for (Integer i = 0; i < List->Items()->Count(); ++i) {
      if (List->Items()->Item(i)->Caption() == Name) return i;
    }
    return -1;
  }
  // Looks up each hit's dish through CookHitIndex and searches its class text for Word as a
  // substring. No hits at all count as a failure, so a search that finds nothing cannot pass by
  // accident.
  static bool AllHold(const AnsiString& Word) {
    for (Integer i = 0; i < CookHitList.Count(); ++i) {
      if (CookCache[CookHitIndex(i)].Bunrui.find(Word) == AnsiString::npos) return false;
    }
    return CookHitList.Count() > 0;
  }
  // Sets the mode as the person does, through the radio group.
  static void SetMode(TLSelKonF* f, Integer Mode) { f->LselKonSW_Btn->SetItemIndex(Mode); }

  AnsiString SavedDateFormat;
};

TEST_F(DishSelectTest, TheStapleClassFindsTheRiceByTabNamePartAndPictureGridAndOkHandsItBack) {
  AnsiString code;
  const Integer result = Open("主食", "", [&](TLSelKonF* f) {
    EXPECT_EQ("主食", f->CBoxBunrui->Text());
    EXPECT_TRUE(AllHold("主食"));
    // Kept as the measure for the tab below, which has to leave fewer rows than the class alone.
    const Integer all = f->Lv3->Items()->Count();
    EXPECT_GE(RowOf(f->Lv3, "ご飯（中盛り）"), 0);
    // The caption's first number is the rows shown, padded to six places; the second is the count
    // of all cached dishes, not of the hits.
    EXPECT_EQ(Format("%6d/%d 件", {all, CookCount}), f->MaxLb->Caption());
    // The reading ｺﾞﾊﾝ is under the tab ｶ; the name part narrows to one dish.
    ChooseTab(f, "ｶ");
    EXPECT_LT(f->Lv3->Items()->Count(), all);
    EXPECT_GE(RowOf(f->Lv3, "ご飯（中盛り）"), 0);
    EXPECT_LT(RowOf(f->Lv3, "おにぎり"), 0);
    ClickAt(f->RNameCBox);
    CommitImeText(f->RNameCBox, "中盛り");
    ASSERT_EQ("ご飯（中盛り）|", ListText(f->Lv3));
    // The table row: 主食 ... 果実, the five groups' total, the energy and the nutrient (potassium).
    TStrings* sub = f->Lv2->Items()->Item(0)->SubItems();
    ASSERT_EQ(8, sub->Count());
    // This dish counts only as a staple, so its first group and the total of the five groups are
    // both 1.5.
    EXPECT_EQ("1.5", sub->Strings(0));
    EXPECT_EQ("1.5", sub->Strings(5));
    EXPECT_EQ("234", sub->Strings(6));
    // One click on the picture chooses it (mode 0); the form stays open until OK.
    SetMode(f, 0);
    ChoosePage(f, 2);
    ASSERT_EQ(2, f->PageEx->ActivePageIndex());
    ClickCell(f->SG1, 0);
    EXPECT_EQ("0011002", ChosenRyouri.Rcode);
    // A modal result of 0 means the window is still open: choosing a dish fills ChosenRyouri but
    // does not close it.
    EXPECT_EQ(0, f->ModalResult());
    // Copied while the window is open, so that the checks after the call can tell the choice made
    // by the click from what remains after OK.
    code = ChosenRyouri.Rcode;
    PressControl(f->BtnOK);
  });
  EXPECT_EQ(1, result);
  EXPECT_EQ("0011002", code);
  EXPECT_EQ("0011002", ChosenRyouri.Rcode);
  EXPECT_EQ("ご飯（中盛り）", ChosenRyouri.Rname);
  // The record carries the numbers that the table row showed as text: slot 1 is the staple group,
  // slot 8 the energy.
  EXPECT_EQ(1.5, ChosenRyouri.Val[1]);
  EXPECT_EQ(234, ChosenRyouri.Val[8]);
}

TEST_F(DishSelectTest, TreeLeavesChooseOnePerGroupAndTheRiceComesByDoubleClickInTheTable) {
  const Integer result = Open("-", "", [&](TLSelKonF* f) {
    EXPECT_EQ("", f->CBoxBunrui->Text());
    EXPECT_EQ(CookCount, f->Lv3->Items()->Count());
    // 主菜 and 主食 share the parent 料理区分, which is group 0, so the second choice replaces the first.
    // 茶碗 lies under 器, group 2, and is therefore added to the class text.
    DoubleClickNode(f, "主菜");
    EXPECT_EQ("主菜,", f->CBoxBunrui->Text());
    DoubleClickNode(f, "主食");
    EXPECT_EQ("主食,", f->CBoxBunrui->Text());
    DoubleClickNode(f, "茶碗");
    EXPECT_EQ("主食,茶碗,", f->CBoxBunrui->Text());
    EXPECT_TRUE(AllHold("主食"));
    EXPECT_TRUE(AllHold("茶碗"));
    // Leaves are stored by absolute index in the tree, parents included: 料理区分 is 0, 主食 is 1 and 主菜
    // is 2.
    EXPECT_TRUE(f->GroupSets().Has(0, 1));
    EXPECT_FALSE(f->GroupSets().Has(0, 2));
    // Mode 1: a click only selects, a double click chooses.
    SetMode(f, 1);
    EXPECT_EQ("料理を選択し、ダブルクリック！", f->StatusBar1->Panels()->Items(0)->Text());
    ChoosePage(f, 0);
    const Integer row = RowOf(f->Lv2, "ご飯（中盛り）");
    ASSERT_GE(row, 0);
    ClickItem(f->Lv2, row);
    // An Id of 0 means that no dish is chosen yet; the single click in mode 1 must leave it so.
    EXPECT_EQ(0, ChosenRyouri.Id);
    f->Lv2->OnDblClick(f->Lv2);
    EXPECT_EQ("0011002", ChosenRyouri.Rcode);
    // The row chosen stays selected on the other pages.
    ChoosePage(f, 1);
    EXPECT_EQ(row, f->Lv3->ItemIndex());
    ChoosePage(f, 2);
    // Turns the grid's cell back into a hit index, six pictures to a row, to compare it with the
    // table's row.
    EXPECT_EQ(row, f->SG1->Row() * 6 + f->SG1->Col());
    // Leaving the leaf again leaves only the bowl.
    DoubleClickNode(f, "主食");
    EXPECT_EQ("茶碗,", f->CBoxBunrui->Text());
    PressControl(f->BtnOK);
  });
  EXPECT_EQ(1, result);
  EXPECT_EQ("0011002", ChosenRyouri.Rcode);
}

TEST_F(DishSelectTest, ClassPresetsMarkTheirWordsAndTheClearingsEmptyTheClass) {
  Open("-", "", [&](TLSelKonF* f) {
    // Starting on the picture page makes the later check meaningful: choosing a preset has to lead
    // back to page 0.
    ChoosePage(f, 2);
    f->CBoxBunrui->SetItemIndex(0);
    // Setting ItemIndex from code raises no OnSelect, so the handler is called by hand.
    f->CBoxBunrui->OnSelect(f->CBoxBunrui);
    EXPECT_EQ("肉,主菜,大皿", f->CBoxBunrui->Text());
    EXPECT_EQ(0, f->PageEx->ActivePageIndex());
    // The marked text follows the order of the tree and ends with a comma, while the class box
    // keeps the order in which the preset lists its words.
    EXPECT_EQ("主菜,肉,大皿,", TreeMarkedText(f->KonTv));
    EXPECT_TRUE(AllHold("肉"));
    EXPECT_TRUE(AllHold("大皿"));
    const Integer fills = f->FillCount();
    // A right-button release only clears the class and the marks; the clear button searches again.
    PressControl(f->KonTv, mbRight);
    EXPECT_EQ("", f->CBoxBunrui->Text());
    EXPECT_EQ("", TreeMarkedText(f->KonTv));
    // An unchanged fill count proves that no search ran, although the class text has changed.
    EXPECT_EQ(fills, f->FillCount());
    f->CBoxBunrui->SetText("肉");
    PressControl(f->TreeClearBtn);
    EXPECT_EQ("", f->CBoxBunrui->Text());
    // The text was set to 肉 just before without a search, so exactly one more fill comes from the
    // clear button.
    EXPECT_EQ(fills + 1, f->FillCount());
    EXPECT_EQ(CookCount, f->Lv3->Items()->Count());
  });
}

TEST_F(DishSelectTest, OneClickChoosesInModeZeroAndTheButtonsGiveTheirResults) {
  struct {
    const char* Button;
    Integer Result;
  } cases[] = {{"BtnNO", 3}, {"BtnRetry", 4}, {"BtnOK", 1}};
  // Each button gets its own opening with the same dish chosen, so only the button can account for
  // the different results.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Button);
    const Integer result = Open("主食", "", [&](TLSelKonF* f) {
      SetMode(f, 0);
      ChoosePage(f, 1);
      const Integer row = RowOf(f->Lv3, "おにぎり");
      ASSERT_GE(row, 0);
      ClickItem(f->Lv3, row);
      EXPECT_EQ("おにぎり", ChosenRyouri.Rname);
      PressControl(Find<TControl>(f, c.Button));
    });
    EXPECT_EQ(c.Result, result);
  }
  // Closed otherwise: 2, with the choice of this opening cleared at its start; the hint asks for a similar
  // dish.
  AnsiString hint;
  EXPECT_EQ(2, Open("", "", [&](TLSelKonF* f) { hint = f->StatusBar1->Panels()->Items(1)->Text(); }, true));
  EXPECT_EQ(0, ChosenRyouri.Id);
  EXPECT_EQ("該当する料理がない時は、類似する料理で代用して下さい。", hint);
}

TEST_F(DishSelectTest, APresetCodeSelectsItsRowAndAnEmptyClassKeepsTheLastOpeningsSearch) {
  // No button is pressed here, so the window closes as cancelled; the class still has to be
  // remembered for the opening below.
  Open("主食", "0011004", [&](TLSelKonF* f) {
    ASSERT_EQ(0, f->PageEx->ActivePageIndex());
    ASSERT_NE(nullptr, f->Lv2->Selected());
    EXPECT_EQ("おにぎり", f->Lv2->Selected()->Caption());
  });
  Open("", "", [&](TLSelKonF* f) {
    EXPECT_EQ("主食", f->CBoxBunrui->Text());
    const Integer fills = f->FillCount();
    // The same tab, name, class, code and page: the views are not filled again.
    PressControl(f->ClearMojNameBtn);
    EXPECT_EQ(fills, f->FillCount());
    ClickAt(f->RNameCBox);
    CommitImeText(f->RNameCBox, "ご飯");
    EXPECT_EQ(fills + 1, f->FillCount());
  });
  // "-" empties the class and takes the new code; a code that matches no dish selects nothing.
  Open("-", "nothing", [&](TLSelKonF* f) {
    EXPECT_EQ("", f->CBoxBunrui->Text());
    // No row is remembered, so a row from an earlier opening cannot pass for the one that matches
    // the new code.
    EXPECT_EQ(-1, f->RememberedRow());
    // The name box keeps its text across openings.
    EXPECT_EQ("ご飯", f->RNameCBox->Text());
  });
}

TEST_F(DishSelectTest, AnEditedOrDeletedDishShowsAtTheNextOpening) {
  // This opening reads the dishes before they change, so the later one has to notice the edit and
  // the deletion instead of showing what was read here.
  Open("主食", "", nullptr);
  // Locating moves the dish table to the record, and the edit or deletion that follows acts on
  // that current record.
  ASSERT_TRUE(CookLocate("Rcode", Variant("0011002")));
  Dishes()->Edit();
  Dishes()->FieldByName("Shushoku")->SetAsFloat(1.8);
  Dishes()->FieldByName("Rname")->SetAsString("ご飯,中盛り");
  Dishes()->Post();
  ASSERT_TRUE(CookLocate("Rcode", Variant("0011004")));
  Dishes()->Delete();
  // The empty class keeps 主食 from the first opening, so both dishes would still be hits if nothing
  // had changed.
  Open("", "", [&](TLSelKonF* f) {
    ChoosePage(f, 0);
    EXPECT_LT(RowOf(f->Lv2, "おにぎり"), 0);
    const Integer row = RowOf(f->Lv2, "ご飯,中盛り");
    ASSERT_GE(row, 0);
    EXPECT_EQ("1.8", f->Lv2->Items()->Item(row)->SubItems()->Strings(0));
    // A name holding a comma still chooses its own dish.
    f->SelectView(row);
    EXPECT_EQ("0011002", ChosenRyouri.Rcode);
    PressControl(f->BtnOK);
  });
  EXPECT_EQ(1.8, ChosenRyouri.Val[1]);
}

TEST_F(DishSelectTest, HitsArePagedByThreeHundred) {
  struct {
    Integer Dishes;
    bool Panel;
    Integer Pages;
    Integer LastPageRows;
  } cases[] = {{300, false, 0, 300}, {301, true, 2, 1}, {600, true, 2, 300}, {601, true, 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Dishes);
    // Replaces the cached dishes by made-up ones, which gives exact hit counts. CookCount and the
    // loaded flag have to be set along with the list, because the window relies on all three.
    CookCache.clear();
    for (Integer i = 0; i < c.Dishes; ++i) {
      TSelRyouri0 dish;
      // Ids start at 1, since 0 stands for no dish chosen. Codes start at D0000, so a dish's code
      // shows its place in the list.
      dish.Id = i + 1;
      dish.Rcode = Format("D%.4d", {i});
      dish.Rname = Format("料理%.4d", {i});
      dish.Rkana = "ﾘｮｳﾘ";
      dish.Values = ",,,,,,,,,,,,,,,,,";
      CookCache.push_back(dish);
    }
    CookCount = c.Dishes;
    CookCacheLoaded = true;
    Open("-", "", [&](TLSelKonF* f) {
      // From the second case on, the search equals that of the opening before, and an equal search
      // does not fill the views again. Forgetting it forces the fill with the new dishes.
      f->ForgetLastSearch();
      f->KMojSearch();
      EXPECT_EQ(c.Panel, f->RgOverPn->Visible());
      // The page box stays empty when one page is enough, so 300 dishes expect 0 entries and not
      // 1.
      EXPECT_EQ(c.Pages, f->RgOverCbox->Items()->Count());
      EXPECT_EQ(std::min(c.Dishes, 300), f->Lv3->Items()->Count());
      if (c.Pages > 0) {
        // Page labels count from 0: with 301 dishes the box holds two entries and the last reads
        // P.1.
        EXPECT_EQ(Format("P.%d", {c.Pages - 1}), f->RgOverCbox->Items()->Strings(c.Pages - 1));
        f->RgOverCbox->SetItemIndex(c.Pages - 1);
        f->RgOverCbox->OnSelect(f->RgOverCbox);
      }
      EXPECT_EQ(c.LastPageRows, f->Lv3->Items()->Count());
      // The first number is the rows of this page and not the hits: 301 dishes give 1/301 on the
      // last page.
      EXPECT_EQ(Format("%6d/%d 件", {c.LastPageRows, c.Dishes}), f->MaxLb->Caption());
      // The first row of the last page is the hit at that page's start.
      f->SelectView(0);
      // With 601 dishes the last page is 2, so its first row is hit 600, code D0600. Without a
      // page box the maximum keeps the start at 0.
      EXPECT_EQ(Format("D%.4d", {std::max(0, c.Pages - 1) * 300}), ChosenRyouri.Rcode);
    });
  }
}

TEST_F(DishSelectTest, SettingsAreReadAtCreationAndWrittenAtTheEnd) {
  // A stored 2 is neither of the two modes and has to be read as mode 0, as checked below.
  IniWriteShort("LSelKonF", "LSelKon", 2);
  IniWriteShort("LSelKonF", "LSelKonPNo", 1);
  // Created directly and not through LSelKon_Call, so that only the constructor's work is checked.
  LSelKonF = new TLSelKonF(nullptr);
  EXPECT_EQ("yy/mm/dd", ShortDateFormat);
  // The daily record's lookup now reads the cache as the window does.
  EXPECT_EQ(1.5, DishFromCache("0011002").Val[1]);
  EXPECT_EQ(static_cast<Integer>(CookCache.size()), CookCount);
  EXPECT_GT(CookCount, 100);
  EXPECT_EQ(0, LSelKonF->SelectMode());
  EXPECT_EQ(1, LSelKonF->PageEx->ActivePageIndex());
  LSelKonF->LselKonSW_Btn->SetItemIndex(1);
  LSelKonF->PageEx->SetActivePageIndex(2);
  // Deleting the window writes the settings and sets the global pointer to null, so the fixture's
  // own delete does not free it twice.
  delete LSelKonF;
  EXPECT_EQ(nullptr, LSelKonF);
  EXPECT_EQ(1, IniReadShort("LSelKonF", "LSelKon", 0));
  EXPECT_EQ(2, IniReadShort("LSelKonF", "LSelKonPNo", 0));
  // A second window proves that the values written can be read back; the fixture's destructor
  // frees it.
  LSelKonF = new TLSelKonF(nullptr);
  EXPECT_EQ(1, LSelKonF->SelectMode());
}

TEST_F(DishSelectTest, TheGrabShowsTheOrangeFrameOnTheChosenPictureAndTheCounts) {
  // A picture for the rice in the program's picture folder.
  {
    TBitmap picture;
    picture.SetSize(40, 30);
    // A plain green fill gives the grab one known colour to look for inside the picture.
    picture.Canvas()->Brush()->SetColor(static_cast<TColor>(0x00C000));
    picture.Canvas()->FillRect(Rect(0, 0, 40, 30));
    picture.SaveToFile(BDataFolder + "\\rice.bmp");
  }
  ASSERT_TRUE(CookLocate("Rcode", Variant("0011002")));
  Dishes()->Edit();
  Dishes()->FieldByName("Gazou")->SetAsString("rice.bmp");
  Dishes()->Post();
  Open("主食", "", [&](TLSelKonF* f) {
    ChoosePage(f, 2);
    const Integer index = RowOf(f->Lv3, "ご飯（中盛り）");
    ASSERT_GE(index, 0);
    ClickCell(f->SG1, index);
    EXPECT_EQ("0011002", ChosenRyouri.Rcode);
    MouseEnterControl(f->BtnOK);
    EXPECT_EQ(clRed, f->BtnOK->ActiveColors()->GradColor());
    const std::string file = std::string(TAVELIN_TEST_SANDBOX) + "/grabs/dish_select.png";
    ASSERT_TRUE(SavePng(f, file));
    QImage png;
    ASSERT_TRUE(png.load(QString::fromStdString(file), "PNG"));
    const TPoint origin = f->ClientToScreen(Point(0, 0));
    // Reads the grab's pixel at a point of a control. The picture starts at the form's client
    // corner, so the point goes to screen coordinates and that corner's position is taken off.
    auto at = [&](TControl* c, Integer X, Integer Y) {
      const TPoint p = c->ClientToScreen(Point(X, Y));
      return QColorToColor(png.pixelColor(p.X - origin.X, p.Y - origin.Y));
    };
    const TRect cell = f->SG1->CellRect(index % 6, index / 6);
    // TColor holds blue, green, red from the high byte down, so 0x4080FF is red FF, green 80, blue
    // 40: orange. The frame is sampled 3 pixels from the cell's left edge, the picture near its
    // top centre.
    EXPECT_EQ(static_cast<TColor>(0x4080FF), at(f->SG1, cell.Left + 3, (cell.Top + cell.Bottom) / 2));
    EXPECT_EQ(static_cast<TColor>(0x00C000), at(f->SG1, (cell.Left + cell.Right) / 2, cell.Top + 10));
    // Another cell has no frame.
    const TRect other = f->SG1->CellRect((index + 1) % 6, (index + 1) / 6);
    EXPECT_NE(static_cast<TColor>(0x4080FF), at(f->SG1, other.Left + 3, (other.Top + other.Bottom) / 2));
    EXPECT_EQ(Format("%6d/%d 件", {f->Lv3->Items()->Count(), CookCount}), f->MaxLb->Caption());
  });
}

}  // namespace
