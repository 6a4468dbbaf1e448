/*
 * Moves the pointer over controls on a shown form and compares its screen position with the place
 * expected. Expected places are written in a control's client coordinates and turned into screen
 * points by the fixture, which also records the sound files played. Pointer, clip and LastMousePos
 * are shared by the whole program, so the tests set the position they start from where it matters
 * and the clip is released after each one.
 */
#include "base/mouse_pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/heard_sounds.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/user_input.h"

namespace {

using Files = std::vector<AnsiString>;

class MousePointerTest : public testing::Test {
 protected:
  // The sizes feed the expected numbers below: Edit is 100 by 40, so its middle is (50, 20), and
  // Panel is 120 by 245. The space around Edit is left empty, so the first place asked for is
  // free.
  void SetUp() override {
    Form.SetBounds(60, 40, 500, 400);
    Panel = new TPanel(&Form);
    Panel->SetParent(&Form);
    Panel->SetBounds(10, 20, 120, 245);
    Edit = new TEdit(&Form);
    Edit->SetParent(&Form);
    Edit->SetBounds(200, 20, 100, 40);
    Form.Show();
  }
  // Runs after a failed test too, so a clip left on can't hold the pointer in the tests that
  // follow.
  void TearDown() override { ReleaseMouseClip(); }
  TPoint At(const TControl* control, Integer x, Integer y) const { return control->ClientToScreen(Point(x, y)); }

