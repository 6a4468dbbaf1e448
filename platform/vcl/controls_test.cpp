/*
 * Drives windowed and painted controls through their public calls and simulated mouse and key
 * input, then checks bounds, inherited looks, focus and the order of events. The fixture gives a
 * test a fresh form to build a control tree on; where input or focus is involved the test shows
 * the form, acts, and compares the outcome. Probe classes play the part of real controls: they log
 * focus changes, or claim a dialog key or a caption shortcut. Event logs are compared whole, so a
 * missing, extra or reordered event fails the test. Hint, shortcut and cursor tests need no form
 * and run without the fixture.
 */
#include "platform/vcl/controls.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

// Unless a test sets its own size, the expected rectangles are worked out from the 400 x 300
// client area made here. The fixture owns the form, and the form owns the panels and probes that
// are created with it as owner.
class ControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(400);
    form->SetClientHeight(300);
  }
  void TearDown() override {
    // A dialog answer or form script still queued means that a dialog the test prepared for never
    // opened. The counts are taken before Reset() so that it cannot hide a leftover, and they are
    // EXPECT rather than ASSERT so that the cleanup below runs even when they fail.
    EXPECT_EQ(DialogService().PendingMessageAnswers(), 0u);
    EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
    form.reset();
    DialogService().Reset();
  }

  // The form owns the panel, whatever Parent it is placed on, so a test need not delete it. Size
  // is a height for top and bottom panels and a width for left and right ones; for alClient it is
  // not used.
  TPanel* NewPanel(TWinControl* Parent, TAlign Align, Integer Size) {
    auto* panel = new TPanel(form.get());
    panel->SetParent(Parent);
    panel->SetBevelOuter(bvNone);
    // The size is set before the alignment, so the panel already has its final thickness when it
    // is first put in its place.
    if (Align == alTop || Align == alBottom) panel->SetHeight(Size);
    if (Align == alLeft || Align == alRight) panel->SetWidth(Size);
    panel->SetAlign(Align);
    return panel;
  }

  std::unique_ptr<TForm> form;
};

// A windowed control that takes part in tab order and writes down what happens to it.
class TProbe : public TCustomControl {
 public:
  // AOwner and Parent may both be null, as for a probe on the stack that belongs to no form.
  TProbe(TComponent* AOwner, TWinControl* Parent, const AnsiString& AName, std::vector<std::string>* Log)
      : TCustomControl(AOwner), FLog(Log) {
    SetName(AName);
    SetParent(Parent);
    SetTabStop(true);
    // Keys typed while it is focused come to it, as to an edit.
    SetTakesFocus(true);
    // Name() is read when the event fires, not here. A test that assigns its own handler replaces
    // this one and must write its own log entry.
    OnEnter = [this](TObject*) { FLog->push_back("enter " + Name()); };
    OnExit = [this](TObject*) { FLog->push_back("exit " + Name()); };
  }

 private:
  // Borrowed from the test. The probes of one test share it, so entries from different controls
  // stand in the order in which they happened.
  std::vector<std::string>* FLog;
};

// Takes Enter as a default button does: only with no Shift, Ctrl or Alt held.
class TDefaultProbe : public TProbe {
 public:
  using TProbe::TProbe;
  // Returning true uses the key up: a plain Enter then gives a click and no key down or key press.
  // Other keys, and Enter with a modifier, get the answer of the base class.
  bool CMDialogKey(Word Key, TShiftState Shift) override {
    if (Key == VK_RETURN && Shift == 0) {
      Click();
      return true;
    }
    return TProbe::CMDialogKey(Key, Shift);
  }
};

