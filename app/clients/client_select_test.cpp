/*
 * Drives the client selection window with scripted actions, over a data module whose tables are
 * created in the test's own folder. A test fills the client table through the module, queues what
 * a person would do, and then opens the window; the queued action runs while the window is open
 * and checks its grids, edits and buttons. The returned code and the tables are checked once the
 * window has closed. Window and dialog actions go through the shared DialogService, so an action
 * has to be queued before the call or press that opens its window.
 */
#include "app/clients/client_select.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <string>
#include <memory>
#include <vector>

#include "app/clients/yes_select.h"
#include "app/data_module.h"
#include "base/folders.h"
#include "services/yes_or_no3.h"
#include "base/ini_settings.h"
#include "controls/pl_button.h"
#include "db/components/component_test_fixture.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

// Yomi is in half-width kana and decides the tab and the kana button of a client: ｲﾉｳｴ is listed
// on tab 1 and left by the button ｲ.
struct TClient {
  const char* Code;
  const char* Name;
  const char* Yomi;
};

// Eight clients, enough for the kana panel, in an order the sort must change.
const TClient kClients[] = {
    {"K05", "山田", "ﾔﾏﾀﾞ"}, {"K01", "青木", "ｱｵｷ"}, {"K07", "和田", "ﾜﾀﾞ"}, {"K03", "井上", "ｲﾉｳｴ"},
    {"K06", "頼", "ﾗｲ"},     {"K02", "伊藤", "ｲﾄｳ"}, {"K08", "劉", "ﾘｭｳ"},  {"K04", "加藤", "ｶﾄｳ"},
};

// A program folder with the ten tables made from the schema, holding the clients each test adds.
class ClientSelectTest : public ComponentTest {
 protected:
  // The order counts: a folder must exist before tables are created in it, and the database path
  // must be in the settings before the data module is constructed, because the constructor is not
  // given the path.
  ClientSelectTest() {
    ForceDirectories(folder + "\\prog");
    SetProgramFileName(folder + "\\prog\\Tavelin.exe");
    Db = folder + "\\DBSJ";
    ForceDirectories(Db);
    Session()->SetActive(true);
    CreateSchemaTables(Db, kDefaultTablePassword);
    IniWriteStr("D_M1", "AppDBASEDunit", Db);
    Module = std::make_unique<TD_M1>(nullptr);
    // A program-wide variable, so it is set here instead of keeping what an earlier test left in
    // it.
    KnjCodeKind = 0;
    DialogService().Reset();
  }
  // Runs before the base fixture's destructor, so the module is gone before the base cleans up;
  // the program path is cleared only after the module has been released.
  ~ClientSelectTest() override {
    DialogService().Reset();
    Module.reset();
    SetProgramFileName("");
  }

  // The posted record stays the current one, which the age test uses to edit a client right after
  // adding it. Sex 1 is the value the window shows as 女.
  void AddClient(const AnsiString& Code, const AnsiString& Name, const AnsiString& Yomi) {
    TROVADATable* t = Module->Knj_Tb;
    t->Append();
    t->FieldByName("Kcode")->SetAsString(Code);
    t->FieldByName("Name")->SetAsString(Name);
    t->FieldByName("Yomi")->SetAsString(Yomi);
    t->FieldByName("Sex")->SetAsInteger(1);
    t->Post();
  }
  void AddClients() {
    for (const TClient& c : kClients) AddClient(c.Code, c.Name, c.Yomi);
  }
  // A body record, a target record, a day record with one dish, a weight diary and a medical-history
  // record of the client.
  void AddRecordsOf(const AnsiString& Code) {
    for (const char* name : {"K_Karada", "K_Msav", "K_Ssav", "K_Taijyuu", "K_Byou2"}) {
      std::unique_ptr<TROVADATable> t = OpenTable(name);
      t->Append();
      t->FieldByName("Kcode")->SetAsString(Code);
      t->Post();
      // Read after Post, from the record just written; the dish record below needs this Id as its
      // link.
      if (AnsiString(name) == "K_Ssav") SsavIds.push_back(t->FieldByName("Id")->AsInteger());
    }
    std::unique_ptr<TROVADATable> dishes = OpenTable("K_SsavSub");
    dishes->Append();
    // The dish carries no client code here, only the day record's Id, so a deletion can find it
    // only by way of the day record.
    dishes->FieldByName("K_SsavId")->SetAsInteger(SsavIds.back());
    dishes->Post();
  }
  // The table on its own, without the data module's master links.
  std::unique_ptr<TROVADATable> OpenTable(const AnsiString& Name) {
    auto t = std::make_unique<TROVADATable>(nullptr);
    t->SetDatabaseName(Db);
    t->SetTableName(Name);
    t->Open();
    return t;
  }
  // Compares the field as text, so one scan serves both client codes and numeric ids passed
  // through IntToStr. A value that is not found gives 0.
  Integer CountWhere(const AnsiString& Table, const AnsiString& Field, const AnsiString& Value) {
    std::unique_ptr<TROVADATable> t = OpenTable(Table);
    Integer n = 0;
    for (t->First(); !t->Eof(); t->Next()) n += t->FieldByName(Field)->AsString() == Value ? 1 : 0;
    return n;
  }
  // Ids in the order of the AddRecordsOf calls: with K04 added before K05, entry 0 belongs to K04
  // and entry 1 to K05.
  std::vector<Integer> SsavIds;

