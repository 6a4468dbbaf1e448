// The daily record's main road under a person's hands, every input through the window system: the survey
// day chosen, a meal picture clicked into the dish selection, a dish chosen there on each of its pages (the
// table, the names, the pictures) by a click, the arrows moving the highlight, "OK" putting the dish into
// the day; and a day's serving multiplier pressed on a dish row.
#include "app/days/daily_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <vector>

#include "app/clients/dish_select.h"
#include "app/clients/photo_frame.h"
#include "app/clients/yes_select.h"
#include "app/days/daily_record_test_fixture.h"
#include "controls/tab_control_ex.h"
#include "controls/shine_speed_button.h"
#include "controls/ct_grid.h"
#include "controls/s_grid2.h"
#include "controls/smart_grid.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/jvcl/items_panel.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/user_input.h"

namespace {

TPoint CentreOfRect(const TRect& R) { return Point((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

class DailyRecordInputTest : public DailyRecordFixture {
 protected:
  // Opens the screen on today (the first opening's survey-day menu answered by a click on "today") and runs
  // Action on it; it closes with Cancel, its unsaved rows left unsaved ("NO" pressed in the label dialog).
  void OpenToday(std::function<void(TRy_CkDayF*)> Action) {
    DialogService().ActOnNextForm<TRy_CkDayF>(
        [Action](TRy_CkDayF* f) {
          Action(f);
          if (f->SaveBtn->Visible()) {
            DialogService().ActOnNextForm<TYesInpF>([](TYesInpF* d) { ClickAt(d->NOBtn); });
          }
        },
        mrCancel);
    if (!FDayAsked) {
      DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) {
        const TPoint today = CentreOfRect(f->SeLMenue->ItemRect(0));
        ClickAt(f->SeLMenue, today.X, today.Y);
      });
      FDayAsked = true;
    }
    CkDay_Call(kDailyRecordClient, 1, 0);
  }
  bool FDayAsked = false;

  // The dish selection's page shown by a click on its tab.
  static void ClickPage(TLSelKonF* f, Integer Page) {
    const TPoint tab = CentreOfRect(f->PageEx->TabRect(Page));
    ClickAt(f->PageEx, tab.X, tab.Y);
    ASSERT_EQ(Page, f->PageEx->ActivePageIndex());
  }
  // The row of the page that is highlighted (the picture page: the cell's index).
  static Integer Highlighted(TLSelKonF* f, Integer Page) {
    switch (Page) {
      case 0: return f->Lv2->ItemIndex();
      case 1: return f->Lv3->ItemIndex();
      default: return f->SG1->Row() * f->SG1->ColCount() + f->SG1->Col();
    }
  }
  // A click on the dish of the page's row.
  static void ClickDish(TLSelKonF* f, Integer Page, Integer Row) {
    TRect r;
    TControl* view = nullptr;
    if (Page == 0 || Page == 1) {
      TListView* list = Page == 0 ? f->Lv2 : f->Lv3;
      r = list->Items()->Item(Row)->DisplayRect(drBounds);
      view = list;
    } else {
      r = f->SG1->CellRect(Row % f->SG1->ColCount(), Row / f->SG1->ColCount());
      view = f->SG1;
    }
    const TPoint at = CentreOfRect(r);
    ClickAt(view, at.X, at.Y);
  }
};

// On each page: a click highlights the dish and chooses it, the arrows move the highlight on and back, and
// "OK" puts the chosen dish into the day's row (never an empty row).
TEST_F(DailyRecordInputTest, ADishClickedOnEachPageOfTheDishSelectionGoesIntoTheDay) {
  const struct {
    const char* Name;
    Integer Page;
    Integer Row;       // the dish's row among the hits
    Word Next, Back;   // the arrows that move the highlight to the next row and back
    Integer NextRow;   // where the first arrow moves it
  } kPages[] = {{"table", 0, 1, VK_DOWN, VK_UP, 2},
                {"names", 1, 1, VK_DOWN, VK_UP, 2},
                {"pictures", 2, 1, VK_RIGHT, VK_LEFT, 2}};
  for (const auto& p : kPages) {
    SCOPED_TRACE(p.Name);
    AnsiString chosen;
    Integer next = -1;
    OpenToday([&](TRy_CkDayF* f) {
      DialogService().ActOnNextForm<TLSelKonF>([&](TLSelKonF* s) {
        ClickPage(s, p.Page);
        ASSERT_GT(s->Lv3->Items()->Count(), p.NextRow);
        const AnsiString name = s->Lv3->Items()->Item(p.Row)->Caption();
        ClickDish(s, p.Page, p.Row);
        EXPECT_EQ(p.Row, Highlighted(s, p.Page));
        EXPECT_EQ(name, ChosenRyouri.Rname);
        // The chosen dish sends the pointer to "OK".
        EXPECT_TRUE(PtInRect(s->BtnOK->ClientRect(), s->BtnOK->ScreenToClient(Mouse->CursorPos())));
        PressKey(p.Next);
        EXPECT_EQ(p.NextRow, Highlighted(s, p.Page));
        PressKey(p.Back);
        EXPECT_EQ(p.Row, Highlighted(s, p.Page));
        chosen = name;
        ClickAt(s->BtnOK);
      });
      ClickAt(f->RowImg[1]);
      next = f->SGrid1->Row();
      EXPECT_EQ(chosen, f->SGrid1->Cells(0, 1));
      EXPECT_EQ(DishFromCache(ShokujiWork[1].Rcode).Rname, chosen);
    });
    EXPECT_FALSE(chosen.empty());
    EXPECT_EQ(2, next);  // the next row is current after the dish was placed
    delete LSelKonF;
    LSelKonF = nullptr;
    InitMatrix(ShokujiWork);
  }
}

// "OK" pressed in the dish selection before a dish was chosen: the window stays open and says so, and the
// day's row keeps the dish it held (left with "NO" by a person who sees nothing was chosen).
TEST_F(DailyRecordInputTest, OkWithoutAChosenDishLeavesTheDaysRowAsItWas) {
  OpenToday([&](TRy_CkDayF* f) {
    AnsiString placed;
    DialogService().ActOnNextForm<TLSelKonF>([&](TLSelKonF* s) {
      ClickPage(s, 1);
      placed = s->Lv3->Items()->Item(1)->Caption();
      ClickDish(s, 1, 1);
      ClickAt(s->BtnOK);
    });
    ClickAt(f->RowImg[1]);
    ASSERT_FALSE(placed.empty());
    ASSERT_EQ(placed, f->SGrid1->Cells(0, 1));
    const AnsiString code = ShokujiWork[1].Rcode;

    AnsiString said;
    DialogService().ActOnNextForm<TLSelKonF>(
        [&](TLSelKonF* s) {
          ClickAt(s->BtnOK);
          said = s->StatusBar1->Panels()->Items(0)->Text();
        },
        mrAbort);
    ClickAt(f->RowImg[1]);
    EXPECT_EQ("料理が選択されていません。", said);
    EXPECT_EQ(placed, f->SGrid1->Cells(0, 1));
    EXPECT_EQ(code, ShokujiWork[1].Rcode);
  });
}

// A dish placed in a row (clicked in the dish selection, taken with "OK"), its row chosen by a click on its
// cell, then "1/2" of the multiplier pressed: the row's dish is halved.
TEST_F(DailyRecordInputTest, AMultiplierPressedOnADishRowHalvesTheDish) {
  OpenToday([&](TRy_CkDayF* f) {
    AnsiString name;
    DialogService().ActOnNextForm<TLSelKonF>([&](TLSelKonF* s) {
      ClickPage(s, 1);
      ASSERT_GT(s->Lv3->Items()->Count(), 0);
      name = s->Lv3->Items()->Item(0)->Caption();
      ClickDish(s, 1, 0);
      ClickAt(s->BtnOK);
    });
    ClickAt(f->RowImg[7]);
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(name, f->SGrid1->Cells(0, 7));
    const TPoint cell = CentreOfRect(f->SGrid1->CellRect(0, 7));
    ClickAt(f->SGrid1, cell.X, cell.Y);
    ASSERT_EQ(7, f->SGrid1->Row());
    const TPoint half = CentreOfRect(f->RyouHenkanBtn->ItemRect(4));
    ASSERT_EQ(f->RyouHenkanBtn, ControlUnder(f->RyouHenkanBtn, half.X, half.Y));
    ClickAt(f->RyouHenkanBtn, half.X, half.Y);
    EXPECT_EQ(name + "*1/2", f->SGrid1->Cells(0, 7));
  });
}

// Fruit on the three fruit rows of the meals, each chosen through its row's picture: a bar of the spinning
// top fills the whole servings of the total the screen shows, rounded half to even, and never contradicts it
// (0.7 + 1.4 + 1.4 shows 3.5 and fills 4 columns; 2.1 + 2.2 + 2.2 shows 6.5 and fills 6). Each case is
// left unsaved, so that the next opening starts from an empty day.
TEST_F(DailyRecordInputTest, TheSpinningTopFillsTheShownTotalRoundedHalfToEven) {
  const struct {
    double Servings[3];
    const char* Shown;
    Integer Filled;
  } cases[] = {
      {{0.7, 1.4, 1.4}, "3.5", 4},
      {{2.1, 2.2, 2.2}, "6.5", 6},
      {{0.5, 1, 1}, "2.5", 2},
      {{1.5, 1, 1}, "3.5", 4},
  };
  // The dishes are in the master before the dish selection first lists the class.
  std::vector<std::vector<AnsiString>> codes;
  Integer code = 9001;
  for (const auto& c : cases) {
    codes.emplace_back();
    for (double servings : c.Servings) {
      const AnsiString rcode = "005" + IntToStr(code++);
      TROVADATable* t = Dishes();
      t->Append();
      t->FieldByName("Rcode")->SetAsString(rcode);
      t->FieldByName("Rname")->SetAsString("果物" + rcode);
      t->FieldByName("Fruit")->SetAsFloat(servings);
      t->FieldByName("Kcal")->SetAsFloat(50);
      t->FieldByName("Bunrui")->SetAsString("果物");
      t->Post();
      codes.back().push_back(rcode);
    }
  }
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.Shown);
    OpenToday([&](TRy_CkDayF* f) {
      const Integer rows[] = {6, 12, 18};
      for (Integer i = 0; i < 3; ++i) {
        ChooseDish(codes[k][i]);
        ClickAt(f->RowImg[rows[i]]);
      }
      EXPECT_EQ(c.Shown, Trim(f->SGrid2->Cells(5, 6)));
      EXPECT_EQ(c.Filled, f->CtGrid[4]->FixedCols());
    });
  }
}