// The top and bottom panels take their strips first, so 300 - 50 - 40 leaves the middle one 210
// high, from 50 to 260. Inside it 100 on the left and 60 on the right leave 100 to 340 for the
// rest. Bounds are relative to the parent, which is why the inner panels start at 0 and not at 50.
TEST_F(ControlsTest, NestedAlignedPanelsShareTheClientAreaTopBottomLeftThenClient) {
  TPanel* top = NewPanel(form.get(), alTop, 50);
  TPanel* bottom = NewPanel(form.get(), alBottom, 40);
  TPanel* middle = NewPanel(form.get(), alClient, 0);
  TPanel* side = NewPanel(middle, alLeft, 100);
  TPanel* rest = NewPanel(middle, alClient, 0);
  TPanel* right = NewPanel(middle, alRight, 60);
  // The client part of the middle panel sits between the left and right ones, whatever the order of making.
  const struct {
    const char* name;
    TControl* control;
    TRect expected;
  } cases[] = {
      {"top", top, Rect(0, 0, 400, 50)},       {"bottom", bottom, Rect(0, 260, 400, 300)},
      {"middle", middle, Rect(0, 50, 400, 260)}, {"side", side, Rect(0, 0, 100, 210)},
      {"right", right, Rect(340, 0, 400, 210)}, {"rest", rest, Rect(100, 0, 340, 210)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.control->BoundsRect(), c.expected);
  }
  // A new size of the form flows down the tree.
  form->SetClientHeight(200);
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 160, 400, 200));
  EXPECT_EQ(rest->BoundsRect(), Rect(100, 0, 340, 110));
}

TEST_F(ControlsTest, HiddenAlignedControlGivesItsRoomBack) {
  TPanel* top = NewPanel(form.get(), alTop, 50);
  TPanel* middle = NewPanel(form.get(), alClient, 0);
  // Hiding leaves the alignment and the height of 50 as they were, so showing the panel again
  // takes back the same strip with no further call.
  top->SetVisible(false);
  EXPECT_EQ(middle->BoundsRect(), Rect(0, 0, 400, 300));
  top->SetVisible(true);
  EXPECT_EQ(middle->BoundsRect(), Rect(0, 50, 400, 300));
}

// Among controls with the same alignment the position decides which is nearest the edge; at first
// the one made first holds it.
TEST_F(ControlsTest, MovingABottomAlignedControlBelowAnotherPutsItAtTheEdge) {
  form->SetClientWidth(200);
  form->SetClientHeight(100);
  TPanel* first = NewPanel(form.get(), alBottom, 20);
  TPanel* second = NewPanel(form.get(), alBottom, 30);
  EXPECT_EQ(first->BoundsRect(), Rect(0, 80, 200, 100));
  EXPECT_EQ(second->BoundsRect(), Rect(0, 50, 200, 80));
  // The 95 only ranks the control and is not kept as its top. It lies below the other panel's top
  // of 80, so this one takes the edge at 70 to 100 and the other is pushed up to 50 to 70.
  second->SetTop(95);
  EXPECT_EQ(second->BoundsRect(), Rect(0, 70, 200, 100));
  EXPECT_EQ(first->BoundsRect(), Rect(0, 50, 200, 70));
}

