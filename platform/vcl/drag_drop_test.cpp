// Dragging one control onto another, and files dropped from the desktop.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"
#include "platform/vcl/tree_view.h"

namespace {

std::string StateName(TDragState State) {
  switch (State) {
    case dsDragEnter: return "enter";
    case dsDragLeave: return "leave";
    default: return "move";
  }
}

std::string At(Integer X, Integer Y) { return "(" + std::to_string(X) + "," + std::to_string(Y) + ")"; }

// A form with two panels side by side: Src on the left, Dst on the right, each writing what it hears.
class DragTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(300);
    form->SetClientHeight(200);
    src = NewPanel("Src", 10);
    dst = NewPanel("Dst", 150);
    src->OnClick = [this](TObject*) { log.push_back("click Src"); };
    src->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, Integer, Integer) { log.push_back("up Src"); };
    src->OnEndDrag = [this](TObject*, TObject* Target, Integer X, Integer Y) {
      log.push_back("end " + std::string(Target == nullptr ? "nothing" : static_cast<TControl*>(Target)->Name()) +
                    " " + At(X, Y));
    };
    Listen(dst);
    form->Show();
  }
  void TearDown() override {
    EXPECT_FALSE(src->Dragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    form.reset();
    DialogService().Reset();
  }

  TPanel* NewPanel(const AnsiString& Name, Integer Left) {
    auto* panel = new TPanel(form.get());
    panel->SetName(Name);
    panel->SetParent(form.get());
    panel->SetBounds(Left, 10, 120, 100);
    return panel;
  }
  // The target accepts what Accept says and writes its events down.
  void Listen(TControl* Target) {
    Target->OnDragOver = [this, Target](TObject*, TObject* Source, Integer X, Integer Y, TDragState State,
                                        bool& Accept) {
      log.push_back("over " + Target->Name() + " " + StateName(State) + " " + At(X, Y));
      lastSource = Source;
      Accept = accept;
    };
    Target->OnDragDrop = [this, Target](TObject*, TObject* Source, Integer X, Integer Y) {
      log.push_back("drop " + Target->Name() + " " + At(X, Y));
      lastSource = Source;
    };
  }

  std::unique_ptr<TForm> form;
  TPanel* src = nullptr;
  TPanel* dst = nullptr;
  std::vector<std::string> log;
  TObject* lastSource = nullptr;
  bool accept = true;
};

TEST_F(DragTest, AControlDraggedOntoAnotherFiresDragOverAndDragDropWithItsSource) {
  src->SetDragMode(dmAutomatic);
  DragMouse(src, Point(20, 20), Point(30, 40), dst);
  // The move past the threshold starts the drag over Dst; the release there drops.
  EXPECT_EQ(log, (std::vector<std::string>{"over Dst enter (30,40)", "drop Dst (30,40)", "end Dst (30,40)"}));
  EXPECT_EQ(lastSource, src);

  // A press that does not move is a click, not a drag.
  log.clear();
  PressControl(src);
  EXPECT_EQ(log, (std::vector<std::string>{"click Src", "up Src"}));
}

TEST_F(DragTest, ARefusedDropOnlyLeavesAndEndsOnNothing) {
  src->SetDragMode(dmAutomatic);
  accept = false;
  DragMouse(src, Point(20, 20), Point(5, 6), dst);
  // OnEndDrag counts in the source's coordinates when nothing took the drop.
  EXPECT_EQ(log, (std::vector<std::string>{"over Dst enter (5,6)", "over Dst leave (5,6)", "end nothing (145,6)"}));
  // Nothing listens on the form: a drop there is refused too.
  log.clear();
  accept = true;
  DragMouse(src, Point(20, 20), Point(280, 150), form.get());
  EXPECT_EQ(log, (std::vector<std::string>{"end nothing (270,140)"}));
}

TEST_F(DragTest, ADisabledControlLetsTheDragThroughToItsParent) {
  auto* inner = new TPanel(form.get());
  inner->SetName("Inner");
  inner->SetParent(dst);
  inner->SetBounds(10, 10, 50, 50);
  Listen(inner);
  inner->SetEnabled(false);
  src->SetDragMode(dmAutomatic);
  DragMouse(src, Point(20, 20), Point(15, 15), inner);
  EXPECT_EQ(log.front(), "over Dst enter (25,25)");
  EXPECT_EQ(log.back(), "end Dst (25,25)");
}

TEST_F(DragTest, AManualDragCarriesItsDragObjectAndEscapeCancelsIt) {
  TDragObject object;
  src->OnStartDrag = [&](TObject*, TDragObject*& DragObject) {
    log.push_back("start");
    DragObject = &object;
  };
  src->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) { src->BeginDrag(true); };
  // The manual drag starts with the press: the pointer is over Src, which does not listen.
  DragMouse(src, Point(20, 20), Point(30, 40), dst);
  EXPECT_EQ(lastSource, &object);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "over Dst enter (30,40)", "drop Dst (30,40)",
                                           "end Dst (30,40)"}));

  // Started from the program where the pointer last was (over Dst), the drag ends with Escape: the target
  // hears it leave and nothing takes it.
  log.clear();
  src->OnMouseDown = nullptr;
  src->BeginDrag(true);
  ASSERT_TRUE(src->Dragging());
  PressKey(VK_ESCAPE);
  EXPECT_FALSE(src->Dragging());
  EXPECT_EQ(log, (std::vector<std::string>{"start", "over Dst enter (30,40)", "over Dst leave (30,40)",
                                           "end nothing (170,40)"}));
}