  THeardSounds Sounds{true};
  TForm Form{nullptr};
  TPanel* Panel = nullptr;
  TEdit* Edit = nullptr;
};

TEST_F(MousePointerTest, EachKindPutsThePointerOnItsPlaceThenFocusesAndSounds) {
  // For the 40 px high Edit, kind 2 gives 40 - 15 = 25 and kind 3 gives x = 100 + 10. Kind 7 has
  // no case of its own and falls to the top edge.
  const struct {
    Integer Kind;
    TPoint Offset;
  } cases[] = {{0, Point(50, 15)}, {1, Point(50, 20)}, {2, Point(50, 25)}, {3, Point(110, 20)}, {7, Point(50, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    Sounds.Heard.clear();
    // Clears the focus left by the previous case, so the check below proves that this call set it.
    Form.SetActiveControl(nullptr);
    MoveMouseToControl(Edit, 12, c.Kind);
    EXPECT_EQ(Mouse->CursorPos(), At(Edit, c.Offset.X, c.Offset.Y));
    EXPECT_EQ(Form.ActiveControl(), Edit);
    EXPECT_EQ(Sounds.Heard, Files{"newalert.wav"});
  }
  Edit->SetEnabled(false);
  Form.SetActiveControl(nullptr);
  MoveMouseToCentre(Edit);  // cannot take the focus: the pointer moves all the same
  EXPECT_EQ(Mouse->CursorPos(), At(Edit, 50, 20));
  EXPECT_EQ(Form.ActiveControl(), nullptr);
  EXPECT_EQ(Sounds.Heard.back(), "wquest.wav");
}

// The pointer the program moves never lands on another control: a place taken by one, or outside the window,
// gives way to the next free place beside the control or on it; where none is free the pointer stays put. A
// person's click where the program put the pointer, through the window system, reaches the control when the
// place is on it and never another one.
TEST_F(MousePointerTest, ThePointerNeverLandsOnAnotherControl) {
  // The click handlers hold a reference to this local list while the form lives longer, so every
  // button made here is deleted before the test ends.
  std::vector<std::string> clicked;
  const auto button = [&](const char* name) {
    TButton* b = new TButton(&Form);
    b->SetParent(&Form);
    b->OnClick = [&clicked, name](TObject*) { clicked.push_back(name); };
    return b;
  };
  // Made before the other buttons, so they lie above it in the stacking order and can cover it.
  TButton* target = button("target");
  target->SetBounds(150, 300, 100, 40);
  const auto place = [&](Integer left, Integer top, Integer width, Integer height) {
    TButton* other = button("other");
    other->SetBounds(left, top, width, height);
    return other;
  };
  // The target spans (150, 300) to (250, 340) on the form. For kind 3 the places are tried right,
  // below, left and above: with a button on the right, (260, 320) is taken and (200, 350) below is
  // free, which is (50, 50) in the target. With all four sides taken the middle of the target
  // follows. In the covered-middle case the button starts at y = 316, so the place 15 px below the
  // target's top, y = 315, is just free.
  const struct {
    const char* Name;
    Integer Kind;
    std::vector<TRect> Others;  // bounds of the other controls in the form's client area
    TPoint Expected;            // in the target's client coordinates; (-1000, -1000) for "stays"
  } cases[] = {
      {"beside, free", 3, {}, Point(110, 20)},
      {"beside, on a button right of it", 3, {Rect(255, 300, 355, 340)}, Point(50, 50)},
      {"beside, right and below taken", 3, {Rect(255, 300, 355, 340), Rect(150, 345, 250, 380)}, Point(-10, 20)},
      {"beside, every side taken", 3,
       {Rect(255, 300, 355, 340), Rect(150, 345, 250, 380), Rect(100, 300, 145, 340), Rect(150, 250, 250, 295)},
       Point(50, 20)},
      {"middle covered by a button on top", 1, {Rect(190, 316, 210, 330)}, Point(50, 15)},
      {"every place taken", 1, {Rect(90, 240, 310, 400)}, Point(-1000, -1000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TButton*> others;
    for (const TRect& r : c.Others) others.push_back(place(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
    // A known start outside the form, so a pointer that stayed put can be told from one that
    // moved.
    SetMousePos(3, 4);
    MoveMouseToControl(target, 3, c.Kind);
    EXPECT_EQ(Mouse->CursorPos(), c.Expected.X == -1000 ? Point(3, 4) : At(target, c.Expected.X, c.Expected.Y));
    if (c.Expected.X != -1000) {
      const TPoint at = target->ScreenToClient(Mouse->CursorPos());
      clicked.clear();
      const bool onTarget = at.X >= 0 && at.Y >= 0 && at.X < target->Width() && at.Y < target->Height();
      // A click where the pointer went: on the target, or on the bare form beside it (a control there would
      // fail the click as lying over the form).
      if (onTarget) {
        ClickAt(target, at.X, at.Y);
      } else {
        const TPoint onForm = Form.ScreenToClient(Mouse->CursorPos());
        ClickAt(&Form, onForm.X, onForm.Y);
      }
      // A click on the bare form must leave the list empty; an entry of "other" would fail either
      // expectation.
      EXPECT_EQ(clicked, onTarget ? std::vector<std::string>{"target"} : std::vector<std::string>{});
    }
    // Buttons left over from one case would block places in the next.
    for (TButton* other : others) delete other;
  }
  // At the window's edge, the place right of a control lies outside it: below it is free.
  target->SetBounds(Form.ClientWidth() - 100, 100, 100, 40);
  MoveMouseToControl(target, 3, 3);
  EXPECT_EQ(Mouse->CursorPos(), At(target, 50, 50));
  delete target;
}

TEST_F(MousePointerTest, APanelItemIsFoundByEvenSharesOfThePanelLessOnePixelEach) {
  // With four items the height is (245 - 4) / 4 = 60, so item 2 has its middle at 30 + 2 * 60 =
  // 150. One item gives 244 / 2 = 122. Counts of 0 and -1 take the other path, to the middle of
  // the panel, where 245 / 2 is 122 as well.
  const struct {
    Integer Count;
    Integer Index;
    Integer Y;
  } cases[] = {{4, 2, 150}, {4, 0, 30}, {4, -3, 30}, {1, 0, 122}, {0, 5, 122}, {-1, 0, 122}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Count << " items, index " << c.Index);
    Sounds.Heard.clear();
    MoveMouseToPanelItem(Panel, c.Count, c.Index);
    EXPECT_EQ(Mouse->CursorPos(), At(Panel, 60, c.Y));
    EXPECT_EQ(Sounds.Heard, Files{"wquest.wav"});
  }
}

TEST_F(MousePointerTest, TheListSelectionOrTheListOrTheFallbackTakesThePointer) {
  auto* list = new TListView(&Form);
  list->SetParent(&Form);
  list->SetViewStyle(vsReport);
  list->Columns()->Add();
  list->SetBounds(200, 100, 200, 200);
  // The list is still empty here, so the pointer goes to the fallback; once it has items but no
  // selection, its own centre is used.
  MoveMouseToListSelection(list, Edit);
  EXPECT_EQ(Mouse->CursorPos(), At(Edit, 50, 20));
  for (int i = 0; i < 5; ++i) list->Items()->Add()->SetCaption("item");
  MoveMouseToListSelection(list, Edit);
  EXPECT_EQ(Mouse->CursorPos(), At(list, 100, 100));
  // Checked before an item is selected, since moving to a selected item plays no sound.
  EXPECT_EQ(Sounds.Heard, (Files{"wquest.wav", "wquest.wav"}));
  list->SetItemIndex(3);
  const TRect item = list->Items()->Item(3)->DisplayRect(drBounds);
  MoveMouseToListSelection(list, Edit);
  EXPECT_EQ(Mouse->CursorPos(), At(list, item.Left + 20, item.Top + 8));
}

TEST_F(MousePointerTest, GridCellsTakeTheCurrentCellAndThePointerToTheirCentre) {
  auto* grid = new TStringGrid(&Form);
  grid->SetParent(&Form);
  grid->SetBounds(150, 80, 300, 200);
  grid->SetColCount(3);
  grid->SetRowCount(4);
  grid->SetFixedCols(0);
  grid->SetFixedRows(0);
  // Reads the cell's rectangle when called, after the grid has moved to the cell, so a scrolled
  // grid would still be measured correctly.
  auto centre = [&](Integer col, Integer row) {
    const TRect r = grid->CellRect(col, row);
    return At(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  GridGotoCell(grid, 2, 1);
  EXPECT_EQ(grid->Col(), 2);
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_EQ(Mouse->CursorPos(), centre(2, 1));
  EXPECT_EQ(Form.ActiveControl(), grid);
  // 7 % 3 = 1 is the column and 7 / 3 = 2 the row.
  GridSelectLinear(grid, 7);  // row by row: column 1 of row 2
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(Mouse->CursorPos(), centre(1, 2));
  // 12 / 3 gives row 4, one past the last row, and a negative number is turned away before the
  // division. Both calls must leave the cell chosen above.
  GridSelectLinear(grid, 12);  // past the last cell
  GridSelectLinear(grid, -1);
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 2);
  MoveMouseToCellCentre(grid, 0, 3);
  EXPECT_EQ(Mouse->CursorPos(), centre(0, 3));
}

TEST_F(MousePointerTest, ThePointerIsSavedRestoredAndReadInAControl) {
  SetMousePos(300, 200);
  TPoint saved;
  SaveMousePos(saved);
  EXPECT_EQ(saved, Point(300, 200));
  EXPECT_EQ(LastMousePos, saved);
  MoveMouseNearPoint(Point(100, 50));
  EXPECT_EQ(Mouse->CursorPos(), Point(120, 58));
  TPoint inEdit;
  // The screen position is saved before the conversion, so LastMousePos stays in screen pixels
  // while inEdit is relative to Edit.
  MousePosInControl(Edit, inEdit);
  EXPECT_EQ(inEdit, Edit->ScreenToClient(Point(120, 58)));
  EXPECT_EQ(LastMousePos, Point(120, 58));
  // The position comes from the caller's own copy; LastMousePos already holds the later (120, 58).
  RestoreMousePos(saved);
  EXPECT_EQ(Mouse->CursorPos(), Point(300, 200));
}

TEST_F(MousePointerTest, TheClipIsTheControlsScreenRectangleUntilReleased) {
  ClipMouseToControl(Edit);
  TRect clip;
  GetClipCursor(clip);
  const TPoint origin = At(Edit, 0, 0);
  EXPECT_EQ(clip, Bounds(origin.X, origin.Y, 100, 40));
  ReleaseMouseClip();
  GetClipCursor(clip);
  // With no clip set, the area read back is the whole screen.
  EXPECT_EQ(clip, Rect(0, 0, Screen->Width(), Screen->Height()));
}

TEST_F(MousePointerTest, AFormNearThePointerStaysOnTheScreen) {
  TForm small(nullptr);
  small.SetBounds(0, 0, 200, 100);
  const Integer w = Screen->Width();
  const Integer h = Screen->Height();
  // The form is 200 by 100. With the pointer at w - 5 its left edge would be w + 5, so it is
  // pulled back to w - 200, while the top stays at 50 + 10 = 60. Each axis is limited on its own,
  // and the corner case needs both.
  const struct {
    const char* Name;
    TPoint Pointer;
    TPoint Place;
  } cases[] = {
      {"inside", Point(100, 50), Point(110, 60)},
      {"top-left corner", Point(0, 0), Point(10, 10)},
      {"right edge", Point(w - 5, 50), Point(w - 200, 60)},
      {"bottom edge", Point(100, h - 5), Point(110, h - 100)},
      {"bottom-right corner", Point(w - 1, h - 1), Point(w - 200, h - 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetMousePos(c.Pointer.X, c.Pointer.Y);
    PlaceFormNearMouse(&small);
    EXPECT_EQ(Point(small.Left(), small.Top()), c.Place);
    EXPECT_EQ(small.Width(), 200);
  }
}

}  // namespace
