/*
 * Plays mouse, drag and key input on a tree placed on a shown form and compares the outcome with
 * short strings, node pointers and pixels of grabbed pictures. The fixture connects the tree's
 * events to its handler methods, so simulated input takes the path it would take in a program.
 * Many tests are tables of cases that rebuild the tree from tabbed lines and read it back as an
 * outline. The teardown frees the form and then compares the number of live node lists with the
 * number at the start, so a list left behind fails the test that made it.
 */
#include "controls/tr_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/clipboard.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/sound.h"
#include "platform/vcl/test_harness.h"

namespace {

// The whole tree as "text/level" items in tree order.
std::string Outline(const TTreeView* View) {
  std::string s;
  for (const TTreeNode* n = View->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    if (!s.empty()) s += " ";
    // A node without text appears as its level alone: "/0" is an empty top-level node.
    s += n->Text() + "/" + std::to_string(n->Level());
  }
  return s;
}

// Builds the tree from lines of the text form (one TAB per level).
void Build(TTreeView* View, const std::vector<std::string>& Lines) {
  View->Items()->Clear();
  std::vector<TTreeNode*> parents;
  for (const std::string& line : Lines) {
    // The tabs in front give the level. A line needs at least one other character, and it may be
    // at most one level deeper than the line before it.
    const size_t level = line.find_first_not_of('\t');
    // The vector holds the path to the last node added, and cutting it to the level leaves just
    // the ancestors. For "\t\tx" after "a" and "\ta1" it keeps a and a1, so x goes under a1.
    parents.resize(level);
    TTreeNode* node = View->Items()->AddChild(level == 0 ? nullptr : parents.back(), line.substr(level));
    parents.push_back(node);
  }
}

TTreeNode* Node(const TTreeView* View, const std::string& Text) {
  for (TTreeNode* n = View->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    // The first match in tree order wins. After a branch has been copied with its texts, this
    // still finds the original if that one stands first.
    if (n->Text() == Text) return n;
  }
  return nullptr;
}

// The texts of the selected nodes in tree order, the primary one marked with '*'.
std::string SelectionOf(const TTreeView* View) {
  std::string s;
  for (const TTreeNode* n = View->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    if (!n->Selected()) continue;
    if (!s.empty()) s += " ";
    s += n->Text() + (View->Selected() == n ? "*" : "");
  }
  return s;
}

std::string ListText(const TTreeNode* Node) {
  const auto* list = static_cast<const TStrings*>(Node->Data());
  // A node without a list gives "(none)" and one with an empty list gives "", so the tests can
  // tell the two apart.
  if (list == nullptr) return "(none)";
  std::string s;
  for (Integer i = 0; i < list->Count(); ++i) s += (i > 0 ? "," : "") + list->Strings(i);
  return s;
}

TPoint LabelCentre(const TTreeNode* Node) {
  // This is the rectangle of the text alone. A press at its centre is right of the icon, so it
  // starts a node drag and not a range.
  const TRect r = Node->DisplayRect(true);
  return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

void WriteText(const AnsiString& Name, const std::string& Bytes) {
  // Creating the file replaces an older one of that name, and the stream closes it on return,
  // before a test loads it.
  TFileStream f(Name, fmCreate);
  f.Write(Bytes.data(), static_cast<Integer>(Bytes.size()));
}

// A form with one tree bound to the tree's behaviours as the program's forms bind them.
class TrViewTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    // The form owns the tree and the image list, so the plain pointers stay valid until the form
    // is destroyed.
    tree = new TTrView(form.get());
    images = new TImageList(form.get());
    form->BeginLoading();
    form->SetClientWidth(600);
    form->SetClientHeight(400);
    tree->SetParent(form.get());
    tree->SetBounds(0, 0, 300, 300);
    // Range selection and adding nodes with ssCtrl need a tree that allows more than one selected
    // node.
    tree->SetMultiSelect(true);
    tree->SetHideSelection(false);
    form->EndLoading();
    // Five pictures of their own colours, so that a grab shows which one was drawn.
    for (TColor c : kImageColors) {
      TBitmap picture;
      picture.SetSize(16, 16);
      picture.Canvas()->Brush()->SetColor(c);
      picture.Canvas()->FillRect(Rect(0, 0, 16, 16));
      images->Add(&picture, nullptr);
    }
    tree->SetImages(images);
    tree->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, Integer x, Integer y) {
      tree->TreeMouseDownWait(b, s, x, y);
    };
    tree->OnMouseMove = [this](TObject*, TShiftState s, Integer x, Integer y) {
      tree->TreeMouseMove(s, x, y);
      // The picture is taken after the handler has run, so it shows the state that move produced.
      // Each new grab replaces the last, and the final one is still there after the release.
      if (grabWhileMoving) grab.reset(GrabControl(tree));
    };
    tree->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState s, Integer x, Integer y) {
      tree->TreeMouseUp(b, s, x, y);
    };
    tree->OnDragOver = [this](TObject*, TObject* source, Integer x, Integer y, TDragState st, bool& accept) {
      tree->TreeDragOver(source, x, y, st, accept);
      // A leave message decides nothing about a target, so it must not overwrite the answer for
      // the last node pointed at.
      if (st != dsDragLeave) lastAccept = accept;
      if (grabWhileMoving) grab.reset(GrabControl(tree));
    };
    tree->OnDragDrop = [this](TObject*, TObject* source, Integer x, Integer y) { tree->TreeDragDrop(source, x, y); };
    tree->OnCollapsing = [this](TObject*, TTreeNode* n, bool& allow) { tree->TreeCollapsing(n, allow); };
    tree->OnKeyDown = [this](TObject*, Word& key, TShiftState s) { tree->TreeKeyDown(key, s); };
    form->Show();
    form->SetActiveControl(tree);
    // The starting number is taken here because the counter is shared by all trees; the tests
    // compare against it and not against zero.
    lists = TNodeStrings::LiveCount();
  }
  void TearDown() override {
    // The form goes first: destroying it frees the trees and their lists, and only then is the
    // count meaningful.
    form.reset();
    EXPECT_EQ(TNodeStrings::LiveCount(), lists) << "node lists left behind";
    // A test's sound player may refer to a local variable of that test, so it must not outlive it.
    SetSoundPlayer(nullptr);
    DialogService().Reset();
  }

  // Selects the named nodes, the first as the primary one (the node added last is the primary one).
  void SelectNodes(const std::vector<std::string>& Texts) {
    // The last name is selected first and the others are added backwards. For b and c, c is
    // selected and then b is added, which makes b the primary node. The list must not be empty.
    tree->SetSelected(Node(tree, Texts.back()));
    for (size_t i = Texts.size() - 1; i-- > 0;) tree->Select(Node(tree, Texts[i]), ssCtrl);
  }

  // The pictures are added in this order, so a position here is also the image index to expect in
  // a grab.
  static constexpr TColor kImageColors[5] = {0x0000C0, 0x00C000, 0xC00000, 0x00C0C0, 0xC000C0};
  std::unique_ptr<TForm> form;
  TTrView* tree = nullptr;
  TImageList* images = nullptr;
  bool grabWhileMoving = false;
  std::unique_ptr<TBitmap> grab;
  bool lastAccept = false;
  Integer lists = 0;
};