TEST_F(DragTest, ATreeViewTakesADropFromAnotherControlOnTheNodeUnderThePointer) {
  auto* tree = new TTreeView(form.get());
  tree->SetParent(form.get());
  tree->SetBounds(150, 10, 120, 150);
  dst->Hide();
  TTreeNode* a = tree->Items()->Add(nullptr, "a");
  TTreeNode* b = tree->Items()->Add(nullptr, "b");
  TTreeNode* dropped = nullptr;
  tree->OnDragOver = [&](TObject*, TObject* Source, Integer, Integer, TDragState, bool& Accept) {
    Accept = Source == src;
  };
  tree->OnDragDrop = [&](TObject*, TObject*, Integer X, Integer Y) {
    EXPECT_EQ(tree->DropTarget(), b);  // still there while the drop is handled
    dropped = tree->GetNodeAt(X, Y);
  };
  src->SetDragMode(dmAutomatic);
  const TRect row = b->DisplayRect(true);
  DragMouse(src, Point(20, 20), Point(row.Left + 2, (row.Top + row.Bottom) / 2), tree);
  EXPECT_EQ(dropped, b);
  EXPECT_EQ(tree->DropTarget(), nullptr);
  EXPECT_NE(tree->GetNodeAt(row.Left + 2, (row.Top + row.Bottom) / 2), a);
}

// ---- Files from the desktop ----

class FileDropTest : public DragTest {
 protected:
  struct TDrop {
    std::vector<AnsiString> Files;
    TPoint Point;
    bool InClient = false;
    TObject* Sender = nullptr;
  };
  void Catch(TWinControl* Control) {
    Control->SetAcceptFiles(true);
    Control->OnFilesDropped = [this](TObject* Sender, TStrings* Files, const TPoint& P, bool InClient) {
      TDrop d;
      for (Integer i = 0; i < Files->Count(); ++i) d.Files.push_back(Files->Strings(i));
      d.Point = P;
      d.InClient = InClient;
      d.Sender = Sender;
      drops.push_back(d);
    };
  }
  std::vector<TDrop> drops;
};

TEST_F(FileDropTest, TwoDroppedFilesOneWithA300BytePathReachTheHandlerWholeWithTheDropPoint) {
  Catch(dst);
  AnsiString deep = "C:\\Zimra";
  while (deep.size() < 300) deep += "\\食事バランスガイドの記録";
  const AnsiString files[] = {"C:\\Zimra\\Print\\週報.pdf", deep + "\\写真.jpg"};
  ASSERT_GE(files[1].size(), 300u);
  ASSERT_TRUE(DropFiles(dst, {files[0], files[1]}, 12, 7));
  ASSERT_EQ(drops.size(), 1u);
  // The files come as the layer hands host paths upward: whole, in the drive Z form.
  ASSERT_EQ(drops[0].Files.size(), 2u);
  EXPECT_EQ(drops[0].Files[0], WinPath(HostPath(files[0])));
  EXPECT_EQ(drops[0].Files[1], WinPath(HostPath(files[1])));
  EXPECT_GT(drops[0].Files[1].size(), files[1].size());
  EXPECT_EQ(drops[0].Point, Point(12, 7));
  EXPECT_TRUE(drops[0].InClient);
  EXPECT_EQ(drops[0].Sender, dst);
}

TEST_F(FileDropTest, ADropGoesToTheNearestControlThatTakesFiles) {
  auto* inner = new TPanel(form.get());
  inner->SetParent(dst);
  inner->SetBounds(20, 30, 40, 40);
  Catch(dst);
  // On a control inside Dst that takes none, at its (5, 6): Dst's (25, 36).
  ASSERT_TRUE(DropFiles(inner, {"C:\\a.txt"}, 5, 6));
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].Sender, dst);
  EXPECT_EQ(drops[0].Point, Point(25, 36));
  // Nothing on Src takes files; and Dst stops when it is told to.
  EXPECT_FALSE(DropFiles(src, {"C:\\a.txt"}));
  dst->SetAcceptFiles(false);
  EXPECT_FALSE(DropFiles(inner, {"C:\\a.txt"}));
  EXPECT_EQ(drops.size(), 1u);
}

TEST_F(FileDropTest, ADropOnTheFrameIsOutsideTheClientArea) {
  auto* tree = new TTreeView(form.get());
  tree->SetParent(form.get());
  tree->SetBounds(150, 120, 100, 60);
  Catch(tree);
  // The tree view's client area starts inside a 2-pixel frame.
  ASSERT_TRUE(DropFiles(tree, {"C:\\a.txt"}, -2, 5));
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].Point, Point(-2, 5));
  EXPECT_FALSE(drops[0].InClient);
}

}  // namespace
