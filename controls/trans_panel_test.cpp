/*
 * Checks TTransPanel by reading painted pixels back and by asking the system for the pointer's
 * clip rectangle. The fixture gives each test a fresh lime form with the panel on it, so lime at a
 * panel point means the parent shows through. Shape and balloon geometry is checked as plain
 * numbers, while captions are compared pixel by pixel with a second bitmap painted by TextOut. The
 * pointer clip belongs to the whole system, so the fixture releases it before and after each test.
 */
#include "controls/trans_panel.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

// A shown lime form with a 100 x 60 panel at (20, 20).
class TransPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    ClipCursor(nullptr);
    form_.reset(new TForm(nullptr));
    form_->SetBounds(50, 50, 300, 200);
    form_->SetColor(clLime);
    panel_ = new TTransPanel(form_.get());
    panel_->SetParent(form_.get());
    panel_->SetBounds(20, 20, 100, 60);
    panel_->SetCaption("");
    form_->Show();
  }
  void TearDown() override { ClipCursor(nullptr); }

  // The form's picture at a point of the panel.
  TColor FormPixel(Integer X, Integer Y) {
    // GetFormImage hands over a new bitmap, freed here by the unique_ptr. The form is grabbed, not
    // the panel, because its picture includes the parent behind a transparent panel. Both 20s
    // repeat the panel's position from SetUp and must change with it.
    std::unique_ptr<TBitmap> grab(form_->GetFormImage());
    return grab->Canvas()->Pixels(20 + X, 20 + Y);
  }

  std::unique_ptr<TForm> form_;
  TTransPanel* panel_ = nullptr;
};

TEST_F(TransPanelTest, ANewPanelStartsAsTheSystemsPanel) {
  TTransPanel panel(nullptr);
  EXPECT_EQ(panel.Width(), 185);
  EXPECT_EQ(panel.Height(), 41);
  EXPECT_EQ(panel.Color(), clBtnFace);
  EXPECT_FALSE(panel.ParentColor());
  EXPECT_EQ(panel.BevelOuter(), bvRaised);
  EXPECT_EQ(panel.Shape(), TTransPanel::stNone);
  EXPECT_EQ(panel.ShapeRoundSize(), 4);
}