// The parent grows by 100 x 50. Left and right together stretch the width from 50 to 150, and
// right alone shifts the left side from 10 to 110. With no anchors at all the vertical centre
// scales too: 20 of 100 becomes 30 of 150, so the top is 20.
TEST_F(ControlsTest, AnchoredControlsFollowTheParentsNewSize) {
  // Each control starts at (10, 10) 50 x 20 in a 200 x 100 parent, which then becomes 300 x 150.
  const struct {
    const char* name;
    TAnchors anchors;
    TRect grown;
  } cases[] = {
      {"left top", akLeft | akTop, Rect(10, 10, 60, 30)},
      {"left top right", akLeft | akTop | akRight, Rect(10, 10, 160, 30)},
      {"top right", akTop | akRight, Rect(110, 10, 160, 30)},
      {"right bottom", akRight | akBottom, Rect(110, 60, 160, 80)},
      {"all four", akLeft | akTop | akRight | akBottom, Rect(10, 10, 160, 80)},
      // No left or right anchor: the centre keeps its place in proportion (35 of 200 -> 52.5, rounded up).
      {"top only", akTop, Rect(28, 10, 78, 30)},
      {"none", 0, Rect(28, 20, 78, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parent for each case keeps the anchors and bounds of one case out of the next. It owns
    // the child, which goes with it at the end of the round.
    TPanel parent(nullptr);
    parent.SetBevelOuter(bvNone);
    parent.SetBounds(0, 0, 200, 100);
    auto* child = new TPanel(&parent);
    child->SetParent(&parent);
    child->SetBounds(10, 10, 50, 20);
    child->SetAnchors(c.anchors);
    parent.SetBounds(0, 0, 300, 150);
    EXPECT_EQ(child->BoundsRect(), c.grown);
    // Going back to the old size must restore the exact first bounds, so the rounding from 27.5 to
    // 28 on the way up may not leave the child a pixel off.
    parent.SetBounds(0, 0, 200, 100);
    EXPECT_EQ(child->BoundsRect(), Rect(10, 10, 60, 30));
  }
}

// The font is followed from the start, but the colour only after SetParentColor(true). The outer
// panel needs that flag as well, because a child takes the colour of its direct parent and not of
// the form.
TEST_F(ControlsTest, ParentFontAndColourFlowDownUntilTheChildSetsItsOwn) {
  TPanel* outer = NewPanel(form.get(), alTop, 50);
  outer->SetParentColor(true);
  TPanel* follower = NewPanel(outer, alLeft, 20);
  follower->SetParentColor(true);
  TPanel* own = NewPanel(outer, alRight, 20);
  // Giving the panel a font name of its own clears ParentFont, so the form's later change of font
  // passes it by.
  own->Font()->SetName("ＭＳ 明朝");
  EXPECT_FALSE(own->ParentFont());

  form->Font()->SetName("ＭＳ ゴシック");
  form->SetColor(clYellow);
  EXPECT_EQ(follower->Font()->Name(), "ＭＳ ゴシック");
  EXPECT_TRUE(follower->ParentFont());
  EXPECT_EQ(follower->Color(), clYellow);
  EXPECT_TRUE(follower->ParentColor());
  EXPECT_EQ(own->Font()->Name(), "ＭＳ 明朝");
  EXPECT_EQ(own->Color(), clBtnFace);

  // A colour of its own ends the following in the same way, and the form's change to clAqua no
  // longer arrives.
  follower->SetColor(clRed);
  EXPECT_FALSE(follower->ParentColor());
  form->SetColor(clAqua);
  EXPECT_EQ(follower->Color(), clRed);
}

TEST_F(ControlsTest, ClientToScreenCountsEveryParentAndItsBorder) {
  form->SetLeft(100);
  form->SetTop(50);
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(10, 20, 100, 80);
  panel->SetBorderStyle(bsSingle);
  auto* inner = new TPanel(form.get());
  inner->SetParent(panel);
  inner->SetBounds(5, 5, 20, 20);
  // The single border takes 2 pixels on each side: 100 - 2 - 2 = 96.
  EXPECT_EQ(panel->ClientWidth(), 96);
  // Across: 100 for the form, 10 for the panel, 2 for its border, 5 for the inner panel and 1 for
  // the point make 118. Down: 50 + 20 + 2 + 5 + 1 = 78.
  EXPECT_EQ(inner->ClientToScreen(Point(1, 1)), Point(118, 78));
  EXPECT_EQ(inner->ScreenToClient(Point(118, 78)), Point(1, 1));
}

// Either call would close a loop in the chain of parents, and a walk up that chain would never
// end. A refused call must also leave the old parent in place.
TEST_F(ControlsTest, SettingAControlOrItsChildAsItsParentIsRefused) {
  TPanel* outer = NewPanel(form.get(), alTop, 50);
  TPanel* inner = NewPanel(outer, alLeft, 20);
  EXPECT_THROW(outer->SetParent(outer), EInvalidOperation);
  EXPECT_THROW(outer->SetParent(inner), EInvalidOperation);
  EXPECT_EQ(outer->Parent(), form.get());
}

// Owner and parent are separate ties: here one component owns the child and a panel carries it.
// When the panel frees the child, the child must also leave its owner's list, or the owner would
// free it a second time.
TEST_F(ControlsTest, FreeingAParentFreesTheControlsOnItWhoeverOwnsThem) {
  TPanel* outer = NewPanel(form.get(), alTop, 50);
  TComponent keeper(nullptr);
  auto* child = new TPanel(&keeper);
  child->SetParent(outer);
  EXPECT_EQ(keeper.ComponentCount(), 1);
  delete outer;
  EXPECT_EQ(keeper.ComponentCount(), 0);
}

// The click comes before the up event, and the right button gives no click. In a double click the
// second press brings the double click event ahead of its own down event and adds no second click.
TEST_F(ControlsTest, MousePressFiresDownClickUpAndADoubleClickAddsDblClickWithDoubleShift) {
  TPanel* panel = NewPanel(form.get(), alClient, 0);
  std::vector<std::string> log;
  panel->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState s, Integer, Integer) {
    log.push_back(std::string("down") + (b == mbLeft ? " left" : " right") + ((s & ssDouble) ? " double" : "") +
                  ((s & ssShift) ? " shift" : ""));
  };
  panel->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) { log.push_back("up"); };
  panel->OnClick = [&](TObject*) { log.push_back("click"); };
  panel->OnDblClick = [&](TObject*) { log.push_back("dblclick"); };
  form->Show();
  // The release at (500, 500) lies outside the panel. The panel still gets the up event, since the
  // press began on it, but no click.
  const struct {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> expected;
  } cases[] = {
      {"left press", [&] { PressControl(panel); }, {"down left", "click", "up"}},
      {"shift", [&] { PressControl(panel, mbLeft, ssShift); }, {"down left shift", "click", "up"}},
      {"right press", [&] { PressControl(panel, mbRight); }, {"down right", "up"}},
      {"released outside",
       [&] {
         MousePressAt(panel);
         MouseReleaseAt(panel, 500, 500);
       },
       {"down left", "up"}},
      {"double", [&] { DoubleClickControl(panel); }, {"down left", "click", "up", "dblclick", "down left double", "up"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    c.act();
    EXPECT_EQ(log, c.expected);
  }
}

// A click belongs to the control under the pointer and does not climb to the parent, even when the
// parent has a handler of its own.
TEST_F(ControlsTest, APressOnAChildIsNotHeardByItsParentAndADisabledControlHearsNothing) {
  TPanel* outer = NewPanel(form.get(), alClient, 0);
  TPanel* inner = NewPanel(outer, alTop, 30);
  int outerClicks = 0;
  int innerClicks = 0;
  outer->OnClick = [&](TObject*) { ++outerClicks; };
  inner->OnClick = [&](TObject*) { ++innerClicks; };
  form->Show();
  PressControl(inner);
  EXPECT_EQ(innerClicks, 1);
  EXPECT_EQ(outerClicks, 0);
  inner->SetEnabled(false);
  PressControl(inner);
  EXPECT_EQ(innerClicks, 1);
}

TEST_F(ControlsTest, MouseEnterAndLeaveFireTheirEventsAndSetTheApplicationsHint) {
  TPanel* panel = NewPanel(form.get(), alClient, 0);
  // The part before the bar is the short hint and the part after it the long one. Entering the
  // control hands the long part to the application, and leaving empties it again.
  panel->SetHint("保存|記録を保存します");
  std::vector<std::string> log;
  panel->OnMouseEnter = [&](TObject*) { log.push_back("enter"); };
  panel->OnMouseLeave = [&](TObject*) { log.push_back("leave"); };
  form->Show();
  MouseEnterControl(panel);
  EXPECT_EQ(Application->Hint(), "記録を保存します");
  MouseLeaveControl(panel);
  EXPECT_EQ(Application->Hint(), "");
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "leave"}));
}