// ---- Numbering and new nodes -----------------------------------------------------------------------------

TEST_F(TrViewTest, NextNodeNumberTakesTheCountOrOneMoreThanTheLargestNumberAfterADot) {
  struct Case {
    const char* Name;
    std::vector<std::string> Texts;
    Integer Expected;
  };
  std::vector<std::string> twenty(20, "plain");
  // The larger of two values is expected: the node count, or the largest number plus one. Numbers
  // 3 and 12 among three nodes give 13, while a 1 among four nodes gives 4. Of 12345678 only
  // 123456 is read, hence 123457.
  const Case cases[] = {
      {"numbers 3 and 12 and a plain node", {"Nod･3", "Nod･12", "plain"}, 13},
      {"twenty nodes without numbers", twenty, 20},
      {"a dot that opens the text is no stem", {"･50", "x"}, 2},
      {"six characters are read after the dot", {"Nod･12345678"}, 123457},
      {"a number smaller than the count", {"Nod･1", "b", "c", "d"}, 4},
      {"what follows the dot is no number", {"Nod･1a"}, 1},
      // 丼 ends in the byte of the half-width dot: it is no dot.
      {"a double-byte character ending in the dot's byte", {"丼9"}, 1},
      {"an empty tree", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Build(tree, c.Texts);
    EXPECT_EQ(tree->NextNodeNumber(), c.Expected);
  }
}

TEST_F(TrViewTest, NewNodeAtPlacesANumberedNodeWithItsListByMode) {
  struct Case {
    Integer Mode;
    const char* Relative;  // nullptr: no node
    const char* Expected;
  };
  // Seen from the given node, mode 1 inserts before it, 2 after it, 3 as its first child and 4 as
  // a child, while 0 and 5 add nothing. Without a node, mode 2 appends at the top level. The new
  // node is number 4 because the tree has four nodes.
  const Case cases[] = {
      {1, "a2", "a/0 a1/1 Nod･4/1 a2/1 b/0"},
      {2, "a1", "a/0 a1/1 Nod･4/1 a2/1 b/0"},
      {2, "a2", "a/0 a1/1 a2/1 Nod･4/1 b/0"},
      {2, nullptr, "a/0 a1/1 a2/1 b/0 Nod･4/0"},
      {3, "a", "a/0 Nod･4/1 a1/1 a2/1 b/0"},
      {4, "b", "a/0 a1/1 a2/1 b/0 Nod･4/1"},
      {5, "a", "a/0 a1/1 a2/1 b/0"},
      {0, "a", "a/0 a1/1 a2/1 b/0"},
  };
  tree->SetfListHaveFlg(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Mode) + " " + (c.Relative ? c.Relative : "none"));
    // The list made in the previous case goes with its node here, before the tree is built again.
    tree->ClearNodes();
    Build(tree, {"a", "\ta1", "\ta2", "b"});
    TTreeNode* node = tree->NewNodeAt(c.Relative ? Node(tree, c.Relative) : nullptr, c.Mode);
    EXPECT_EQ(Outline(tree), c.Expected);
    // The modes that add nothing leave no node whose list could be looked at.
    if (node != nullptr) {
      EXPECT_EQ(ListText(node), "");
    }
  }
  tree->ClearNodes();
}

TEST_F(TrViewTest, AddingNodesSelectsAndEditsThemAndABareAddChildBeeps) {
  Build(tree, {"a", "\ta1", "b"});
  // The tree is made read-only to show that adding a node lifts this, as the new node has to be
  // edited.
  tree->SetReadOnly(true);
  tree->SetSelected(Node(tree, "a"));
  tree->AddNode();
  // The new node has no text yet and stands after the whole branch of a, not between a and a1.
  EXPECT_EQ(Outline(tree), "a/0 a1/1 /0 b/0");
  EXPECT_TRUE(tree->IsEditing());
  EXPECT_FALSE(tree->ReadOnly());
  EXPECT_TRUE(tree->Modified());
  EXPECT_EQ(tree->Selected()->AbsoluteIndex(), 2);
  tree->EditControl()->SetText("new");
  // Return in the edit box commits the text to the node.
  SendKey(tree->EditControl(), VK_RETURN);
  EXPECT_EQ(Outline(tree), "a/0 a1/1 new/0 b/0");

  tree->SetSelected(Node(tree, "b"));
  tree->AddChildNode();
  EXPECT_EQ(Outline(tree), "a/0 a1/1 new/0 b/0 /1");
  EXPECT_TRUE(Node(tree, "b")->Expanded());
  SendKey(tree->EditControl(), VK_ESCAPE);

  int beeps = 0;
  SetSoundPlayer([&beeps](const AnsiString& FileName, bool) {
    // An empty file name stands for the plain beep; only those calls are counted.
    if (FileName.empty()) ++beeps;
    return true;
  });
  tree->Items()->Clear();
  // With no nodes there is no parent for a child, so the tree stays empty and beeps. AddNode below
  // does work on an empty tree and makes the first node.
  tree->AddChildNode();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(tree->Items()->Count(), 0);
  tree->AddNode();
  EXPECT_EQ(Outline(tree), "/0");
}