  // Runs the selection with Action on the open window; the code it returned.
  static AnsiString Select(std::function<void(TPSeleKokyakuF*)> Action) {
    // Queued first, since the call below returns only after the window has closed. The start value
    // "unset" is no client code, so a call that leaves the code unwritten fails a test that
    // compares it.
    DialogService().ActOnNextForm<TPSeleKokyakuF>(Action, mrCancel);
    AnsiString code = "unset";
    SeleKokyaku_Call(code);
    return code;
  }

  // The change handler is called by hand because assigning TabIndex in the VCL raises no change
  // event.
  static void ChooseTab(TPSeleKokyakuF* f, Integer Tab) {
    f->TabC1->SetTabIndex(Tab);
    f->TabC1Change(f->TabC1);
  }
  // A click on the cell's centre, scrolled into view first.
  static void ClickCell(TStringGrid* Grid, Integer Col, Integer Row) {
    // Scrolls only for a row below the view: with top row 0 and 10 visible rows, rows 0 to 9 need
    // nothing and row 15 is asked for as the top row. The rectangle is taken afterwards because
    // scrolling moves it.
    if (Row >= Grid->TopRow() + Grid->VisibleRowCount()) Grid->SetTopRow(Row);
    const TRect r = Grid->CellRect(Col, Row);
    PressControl(Grid, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // Reads row by row from left to right, so the result is in the list's order, and leaves out
  // empty cells, so its size is the number of names shown.
  static std::vector<AnsiString> NameCells(TPSeleKokyakuF* f) {
    std::vector<AnsiString> names;
    for (Integer r = 0; r < f->Sg2->RowCount(); ++r) {
      for (Integer c = 0; c < f->Sg2->ColCount(); ++c) {
        if (!f->Sg2->Cells(c, r).empty()) names.push_back(f->Sg2->Cells(c, r));
      }
    }
    return names;
  }

  AnsiString Db;
  std::unique_ptr<TD_M1> Module;
};

TEST_F(ClientSelectTest, EachTabListsItsRowSortedAndTheKanaPanelShowsOnKanaTabsOnly) {
  AddClients();
  struct Case {
    Integer Tab;
    std::vector<AnsiString> Names;
    bool Panel;
  };
  // The expected order is that of the readings, not of the codes: 劉 (K08, ﾘｭｳ) comes before 和田
  // (K07, ﾜﾀﾞ). Tabs 11 and 12 match none of these clients and expect an empty list.
  const std::vector<Case> cases = {
      {0, {"青木", "伊藤", "井上", "加藤", "山田", "頼", "劉", "和田"}, false},
      {1, {"青木", "伊藤", "井上"}, true},
      {2, {"加藤"}, true},
      // や takes ｲ and ｴ but neither ﾗ nor ﾘ; わ takes ｲ ｳ ｴ ｦ.
      {8, {"伊藤", "井上", "山田"}, true},
      {9, {"頼", "劉"}, true},
      {10, {"伊藤", "井上", "和田"}, true},
      {11, {}, false},
      {12, {}, false},
  };
  Select([&](TPSeleKokyakuF* f) {
    EXPECT_FALSE(f->PageControl1->Visible());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Tab);
      ChooseTab(f, c.Tab);
      EXPECT_EQ(c.Names, NameCells(f));
      EXPECT_EQ(c.Panel, f->SwPnL->Visible());
    }
    ChooseTab(f, 8);
    // Joining the captions checks the texts and their order in one comparison; ｲ is at index 1,
    // the button the next test presses.
    AnsiString captions;
    for (TShineSpeedButton* b : f->Sbtn) captions += b->Caption();
    EXPECT_EQ("ﾔｲﾕｴﾖ", captions);
  });
}

