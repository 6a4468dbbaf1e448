/*
 * Checks the tree view through its public calls and through simulated keys, mouse events and
 * painting, on a real form that each test gets anew. Most checks flatten the tree into one string
 * of texts and levels and compare it with the expected outline, so a node in the wrong place or at
 * the wrong depth shows at once. Other tests record events in a list to check their order. The
 * small tree built by the fixture is the usual starting point, and its node pointers hold only
 * until those nodes are deleted or the tree is cleared.
 */
#include "platform/vcl/tree_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/streams.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

// The whole tree as "text/level" items in tree order.
std::string Outline(const TCustomTreeView* View) {
  std::string s;
  // GetNext walks collapsed branches too, so the outline doesn't depend on what is expanded.
  for (const TTreeNode* n = View->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    if (!s.empty()) s += " ";
    s += n->Text() + "/" + std::to_string(n->Level());
  }
  return s;
}

// Writes the bytes unchanged. The stream closes when the function returns, so the file can then be
// opened by the view.
void WriteFile(const AnsiString& Name, const std::string& Bytes) {
  TFileStream f(Name, fmCreate);
  f.Write(Bytes.data(), static_cast<Integer>(Bytes.size()));
}

std::string ReadFile(const AnsiString& Name) {
  TFileStream f(Name, fmOpenRead);
  std::string bytes(static_cast<size_t>(f.Size()), '\0');
  f.Read(bytes.data(), static_cast<Integer>(bytes.size()));
  return bytes;
}