TEST_F(TrViewTest, NewNodeAndEditNeedsASelectionInATreeWithNodes) {
  Build(tree, {"a", "b"});
  tree->SetSelected(nullptr);
  // In a tree with nodes the place is taken from the selection, so without one nothing is added.
  // The empty tree further down needs no selection.
  EXPECT_FALSE(tree->NewNodeAndEdit(2));
  EXPECT_EQ(Outline(tree), "a/0 b/0");
  tree->SetSelected(Node(tree, "a"));
  EXPECT_FALSE(tree->NewNodeAndEdit(7));
  EXPECT_TRUE(tree->NewNodeAndEdit(1));
  // The number is 2 because two nodes exist before the insertion. In the emptied tree it is 0 for
  // the same reason.
  EXPECT_EQ(Outline(tree), "Nod･2/0 a/0 b/0");
  EXPECT_EQ(tree->Selected()->Text(), "Nod･2");
  EXPECT_TRUE(tree->IsEditing());
  SendKey(tree->EditControl(), VK_ESCAPE);
  tree->Items()->Clear();
  EXPECT_TRUE(tree->NewNodeAndEdit(3));
  EXPECT_EQ(Outline(tree), "Nod･0/0");
}

TEST_F(TrViewTest, AddNodeRunMakesAParentWithSevenChildrenAndEditsTheParent) {
  Build(tree, {"a", "b"});
  tree->SetSelected(Node(tree, "a"));
  EXPECT_TRUE(tree->AddNodeRun("group"));
  EXPECT_EQ(Outline(tree),
            "a/0 group/0 Nod･3/1 Nod･4/1 Nod･5/1 Nod･6/1 Nod･7/1 Nod･8/1 Nod･9/1 b/0");
  EXPECT_EQ(tree->Selected()->Text(), "group");
  EXPECT_TRUE(tree->IsEditing());
  SendKey(tree->EditControl(), VK_ESCAPE);
}

// ---- Deleting and the node lists -------------------------------------------------------------------------

TEST_F(TrViewTest, DeletingANodeSelectsTheNodeAfterItsBranchElseTheOneBefore) {
  Build(tree, {"a", "\ta1", "\t\tx", "\ta2", "b", "c", "\tc1"});
  tree->SetSelected(Node(tree, "a1"));
  tree->DeleteSelectedNode();
  EXPECT_EQ(Outline(tree), "a/0 a2/1 b/0 c/0 c1/1");
  // The branch of a1 includes x, so the next node after it is a2. Below, c goes together with c1
  // and nothing follows, so the selection falls back to b.
  EXPECT_EQ(tree->Selected(), Node(tree, "a2"));
  // The text of the deleted node is left on the clipboard.
  EXPECT_EQ(Clipboard()->AsText(), "a1");
  EXPECT_TRUE(tree->Modified());

  tree->SetSelected(Node(tree, "c"));
  tree->DeleteSelectedNode();
  EXPECT_EQ(Outline(tree), "a/0 a2/1 b/0");
  EXPECT_EQ(tree->Selected(), Node(tree, "b"));

  tree->SetSelected(nullptr);
  tree->DeleteSelectedNode();
  EXPECT_EQ(Outline(tree), "a/0 a2/1 b/0");
}

TEST_F(TrViewTest, DeletingTheSelectionTakesEachBranchOnceAndCanRecreateANode) {
  tree->SetfListHaveFlg(true);
  Build(tree, {"a", "\ta1", "\ta2", "b", "c"});
  for (TTreeNode* n = tree->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) tree->AttachNodeList(n);
  // a and its child a1 are both selected: deleting a takes a1 with it.
  SelectNodes({"a1", "a", "c"});
  tree->DeleteSelectedNodes(false);
  EXPECT_EQ(Outline(tree), "b/0");
  // Five lists were attached and only that of b is left. A second deletion of a1 on its own would
  // touch a node that went with a.
  EXPECT_EQ(TNodeStrings::LiveCount(), lists + 1);

  tree->SetSelected(Node(tree, "b"));
  EXPECT_TRUE(tree->MoveSelectedNodes(kMoveDelete));
  // Deleting the last node this way puts a new one in its place, numbered 0 as the tree was empty.
  // The list count is unchanged: that of b is gone and that of the new node has come.
  EXPECT_EQ(Outline(tree), "Nod･0/0");
  EXPECT_EQ(tree->Selected(), tree->Items()->GetFirstNode());
  EXPECT_EQ(ListText(tree->Selected()), "");
  EXPECT_EQ(TNodeStrings::LiveCount(), lists + 1);
}