TEST_F(TransPanelTest, TransparentLeavesTheParentUnderTheBackground) {
  panel_->SetColor(clWhite);
  EXPECT_EQ(FormPixel(50, 30), clWhite);
  panel_->SetTransparent(true);
  EXPECT_EQ(FormPixel(50, 30), clLime);
  // The bevels are still drawn over the parent.
  EXPECT_EQ(FormPixel(0, 30), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(FormPixel(99, 30), ColorToRGB(clBtnShadow));
}

TEST_F(TransPanelTest, ACircleStandsInTheCentredSquareInsideThePen) {
  // The largest square in 100 x 60 has side 60 and starts at x = (100 - 60) / 2 = 20. Half the
  // pen's width, 2 / 2 = 1, then moves the left and top edges in, giving 21 and 1. A pen of width
  // 1 moves nothing, since 1 / 2 rounds down to 0.
  EXPECT_EQ(TTransPanel::ShapeRect(TTransPanel::stCircle, 100, 60, 2), Rect(21, 1, 80, 60));
  EXPECT_EQ(TTransPanel::ShapeRect(TTransPanel::stEllipse, 100, 60, 2), Rect(1, 1, 100, 60));
  EXPECT_EQ(TTransPanel::ShapeRect(TTransPanel::stSquare, 60, 100, 1), Rect(0, 20, 60, 80));
  EXPECT_EQ(TTransPanel::ShapeRect(TTransPanel::stRoundRect, 185, 41, 0), Rect(0, 0, 185, 41));
  panel_->SetBevelOuter(bvNone);
  panel_->SetTransparent(true);
  panel_->SetShapeTransparent(true);
  panel_->ShapeBrush()->SetStyle(bsClear);
  panel_->ShapePen()->SetWidth(2);
  panel_->ShapePen()->SetColor(clRed);
  panel_->SetShape(TTransPanel::stCircle);
  // The outline crosses the middle row at the circle's left and right, the parent shows beside and inside.
  int leftInk = -1, rightInk = -1;
  for (Integer x = 0; x < 100; ++x) {
    // Lime is the parent, so another colour counts as outline. With no outline both marks stay -1
    // and the lower bounds below fail.
    if (FormPixel(x, 30) == clLime) continue;
    if (leftInk < 0) leftInk = x;
    rightInk = x;
  }
  EXPECT_GE(leftInk, 21);
  EXPECT_LE(leftInk, 23);
  EXPECT_GE(rightInk, 77);
  EXPECT_LE(rightInk, 79);
  EXPECT_EQ(FormPixel(50, 30), clLime);
}

TEST_F(TransPanelTest, TheBalloonPositionIsKeptOnItsSide) {
  // The balloon's pointer is 8 wide at its base, so 91 is the last position that fits along a
  // width of 100: its base then ends at 91 + 8 = 99, the last column.
  const struct {
    const char* Name;
    TFukidasiType Type;
    Integer Given;
    Integer Kept;
  } cases[] = {
      {"negative", ftLeft, -3, 0},
      {"past the width along the top", ftTop, 150, 91},
      {"past the width along the bottom", ftBottom, 101, 91},
      {"at the width along the top", ftTop, 100, 100},
      {"along the left side a position is not bounded by the width", ftLeft, 150, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    panel_->SetFukidasiPosition(0);
    // The type goes in before the position because the side decides which bound applies.
    panel_->SetFukidasiType(c.Type);
    panel_->SetFukidasiPosition(c.Given);
    EXPECT_EQ(panel_->FukidasiPosition(), c.Kept);
  }
  const std::vector<TPoint> top = TTransPanel::FukidasiPoints(ftTop, 100, 60, 20);
  // From position 20 the base runs from x = 20 to 28, with the tip midway at 24. The body starts 8
  // down, leaving that height to the pointer.
  EXPECT_EQ(top, std::vector<TPoint>({{24, 0}, {28, 8}, {99, 8}, {99, 59}, {0, 59}, {0, 8}, {20, 8}}));
}

// The panel's picture, white, without bevel, against TextOut at the given points.
void ExpectText(TTransPanel* Panel, const std::vector<std::pair<TPoint, AnsiString>>& Texts) {
  std::unique_ptr<TBitmap> grab(GrabControl(Panel));
  TBitmap want;
  want.SetSize(Panel->Width(), Panel->Height());
  want.Canvas()->Brush()->SetColor(clWhite);
  want.Canvas()->FillRect(Rect(0, 0, Panel->Width(), Panel->Height()));
  want.Canvas()->SetFont(Panel->Font());
  // The brush is cleared only after the white fill, so that TextOut draws the letters without a
  // background box.
  want.Canvas()->Brush()->SetStyle(bsClear);
  for (const auto& [at, text] : Texts) want.Canvas()->TextOut(at.X, at.Y, text);
  for (Integer y = 0; y < Panel->Height(); ++y) {
    for (Integer x = 0; x < Panel->Width(); ++x) {
      // ASSERT leaves the helper at the first differing pixel, which avoids up to 6000 failures
      // for one misplaced line.
      ASSERT_EQ(grab->Canvas()->Pixels(x, y), want.Canvas()->Pixels(x, y)) << "at (" << x << ", " << y << ")";
    }
  }
}

TEST_F(TransPanelTest, CaptionLinesStandHalfAHeightPerByte) {
  panel_->SetBevelOuter(bvNone);
  panel_->SetColor(clWhite);
  panel_->Font()->SetColor(clBlack);
  panel_->Font()->SetHeight(-12);
  TStringList lines;
  lines.Add("保存");  // 4 bytes: 24 pixels counted
  lines.Add("OK");    // 2 bytes: 12
  panel_->SetCaptionLines(&lines);
  // Two lines of 12 in 60: from (60 - 24) div 2 = 18.
  const struct {
    const char* Name;
    TAlignment Alignment;
    Integer X1, X2;
  } cases[] = {
      {"centre", taCenter, (100 - 24) / 2, (100 - 12) / 2},
      {"left, past the border", taLeftJustify, 1, 1},
      {"right, inside the border", taRightJustify, 100 - 24 - 1, 100 - 12 - 1},
  };
  // A font height of 12 counts 6 pixels a byte, so the lines are 24 and 12 wide. Centred they
  // start at 38 and 44, and on the right at 75 and 87.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    panel_->SetAlignment(c.Alignment);
    ExpectText(panel_, {{Point(c.X1, 18), "保存"}, {Point(c.X2, 30), "OK"}});
  }
  // With a balloon pointing up the lines move 4 down, and the margin is the pen's width + 1.
  panel_->ShapePen()->SetColor(clWhite);
  // White pen and brush hide the balloon on the white panel, leaving only the text to compare.
  panel_->ShapeBrush()->SetColor(clWhite);
  panel_->SetShape(TTransPanel::stFukidasi);
  panel_->SetFukidasiType(ftTop);
  panel_->SetAlignment(taLeftJustify);
  ExpectText(panel_, {{Point(2, 22), "保存"}, {Point(2, 34), "OK"}});
}

TEST_F(TransPanelTest, OneEmptyCaptionLineGivesTheCaptionBack) {
  panel_->SetBevelOuter(bvNone);
  panel_->SetColor(clWhite);
  panel_->Font()->SetColor(clBlack);
  panel_->SetCaption("Hi");
  TStringList lines;
  lines.Add("");
  panel_->SetCaptionLines(&lines);
  EXPECT_EQ(panel_->CaptionLines()->Count(), 0);
  TBitmap measure;
  measure.Canvas()->SetFont(panel_->Font());
  // The plain caption is centred by its measured extent, unlike caption lines, which count half
  // the font height per byte.
  const TSize size = measure.Canvas()->TextExtent("Hi");
  ExpectText(panel_, {{Point((100 - size.cx) / 2, (60 - size.cy) / 2), "Hi"}});
}

TEST_F(TransPanelTest, LeavingThroughAControlInsideIsNoLeaving) {
  auto* inner = new TPanel(form_.get());
  inner->SetParent(panel_);
  inner->SetBounds(10, 10, 30, 20);
  std::vector<TPoint> leaves;
  panel_->OnMouseLeave = [&](TObject* Sender, TShiftState, Integer X, Integer Y) {
    EXPECT_EQ(Sender, panel_);
    leaves.push_back(Point(X, Y));
  };
  // The pointer moved in, onto the control inside and back, then out past the right edge, in again and out
  // past the top.
  MouseMoveTo(panel_, 60, 40);
  // (15, 15) lies on the inner panel, which covers 10 to 39 across and 10 to 29 down.
  MouseMoveTo(panel_, 15, 15);
  MouseMoveTo(panel_, 60, 40);
  EXPECT_TRUE(leaves.empty());
  MouseMoveTo(panel_, 100, 15);
  // x = 40 is the first column right of the inner panel, so the pointer enters the outer panel
  // itself.
  MouseMoveTo(panel_, 40, 10);
  MouseMoveTo(panel_, 40, -1);
  EXPECT_EQ(leaves, std::vector<TPoint>({Point(100, 15), Point(40, -1)}));
}

TEST_F(TransPanelTest, MouseClipKeepsThePointerInThePanelAndGivesTheClipBack) {
  TRect screen;
  GetClipCursor(screen);
  const TPoint origin = panel_->ClientToScreen(Point(0, 0));
  const TRect window = Bounds(origin.X, origin.Y, 100, 60);
  TRect clip;
  panel_->SetMouseClip(true);
  GetClipCursor(clip);
  EXPECT_EQ(clip, window);
  panel_->SetMouseClip(false);
  GetClipCursor(clip);
  EXPECT_EQ(clip, screen);

  // With MouseClipBack the clip in force before comes back.
  const TRect before = Rect(10, 10, 200, 150);
  // The panel was made in SetUp, before this clip was set, so getting it back shows that the panel
  // reads the old clip later than its construction.
  ClipCursor(&before);
  panel_->SetMouseClipBack(true);
  panel_->SetMouseClip(true);
  panel_->SetMouseClip(false);
  GetClipCursor(clip);
  EXPECT_EQ(clip, before);
}

TEST_F(TransPanelTest, APanelGoingGivesBackOnlyAClipItHolds) {
  const TRect other = Rect(5, 5, 150, 120);
  TRect clip;
  {
    // Made while another clip holds, never clipping: that clip stays when it goes.
    ClipCursor(&other);
    TTransPanel idle(nullptr);
    idle.SetParent(form_.get());
  }
  GetClipCursor(clip);
  EXPECT_EQ(clip, other);
  {
    TTransPanel holder(nullptr);
    holder.SetParent(form_.get());
    holder.SetMouseClipBack(true);
    // The holder is never told to stop clipping, so giving the clip back is left to its destructor
    // at the end of this block.
    holder.SetMouseClip(true);
  }
  // The clip in force when it was made.
  GetClipCursor(clip);
  EXPECT_EQ(clip, other);
}

}  // namespace
