/*
 * Checks the caption grid through its public calls, simulated mouse input and pixels of the
 * painted control. The fixture places one grid on a form and counts the presses that reach
 * OnMouseDown, so a press on a gap shows up as an unchanged count. Tests that press cells show the
 * form first. The table test of caption sets builds a fresh grid for each row, while the table of
 * counts keeps one grid whose state carries over from row to row.
 */
#include "controls/many_btn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

class ManyBtnTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    // The form is the owner and frees the grid, so the fixture keeps a plain pointer.
    pad = new TManyBtn(form.get());
    pad->SetParent(form.get());
    pad->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, Integer, Integer) { ++downs; };
  }
  std::vector<AnsiString> Captions(Integer From, Integer To) const {
    std::vector<AnsiString> result;
    for (Integer i = From; i <= To; ++i) result.push_back(pad->CellCaption(i));
    return result;
  }
  // A press at the centre of cell Index.
  void PressCell(Integer Index) {
    // Takes the place from CellRect, so the press follows whatever size, cell count and column
    // count the test has set.
    const TRect r = pad->CellRect(Index);
    PressControl(pad, mbLeft, 0, r.Left + r.Width() / 2, r.Top + r.Height() / 2);
  }
  std::unique_ptr<TForm> form;
  TManyBtn* pad = nullptr;
  int downs = 0;
};

TEST_F(ManyBtnTest, TheKeypadSetLaysOutFiveRowsAndItsGapsTakeNoPress) {
  form->Show();
  pad->SetBounds(0, 0, 92, 104);
  pad->SetCells(15);
  pad->SetCols(3);
  pad->SetIsAutoCaption(acAngou);
  EXPECT_EQ(pad->Rows(), 5);
  EXPECT_EQ(Captions(1, 15), (std::vector<AnsiString>{"a", "", "C", "7", "8", "9", "4", "5", "6", "1", "2", "3", "0",
                                                      "", "="}));
  // Cell 2 is one of the set's gaps: the press reaches no handler and cell 1 stays current.
  PressCell(2);
  EXPECT_EQ(downs, 0);
  EXPECT_EQ(pad->CurrentCell(), 1);
  PressCell(6);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(pad->CurrentCell(), 6);
  EXPECT_EQ(pad->Caption(), "9");
  // Cells are 30 x 20: below the last row or right of the last column is no cell.
  PressControl(pad, mbLeft, 0, 91, 50);
  PressControl(pad, mbLeft, 0, 5, 101);
  EXPECT_EQ(downs, 1);
}

