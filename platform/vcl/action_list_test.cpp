/*
 * Checks how one action drives the menu items, tool buttons and panels linked to it, and how its
 * list can step in before it runs. A fixture builds a form with a list and a save action that
 * counts its runs, and each test links clients or replaces handlers and then compares states,
 * counters or a log of calls. What the tests create with new takes the form as its owner, so there
 * is no cleanup code except where deleting an action is the point of the test.
 */
#include "platform/vcl/action_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"

namespace {

class ActionsTest : public testing::Test {
 protected:
  // Tests that assign their own OnExecute replace this counter, so Executed has a meaning only
  // where the handler set here stays in place.
  void SetUp() override {
    List = new TActionList(&Form);
    Save = new TAction(&Form);
    Save->SetActionList(List);
    Save->SetCaption("上書き保存(&S)");
    Save->OnExecute = [this](TObject*) { ++Executed; };
  }
  TForm Form{nullptr};
  TActionList* List = nullptr;
  TAction* Save = nullptr;
  int Executed = 0;
};

TEST_F(ActionsTest, LinkedMenuItemsToolButtonsAndControlsFollowTheAction) {
  auto* item = new TMenuItem(&Form);
  item->SetAction(Save);
  auto* bar = new TToolBar(&Form);
  bar->SetParent(&Form);
  auto* button = new TToolButton(&Form);
  button->SetParent(bar);
  // The check style matters for the last column of the table, where the button shows the action's
  // checked state as Down.
  button->SetStyle(tbsCheck);
  button->SetAction(Save);
  auto* panel = new TPanel(&Form);
  panel->SetParent(&Form);
  SetControlAction(panel, Save);
  EXPECT_EQ(ControlAction(panel), Save);
  EXPECT_EQ(item->Caption(), "上書き保存(&S)");
  EXPECT_EQ(panel->Caption(), "上書き保存(&S)");

  // The rows build on each other, as every change is made to the same action. "hidden" still
  // expects enabled false because "disabled" came before it, and "back" has to undo both before
  // "checked" starts.
  const struct {
    const char* name;
    std::function<void()> change;
    bool enabled;
    bool visible;
    bool checked;
  } steps[] = {
      {"disabled", [&] { Save->SetEnabled(false); }, false, true, false},
      {"hidden", [&] { Save->SetVisible(false); }, false, false, false},
      {"back", [&] { Save->SetEnabled(true); Save->SetVisible(true); }, true, true, false},
      {"checked", [&] { Save->SetChecked(true); }, true, true, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    EXPECT_EQ(item->Enabled(), s.enabled);
    EXPECT_EQ(button->Enabled(), s.enabled);
    EXPECT_EQ(panel->Enabled(), s.enabled);
    EXPECT_EQ(item->Visible(), s.visible);
    EXPECT_EQ(button->Visible(), s.visible);
    EXPECT_EQ(panel->Visible(), s.visible);
    EXPECT_EQ(item->Checked(), s.checked);
    EXPECT_EQ(button->Down(), s.checked);
  }
  Save->SetCaption("保存");
  EXPECT_EQ(item->Caption(), "保存");
  EXPECT_EQ(button->Caption(), "保存");
}

TEST_F(ActionsTest, ChoosingALinkedClientRunsTheActionUnlessTheClientHasAnOnClick) {
  auto* item = new TMenuItem(&Form);
  item->SetAction(Save);
  auto* panel = new TPanel(&Form);
  panel->SetParent(&Form);
  SetControlAction(panel, Save);
  auto* own = new TPanel(&Form);
  own->SetParent(&Form);
  int ownClicks = 0;
  own->OnClick = [&](TObject*) { ++ownClicks; };
  // The panel has its OnClick before the action is linked, which is the case where the link must
  // leave the handler alone.
  SetControlAction(own, Save);
  item->Click();
  panel->Click();
  own->Click();
  // Two runs come from the menu item and the first panel; the click on own reaches only its own
  // handler.
  EXPECT_EQ(Executed, 2);
  EXPECT_EQ(ownClicks, 1);
  // The link gives back the OnClick it added, and only that one.
  SetControlAction(panel, nullptr);
  SetControlAction(own, nullptr);
  EXPECT_FALSE(panel->OnClick);
  EXPECT_TRUE(own->OnClick);
}

TEST_F(ActionsTest, ExecuteUpdatesFirstAndRunsNothingWhenTheActionEndsDisabled) {
  std::vector<std::string> calls;
  bool allow = true;
  // The update handler decides the enabled state just before the run. With allow true the log gets
  // update and execute; with allow false it gets only update, and Execute returns false.
  Save->OnUpdate = [&](TObject*) {
    calls.push_back("update");
    Save->SetEnabled(allow);
  };
  Save->OnExecute = [&](TObject*) { calls.push_back("execute"); };
  EXPECT_TRUE(Save->Execute());
  allow = false;
  EXPECT_FALSE(Save->Execute());
  EXPECT_EQ(calls, (std::vector<std::string>{"update", "execute", "update"}));
}

TEST_F(ActionsTest, TheListsHandlersComeFirstAndHandledKeepsTheActionsOwnFromRunning) {
  std::vector<std::string> calls;
  List->OnExecute = [&](TBasicAction* Action, bool& Handled) {
    calls.push_back("list " + std::string(Action == Save ? "save" : "?"));
    // On the first run the log holds one entry, so Handled is false and the action's own handler
    // follows. On the second run the list's entry is the third, Handled becomes true and "own" is
    // not logged again.
    Handled = calls.size() > 1;
  };
  Save->OnExecute = [&](TObject*) { calls.push_back("own"); };
  Save->Execute();
  Save->Execute();
  EXPECT_EQ(calls, (std::vector<std::string>{"list save", "own", "list save"}));
  // A suspended list stops the run before any handler, so the log stays at three entries.
  List->SetState(asSuspended);
  EXPECT_FALSE(Save->Execute());
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(ActionsTest, UpdateActionsRunsEveryActionsOnUpdate) {
  auto* other = new TAction(&Form);
  other->SetActionList(List);
  int updates = 0;
  Save->OnUpdate = [&](TObject*) { ++updates; };
  other->OnUpdate = [&](TObject*) { ++updates; };
  List->UpdateActions();
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(List->ActionCount(), 2);
  // Save joined the list in SetUp and has index 0, so the second action gets 1. Deleting it must
  // also take it out of the list.
  EXPECT_EQ(other->Index(), 1);
  delete other;
  EXPECT_EQ(List->ActionCount(), 1);
}

TEST_F(ActionsTest, AutoCheckFlipsAPlainActionButAGroupKeepsOneChecked) {
  auto* left = new TAction(&Form);
  auto* right = new TAction(&Form);
  for (TAction* a : {left, right}) {
    a->SetActionList(List);
    a->SetGroupIndex(3);
    a->SetAutoCheck(true);
    a->OnExecute = [](TObject*) {};
  }
  Save->SetAutoCheck(true);
  Save->Execute();
  EXPECT_TRUE(Save->Checked());
  Save->Execute();
  EXPECT_FALSE(Save->Checked());
  left->Execute();
  EXPECT_TRUE(left->Checked());
  right->Execute();
  EXPECT_FALSE(left->Checked());
  EXPECT_TRUE(right->Checked());
  // Running the checked action of a group again leaves it checked, whereas the ungrouped Save
  // flipped back on its second run.
  right->Execute();
  EXPECT_TRUE(right->Checked());
}

TEST_F(ActionsTest, AClientOutlivingItsActionKeepsWhatItShowsAndRunsNothing) {
  auto* item = new TMenuItem(&Form);
  item->SetAction(Save);
  auto* panel = new TPanel(&Form);
  panel->SetParent(&Form);
  SetControlAction(panel, Save);
  delete Save;
  // The fixture's pointer would otherwise dangle after the delete.
  Save = nullptr;
  EXPECT_EQ(item->Action(), nullptr);
  EXPECT_EQ(ControlAction(panel), nullptr);
  EXPECT_EQ(item->Caption(), "上書き保存(&S)");
  item->Click();
  panel->Click();
  EXPECT_EQ(Executed, 0);
}

}  // namespace
