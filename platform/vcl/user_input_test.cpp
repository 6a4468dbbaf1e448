// Input as a person gives it, through the window system to the widget under the pointer or with the focus:
// what the helper finds and delivers, and that every item view hears presses, releases, double clicks,
// wheel turns and keys through its viewport while its events fire once each.
#include "platform/vcl/user_input.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/memory_dataset_test_util.h"
#include "platform/rtl/format.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/rich_edit.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/tree_view.h"

namespace {

// The failures Act reports, held back from the test that runs it.
std::vector<std::string> FailuresOf(const std::function<void()>& Act) {
  // Declared outside the inner block because the reporter writes into it and the messages are read
  // from it after the reporter has gone.
  testing::TestPartResultArray results;
  {
    // While this object lives, gtest hands the failures of this thread to results instead of to
    // the running test. Its destructor puts the former reporter back, so the block must close
    // before the caller makes checks of its own, or their failures would be swallowed too.
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    Act();
  }
  std::vector<std::string> messages;
  // Each message is copied into a string, since results and the text it holds end with this
  // function.
  for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
  return messages;
}

// Fixes the left button and no shift keys, and puts the point where ClickAt has it, so that the
// cases below read alike.
void PressControlAt(TControl* Control, Integer X, Integer Y) { PressControl(Control, mbLeft, 0, X, Y); }
void SendKeyTo(TWinControl* Control, Word Key) { SendKey(Control, Key); }

// The division is whole: edges 0 and 25 give 12. The result is in the coordinates of R, which the
// tests pass on as client coordinates of the view.
TPoint CentreOf(const TRect& R) { return Point((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

// What a control's mouse events said, in order.
struct TMouseLog {
  std::vector<AnsiString> Events;
  // Replaces the control's four mouse handlers with ones that append to Events. They hold the
  // address of this log, so it must not be copied or moved after the call, and no mouse event may
  // reach the control once the log is gone.
  void Watch(TControl* Control) {
    // A press that carries ssDouble is logged under a name of its own, so a test can tell the
    // second press of a double click from a plain one.
    Control->OnMouseDown = [this](TObject*, TMouseButton, TShiftState Shift, Integer, Integer) {
      Events.push_back((Shift & ssDouble) ? "down2" : "down");
    };
    Control->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, Integer, Integer) { Events.push_back("up"); };
    Control->OnClick = [this](TObject*) { Events.push_back("click"); };
    Control->OnDblClick = [this](TObject*) { Events.push_back("dbl"); };
  }
  // Compares whole entries, so counting "down" leaves out "down2".
  int Count(const AnsiString& Event) const {
    int n = 0;
    for (const AnsiString& e : Events) n += e == Event ? 1 : 0;
    return n;
  }
  // Joins the entries with commas and none in front: down, click and up give "down,click,up". An
  // empty log gives "", which the tests use for a control that heard nothing.
  AnsiString Text() const {
    AnsiString text;
    for (const AnsiString& e : Events) text += (text.empty() ? "" : ",") + e;
    return text;
  }
};

// A form with a panel that holds a button and two edits, left unshown by SetUp: a test can add
// controls before it shows the form, and one test needs it hidden. The names matter, because the
// failure texts are matched against paths such as InputForm.Panel1.Button1.
class UserInputTest : public testing::Test {
 protected:
  void SetUp() override {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetName("InputForm");
    Form->SetClientWidth(480);
    Form->SetClientHeight(360);
    Panel = new TPanel(Form.get());
    Panel->SetName("Panel1");
    Panel->SetParent(Form.get());
    Panel->SetBounds(10, 10, 300, 200);
    Button = new TButton(Form.get());
    Button->SetName("Button1");
    // The form is the owner but the panel is the parent, so the bounds count from the panel's
    // corner: the button covers x 20 to 120 and y 20 to 50 there.
    Button->SetParent(Panel);
    Button->SetBounds(20, 20, 100, 30);
    Edit = new TEdit(Form.get());
    Edit->SetName("Edit1");
    Edit->SetParent(Panel);
    Edit->SetBounds(20, 80, 150, 24);
    Other = new TEdit(Form.get());
    Other->SetName("Edit2");
    Other->SetParent(Panel);
    Other->SetBounds(20, 120, 150, 24);
  }
  void TearDown() override {
    // Panel, Button, Edit and Other belong to the form and are not to be used after this.
    Form.reset();
    DialogService().Reset();
  }

  std::unique_ptr<TForm> Form;
  TPanel* Panel = nullptr;
  TButton* Button = nullptr;
  TEdit* Edit = nullptr;
  TEdit* Other = nullptr;
};

TEST_F(UserInputTest, TheWidgetUnderAPointIsTheDeepestChildThereAndOnlyItHearsTheClick) {
  Form->Show();
  EXPECT_EQ(Button->Widget(), WidgetUnder(Button));
  // (70, 35) on the panel is the button's centre: 20 + 100 / 2 and 20 + 30 / 2.
  EXPECT_EQ(Button, ControlUnder(Panel, 70, 35));
  // (250, 150) is clear of the children: the widest, the edits, end at x 170, and the lowest ends
  // at y 144.
  EXPECT_EQ(Panel, ControlUnder(Panel, 250, 150));
  TMouseLog button, panel;
  button.Watch(Button);
  panel.Watch(Panel);
  // The panel's point over the button is the button's: the click goes there, and the test that meant the
  // panel hears of it.
  const std::vector<std::string> failures = FailuresOf([this]() { ClickAt(Panel, 70, 35); });
  // ASSERT rather than EXPECT, since the next line reads failures[0] and must not run on an empty
  // vector.
  ASSERT_EQ(1u, failures.size());
  EXPECT_NE(std::string::npos, failures[0].find("InputForm.Panel1 lies under InputForm.Panel1.Button1")) << failures[0];
  // OnClick comes between OnMouseDown and OnMouseUp, not after the release.
  EXPECT_EQ("down,click,up", button.Text());
  EXPECT_EQ("", panel.Text());
  ClickAt(Panel, 250, 150);
  EXPECT_EQ("down,click,up", panel.Text());
  // Still the three events of the first click, so the second one left the button alone.
  EXPECT_EQ(3u, button.Events.size());
}

TEST_F(UserInputTest, AControlNotOnAShownFormTakesNoInput) {
  TMouseLog button;
  button.Watch(Button);
  // The form was never shown. ClickAt reports that as a test failure, whereas WidgetUnder below
  // throws.
  const std::vector<std::string> failures = FailuresOf([this]() { ClickAt(Button); });
  ASSERT_EQ(1u, failures.size());
  EXPECT_NE(std::string::npos, failures[0].find("InputForm.Panel1.Button1 is not on a shown form")) << failures[0];
  EXPECT_EQ("", button.Text());
  EXPECT_THROW(WidgetUnder(Edit), std::logic_error);
}

// Where a press meant for a control lands, and what the test hears of it: a control under a later sibling
// or past the edge of its panel cannot be pressed, one whose centre the panel's edge hides is pressed at
// its nearest visible point, and keys meant for a control without the focus go where the focus is.
TEST_F(UserInputTest, APressReachesOnlyAControlAPersonCanSeeAndSaysWhatLiesOverTheOthers) {
  auto* cover = new TButton(Form.get());
  cover->SetName("Cover");
  cover->SetParent(Panel);
  cover->SetBounds(10, 15, 60, 40);  // made after Button1, so above it over its left part
  auto* past = new TButton(Form.get());
  past->SetName("Past");
  past->SetParent(Panel);
  past->SetBounds(320, 20, 60, 30);  // beyond the panel's 300 pixels
  auto* edge = new TButton(Form.get());
  edge->SetName("Edge");
  edge->SetParent(Panel);
  // It spans x 260 to 340 on a panel 300 wide, so only its left half shows and the press has to
  // land left of its centre.
  edge->SetBounds(260, 160, 80, 30);  // its centre at x 300, on the panel's edge
  Form->Show();
  TMouseLog button, covering, beyond, onEdge;
  button.Watch(Button);
  covering.Watch(cover);
  beyond.Watch(past);
  onEdge.Watch(edge);
  // The cases run in order on one form. Fault and Heard are independent: a press on the covered
  // part fails the test and still clicks the cover. Cover spans x 10 to 70 of the panel, so the
  // button's point (20, 15), at panel x 40, lies beneath it, and (80, 15), at panel x 100, is
  // free.
  const struct {
    const char* Name;
    std::function<void()> Act;
    const char* Fault;  // nullptr: none
    TMouseLog* Heard;   // who hears the click; nullptr: nobody
  } cases[] = {
      {"the covered part", [&]() { PressControlAt(Button, 20, 15); },
       "InputForm.Panel1.Button1 lies under InputForm.Panel1.Cover", &covering},
      {"the part in view", [&]() { PressControlAt(Button, 80, 15); }, nullptr, &button},
      {"past the panel", [&]() { ClickAt(past); },
       "InputForm.Panel1.Past cannot be seen: it lies outside the visible area of InputForm.Panel1", nullptr},
      {"the centre on the edge", [&]() { ClickAt(edge); }, nullptr, &onEdge},
      {"keys without the focus",
       [&]() {
         ClickAt(Edit);
         // The click before this gave Edit the focus, so the key meant for Other lands in Edit.
         // Without Shift it types a small "a", which is checked after the loop.
         SendKeyTo(Other, 'A');
       }, "the keys go to InputForm.Panel1.Edit1, not to InputForm.Panel1.Edit2", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The logs are shared by the cases, so each starts from empty ones.
    for (TMouseLog* log : {&button, &covering, &beyond, &onEdge}) log->Events.clear();
    const std::vector<std::string> failures = FailuresOf(c.Act);
    if (c.Fault == nullptr) {
      EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures[0]);
    } else {
      // A wrong count ends the whole test here, and the cases after this one do not run.
      ASSERT_EQ(1u, failures.size());
      EXPECT_NE(std::string::npos, failures[0].find(c.Fault)) << failures[0];
    }
    for (TMouseLog* log : {&button, &covering, &beyond, &onEdge}) {
      // At most one log may hold the click. When Heard is nullptr no log matches it, so all four
      // must be empty.
      EXPECT_EQ(log == c.Heard ? "down,click,up" : "", log->Text());
    }
  }
  EXPECT_EQ("a", Edit->Text()) << "the key went where the focus is";
  EXPECT_EQ("", Other->Text());
}

TEST_F(UserInputTest, AClickFocusesTheEditAndKeysAndCommitsGoWhereTheFocusIs) {
  Form->Show();
  ClickAt(Edit);
  EXPECT_EQ(Edit, FocusedControl());
  EXPECT_EQ(Edit, Form->ActiveControl());
  TypeText("Ab1.5");
  EXPECT_EQ("Ab1.5", Edit->Text());
  // Takes away the last character typed, the "5", and leaves the caret after the point, where the
  // commit below then writes.
  PressKey(VK_BACK);
  EXPECT_EQ("Ab1.", Edit->Text());
  EXPECT_TRUE(CommitText("食事"));
  EXPECT_EQ("Ab1.食事", Edit->Text());
  PressKey(VK_TAB);
  // Tab moves on to the next edit of the panel and types nothing into the one it leaves.
  EXPECT_EQ(Other, Form->ActiveControl());
  TypeText("x");
  EXPECT_EQ("x", Other->Text());
  PressKey(VK_TAB, ssShift);
  EXPECT_EQ(Edit, Form->ActiveControl());
  // A button takes no input-method text: nothing is delivered.
  ClickAt(Button);
  EXPECT_EQ(Button, FocusedControl());
  EXPECT_FALSE(CommitText("食事"));
}

TEST_F(UserInputTest, TwoClicksInQuickSuccessionAreADoubleClickAndTwoSingleClicksAreNot) {
  // A control reports double clicks only with csDoubleClicks in its style. It is or-ed in so that
  // the panel keeps its other flags.
  Panel->SetControlStyle(Panel->ControlStyle() | csDoubleClicks);
  Form->Show();
  TMouseLog panel;
  panel.Watch(Panel);
  ClickAt(Panel, 250, 150);
  ClickAt(Panel, 250, 150);
  // Two ClickAt calls at one point with no wait between them must still count as two single
  // clicks.
  EXPECT_EQ(0, panel.Count("dbl"));
  panel.Events.clear();
  DoubleClickAt(Panel, 250, 150);
  // OnDblClick fires before the OnMouseDown of the second press, and that press brings no second
  // OnClick.
  EXPECT_EQ("down,click,up,dbl,down2,up", panel.Text());
}

TEST_F(UserInputTest, AClickInARichEditPutsTheCaretUnderThePointerAndFiresItsEventsOnce) {
  auto* rich = new TRichEdit(Form.get());
  rich->SetParent(Form.get());
  rich->SetBounds(10, 220, 300, 120);
  rich->Lines()->Add("abc");
  rich->Lines()->Add("defgh");
  Form->Show();
  TMouseLog log;
  log.Watch(rich);
  // Position 7 is inside "defgh", so the 3 expected below, the length of "abc", can only come from
  // the click.
  rich->SetSelStart(7);
  // Far right of the first line: the caret goes to its end.
  ClickAt(rich, 250, 5);
  EXPECT_EQ(3, rich->SelStart());
  EXPECT_EQ("down,click,up", log.Text());
  EXPECT_EQ(rich, Form->ActiveControl());
}

// ---- Item views ------------------------------------------------------------------------------------------

constexpr Integer kRows = 40;

// One kind of item view: how it is made with kRows rows named "料理 n", where row n lies, which row is
// chosen, and what a turn of the wheel moves.
struct TItemViewKind {
  const char* Name;
  // Makes and fills the view with the form as its owner; Place sets the parent, name and bounds.
  std::function<TWinControl*(TForm*)> Make;
  // The row is counted from 0, and the rectangle is in the view's client coordinates. Ask for it
  // once the form is shown.
  std::function<TRect(TWinControl*, Integer)> RowRect;
  // Counted from 0 like RowRect, so a test can compare it with the row it clicked.
  std::function<Integer(TWinControl*)> Chosen;
  // A number that grows as the view moves down. Its unit differs by kind (scroll bar value, top
  // row, current row, record id), so compare it only with an earlier value of the same view.
  std::function<Integer(TWinControl*)> WheelMark;
};

// The cast is unchecked: View's widget must be a QAbstractScrollArea.
Integer ScrollOf(TWinControl* View) {
  return static_cast<QAbstractScrollArea*>(View->Widget())->verticalScrollBar()->value();
}

AnsiString RowName(Integer Row) { return Format("料理 %d", {Row}); }

// Runs the same input over each kind of view. The dataset and its source are shared by all kinds
// of a test, while the form is made anew for each, so a test puts the dataset back on its first
// record after every kind.
class ItemViewInputTest : public testing::Test {
 protected:
  ItemViewInputTest() {
    Dishes.Columns = {{"Id", ftAutoInc, 0, false}, {"Name", ftString, 20, false}};
    Dishes.Open();
    // Id is passed empty for the dataset to number. The data grid's functions below count on ids
    // from 1, so row i has id i + 1.
    for (Integer i = 0; i < kRows; ++i) Dishes.AppendRecord({Variant(), Variant(RowName(i))});
    // Appending leaves the dataset on a late record; the data grid has to start at row 0.
    Dishes.First();
    Source.SetDataSet(&Dishes);
  }
  ~ItemViewInputTest() override { DialogService().Reset(); }

  // The functions of a kind cast the view to that kind's own class, so pass them only what its
  // Make returned. The data grid's capture this, so the list must not outlive the fixture.
  std::vector<TItemViewKind> Kinds() {
    std::vector<TItemViewKind> kinds;
    kinds.push_back({"list view",
                     [](TForm* f) {
                       auto* v = new TListView(f);
                       v->SetViewStyle(vsReport);
                       v->Columns()->Add()->SetCaption("料理名");
                       v->Columns()->Items(0)->SetWidth(200);
                       for (Integer i = 0; i < kRows; ++i) v->Items()->Add()->SetCaption(RowName(i));
                       return v;
                     },
                     [](TWinControl* v, Integer r) {
                       return static_cast<TListView*>(v)->Items()->Item(r)->DisplayRect(drBounds);
                     },
                     [](TWinControl* v) { return static_cast<TListView*>(v)->ItemIndex(); }, ScrollOf});
    kinds.push_back({"list box",
                     [](TForm* f) {
                       auto* v = new TListBox(f);
                       for (Integer i = 0; i < kRows; ++i) v->Items()->Add(RowName(i));
                       return v;
                     },
                     [](TWinControl* v, Integer r) { return static_cast<TListBox*>(v)->ItemRect(r); },
                     [](TWinControl* v) { return static_cast<TListBox*>(v)->ItemIndex(); },
                     [](TWinControl* v) { return static_cast<TListBox*>(v)->TopIndex(); }});
    kinds.push_back({"tree view",
                     [](TForm* f) {
                       auto* v = new TTreeView(f);
                       // Each node is added without a parent, so the tree is flat and a node's
                       // absolute index is its row.
                       for (Integer i = 0; i < kRows; ++i) v->Items()->Add(nullptr, RowName(i));
                       return v;
                     },
                     [](TWinControl* v, Integer r) {
                       return static_cast<TTreeView*>(v)->Items()->Item(r)->DisplayRect(false);
                     },
                     [](TWinControl* v) {
                       TTreeNode* node = static_cast<TTreeView*>(v)->Selected();
                       // -1 stands for no selection, which no row number can equal.
                       return node == nullptr ? -1 : node->AbsoluteIndex();
                     },
                     [](TWinControl* v) {
                       TTreeNode* top = static_cast<TTreeView*>(v)->TopItem();
                       return top == nullptr ? -1 : top->AbsoluteIndex();
                     }});
    kinds.push_back({"string grid",
                     [](TForm* f) {
                       auto* v = new TStringGrid(f);
                       v->SetColCount(2);
                       // With no fixed columns or rows, grid row r is data row r and column 0
                       // holds the names.
                       v->SetFixedCols(0);
                       v->SetFixedRows(0);
                       v->SetRowCount(kRows);
                       for (Integer i = 0; i < kRows; ++i) v->SetCells(0, i, RowName(i));
                       return v;
                     },
                     [](TWinControl* v, Integer r) { return static_cast<TStringGrid*>(v)->CellRect(0, r); },
                     [](TWinControl* v) { return static_cast<TStringGrid*>(v)->Row(); },
                     [](TWinControl* v) { return static_cast<TStringGrid*>(v)->Row(); }});
    kinds.push_back({"data grid",
                     [this](TForm* f) {
                       auto* v = new TDBGrid(f);
                       // Without dgEditing no cell editor opens over the grid, so clicks and keys
                       // stay with the grid itself.
                       v->SetOptions(v->Options() & ~dgEditing);
                       v->SetDataSource(&Source);
                       return v;
                     },
                     [](TWinControl* v, Integer r) {
                       auto* g = static_cast<TDBGrid*>(v);
                       return g->CellRect(1, 1 + r);  // past the indicator column and the titles
                     },
                     [this](TWinControl*) { return Dishes.FieldByName("Id")->AsInteger() - 1; },
                     [this](TWinControl*) { return Dishes.FieldByName("Id")->AsInteger(); }});
    return kinds;
  }

  // The view alone on a shown form, 300 x 200 at (10, 10).
  TWinControl* Place(const TItemViewKind& Kind) {
    // The new form is built before the old one is destroyed by the assignment. Views from an
    // earlier call are dead from here on.
    Form = std::make_unique<TForm>(nullptr);
    Form->SetClientWidth(400);
    Form->SetClientHeight(300);
    TWinControl* view = Kind.Make(Form.get());
    view->SetName("View");
    view->SetParent(Form.get());
    view->SetBounds(10, 10, 300, 200);
    // Shown last, with the view in place, because the input helpers refuse a control whose form is
    // not shown.
    Form->Show();
    return view;
  }

  // Members are destroyed in reverse order: the form with its grid goes first, then the source,
  // then the dataset, so nothing is left pointing at a dataset that has gone.
  TMemoryDataSet Dishes;
  TDataSource Source{nullptr};
  std::unique_ptr<TForm> Form;
};

TEST_F(ItemViewInputTest, AClickChoosesTheRowUnderThePointerAndFiresEachMouseEventOnce) {
  for (const TItemViewKind& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    TWinControl* view = Place(kind);
    TMouseLog log;
    log.Watch(view);
    const TPoint at = CentreOf(kind.RowRect(view, 2));
    ClickAt(view, at.X, at.Y);
    EXPECT_EQ(2, kind.Chosen(view));
    EXPECT_EQ(1, log.Count("down"));
    EXPECT_EQ(1, log.Count("click"));
    EXPECT_EQ(1, log.Count("up"));
    EXPECT_EQ(0, log.Count("dbl"));
    // The press lands on an inner widget of the view, yet the form must name the view itself as
    // its active control.
    EXPECT_EQ(view, Form->ActiveControl());
    // The data grid's click moved the shared dataset; this takes it back to row 0.
    Dishes.First();
  }
}

TEST_F(ItemViewInputTest, ADoubleClickChoosesTheRowAndFiresOneDoubleClick) {
  for (const TItemViewKind& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    TWinControl* view = Place(kind);
    TMouseLog log;
    log.Watch(view);
    const TPoint at = CentreOf(kind.RowRect(view, 3));
    DoubleClickAt(view, at.X, at.Y);
    EXPECT_EQ(3, kind.Chosen(view));
    EXPECT_EQ(1, log.Count("dbl"));
    EXPECT_EQ(1, log.Count("down"));
    EXPECT_EQ(1, log.Count("down2"));
    // Both presses are released, so there are two "up" entries beside one "down" and one "down2".
    EXPECT_EQ(2, log.Count("up"));
    Dishes.First();
  }
}

TEST_F(ItemViewInputTest, ArrowKeysMoveTheChoiceOfTheClickedView) {
  for (const TItemViewKind& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    TWinControl* view = Place(kind);
    const TPoint at = CentreOf(kind.RowRect(view, 1));
    // The click does two things the keys need: it chooses row 1 and gives the view the focus. Two
    // steps down then reach row 3, and one up goes back to 2.
    ClickAt(view, at.X, at.Y);
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    EXPECT_EQ(3, kind.Chosen(view));
    PressKey(VK_UP);
    EXPECT_EQ(2, kind.Chosen(view));
    Dishes.First();
  }
}

TEST_F(ItemViewInputTest, TheWheelTurnedDownMovesTheViewOn) {
  for (const TItemViewKind& kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    TWinControl* view = Place(kind);
    const Integer before = kind.WheelMark(view);
    const TPoint at = CentreOf(kind.RowRect(view, 1));
    // No click comes first: the wheel goes to the view under the pointer, whether or not it has
    // the focus.
    WheelAt(view, at.X, at.Y, -1);
    // Only the direction is checked, since one notch moves each kind by a different amount.
    EXPECT_GT(kind.WheelMark(view), before);
    Dishes.First();
  }
}

}  // namespace