TEST_F(ManyBtnTest, CaptionSetsStartFromTheFirstCaption) {
  const struct {
    const char* name;
    TAutoCaption set;
    const char* first;
    Integer cells;
    Integer from, to;
    std::vector<AnsiString> expected;
  } cases[] = {
      {"hiragana from か", acHKana, "か", 80, 1, 3, {"か", "き", "く"}},
      {"hiragana ends after ぽ", acHKana, "か", 80, 65, 68, {"ぺ", "ぽ", "", ""}},
      {"katakana from the start when not found", acKKana, "x", 3, 1, 3, {"ア", "イ", "ウ"}},
      {"katakana from パ", acKKana, "パ", 6, 1, 6, {"パ", "ピ", "プ", "ペ", "ポ", ""}},
      {"capitals from X", acAbcBig, "X", 4, 1, 4, {"X", "Y", "Z", ""}},
      {"small letters", acAbcSmall, "b", 2, 1, 2, {"b", "c"}},
      {"numbers from 5", acNumber, "5", 3, 1, 3, {"5", "6", "7"}},
      {"numbers without a number", acNumber, "", 2, 1, 2, {"1", "2"}},
      {"numbers from one less", acNumber0, "1", 3, 1, 3, {"0", "1", "2"}},
      {"OK or NO", acOKorNo, "", 3, 1, 3, {"OK", "NO", ""}},
      {"with 中止", acOKorNoorAb, "", 3, 1, 3, {"OK", "NO", "中止"}},
      {"calculator", acCalc, "", 20, 17, 20, {"0", "", "=", "+"}},
      {"small calculator", acCalcSho, "", 20, 1, 4, {"C", "a", "-", "/"}},
      {"T and digits", acTnum, "", 8, 6, 8, {"4", "5", ""}},
      {"TCG", acTCG, "", 5, 1, 5, {"T", "C", "G", "C", "G"}},
      {"none changes nothing", acNone, "か", 2, 1, 2, {"か", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TManyBtn many(nullptr);
    many.SetCells(c.cells);
    // Cell 1 is current on a new grid, so this sets caption 1, from which the kana, alphabet and
    // number sets take their start. It must come before the fill.
    many.SetCaption(c.first);
    many.SetIsAutoCaption(c.set);
    std::vector<AnsiString> got;
    for (Integer i = c.from; i <= c.to; ++i) got.push_back(many.CellCaption(i));
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(many.Caption(), many.CellCaption(1)) << "Caption follows the current cell";
  }
}

TEST_F(ManyBtnTest, OutOfRangeCountsAreIgnoredAndFewerCellsClearTheRest) {
  pad->SetCells(4);
  pad->SetIsAutoCaption(acNumber);
  // The rows depend on their order: the column count stays 1 until "four columns" sets it to 4,
  // and the rows after it expect that 4.
  const struct {
    const char* name;
    Integer cells, cols;
    Integer expectCells, expectCols;
  } cases[] = {
      {"columns above cells", 4, 5, 4, 1},
      {"no columns", 4, 0, 4, 1},
      {"four columns", 4, 4, 4, 4},
      {"300 cells", 300, 4, 4, 4},
      {"no cells", 0, 4, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pad->SetCells(c.cells);
    pad->SetCols(c.cols);
    EXPECT_EQ(pad->Cells(), c.expectCells);
    EXPECT_EQ(pad->Cols(), c.expectCols);
  }
  pad->SetCells(2);
  // Growing back shows cells 3 and 4 blank: the shrink cleared them, and the number set is not
  // applied a second time.
  pad->SetCells(4);
  EXPECT_EQ(Captions(1, 4), (std::vector<AnsiString>{"1", "2", "", ""}));
}

TEST_F(ManyBtnTest, APressHoldsTheCellDownOnlyWhileItLastsUnlessItIsARadioChoice) {
  form->Show();
  pad->SetBounds(0, 0, 100, 50);
  pad->SetCells(2);
  pad->SetCols(2);
  pad->SetIsAutoCaption(acOKorNo);
  // Collects the state seen inside the handler, because a momentary press is over by the time the
  // helper returns.
  std::vector<bool> downDuringPress;
  pad->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) {
    downDuringPress.push_back(pad->CellDown(pad->CurrentCell()));
  };
  PressCell(2);
  EXPECT_FALSE(pad->CellDown(2));
  // The cells are 50 x 50, so the drag starts in cell 2 and ends in cell 1. It also counts as a
  // press, which makes the second of the three recorded values.
  DragMouse(pad, Point(75, 25), Point(20, 25));
  EXPECT_FALSE(pad->CellDown(2)) << "leaving the cell ends the press";
  pad->SetAllowRadio(true);
  PressCell(1);
  EXPECT_TRUE(pad->CellDown(1));
  EXPECT_FALSE(pad->CellDown(2));
  EXPECT_EQ(downDuringPress, (std::vector<bool>{true, true, true}));
  // The chosen cell is drawn pressed: dark top-left edge, light bottom-right edge.
  const std::unique_ptr<TBitmap> grab(GrabControl(pad));
  // Cell 1 covers x = 0 to 49 and is down, so dark left and light right; cell 2 covers 50 to 99
  // and is up, with the colours the other way round.
  EXPECT_EQ(grab->Canvas()->Pixels(0, 10), clBlack);
  EXPECT_EQ(grab->Canvas()->Pixels(49, 10), clWhite);
  EXPECT_EQ(grab->Canvas()->Pixels(50, 10), clWhite);
  EXPECT_EQ(grab->Canvas()->Pixels(99, 10), clBlack);
}

TEST_F(ManyBtnTest, ACaptionThatDoesNotFitIsLeftOutButItsCellIsDrawn) {
  pad->SetBounds(0, 0, 40, 20);
  pad->SetCells(2);
  pad->SetCols(2);
  pad->SetCaption("W");
  // Pixels come back as plain RGB values, so the system colour has to be converted before they are
  // compared.
  const TColor face = ColorToRGB(clBtnFace);
  // Counts pixels that differ from the face colour inside a 20 x 20 cell. It scans offsets 1 to 18
  // and so skips the one-pixel edges, which are drawn even when the caption is left out.
  const auto inked = [&](Integer Left) {
    const std::unique_ptr<TBitmap> grab(GrabControl(pad));
    int count = 0;
    for (Integer y = 1; y < 19; ++y) {
      for (Integer x = Left + 1; x < Left + 19; ++x) count += grab->Canvas()->Pixels(x, y) != face;
    }
    return count;
  };
  EXPECT_GT(inked(0), 0);
  pad->SetCaption("WWWWWW");
  EXPECT_EQ(inked(0), 0);
  const std::unique_ptr<TBitmap> grab(GrabControl(pad));
  EXPECT_EQ(grab->Canvas()->Pixels(0, 0), clWhite) << "the cell's raised edge";
  EXPECT_EQ(grab->Canvas()->Pixels(20, 0), face) << "a cell without caption is a flat gap";
}

TEST_F(ManyBtnTest, AControlSmallerThanItsCellsHitsNothing) {
  form->Show();
  pad->SetCells(3);
  pad->SetCols(3);
  pad->SetIsAutoCaption(acNumber);
  // Three columns in 2 pixels give a cell width of 0. CellAt has to answer 0 without dividing by
  // it, and painting still has to work.
  pad->SetBounds(0, 0, 2, 2);
  EXPECT_EQ(pad->CellAt(1, 1), 0);
  PressControl(pad, mbLeft, 0, 1, 1);
  EXPECT_EQ(downs, 0);
  const std::unique_ptr<TBitmap> grab(GrabControl(pad));
  EXPECT_EQ(grab->Width(), 2);
}

}  // namespace