// Sends one mouse event straight to the widget, taking At in client coordinates. Buttons is what
// is held after the event: the left button for a press or a move, none for the release. Delivery
// is synchronous, so its effects can be checked on return.
void MouseTo(TControl* Control, QEvent::Type Type, TPoint At, Qt::MouseButtons Buttons) {
  QWidget* widget = Control->Widget();
  // Half the difference between widget and client width is the border on one side: 300 against 296
  // gives 2.
  const int inset = (widget->width() - Control->ClientWidth()) / 2;
  const QPointF p(At.X + inset, At.Y + inset);
  // A move is caused by no button; the held one is reported only through Buttons.
  const Qt::MouseButton button = Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(Type, p, widget->mapToGlobal(p), button, Buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// The node must be on screen, as DisplayRect is empty otherwise; expand its ancestors first.
TPoint LabelCentre(const TTreeNode* Node) {
  const TRect r = Node->DisplayRect(true);
  return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

class TreeViewTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(400);
    form->SetClientHeight(400);
    // The form owns the tree view, so the fixture keeps a plain pointer and never deletes it.
    tree = new TTreeView(form.get());
    tree->SetParent(form.get());
    tree->SetBounds(0, 0, 300, 300);
    form->Show();
    form->SetActiveControl(tree);
  }
  void TearDown() override {
    // Frees the tree view and its nodes along with the form; tree and the node pointers must not
    // be used after this.
    form.reset();
    DialogService().Reset();
  }

  // a (a1, a2 (x)), b (b1)
  void BuildSmallTree() {
    // Appends to whatever the tree holds, so a test that rebuilds must call Clear first. The
    // fixture's node pointers are overwritten with the new nodes.
    TTreeNodes* items = tree->Items();
    a = items->Add(nullptr, "a");
    b = items->Add(nullptr, "b");
    a1 = items->AddChild(a, "a1");
    a2 = items->AddChild(a, "a2");
    x = items->AddChild(a2, "x");
    b1 = items->AddChild(b, "b1");
  }

  std::unique_ptr<TForm> form;
  TTreeView* tree = nullptr;
  TTreeNode *a = nullptr, *b = nullptr, *a1 = nullptr, *a2 = nullptr, *x = nullptr, *b1 = nullptr;
};

TEST_F(TreeViewTest, AddingCallsPlaceNodesWhereTheirModesSay) {
  TTreeNodes* items = tree->Items();
  TTreeNode* na = items->Add(nullptr, "a");
  TTreeNode* nb = items->Add(na, "b");
  TTreeNode* nc = items->AddChild(na, "c");
  TTreeNode* nd = items->AddChildFirst(na, "d");
  TTreeNode* ne = items->AddFirst(nb, "e");
  TTreeNode* nf = items->Insert(nb, "f");
  TTreeNode* ng = items->AddChild(nc, "g");
  // The top level grows as a; a b; e a b; e a f b. Under a, c comes first, then d is put before
  // it, and g goes below c.
  EXPECT_EQ(Outline(tree), "e/0 a/0 d/1 c/1 g/2 f/0 b/0");
  EXPECT_EQ(items->Count(), 7);

  // Index counts among siblings, Absolute over the whole outline: g is the only child of c, hence
  // 0, but fifth in tree order, hence 4.
  struct Case { TTreeNode* Node; Integer Index, Absolute; TTreeNode* Parent; };
  const Case cases[] = {{ne, 0, 0, nullptr}, {na, 1, 1, nullptr}, {nd, 0, 2, na}, {nc, 1, 3, na},
                        {ng, 0, 4, nc},     {nf, 2, 5, nullptr}, {nb, 3, 6, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Node->Text());
    EXPECT_EQ(c.Node->Index(), c.Index);
    EXPECT_EQ(c.Node->AbsoluteIndex(), c.Absolute);
    EXPECT_EQ(c.Node->Parent(), c.Parent);
    EXPECT_EQ(items->Item(c.Absolute), c.Node);
  }
  EXPECT_EQ(na->Count(), 2);
  EXPECT_EQ(na->Item(1), nc);
  EXPECT_EQ(na->getFirstChild(), nd);
  EXPECT_EQ(nd->getNextSibling(), nc);
  EXPECT_EQ(nc->getPrevSibling(), nd);
  EXPECT_EQ(ng->GetNext(), nf);
  EXPECT_EQ(nf->GetPrev(), ng);
  EXPECT_TRUE(na->HasChildren());
  EXPECT_FALSE(nf->HasChildren());
  // With seven nodes the last valid index is 6, so 7 is the first one refused.
  EXPECT_THROW(items->Item(7), ETreeViewError);
}

TEST_F(TreeViewTest, MoveToAttachesTheBranchByEachModeAndRefusesItsOwnBranch) {
  struct Case { const char* Name; TNodeAttachMode Mode; bool ToB1; const char* Expected; };
  // a2 moves with its child x each time. Relative to b1, naAdd makes it the next sibling at level
  // 1, while naAddChild puts it below b1 at level 2 and so x at 3. naInsert before b lifts it to
  // the top level.
  const Case cases[] = {
      {"add", naAdd, true, "a/0 a1/1 b/0 b1/1 a2/1 x/2"},
      {"add first", naAddFirst, true, "a/0 a1/1 b/0 a2/1 x/2 b1/1"},
      {"add child", naAddChild, true, "a/0 a1/1 b/0 b1/1 a2/2 x/3"},
      {"add child first", naAddChildFirst, false, "a/0 a1/1 b/0 a2/1 x/2 b1/1"},
      {"insert", naInsert, false, "a/0 a1/1 a2/0 x/1 b/0 b1/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each move changes the tree, so every case starts from a fresh one; the old node pointers die
    // here and are set again by the rebuild.
    tree->Items()->Clear();
    BuildSmallTree();
    a2->MoveTo(c.ToB1 ? b1 : b, c.Mode);
    EXPECT_EQ(Outline(tree), c.Expected);
  }
  tree->Items()->Clear();
  BuildSmallTree();
  // x lies inside a, and the next call names a itself as destination; both must leave the outline
  // untouched.
  a->MoveTo(x, naAddChild);
  a->MoveTo(a, naInsert);
  EXPECT_EQ(Outline(tree), "a/0 a1/1 a2/1 x/2 b/0 b1/1");
  // The last child moved away leaves its parent without children and shut.
  a2->Expand(false);
  // A null destination stands for the top level.
  x->MoveTo(nullptr, naAdd);
  EXPECT_FALSE(a2->HasChildren());
  EXPECT_FALSE(a2->Expanded());
}

TEST_F(TreeViewTest, TextFormSavesTabsPerLevelAndReadsBackTheSameTree) {
  TTreeNodes* items = tree->Items();
  TTreeNode* meal = items->Add(nullptr, "食事");
  TTreeNode* morning = items->AddChild(meal, "朝食");
  // The blank inside this label must survive the round trip, as only leading blanks count as
  // levels.
  items->AddChild(morning, "卵 焼き");
  items->AddChild(meal, "昼食");
  items->Add(nullptr, "表示");
  tree->SaveToFile("C:\\tree.tvt");
  EXPECT_EQ(ReadFile("C:\\tree.tvt"), std::string("食事\r\n\t朝食\r\n\t\t卵 焼き\r\n\t昼食\r\n表示\r\n"));

  auto* other = new TTreeView(form.get());
  other->SetParent(form.get());
  // This node must be gone after loading, which shows that reading replaces the tree and does not
  // add to it.
  other->Items()->Add(nullptr, "old");
  other->LoadFromFile("C:\\tree.tvt");
  EXPECT_EQ(Outline(other), Outline(tree));
  EXPECT_EQ(Outline(other), "食事/0 朝食/1 卵 焼き/2 昼食/1 表示/0");

  // Leading blanks count as levels too; empty lines are no nodes; a higher level closes the branches.
  WriteFile("C:\\blanks.tvt", "a\r\n b\r\n\t c\r\n\r\nd\r\n");
  // " b" has one leading blank and gets level 1; "\t c" has a TAB and a blank, which makes 2; "d"
  // has none and returns to 0.
  other->LoadFromFile("C:\\blanks.tvt");
  EXPECT_EQ(Outline(other), "a/0 b/1 c/2 d/0");
}

TEST_F(TreeViewTest, LineWhoseLevelJumpsIsRefusedAndTheTreeStays) {
  BuildSmallTree();
  // b is at level 1, so the next line may be at most at level 2; d has three TABs and is refused
  // with level 3 in the message.
  WriteFile("C:\\bad.tvt", "a\r\n\tb\r\n\t\t\td\r\n");
  try {
    tree->LoadFromFile("C:\\bad.tvt");
    FAIL() << "no error";
  } catch (const ETreeViewError& e) {
    EXPECT_EQ(std::string(e.what()), std::string("アイテム \"d\" の階層 (3) が不正です"));
  }
  // The two good lines before the bad one must not have reached the tree either.
  EXPECT_EQ(Outline(tree), "a/0 a1/1 a2/1 x/2 b/0 b1/1");
  EXPECT_THROW(tree->LoadFromFile("C:\\missing.tvt"), EFOpenError);
}

TEST_F(TreeViewTest, ExpandingAndCollapsingAskTheirEventsAndPullTheSelectionUp) {
  BuildSmallTree();
  std::vector<std::string> events;
  // The handler leaves the flag alone, so each expansion goes ahead. Only nodes with children
  // appear in the list: a1, x and b1 don't.
  tree->OnExpanding = [&](TObject*, TTreeNode* Node, bool&) { events.push_back("+" + Node->Text()); };
  tree->FullExpand();
  EXPECT_EQ(events, (std::vector<std::string>{"+a", "+a2", "+b"}));
  EXPECT_TRUE(x->IsVisible());

  // Nodes above level 1 refuse to collapse: the tree shows one level open.
  tree->OnCollapsing = [](TObject*, TTreeNode* Node, bool& Allow) { Allow = Node->Level() >= 1; };
  // a and b are at level 0 and refuse; a2 is at level 1 and shuts.
  tree->FullCollapse();
  EXPECT_TRUE(a->Expanded());
  EXPECT_FALSE(a2->Expanded());
  EXPECT_TRUE(b->Expanded());

  tree->OnCollapsing = nullptr;
  TTreeNode* changed = nullptr;
  tree->OnChange = [&](TObject*, TTreeNode* Node) { changed = Node; };
  // a2 was shut by the step before, so selecting x has to open it again.
  tree->SetSelected(x);
  EXPECT_TRUE(a2->Expanded());
  // x is two levels below a, yet the selection must come up to a itself, and OnChange must report
  // a after having reported x.
  a->Collapse(false);
  EXPECT_EQ(tree->Selected(), a);
  EXPECT_EQ(changed, a);
}

TEST_F(TreeViewTest, MultiSelectKeepsTheOrderOfSelectionAndDeletingMovesTheSelectionOn) {
  BuildSmallTree();
  tree->FullExpand();
  tree->SetMultiSelect(true);
  tree->Select(a1);
  tree->Select(b1, ssCtrl);
  tree->Select(x, ssCtrl);
  // The list is in order of selection, a1, b1, x, not in tree order, and the latest one is the
  // primary. A further Ctrl on b1 takes it out and leaves a1 and x.
  ASSERT_EQ(tree->SelectionCount(), 3);
  EXPECT_EQ(tree->Selections(0), a1);
  EXPECT_EQ(tree->Selections(2), x);
  EXPECT_EQ(tree->Selected(), x);
  tree->Select(b1, ssCtrl);
  EXPECT_EQ(tree->SelectionCount(), 2);
  EXPECT_FALSE(b1->Selected());
  // Shift: the visible nodes from the last plain or Ctrl selection to the node.
  tree->Select(b, ssShift);
  // Taking b1 out with Ctrl did not move the start of the range, which is still x. The visible
  // order is a, a1, a2, x, b, b1, so the range is x and b, and a1 drops out.
  EXPECT_EQ(tree->SelectionCount(), 2);
  EXPECT_TRUE(x->Selected());
  EXPECT_TRUE(b->Selected());

  tree->SetSelected(a2);
  EXPECT_EQ(tree->SelectionCount(), 1);
  a2->Delete();
  EXPECT_EQ(tree->Selected(), a1);  // no sibling after it: the one before
  EXPECT_EQ(Outline(tree), "a/0 a1/1 b/0 b1/1");
  tree->SetSelected(a);
  // Here a sibling follows, so b takes the selection.
  a->Delete();
  EXPECT_EQ(tree->Selected(), b);
}

TEST_F(TreeViewTest, KeysWalkTheVisibleNodesAndOpenAndShutBranches) {
  BuildSmallTree();
  tree->SetSelected(a);
  struct Step { Word Key; TTreeNode** Selected; bool AExpanded; };
  // Each step starts from the state the one before it left, so the order of the rows matters.
  // Selected points to the fixture's pointer and AExpanded is the state of a after the key.
  const Step steps[] = {
      {VK_DOWN, &b, false},    // a is shut: b comes next
      {VK_UP, &a, false},
      {VK_RIGHT, &a, true},    // opens a
      {VK_RIGHT, &a1, true},   // then goes to its first child
      {VK_DOWN, &a2, true},
      {VK_LEFT, &a, true},     // a2 is shut: up to the parent
      {VK_LEFT, &a, false},    // shuts a
      {VK_END, &b, false},
      {VK_HOME, &a, false},
  };
  int i = 0;
  for (const Step& s : steps) {
    // Names the step number in a failure, since all steps share the same two checks.
    SCOPED_TRACE(i++);
    SendKey(tree, s.Key);
    EXPECT_EQ(tree->Selected(), *s.Selected);
    EXPECT_EQ(a->Expanded(), s.AExpanded);
  }
}

TEST_F(TreeViewTest, PressesSelectOpenButtonsAndDragADroppedNodeToItsTarget) {
  BuildSmallTree();
  PressControl(tree, mbLeft, 0, LabelCentre(b).X, LabelCentre(b).Y);
  EXPECT_EQ(tree->Selected(), b);
  // The button sits in the indent cell before the node: half an indent in, mid-row.
  const TRect row = a->DisplayRect(false);
  // With the default indent of 19 this is x = 9, inside the cell of a top-level node's button.
  PressControl(tree, mbLeft, 0, tree->Indent() / 2, (row.Top + row.Bottom) / 2);
  EXPECT_TRUE(a->Expanded());
  EXPECT_EQ(tree->GetHitTestInfoAt(LabelCentre(a).X, LabelCentre(a).Y), static_cast<THitTests>(htOnLabel));
  // Only four rows show, a, a1, a2 and b, so none reaches this height.
  EXPECT_EQ(tree->GetNodeAt(5, 299), nullptr);

  // Dragging b1's parent b onto a1: the drop handler moves the selected node to the node under the point.
  tree->SetDragMode(dmAutomatic);
  std::vector<std::string> log;
  tree->OnDragOver = [&](TObject*, TObject* Source, Integer X, Integer Y, TDragState, bool& Accept) {
    // Refuses empty space, the dragged node itself and its own branch. The selected node stands
    // for the dragged one, because the press that starts the drag also selects it.
    TTreeNode* target = tree->GetNodeAt(X, Y);
    Accept = Source == tree && target != nullptr && target != tree->Selected() &&
             !target->HasAsParent(tree->Selected());
  };
  tree->OnDragDrop = [&](TObject*, TObject*, Integer X, Integer Y) {
    TTreeNode* target = tree->GetNodeAt(X, Y);
    log.push_back("drop on " + target->Text());
    tree->Selected()->MoveTo(target, naAddChild);
  };
  tree->OnEndDrag = [&](TObject*, TObject* Target, Integer, Integer) {
    log.push_back(Target == tree ? "end dropped" : "end refused");
  };
  const TPoint from = LabelCentre(b);
  const TPoint to = LabelCentre(a1);
  // The press selects b, which the handlers then read through Selected().
  MouseTo(tree, QEvent::MouseButtonPress, from, Qt::LeftButton);
  MouseTo(tree, QEvent::MouseMove, Point(from.X, from.Y - 8), Qt::LeftButton);
  MouseTo(tree, QEvent::MouseMove, to, Qt::LeftButton);
  // Checked while the button is still down, because the drop clears the mark.
  EXPECT_EQ(tree->DropTarget(), a1);
  MouseTo(tree, QEvent::MouseButtonRelease, to, Qt::NoButton);
  // The drop handler must run before the end of the drag is reported.
  EXPECT_EQ(log, (std::vector<std::string>{"drop on a1", "end dropped"}));
  // b becomes a child of a1 at level 2 and takes b1 along to level 3.
  EXPECT_EQ(Outline(tree), "a/0 a1/1 b/2 b1/3 a2/1 x/2");
  EXPECT_EQ(tree->DropTarget(), nullptr);

  // A drop inside the dragged branch is refused.
  log.clear();
  tree->SetSelected(a);
  // x must be on screen for LabelCentre to give a point on its row.
  tree->FullExpand();
  MouseTo(tree, QEvent::MouseButtonPress, LabelCentre(a), Qt::LeftButton);
  MouseTo(tree, QEvent::MouseMove, LabelCentre(x), Qt::LeftButton);
  MouseTo(tree, QEvent::MouseButtonRelease, LabelCentre(x), Qt::NoButton);
  // Neither a drop entry nor a change to the outline: x has a as an ancestor, so the drag-over
  // handler does not accept.
  EXPECT_EQ(log, (std::vector<std::string>{"end refused"}));
  EXPECT_EQ(Outline(tree), "a/0 a1/1 b/2 b1/3 a2/1 x/2");
}

TEST_F(TreeViewTest, LabelEditingKeepsEnterAndGivesUpOnEscape) {
  BuildSmallTree();
  tree->SetSelected(b);
  AnsiString edited;
  tree->OnEdited = [&](TObject*, TTreeNode*, AnsiString& S) {
    edited = S;
    // Changed after the copy is taken, so edited shows the typed text and the node shows what the
    // handler made of it.
    S = S + "!";
  };
  SendKey(tree, VK_F1 + 1);  // F2
  ASSERT_TRUE(tree->IsEditing());
  TWinControl* editor = tree->EditControl();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Text(), "b");
  // The label is selected when the edit opens, so the typed letter replaces "b".
  SendKey(editor, 'Z');
  SendKey(editor, VK_RETURN);
  EXPECT_FALSE(tree->IsEditing());
  EXPECT_EQ(edited, "z");
  EXPECT_EQ(b->Text(), "z!");
  EXPECT_EQ(form->ActiveControl(), tree);

  ASSERT_TRUE(b->EditText());
  SendKey(tree->EditControl(), 'Q');
  SendKey(tree->EditControl(), VK_ESCAPE);
  // Escape drops the typed letter and skips OnEdited, so no second "!" is added.
  EXPECT_EQ(b->Text(), "z!");

  // Two separate refusals: the read-only view says no before OnEditing is asked, then the handler
  // says no in an editable view.
  tree->SetReadOnly(true);
  EXPECT_FALSE(b->EditText());
  tree->SetReadOnly(false);
  tree->OnEditing = [](TObject*, TTreeNode*, bool& Allow) { Allow = false; };
  EXPECT_FALSE(b->EditText());
}

TEST_F(TreeViewTest, CustomDrawSeesEveryVisibleRowAndCanTakeItOver) {
  BuildSmallTree();
  tree->SetSelected(b);
  std::vector<std::string> drawn;
  tree->OnCustomDrawItem = [&](TCustomTreeView* Sender, TTreeNode* Node, TCustomDrawState State, bool& DefaultDraw) {
    // A star marks a row drawn as selected.
    drawn.push_back(Node->Text() + ((State & cdsSelected) ? "*" : ""));
    if (Node == a) {
      // Drawn by the handler alone: a red row.
      DefaultDraw = false;
      Sender->Canvas()->Brush()->SetColor(clRed);
      Sender->Canvas()->FillRect(Node->DisplayRect(false));
    }
  };
  // Grabbing the image makes the view paint, which fills drawn. The caller owns the bitmap.
  const std::unique_ptr<TBitmap> image(GrabControl(tree));
  // a and b are shut: their children are not drawn.
  EXPECT_EQ(drawn, (std::vector<std::string>{"a", "b*"}));
  const TRect row = a->DisplayRect(false);
  // The row is in client coordinates while the image includes the 2 pixel border, hence the added
  // 2s. The point lies near the row's right end, clear of the short label, so it tests the
  // handler's full-row fill.
  EXPECT_EQ(image->Canvas()->Pixels(2 + row.Right - 5, 2 + row.Top + 2), clRed);
}

}  // namespace