// Tab 8 lists 伊藤, 井上 and 山田, and the button ｲ drops 山田 because its reading begins with ﾔ. The
// first name left is shown at once, a click on the second moves to it, and OK returns that one.
TEST_F(ClientSelectTest, AKanaButtonNarrowsTheListAndOkReturnsTheShownClient) {
  AddClients();
  const AnsiString code = Select([this](TPSeleKokyakuF* f) {
    ChooseTab(f, 8);
    PressControl(f->Sbtn[1]);  // ｲ
    EXPECT_EQ((std::vector<AnsiString>{"伊藤", "井上"}), NameCells(f));
    EXPECT_EQ("K02", f->E_Cood->Text());
    EXPECT_EQ("伊藤", f->E_Name->Text());
    EXPECT_EQ("ｲﾄｳ", f->E_Yomi->Text());
    EXPECT_EQ("女", f->E_Sex->Text());
    // Client lines start at row 1 of this grid, so two clients fill rows 1 and 2 and row 3 must be
    // empty.
    EXPECT_EQ("K02", f->Sg3->Cells(0, 1));
    EXPECT_EQ("K03", f->Sg3->Cells(0, 2));
    EXPECT_EQ("", f->Sg3->Cells(0, 3));
    // The kana panel stays as it was.
    EXPECT_TRUE(f->SwPnL->Visible());
    ClickCell(f->Sg2, 1, 0);
    EXPECT_EQ("K03", f->E_Cood->Text());
    // The click moves the data module's own client table too, not just the window's edits.
    EXPECT_EQ("K03", Module->Knj_Tb->FieldByName("Kcode")->AsString());
    PressControl(f->RetOkBtn);
  });
  EXPECT_EQ("K03", code);
}