// A hint without a bar serves as both the short and the long one, while a leading bar gives an
// empty short hint.
TEST(HintParts, TheBarIsFoundOnlyBetweenCharacters) {
  // "ポ" is 0x83 0x7C: its second byte is the bar's code and must not split the hint.
  const struct {
    const char* hint;
    const char* shortHint;
    const char* longHint;
  } cases[] = {
      {"短い|長い説明", "短い", "長い説明"},
      {"ポイント", "ポイント", "ポイント"},
      {"ポ|ポイント", "ポ", "ポイント"},
      {"|後だけ", "", "後だけ"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    EXPECT_EQ(GetShortHint(c.hint), c.shortHint);
    EXPECT_EQ(GetLongHint(c.hint), c.longHint);
  }
}

// A doubled ampersand stands for the character itself. In "A&&&B" the first two make a literal one
// and the third marks B, while "A&&B" marks nothing. Case does not matter, and an ampersand at the
// very end marks no letter.
TEST(Accelerators, OnlyTheLetterASingleAmpersandMarksCounts) {
  const struct {
    const char* caption;
    Word key;
    bool accel;
  } cases[] = {
      {"登録(&S)", 'S', true}, {"&save", 'S', true},  {"&Save", 'A', false}, {"A&&B", 'B', false},
      {"A&&&B", 'B', true},    {"終了", 'S', false},   {"&1件", '1', true},   {"末尾&", 'S', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(IsAccel(c.key, c.caption), c.accel);
  }
}

// Takes the shortcut of its caption, as a painted button does.
class TAccelProbe : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  // False leaves the key unclaimed, so it can still reach the focused control; true ends its way
  // here.
  bool CMDialogChar(Word Key) override {
    if (!IsAccel(Key, Caption())) return false;
    ++Taken;
    return true;
  }
  int Taken = 0;
};

// The button is painted, cannot hold the focus and sits one level down on a panel, so the search
// for the shortcut has to go through the whole tree and not just the form's direct children.
TEST_F(ControlsTest, AltWithALetterReachesThePaintedControlWhoseShortcutItIs) {
  std::vector<std::string> log;
  TPanel* panel = NewPanel(form.get(), alClient, 0);
  auto* edit = new TProbe(form.get(), form.get(), "Edit", &log);
  auto* button = new TAccelProbe(form.get());
  button->SetParent(panel);
  button->SetCaption("保存(&S)");
  Word seen = 0;
  // The Alt key itself comes first, as the keyboard gives it; the letters are what this is about.
  edit->OnKeyDown = [&](TObject*, Word& Key, TShiftState) {
    if (Key != VK_MENU) seen = Key;
  };
  form->Show();
  SendKey(edit, 'S', ssAlt);
  EXPECT_EQ(button->Taken, 1);
  EXPECT_EQ(seen, 0) << "a shortcut taken goes no further";
  SendKey(edit, 'S');
  // The plain S has already set seen to 'S'. Nobody claims Alt+X, so it goes on to the focused
  // control and overwrites that value, which is what the last check looks for.
  SendKey(edit, 'X', ssAlt);
  EXPECT_EQ(button->Taken, 1) << "a plain letter and another letter are not the shortcut";
  EXPECT_EQ(seen, 'X');
}

TEST_F(ControlsTest, TabMovesTheFocusInTabOrderSkippingWhatCannotTakeIt) {
  std::vector<std::string> log;
  auto* a = new TProbe(form.get(), form.get(), "A", &log);
  auto* b = new TProbe(form.get(), form.get(), "B", &log);
  auto* c = new TProbe(form.get(), form.get(), "C", &log);
  auto* d = new TProbe(form.get(), form.get(), "D", &log);
  c->SetTabOrder(0);  // order now C, A, B, D
  // The control keeps its place in the tab order but is passed over.
  b->SetTabStop(false);
  form->Show();
  // Showing the form gives the focus to the first control in tab order, not to the first one made.
  EXPECT_EQ(form->ActiveControl(), c);
  EXPECT_TRUE(c->Focused());
  // The steps form a chain: each one starts from the control where the last one ended, so they
  // cannot be reordered or run alone.
  const struct {
    const char* name;
    TShiftState shift;
    TWinControl* expected;
  } steps[] = {{"to A", 0, a}, {"B has no tab stop", 0, d}, {"wraps", 0, c}, {"back wraps", ssShift, d}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    SendKey(form->ActiveControl(), VK_TAB, s.shift);
    EXPECT_EQ(form->ActiveControl(), s.expected);
  }
  a->SetVisible(false);
  SendKey(d, VK_TAB);  // D -> C (A is hidden)
  SendKey(c, VK_TAB);  // C -> D
  EXPECT_EQ(form->ActiveControl(), d);
  EXPECT_EQ(log, (std::vector<std::string>{"enter C", "exit C", "enter A", "exit A", "enter D", "exit D",
                                           "enter C", "exit C", "enter D", "exit D", "enter C", "exit C",
                                           "enter D"}));
}

// A control freed while it (or a control inside it) has the focus: the form lets go of it and the focus
// goes nowhere behind the form's back; the next click focuses as ever.
TEST_F(ControlsTest, AControlFreedWithTheFocusInsideLeavesTheFormToFocusTheNextClick) {
  std::vector<std::string> log;
  auto* outer = new TProbe(form.get(), form.get(), "Outer", &log);
  outer->SetBounds(0, 0, 200, 100);
  auto* inner = new TProbe(form.get(), outer, "Inner", &log);
  inner->SetBounds(10, 10, 50, 50);
  auto* other = new TProbe(form.get(), form.get(), "Other", &log);
  other->SetBounds(0, 150, 200, 100);
  form->Show();
  form->SetActiveControl(inner);
  // The inner probe holds the focus and is freed along with its parent, so the form must drop its
  // pointer to it.
  delete outer;
  EXPECT_EQ(nullptr, form->ActiveControl());
  // Drops the entries made while the form was shown and the controls were freed; only what follows
  // counts.
  log.clear();
  ClickAt(other);
  // Together the click and this call may log a single enter, as making the active control active
  // again is no change.
  form->SetActiveControl(other);
  EXPECT_EQ(other, form->ActiveControl());
  EXPECT_EQ(log, (std::vector<std::string>{"enter Other"}));
}

TEST_F(ControlsTest, FocusMovingBetweenPanelsExitsTheOldContainerAndEntersTheNew) {
  std::vector<std::string> log;
  auto* left = new TProbe(form.get(), form.get(), "P1", &log);
  auto* right = new TProbe(form.get(), form.get(), "P2", &log);
  // With the two containers out of the tab order, the form focuses E1 when shown, and the test
  // starts from there.
  left->SetTabStop(false);
  right->SetTabStop(false);
  auto* e1 = new TProbe(form.get(), left, "E1", &log);
  auto* e2 = new TProbe(form.get(), right, "E2", &log);
  form->Show();
  log.clear();
  e2->SetFocus();
  e1->SetFocus();
  // Exits run from the inside out and enters from the outside in. Each container is left or
  // entered along with the control on it.
  EXPECT_EQ(log, (std::vector<std::string>{"exit E1", "exit P1", "enter P2", "enter E2", "exit E2", "exit P2",
                                           "enter P1", "enter E1"}));
}

// An OnEnter handler that sends the focus elsewhere, as a grid does when it opens its editor: the focus ends
// where the handler put it, and the move it interrupted goes no further.
TEST_F(ControlsTest, AnEnterHandlerThatMovesTheFocusOnWins) {
  std::vector<std::string> log;
  auto* left = new TProbe(form.get(), form.get(), "P1", &log);
  auto* right = new TProbe(form.get(), form.get(), "P2", &log);
  left->SetTabStop(false);
  right->SetTabStop(false);
  auto* e1 = new TProbe(form.get(), left, "E1", &log);
  auto* e2 = new TProbe(form.get(), right, "E2", &log);
  form->Show();
  e1->SetFocus();
  // This replaces the logging handler of the probe, so it writes the entry itself. The exit
  // handler is untouched and still logs.
  right->OnEnter = [&](TObject*) {
    log.push_back("enter P2");
    // This call runs while the move to E2 is still under way.
    e1->SetFocus();
  };
  log.clear();
  e2->SetFocus();
  EXPECT_EQ(form->ActiveControl(), e1);
  // P2 had been entered, so it is properly exited again. The interrupted move never got as far as
  // E2, which therefore logs neither an enter nor an exit.
  EXPECT_EQ(log, (std::vector<std::string>{"exit E1", "exit P1", "enter P2", "exit P2", "enter P1", "enter E1"}));
}

TEST_F(ControlsTest, AControlOnAHiddenParentOrFormCannotTakeTheFocus) {
  std::vector<std::string> log;
  TPanel* panel = NewPanel(form.get(), alClient, 0);
  auto* probe = new TProbe(form.get(), panel, "E", &log);
  // CanFocus() does not ask whether the form is showing, but SetFocus() does. A true answer here
  // is therefore no promise that SetFocus() will succeed.
  EXPECT_TRUE(probe->CanFocus());
  EXPECT_THROW(probe->SetFocus(), EInvalidOperation);  // the form is not showing
  form->Show();
  panel->SetVisible(false);
  EXPECT_FALSE(probe->CanFocus());
  EXPECT_THROW(probe->SetFocus(), EInvalidOperation);
  // With no parent there is no form to hold the focus, so the answer is false although the probe
  // itself is visible and enabled.
  TProbe loose(nullptr, nullptr, "Loose", &log);
  EXPECT_FALSE(loose.CanFocus());
}

TEST_F(ControlsTest, ArrowKeysMoveAmongTheActiveControlsSiblingsOnly) {
  std::vector<std::string> log;
  auto* a = new TProbe(form.get(), form.get(), "A", &log);
  auto* group = new TProbe(form.get(), form.get(), "G", &log);
  auto* b = new TProbe(form.get(), group, "B", &log);
  auto* c = new TProbe(form.get(), group, "C", &log);
  form->Show();
  b->SetFocus();
  // Down and Right go to the next sibling and Up to the one before. With two controls in the
  // group, each step past an end comes round to the other one.
  SendKey(b, VK_DOWN);
  EXPECT_EQ(form->ActiveControl(), c);
  SendKey(c, VK_RIGHT);  // wraps inside the group, never to A
  EXPECT_EQ(form->ActiveControl(), b);
  SendKey(b, VK_UP);
  EXPECT_EQ(form->ActiveControl(), c);
  EXPECT_NE(form->ActiveControl(), a);
}

TEST_F(ControlsTest, KeysReachTheFormFirstWithKeyPreviewAndDialogKeysBeforeEither) {
  std::vector<std::string> log;
  auto* box = new TDefaultProbe(form.get(), form.get(), "Ok", &log);
  box->OnClick = [&](TObject*) { log.push_back("click"); };
  box->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { log.push_back("control down " + std::to_string(Key)); };
  box->OnKeyPress = [&](TObject*, char& Key) { log.push_back(std::string("control press ") + Key); };
  // Key comes by reference, and setting it to 0 consumes it: the control then gets no key down
  // event.
  form->OnKeyDown = [&](TObject*, Word& Key, TShiftState) {
    log.push_back("form down " + std::to_string(Key));
    if (Key == 'Q') Key = 0;
  };
  form->SetKeyPreview(true);
  form->Show();
  // The numbers in the log are key codes: 65 is A, 81 is Q, 16 is Shift and 13 is Enter. Key press
  // carries the typed character instead, so A without Shift arrives as a small letter.
  const struct {
    const char* name;
    Word key;
    TShiftState shift;
    std::vector<std::string> expected;
  } cases[] = {
      {"a letter", 'A', 0, {"form down 65", "control down 65", "control press a"}},
      // Consuming the key does not stop the character it types.
      {"consumed by the form", 'Q', 0, {"form down 81", "control press q"}},
      {"enter is a dialog key", VK_RETURN, 0, {"click"}},
      // The Shift key itself comes first, as the keyboard gives it.
      {"shift+enter is not", VK_RETURN, ssShift,
       {"form down 16", "control down 16", "form down 13", "control down 13", "control press \r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    SendKey(box, c.key, c.shift);
    EXPECT_EQ(log, c.expected);
  }
  form->SetKeyPreview(false);
  log.clear();
  SendKey(box, 'A');
  EXPECT_EQ(log, (std::vector<std::string>{"control down 65", "control press a"}));
}

// Two orders are compared. Controls() follows the requests to go to the front or back, whatever
// the kind of control, while Qt's child list keeps painted controls beneath windowed ones.
TEST_F(ControlsTest, PaintedControlsStayBelowWindowedSiblingsWhateverTheOrder) {
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  auto* painted = new TGraphicControl(form.get());
  painted->SetParent(form.get());
  painted->BringToFront();
  EXPECT_EQ(form->Controls(form->ControlCount() - 1), painted);
  // Qt lists children bottom first: the windowed panel stays on top of the painted control.
  const QObjectList& children = form->Widget()->children();
  const auto panelAt = std::find(children.begin(), children.end(), panel->Widget());
  const auto paintedAt = std::find(children.begin(), children.end(), painted->Widget());
  EXPECT_LT(paintedAt - children.begin(), panelAt - children.begin());
  panel->SendToBack();
  EXPECT_EQ(form->Controls(0), panel);
}

TEST_F(ControlsTest, CanResizeRefusesTheWholeChangeOfBounds) {
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(0, 0, 100, 50);
  int resizes = 0;
  panel->OnResize = [&](TObject*) { ++resizes; };
  // The width comes by reference, so the handler can correct a request as well as refuse it.
  panel->OnCanResize = [](TObject*, Integer& W, Integer&, bool& Resize) {
    if (W > 150) Resize = false;
    if (W == 120) W = 125;
  };
  // A width of 200 is refused, and the new position and height are dropped with it, so no resize
  // event fires.
  panel->SetBounds(10, 10, 200, 60);
  EXPECT_EQ(panel->BoundsRect(), Rect(0, 0, 100, 50));
  EXPECT_EQ(resizes, 0);
  // The handler turns 120 into 125, which puts the right edge at 10 + 125 = 135. The height of 60
  // passes unchanged.
  panel->SetBounds(10, 10, 120, 60);
  EXPECT_EQ(panel->BoundsRect(), Rect(10, 10, 135, 70));
  EXPECT_EQ(resizes, 1);
}

TEST(Mouse, CursorPosReadsBackWhatWasSet) {
  Mouse->SetCursorPos(Point(123, 45));
  EXPECT_EQ(Mouse->CursorPos(), Point(123, 45));
}

}  // namespace