TEST_F(TrViewTest, NoNodeListOutlivesItsNode) {
  const AnsiString file = "lists.tvt";
  WriteText(file, "x\r\ny\r\n");
  struct Case {
    const char* Name;
    std::function<void(TTrView*)> Remove;
    Integer Left;  // lists still alive afterwards
  };
  // The first node has two children, so deleting it takes three of the four lists and leaves one.
  // Loading leaves none, which also shows that the nodes read from the file get no list.
  const Case cases[] = {
      {"loading a file", [&file](TTrView* t) { t->LoadTreeFile(file, false); }, 0},
      {"deleting the selected node",
       [](TTrView* t) {
         t->SetSelected(t->Items()->GetFirstNode());
         t->DeleteSelectedNode();
       },
       1},
      {"clearing", [](TTrView* t) { t->ClearNodes(); }, 0},
      {"deleting one node with its data", [](TTrView* t) { t->DeleteNodeAndData(t->Items()->GetFirstNode()); }, 1},
      {"freeing the view", [](TTrView* t) { delete t; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case has a view of its own because one of them deletes it; the fixture's pointer to its
    // tree would be left dangling.
    auto* view = new TTrView(form.get());
    view->SetParent(form.get());
    view->SetfListHaveFlg(true);
    // a (a1, a2) and b, every node with a list of one line.
    TTreeNode* a = view->NewNodeAt(nullptr, 2);
    TTreeNode* a1 = view->NewNodeAt(a, 3);
    view->NewNodeAt(a1, 2);
    view->NewNodeAt(a, 2);
    for (TTreeNode* n = view->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
      static_cast<TStrings*>(n->Data())->Add("line");
    }
    ASSERT_EQ(TNodeStrings::LiveCount(), lists + 4);
    c.Remove(view);
    EXPECT_EQ(TNodeStrings::LiveCount(), lists + c.Left);
    // The last case has already deleted the view, and a second delete would free it twice.
    if (c.Name != std::string("freeing the view")) delete view;
  }
  DeleteFile(file);
}

TEST_F(TrViewTest, ChecksFollowTheirIndexesAndAFailedClearSaysTreeErr) {
  Build(tree, {"a", "\ta1", "b"});
  tree->SetNodeCheck(1, 1);
  // Any of the values 1 and 3 sets the check; 0 takes it away again.
  tree->SetNodeCheck(2, 3);
  EXPECT_TRUE(Node(tree, "a1")->Cut());
  EXPECT_TRUE(Node(tree, "b")->Cut());
  tree->SetNodeCheck(2, 0);
  EXPECT_FALSE(Node(tree, "b")->Cut());
  tree->UncheckAll();
  EXPECT_FALSE(Node(tree, "a1")->Cut());
  Integer count = 1;
  // The descendants are counted on top of the value passed in: one child added to 1 makes 2.
  EXPECT_EQ(tree->CountDescendants(Node(tree, "a"), count), 2);

  tree->OnDeletion = [](TObject*, TTreeNode*) { throw Exception("refused"); };
  // The answer is prepared before the call because the message box comes up inside ClearNodes.
  DialogService().AnswerNextMessage(mrOk);
  tree->ClearNodes();
  EXPECT_EQ(DialogService().LastRequest().Text, "TreeErr!");
  EXPECT_EQ(DialogService().LastRequest().DlgType, mtError);
  // The handler is removed so that the teardown can delete the nodes without another exception.
  tree->OnDeletion = nullptr;
}

// ---- Moving ----------------------------------------------------------------------------------------------

TEST_F(TrViewTest, MovingTheSelectionUpDownInAndOut) {
  struct Case {
    const char* Name;
    std::vector<std::string> Tree;
    std::vector<std::string> Selection;
    Integer Command;
    bool Result;
    const char* Expected;
  };
  // A node inside a selected branch goes along with it and isn't moved by itself, which is why a1
  // stays under a when both are outdented. A known command that finds nowhere to go still returns
  // true; only the unknown one returns false.
  const Case cases[] = {
      {"up before the previous sibling", {"a", "b", "c"}, {"c"}, kMoveUp, true, "a/0 c/0 b/0"},
      {"up with no previous sibling", {"a", "b"}, {"a"}, kMoveUp, true, "a/0 b/0"},
      {"up takes a selected branch whole", {"x", "a", "\ta1", "b"}, {"a", "a1", "b"}, kMoveUp, true,
       "a/0 a1/1 b/0 x/0"},
      {"down before the sibling after the next", {"a", "b", "c", "d"}, {"a"}, kMoveDown, true, "b/0 a/0 c/0 d/0"},
      {"down keeps the order of the moved nodes", {"a", "b", "c", "d"}, {"a", "b"}, kMoveDown, true,
       "c/0 a/0 b/0 d/0"},
      // The last but one goes to the last place (there is no sibling after the next one to go before).
      {"down on the last but one", {"a", "b", "c"}, {"b"}, kMoveDown, true, "a/0 c/0 b/0"},
      {"down on the last", {"a", "b", "c"}, {"c"}, kMoveDown, true, "a/0 b/0 c/0"},
      {"indent under the previous sibling", {"a", "\ta1", "b", "c"}, {"b", "c"}, kMoveIndent, true,
       "a/0 a1/1 b/1 c/1"},
      {"indent with no previous sibling", {"a", "b"}, {"a"}, kMoveIndent, true, "a/0 b/0"},
      {"outdent after the parent", {"a", "\ta1", "\ta2", "b"}, {"a1"}, kMoveOutdent, true, "a/0 a2/1 a1/0 b/0"},
      {"outdent of the last child of the last parent", {"a", "\ta1"}, {"a1"}, kMoveOutdent, true, "a/0 a1/0"},
      {"outdent keeps top-level nodes", {"a", "\ta1", "b"}, {"a", "a1"}, kMoveOutdent, true, "a/0 a1/1 b/0"},
      {"an unknown command", {"a", "b"}, {"b"}, 6, false, "a/0 b/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Build(tree, c.Tree);
    // The branches are opened so that children can be selected as shown rows.
    tree->FullExpand();
    SelectNodes(c.Selection);
    tree->SetModified(false);
    EXPECT_EQ(tree->MoveSelectedNodes(c.Command), c.Result);
    EXPECT_EQ(Outline(tree), c.Expected);
  }
  tree->SetSelected(nullptr);
  EXPECT_FALSE(tree->MoveSelectedNodes(kMoveUp));
}

TEST_F(TrViewTest, IndentAndOutdentSelectTheMovedNodesAgain) {
  Build(tree, {"a", "\ta1", "\ta2", "\ta3", "b"});
  tree->FullExpand();
  // The ends are given in reverse on purpose. Either order selects indexes 1 and 2 and makes a1,
  // the first of them, the primary node.
  tree->SelectIndexRange(2, 1);
  EXPECT_EQ(SelectionOf(tree), "a1* a2");
  EXPECT_TRUE(tree->MoveSelectedNodes(kMoveOutdent));
  EXPECT_EQ(Outline(tree), "a/0 a3/1 a1/0 a2/0 b/0");
  EXPECT_EQ(SelectionOf(tree), "a1* a2");
  EXPECT_TRUE(tree->Modified());
  EXPECT_TRUE(tree->MoveSelectedNodes(kMoveIndent));
  // The indented nodes go behind a3, the child already there, and keep their order.
  EXPECT_EQ(Outline(tree), "a/0 a3/1 a1/1 a2/1 b/0");
  EXPECT_EQ(SelectionOf(tree), "a1* a2");
}

// ---- Copying ---------------------------------------------------------------------------------------------

TEST_F(TrViewTest, CopyingTheSelectedBranchNumbersTheCopiesAndKeepsItsShape) {
  tree->SetfListHaveFlg(true);
  Build(tree, {"a", "\ta1", "\t\tx", "\ta2", "b"});
  for (TTreeNode* n = tree->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    tree->AttachNodeList(n);
    // Each list carries its node's text, so a copy shows which node its list came from.
    static_cast<TStrings*>(n->Data())->Add("of " + n->Text());
  }
  tree->SetSelected(Node(tree, "a"));
  EXPECT_TRUE(tree->CopySelectedBranch(2));
  // x climbs back to a2's level: a2's copy follows a1's copy.
  EXPECT_EQ(Outline(tree), "a/0 a1/1 x/2 a2/1 Nod･5/0 Nod･6/1 Nod･7/2 Nod･8/1 b/0");
  EXPECT_EQ(ListText(Node(tree, "Nod･7")), "of x");
  EXPECT_EQ(ListText(Node(tree, "Nod･8")), "of a2");
  // The last copy made ends up selected, not the top of the copied branch.
  EXPECT_EQ(tree->Selected(), Node(tree, "Nod･8"));
  EXPECT_TRUE(tree->Modified());

  // As a child the node alone is copied, as its own first child.
  tree->SetSelected(Node(tree, "b"));
  EXPECT_TRUE(tree->CopySelectedBranch(3));
  // Only the part from b on is compared, as the rest was checked above. The tree now has nine
  // nodes with 8 as the highest number, so the child is number 9.
  EXPECT_EQ(Outline(tree).substr(Outline(tree).find("b/0")), "b/0 Nod･9/1");
  EXPECT_EQ(ListText(Node(tree, "Nod･9")), "of b");
  EXPECT_FALSE(tree->CopySelectedBranch(9));
  tree->SetSelected(nullptr);
  EXPECT_FALSE(tree->CopySelectedBranch(2));
  tree->ClearNodes();
}

TEST_F(TrViewTest, CopyBranchToCopiesTextsAndListsByModeAndRefusesItsOwnBranch) {
  struct Case {
    Integer Mode;
    const char* Expected;
  };
  // With u as the target, 0 puts the copy last on u's level, 2 makes it u's last child, 3 its
  // first child, and 7 places it just before u. Under u everything is one level deeper, so a1
  // arrives as a1/2.
  const Case cases[] = {
      {0, "a/0 a1/1 t/0 u/0 u1/1 a/0 a1/1"},
      {1, "a/0 a1/1 a/0 a1/1 t/0 u/0 u1/1"},
      {2, "a/0 a1/1 t/0 u/0 u1/1 a/1 a1/2"},
      {3, "a/0 a1/1 t/0 u/0 a/1 a1/2 u1/1"},
      {7, "a/0 a1/1 t/0 a/0 a1/1 u/0 u1/1"},
  };
  tree->SetfListHaveFlg(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    tree->ClearNodes();
    Build(tree, {"a", "\ta1", "t", "u", "\tu1"});
    // The source is looked up before the copy exists, since afterwards two nodes carry the text a.
    TTreeNode* source = Node(tree, "a");
    tree->AttachNodeList(Node(tree, "a1"));
    static_cast<TStrings*>(Node(tree, "a1")->Data())->Add("body");
    EXPECT_TRUE(tree->CopyBranchTo(tree, source, Node(tree, "u"), c.Mode));
    EXPECT_EQ(Outline(tree), c.Expected);
    EXPECT_EQ(tree->Selected()->Text(), "a");
    // Both nodes have the same text, so only the pointer proves that the copy is selected.
    EXPECT_NE(tree->Selected(), source);
    EXPECT_EQ(ListText(tree->Selected()->getFirstChild()), "body");
  }
  tree->ClearNodes();
  Build(tree, {"a", "\ta1", "\t\tx"});
  // A node can be copied neither into its own branch nor onto itself; both calls fail and leave
  // the tree as it was.
  EXPECT_FALSE(tree->CopyBranchTo(tree, Node(tree, "a"), Node(tree, "x"), 2));
  EXPECT_FALSE(tree->CopyBranchTo(tree, Node(tree, "a"), Node(tree, "a"), 2));
  EXPECT_EQ(Outline(tree), "a/0 a1/1 x/2");
  tree->ClearNodes();
}

TEST_F(TrViewTest, CopyBranchToAnotherTreeMakesTopLevelEntriesThere) {
  auto* buffer = new TTrView(form.get());
  buffer->SetParent(form.get());
  buffer->SetVisible(false);
  buffer->SetfListHaveFlg(true);
  tree->SetfListHaveFlg(true);
  Build(tree, {"a", "\ta1", "b"});
  tree->AttachNodeList(Node(tree, "a1"));
  static_cast<TStrings*>(Node(tree, "a1")->Data())->Add("body");
  // Without a target node, mode 0 appends at the top level of the other tree, so two calls give
  // two entries in order.
  EXPECT_TRUE(tree->CopyBranchTo(buffer, Node(tree, "a"), nullptr, 0));
  EXPECT_TRUE(tree->CopyBranchTo(buffer, Node(tree, "b"), nullptr, 0));
  EXPECT_EQ(Outline(buffer), "a/0 a1/1 b/0");
  EXPECT_EQ(ListText(Node(buffer, "a1")), "body");
  EXPECT_EQ(Outline(tree), "a/0 a1/1 b/0");
  tree->ClearNodes();
}

// ---- Expanding -------------------------------------------------------------------------------------------

TEST_F(TrViewTest, ExpandLevelsOpenTheirDepthAndLeaveEveryNodeFreeToCollapse) {
  Build(tree, {"a", "\ta1", "\t\tx", "\t\t\ty", "b", "\tb1"});
  // One sign for each node that has children, in the order a, a1, x, b: "+--+" means that a and b
  // are open.
  auto open = [this]() {
    std::string s;
    for (const char* t : {"a", "a1", "x", "b"}) s += Node(tree, t)->Expanded() ? "+" : "-";
    return s;
  };
  tree->SetExpandLevel(1);
  EXPECT_EQ(open(), "+--+");
  // The limit is back at 0 once the levels are open, so a can be closed by hand right after.
  EXPECT_EQ(tree->ExpandLimit(), 0);
  Node(tree, "a")->Collapse(false);
  EXPECT_EQ(open(), "---+");
  tree->SetExpandLevel(2);
  EXPECT_EQ(open(), "++-+");
  tree->SetExpandLevel(3);
  EXPECT_EQ(open(), "++++");
  tree->SetExpandLevel(0);
  EXPECT_EQ(open(), "----");

  // Without the reset of SetExpandLevel the limit holds: the top level refuses to close.
  tree->ExpandToLevel(1);
  EXPECT_EQ(tree->ExpandLimit(), 1);
  Node(tree, "a")->Collapse(false);
  // The refusal comes from TreeCollapsing, which the fixture connects to the tree's collapsing
  // event.
  EXPECT_TRUE(Node(tree, "a")->Expanded());
}

// ---- Files -----------------------------------------------------------------------------------------------

TEST_F(TrViewTest, LoadingCollapsesOnlyTreesOfMoreThanThirtyNodes) {
  int expansions = 0;
  tree->OnExpanded = [&expansions](TObject*, TTreeNode*) { ++expansions; };
  // The two sizes lie on either side of the limit.
  for (int nodes : {30, 31}) {
    SCOPED_TRACE(nodes);
    std::string text = "top\r\n";
    // The count starts at 1 because the line "top" is the first node; the file has exactly as many
    // lines as nodes wanted.
    for (int i = 1; i < nodes; ++i) text += "\tchild" + std::to_string(i) + "\r\n";
    WriteText("big.tvt", text);
    expansions = 0;
    tree->LoadTreeFile("big.tvt", true);
    EXPECT_EQ(tree->Items()->Count(), nodes);
    // Both trees end up closed, so the end state can't tell them apart. What differs is the
    // expanding on the way: the larger tree opens its one parent once, the smaller one never does.
    EXPECT_EQ(expansions, nodes == 31 ? 1 : 0);
    EXPECT_FALSE(Node(tree, "top")->Expanded());
    EXPECT_EQ(tree->Selected(), Node(tree, "top"));
    EXPECT_EQ(tree->TopItem(), Node(tree, "top"));
  }
  DeleteFile("big.tvt");
}

TEST_F(TrViewTest, LoadingEmptyMissingAndBrokenFilesAndSavingTheTextForm) {
  WriteText("empty.tvt", "");
  tree->LoadTreeFile("empty.tvt", false);
  // An empty file gives one node without text, ready for typing, whereas a missing file gives a
  // tree with no nodes and no error.
  EXPECT_EQ(Outline(tree), "/0");
  EXPECT_TRUE(tree->IsEditing());
  SendKey(tree->EditControl(), VK_ESCAPE);

  tree->LoadTreeFile("missing.tvt", false);
  EXPECT_EQ(tree->Items()->Count(), 0);

  // The second line is two levels below the first with none between them. Loading throws, and no
  // half-read tree stays behind.
  WriteText("broken.tvt", "a\r\n\t\tdeep\r\n");
  EXPECT_THROW(tree->LoadTreeFile("broken.tvt", false), ETreeViewError);
  EXPECT_EQ(tree->Items()->Count(), 0);

  Build(tree, {"料理", "\t主食", "\t\tご飯", "表"});
  tree->SetModified(true);
  tree->SaveTreeFile("");
  // Without a file name nothing is saved, so the tree still counts as changed.
  EXPECT_TRUE(tree->Modified());
  tree->SaveTreeFile("saved.tvt");
  EXPECT_FALSE(tree->Modified());
  tree->LoadTreeFile("saved.tvt", false);
  // The file is read back to show that levels and texts outside ASCII survive the round trip.
  EXPECT_EQ(Outline(tree), "料理/0 主食/1 ご飯/2 表/0");
  for (const char* f : {"empty.tvt", "broken.tvt", "saved.tvt"}) DeleteFile(f);
}

// ---- Mouse and keys --------------------------------------------------------------------------------------

TEST_F(TrViewTest, DropsLandBeforeAfterOrUnderTheNodeByThePoint) {
  struct Case {
    const char* Name;
    Integer TreeWidth;
    Integer X;       // -1: just right of the target's text, -2: just left of it
    bool LowerHalf;
    const char* Expected;
  };
  // In the 300 wide tree the boundary is two thirds along the row, about 200, so X 60 is left of
  // it and 230 right of it. A width of 500 passes the 400 pixel limit, and there the right end of
  // the text decides.
  const Case cases[] = {
      {"upper half", 300, 60, false, "a/0 d/0 b/0 c/0"},
      {"lower half", 300, 60, true, "a/0 b/0 d/0 c/0"},
      {"right third, upper half", 300, 230, false, "a/0 b/0 d/1 c/0"},
      {"right third, lower half", 300, 230, true, "a/0 b/0 d/1 c/0"},
      {"wide row, right of the text", 500, -1, false, "a/0 b/0 d/1 c/0"},
      {"wide row, over the text", 500, -2, true, "a/0 b/0 d/0 c/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    tree->SetWidth(c.TreeWidth);
    Build(tree, {"a", "b", "c", "d"});
    // The rectangles are read after the width and the nodes are set, since both change them.
    const TRect row = Node(tree, "b")->DisplayRect(false);
    const TRect text = Node(tree, "b")->DisplayRect(true);
    const Integer x = c.X == -1 ? text.Right + 1 : c.X == -2 ? text.Right - 2 : c.X;
    const TPoint to = Point(x, c.LowerHalf ? row.Bottom - 3 : row.Top + 2);
    DragMouse(tree, LabelCentre(Node(tree, "d")), to);
    EXPECT_EQ(Outline(tree), c.Expected);
    EXPECT_TRUE(tree->Modified());
    // The tree gets no release of its own after a drag, so this shows that the drop itself ended
    // the gesture.
    EXPECT_EQ(tree->RangeState(), 0);
  }
}

TEST_F(TrViewTest, ADragIsRefusedOverItsOwnBranchAndOpensACollapsedParent) {
  Build(tree, {"a", "\ta1", "b", "\tb1", "c"});
  tree->FullExpand();
  // The target is a child of the dragged node, so the tree has to turn it down.
  DragMouse(tree, LabelCentre(Node(tree, "a")), LabelCentre(Node(tree, "a1")));
  EXPECT_FALSE(lastAccept);
  DragMouse(tree, LabelCentre(Node(tree, "a")), LabelCentre(Node(tree, "a")));
  EXPECT_EQ(Outline(tree), "a/0 a1/1 b/0 b1/1 c/0");

  // The node is closed by hand first, so that only the drag passing over it can have opened it
  // again.
  Node(tree, "b")->Collapse(false);
  DragMouse(tree, LabelCentre(Node(tree, "c")), LabelCentre(Node(tree, "b")));
  EXPECT_TRUE(Node(tree, "b")->Expanded());
}

TEST_F(TrViewTest, TheInsertMarkShowsWhereTheDropWillGo) {
  tree->SetfInsMarkColor(clRed);
  Build(tree, {"a", "b", "c"});
  const TRect row = Node(tree, "b")->DisplayRect(false);
  const Integer x = 100;
  // A grab includes the control's frame, so client coordinates are shifted by its width on both
  // axes.
  auto red = [&](Integer y) { return grab->Canvas()->Pixels(kGrabFrameInset + x, kGrabFrameInset + y) == clRed; };
  struct Case {
    bool LowerHalf;
    Integer ToX;
    bool Top, Bottom;
  };
  // At X 60 one bar is expected, at the top or at the bottom by the half. X 250 lies in the right
  // third, where a drop makes a child and both bars show.
  const Case cases[] = {{false, 60, true, false}, {true, 60, false, true}, {false, 250, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.LowerHalf) + " " + std::to_string(c.ToX));
    grabWhileMoving = true;
    DragMouse(tree, LabelCentre(Node(tree, "c")), Point(c.ToX, c.LowerHalf ? row.Bottom - 3 : row.Top + 2));
    grabWhileMoving = false;
    ASSERT_NE(grab, nullptr);
    // The mark is drawn one pixel inside the row and its bar is two pixels thick, so Top + 2 and
    // Bottom - 3 both lie on a bar.
    EXPECT_EQ(red(row.Top + 2), c.Top);
    EXPECT_EQ(red(row.Bottom - 3), c.Bottom);
    EXPECT_FALSE(red((row.Top + row.Bottom) / 2));
    // After the drop the mark is gone.
    const std::unique_ptr<TBitmap> after(GrabControl(tree));
    EXPECT_NE(after->Canvas()->Pixels(kGrabFrameInset + x, kGrabFrameInset + row.Top + 2), clRed);
    // The drop has reordered the nodes, so the next case needs them in their first order.
    Build(tree, {"a", "b", "c"});
  }
}

TEST_F(TrViewTest, ARubberBandFromLeftOfTheIconsSelectsTheRangeWithBranches) {
  Build(tree, {"a", "b", "\tb1", "\tb2", "c"});
  // The branch is closed to show that its hidden children are selected too.
  Node(tree, "b")->Collapse(false);
  const TRect rowA = Node(tree, "a")->DisplayRect(false);
  const TRect rowB = Node(tree, "b")->DisplayRect(false);
  grabWhileMoving = true;
  // X 4 is left of the icons, so the press begins a range. The second point is 8 pixels down, past
  // the 5 that start the gesture, and the third draws out the band.
  DragMouseAlong(tree, {Point(4, rowA.Top + 4), Point(4, rowA.Top + 12), Point(60, rowB.Top + 4)});
  grabWhileMoving = false;
  ASSERT_NE(grab, nullptr);
  // While moving: the band's corner in grey, the row the range reached in the range colour.
  EXPECT_EQ(grab->Canvas()->Pixels(kGrabFrameInset + 4, kGrabFrameInset + rowA.Top + 4), clGray);
  const TRect textB = Node(tree, "b")->DisplayRect(true);
  // The point 10 pixels right of the text lies in the strip of 30 that is filled along with it,
  // clear of the letters.
  EXPECT_EQ(grab->Canvas()->Pixels(kGrabFrameInset + textB.Right + 10, kGrabFrameInset + (rowB.Top + rowB.Bottom) / 2),
            tree->fCutColor());
  // The range reaches to the last descendant of the node under the band's end.
  EXPECT_EQ(SelectionOf(tree), "a* b b1 b2");
  EXPECT_EQ(tree->RangeState(), 0);
  const std::unique_ptr<TBitmap> after(GrabControl(tree));
  EXPECT_NE(after->Canvas()->Pixels(kGrabFrameInset + 4, kGrabFrameInset + rowA.Top + 4), clGray);
}

TEST_F(TrViewTest, ClicksAreSingleOrDoubleAtOnceAndAClickOnNothingKeepsThePrimaryNode) {
  // A press waits for nothing: its kind is known at once, the second press of a double click being flagged.
  Build(tree, {"a", "b", "c"});
  SelectNodes({"b", "c"});
  PressControl(tree, mbLeft, 0, 50, 250);
  EXPECT_EQ(tree->ClickKind(), 1);
  // The point is below the three rows. Of b and c only the primary node b stays selected.
  EXPECT_EQ(SelectionOf(tree), "b*");
  DoubleClickControl(tree);
  EXPECT_EQ(tree->ClickKind(), 2);
  PressControl(tree, mbRight, 0, 50, 250);
  // A press of another button sets the kind back to 0, even just after a double click.
  EXPECT_EQ(tree->ClickKind(), 0);
}

TEST_F(TrViewTest, APressOnTheIconTogglesTheCheckWhenChecksAreOn) {
  Build(tree, {"a", "b"});
  const TRect text = Node(tree, "b")->DisplayRect(true);
  // The pictures are 16 wide, so 8 pixels left of the text is the middle of the icon.
  const TPoint icon = Point(text.Left - 8, (text.Top + text.Bottom) / 2);
  PressControl(tree, mbLeft, 0, icon.X, icon.Y);
  EXPECT_FALSE(Node(tree, "b")->Cut());
  tree->SetfChekFlg(true);
  PressControl(tree, mbLeft, 0, icon.X, icon.Y);
  EXPECT_TRUE(Node(tree, "b")->Cut());
  EXPECT_EQ(tree->DragSourceNode(), Node(tree, "b"));
  PressControl(tree, mbLeft, 0, text.Left + 5, icon.Y);
  // A press on the text leaves the check as it was; only the icon switches it.
  EXPECT_TRUE(Node(tree, "b")->Cut());
  PressControl(tree, mbLeft, 0, icon.X, icon.Y);
  EXPECT_FALSE(Node(tree, "b")->Cut());
}

TEST_F(TrViewTest, AnAutomaticDragFromAnIconBecomesARangeSelection) {
  Build(tree, {"a", "b", "c"});
  tree->SetDragMode(dmAutomatic);
  tree->OnStartDrag = [this](TObject*, TDragObject*& object) { tree->TreeStartDrag(object); };
  const TRect textA = Node(tree, "a")->DisplayRect(true);
  const TRect rowC = Node(tree, "c")->DisplayRect(false);
  // The first move goes straight down and gives the band no width, which would select nothing. The
  // last point, 28 pixels to the right, provides the width.
  DragMouseAlong(tree, {Point(textA.Left - 8, textA.Top + 4), Point(textA.Left - 8, rowC.Top + 2),
                        Point(textA.Left + 20, rowC.Top + 4)});
  EXPECT_FALSE(tree->Dragging());
  EXPECT_EQ(SelectionOf(tree), "a* b c");
  EXPECT_EQ(Outline(tree), "a/0 b/0 c/0");

  // From the label it stays a drag of the node.
  DragMouseAlong(tree, {LabelCentre(Node(tree, "a")), Point(60, rowC.Bottom - 3)});
  // A drag begun by the platform notes no source node. The drop still works because it moves the
  // selected node, and a goes to the end because c has no sibling after it.
  EXPECT_EQ(tree->DragSourceNode(), nullptr);
  EXPECT_EQ(Outline(tree), "b/0 c/0 a/0");
}

TEST_F(TrViewTest, UpAndDownWalkTheShownNodesAndEnterAddsOne) {
  Build(tree, {"a", "\ta1", "b"});
  Node(tree, "a")->Expand(false);
  tree->SetSelected(Node(tree, "a"));
  SendKey(tree, VK_DOWN);
  EXPECT_EQ(tree->Selected(), Node(tree, "a1"));
  EXPECT_TRUE(tree->Modified());
  SendKey(tree, VK_DOWN);
  SendKey(tree, VK_DOWN);
  // The third key press finds no node below b, so the selection stays there.
  EXPECT_EQ(tree->Selected(), Node(tree, "b"));
  Node(tree, "a")->Collapse(false);
  SendKey(tree, VK_UP);
  // With a closed, a1 is not shown, and Up goes from b straight to a.
  EXPECT_EQ(tree->Selected(), Node(tree, "a"));
  SendKey(tree, VK_RETURN);
  EXPECT_EQ(Outline(tree), "a/0 a1/1 /0 b/0");
  EXPECT_TRUE(tree->IsEditing());
  SendKey(tree->EditControl(), VK_ESCAPE);
}

TEST_F(TrViewTest, CursorToSelectedPointsUnderTheSelectedText) {
  Build(tree, {"a", "b"});
  // Nothing is selected yet, which gives the zero point.
  EXPECT_EQ(tree->CursorToSelected(), Point(0, 0));
  tree->SetSelected(Node(tree, "b"));
  const TRect text = Node(tree, "b")->DisplayRect(true);
  EXPECT_EQ(tree->CursorToSelected(), Point(text.Left + 40, text.Bottom));
}

// ---- Drawing ---------------------------------------------------------------------------------------------

TEST_F(TrViewTest, ImageIndexesFollowChildrenExpansionAndSelection) {
  Build(tree, {"a", "\ta1", "b"});
  tree->OnGetImageIndex = [this](TObject*, TTreeNode* n) { tree->SetNodeImage(n); };
  tree->OnGetSelectedIndex = [this](TObject*, TTreeNode* n) { tree->SetNodeSelectedImage(n); };
  tree->SetSelected(Node(tree, "b"));
  Node(tree, "a")->Collapse(false);
  struct Case {
    const char* Node;
    bool Expand;
    Integer Image, Selected;
  };
  // The steps build on each other: a is closed in the first case and open from the second on. Of
  // the leaves, a1 is not selected and b is, hence the images 0 and 1.
  const Case cases[] = {{"a", false, 2, 2}, {"a", true, 3, 4}, {"a1", true, 0, 1}, {"b", true, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Node);
    if (c.Expand) Node(tree, "a")->Expand(false);
    tree->SetNodeImage(Node(tree, c.Node));
    tree->SetNodeSelectedImage(Node(tree, c.Node));
    EXPECT_EQ(Node(tree, c.Node)->ImageIndex(), c.Image);
    EXPECT_EQ(Node(tree, c.Node)->SelectedIndex(), c.Selected);
  }
}

TEST_F(TrViewTest, DrawnRowsShowTheirStateIconCheckAndLines) {
  tree->OnCustomDrawItem = [this](TCustomTreeView*, TTreeNode* n, TCustomDrawState s, bool& defaultDraw) {
    // The flag has to be false before the call, since DrawTreeNode draws nothing when the platform
    // is to do it.
    defaultDraw = false;
    tree->DrawTreeNode(n, s, defaultDraw);
  };
  Build(tree, {"a", "\ta1", "\t\tx", "b"});
  tree->FullExpand();
  Node(tree, "b")->SetCut(true);
  tree->SetSelected(Node(tree, "a1"));
  const Integer indent = tree->Indent();
  auto pixel = [](TBitmap* b, Integer x, Integer y) { return b->Canvas()->Pixels(kGrabFrameInset + x, kGrabFrameInset + y); };
  std::unique_ptr<TBitmap> image(GrabControl(tree));
  struct Row {
    const char* Node;
    Integer Image;
  };
  // Icons: an open parent 1, a leaf at level 1 image 2, deeper leaves by their level, a top-level leaf 0.
  for (const Row& r : {Row{"a", 1}, Row{"x", 2}, Row{"b", 0}}) {
    SCOPED_TRACE(r.Node);
    const TRect row = Node(tree, r.Node)->DisplayRect(false);
    // The same sum as in DrawTreeNode: one indent for each level, one for the lines, and 5 pixels
    // more. Another 8 pixels lead to the middle of the icon.
    const Integer iconLeft = Node(tree, r.Node)->Level() * indent + indent + 5;
    EXPECT_EQ(pixel(image.get(), iconLeft + 8, (row.Top + row.Bottom) / 2), kImageColors[r.Image]);
  }
  // The focused row is green from its icon on; the checked row has the range colour behind its text.
  const TRect rowA1 = Node(tree, "a1")->DisplayRect(false);
  // X 250 is well right of the short text, so the pixel shows the row's background.
  EXPECT_EQ(pixel(image.get(), 250, rowA1.Top + 1), clGreen);
  const TRect rowB = Node(tree, "b")->DisplayRect(false);
  EXPECT_EQ(pixel(image.get(), 250, rowB.Top + 3), tree->fCutColor());
  // The line from a's circle down to b, in the highlight colour, and a's circle.
  const Integer e = indent / 2;
  // The row of a1 is crossed by a line belonging to its parent, as b follows a on the top level.
  // Its own line stands one indent further right.
  EXPECT_EQ(pixel(image.get(), e, rowA1.Top + 3), ColorToRGB(clHighlight));
  const TRect rowA = Node(tree, "a")->DisplayRect(false);
  EXPECT_EQ(pixel(image.get(), e - 5, (rowA.Top + rowA.Bottom) / 2), ColorToRGB(clHighlight));

  // Checks drawn in place of the icons.
  tree->SetfChekFlg(true);
  image.reset(GrabControl(tree));
  EXPECT_EQ(pixel(image.get(), 0 * indent + indent + 5 + 8, (rowB.Top + rowB.Bottom) / 2), kImageColors[1]);
  // The open parent a showed image 1 before. With checks on, the image tells only whether the node
  // is checked, so a shows 0 and the checked b shows 1.
  EXPECT_EQ(pixel(image.get(), 0 * indent + indent + 5 + 8, (rowA.Top + rowA.Bottom) / 2), kImageColors[0]);
}

}  // namespace