TEST_F(ClientSelectTest, ADoubleClickTakesAPendingCodeThatOkReplacesAndAbortClears) {
  AddClients();
  struct Case {
    const char* Name;
    std::function<void(TPSeleKokyakuF*)> Close;
    const char* Code;
  };
  // Each case starts with K01 shown and K03 pending from the double-click. Closing without a
  // button returns the pending K03, OK puts the shown K01 in its place, and 中止 returns an empty
  // code.
  const std::vector<Case> cases = {
      {"closed by the window", [](TPSeleKokyakuF* f) { f->SetModalResult(mrCancel); }, "K03"},
      {"OK", [](TPSeleKokyakuF* f) { PressControl(f->RetOkBtn); }, "K01"},
      {"中止", [](TPSeleKokyakuF* f) { PressControl(f->RetAboutBtn); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const AnsiString code = Select([&](TPSeleKokyakuF* f) {
      f->DBaseDpCkBox->SetChecked(true);
      f->DBaseDpCkBoxClick(f->DBaseDpCkBox);
      EXPECT_TRUE(f->PageControl1->Visible());
      EXPECT_EQ(5, f->PageControl1->PageCount());
      EXPECT_EQ("変更日", f->DBGrid3->Columns()->Items(0)->Title()->Caption());
      // Row 3 of the list page is the second client after the current one (青木): 井上.
      f->Sg3->SetRow(3);
      f->Sg3->DblClick();
      // The double-click sets only the pending result; the client shown in the edits stays 青木.
      EXPECT_EQ("K03", f->Result);
      EXPECT_EQ("K01", f->E_Cood->Text());
      c.Close(f);
    });
    EXPECT_EQ(c.Code, code);
  }
}

TEST_F(ClientSelectTest, DeletingAsksFirstAndRebuildsTheListWithoutTheClient) {
  AddClients();
  AddRecordsOf("K04");
  AddRecordsOf("K05");
  // The refusal has to come first: it must leave K04 and its records in place for the second
  // round, which deletes them.
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer);
    Select([&](TPSeleKokyakuF* f) {
      ClickCell(f->Sg2, 3, 0);
      // A failed ASSERT returns from this lambda only, so the checks after Select still run.
      ASSERT_EQ("加藤", f->E_Name->Text());
      // Queued from inside the window's own action, before the press, because the press is what
      // opens the question.
      DialogService().ActOnNextForm<TYesOrNo3F>(
          [&](TYesOrNo3F* d) { PressControl(answer ? d->OkBtn : d->NoBtn); });
      PressControl(f->BtnIKanjya_Del);
      EXPECT_EQ(answer ? 7u : 8u, NameCells(f).size());
      const std::vector<AnsiString> names = NameCells(f);
      EXPECT_EQ(!answer, std::find(names.begin(), names.end(), "加藤") != names.end());
    });
    EXPECT_EQ(!answer, KnjLocateByKcode("K04"));
    // None of the client's records is left in any table; the other client keeps all of his.
    for (const char* table : {"K_Karada", "K_Msav", "K_Ssav", "K_Taijyuu", "K_Byou2"}) {
      EXPECT_EQ(answer ? 0 : 1, CountWhere(table, "Kcode", "K04")) << table;
      EXPECT_EQ(1, CountWhere(table, "Kcode", "K05")) << table;
    }
    // The dishes are counted by day record Id: entry 0 is K04's day, entry 1 is K05's, which must
    // keep its dish in both rounds.
    EXPECT_EQ(answer ? 0 : 1, CountWhere("K_SsavSub", "K_SsavId", IntToStr(SsavIds[0])));
    EXPECT_EQ(1, CountWhere("K_SsavSub", "K_SsavId", IntToStr(SsavIds[1])));
  }
  // With no client shown the button asks nothing.
  Module->Knj_Tb->First();
  while (!Module->Knj_Tb->Eof()) Module->Knj_Tb->Delete();
  Select([](TPSeleKokyakuF* f) {
    EXPECT_EQ("", f->E_Cood->Text());
    PressControl(f->BtnIKanjya_Del);
  });
  // The count covers the whole test: 0 means that the window and question actions queued above
  // have been used up.
  EXPECT_EQ(0u, DialogService().PendingFormScripts());
}