// The snack frame shows two pictures, K1 and K2, one for each snack row: a click on either, with a dish
// chosen, places the dish on its row; the frame shows no picture that places nothing.
TEST_F(DailyRecordInputTest, EverySnackPictureShownPlacesItsDishOnItsRow) {
  OpenToday([&](TRy_CkDayF* f) {
    TGzDispFm* snack = f->GzDispFm[3];
    std::vector<AnsiString> shown;
    for (Integer i = 0; i < 8; ++i) {
      if (snack->Img[i]->Visible() && snack->Img[i]->Parent()->Visible()) shown.push_back(snack->Lab[i]->Caption());
    }
    EXPECT_EQ((std::vector<AnsiString>{"K1", "K2"}), shown);
    const struct {
      const char* Label;
      const char* Code;
      Integer Row;
    } cases[] = {{"K1", "0011002", 19}, {"K2", "0021001", 20}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Label);
      TImage* picture = nullptr;
      for (Integer i = 0; i < 8; ++i) {
        if (snack->Lab[i]->Caption() == c.Label) picture = snack->Img[i];
      }
      ASSERT_NE(nullptr, picture);
      ASSERT_EQ(picture, ControlUnder(picture));
      ChooseDish(c.Code);
      ClickAt(picture);
      EXPECT_EQ(DishFromCache(c.Code).Rname, f->SGrid1->Cells(0, c.Row));
    }
  });
}

}  // namespace