TEST_F(ClientSelectTest, TheClientChoiceOfARegisteredClientStoresTheCodeOrGoesBack) {
  AddClients();
  struct Case {
    bool Flag;
    bool Ok;
    Integer Result;
    const char* Code;
  };
  // OK gives 2 and stores the shown first client, K01. Going back leaves the stored code alone and
  // gives 4 without the flag and 9 with it.
  const std::vector<Case> cases = {{false, true, 2, "K01"}, {false, false, 4, "old"}, {true, false, 9, "old"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Flag);
    // Set again in each round, since the first case leaves K01 in this shared variable.
    SelKnjCode = "old";
    // Both actions are queued up front because the choice and the client window open within the
    // one call below.
    DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) {
      const TRect r = f->SeLMenue->ItemRect(1);
      PressControl(f->SeLMenue, mbLeft, 0, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
    DialogService().ActOnNextForm<TPSeleKokyakuF>(
        [&](TPSeleKokyakuF* f) { PressControl(c.Ok ? f->RetOkBtn : f->RetAboutBtn); });
    EXPECT_EQ(c.Result, SeleKokyakuChoice_Call(c.Flag));
    EXPECT_EQ(c.Code, SelKnjCode);
  }
}

TEST_F(ClientSelectTest, AClientWithoutABirthdayShowsItsStoredAgeAndAnUnknownAgeShowsEmpty) {
  AddClient("K01", "青木", "ｱｵｷ");
  // Edits 青木, still the current record after its Post; 伊藤 is added later and gets no age.
  Module->Knj_Tb->Edit();
  Module->Knj_Tb->FieldByName("Tosi")->SetAsInteger(40);
  Module->Knj_Tb->Post();
  AddClient("K02", "伊藤", "ｲﾄｳ");
  std::vector<AnsiString> ages;
  Select([&](TPSeleKokyakuF* f) {
    // The name clicked, as a person picks a client; the list beside shows the clients' lines.
    const TRect cell = f->Sg2->CellRect(0, 0);
    ClickAt(f->Sg2, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    EXPECT_EQ("K01", f->E_Cood->Text());
    // Pairs the code in column 0 with the age in column 3, so an unknown age shows as "K02:" with
    // nothing after the colon.
    for (Integer r = 1; r <= 2; ++r) ages.push_back(f->Sg3->Cells(0, r) + ":" + f->Sg3->Cells(3, r));
  });
  EXPECT_EQ((std::vector<AnsiString>{"K01:40", "K02:"}), ages);
}

TEST_F(ClientSelectTest, BeyondNinetyNamesTheGridGrowsAndTheStatusBarCounts) {
  // %.3d pads to three digits, so 7 gives C007 and the order as text equals the order as numbers.
  // The readings are alike and cannot tell the clients apart.
  for (Integer i = 0; i < 95; ++i) AddClient(Format("C%.3d", {i}), Format("名%.3d", {i}), "ｱ");
  Select([](TPSeleKokyakuF* f) {
    // Six names go in a row, so 90 fill 15 rows and 95 need 16. The last name has index 94 = 15 *
    // 6 + 4, which puts it in column 4 of row 15 and leaves column 5 empty.
    EXPECT_EQ(16, f->Sg2->RowCount());
    EXPECT_EQ("名094", f->Sg2->Cells(4, 15));
    EXPECT_EQ("95 / 95 名", f->StatusBar1->Panels()->Items(0)->Text());
    ClickCell(f->Sg2, 4, 15);
    EXPECT_EQ("C094", f->E_Cood->Text());
    // An empty cell keeps the last client shown.
    ClickCell(f->Sg2, 5, 15);
    EXPECT_EQ("C094", f->E_Cood->Text());
  });
}

TEST_F(ClientSelectTest, TheGrabShowsTheNamesOfTheTabAndTheNameEditColouredUnderOk) {
  AddClients();
  Select([](TPSeleKokyakuF* f) {
    ChooseTab(f, 1);
    // The pointer has to be over OK before the picture is taken, as the edit's colour is expected
    // only while it is there.
    MouseEnterControl(f->RetOkBtn);
    // Beside the other grabs of the folder's tests, not in the test's own folder that goes with it.
    const std::string file = std::string(TAVELIN_TEST_SANDBOX) + "/grabs/client_select.png";
    ASSERT_TRUE(SavePng(f, file));
    QImage png;
    ASSERT_TRUE(png.load(QString::fromStdString(file), "PNG"));
    const TPoint origin = f->ClientToScreen(Point(0, 0));
    // Picture pixels count from the top left of the form's client area, so a control's point goes
    // to screen coordinates and the form's origin is taken off.
    auto at = [&](TControl* c, Integer X, Integer Y) {
      const TPoint p = c->ClientToScreen(Point(X, Y));
      return QColorToColor(png.pixelColor(p.X - origin.X, p.Y - origin.Y));
    };
    // Dark pixels of a name in the first three cells of the tab あ, none in the fourth.
    auto inked = [&](Integer Col) {
      // Two pixels are left out on each side to keep the grid lines out of the count. A pixel is
      // dark when its three colour bytes add up to less than 200: a grey of 0x40 gives 192 and
      // counts, 0x50 gives 240 and does not.
      const TRect r = f->Sg2->CellRect(Col, 0);
      Integer n = 0;
      for (Integer y = r.Top + 2; y < r.Bottom - 2; ++y) {
        for (Integer x = r.Left + 2; x < r.Right - 2; ++x) {
          const TColor c = at(f->Sg2, x, y);
          n += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 200 ? 1 : 0;
        }
      }
      return n;
    };
    for (Integer col = 0; col < 3; ++col) EXPECT_GT(inked(col), 5) << col;
    EXPECT_EQ(0, inked(3));
    EXPECT_TRUE(f->SwPnL->Visible());
    // A TColor holds blue, green and red from the high byte down, so 0xAAC6FF is red FF, green C6,
    // blue AA.
    EXPECT_EQ(static_cast<TColor>(0xAAC6FF), at(f->E_Name, 3, 3));
    MouseLeaveControl(f->RetOkBtn);
    // Grabbed afresh after the pointer has left, since the saved picture still has the hover
    // colour.
    std::unique_ptr<TBitmap> grab(GrabControl(f->E_Name));
    EXPECT_EQ(static_cast<TColor>(0xDFDFDF), grab->Canvas()->Pixels(3, 3));
  });
}

}  // namespace
