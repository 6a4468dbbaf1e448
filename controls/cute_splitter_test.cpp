/*
 * Checks the band's place, arrows, grip colours, hot state and click behaviour. Most tests use
 * Split to lay out a side panel, the splitter and a filling panel, then move or press at fixed
 * client coordinates and read sizes, cursors or grabbed pixels. The click tests grab the form once
 * before pressing, because the splitter takes its first restore size while painting.
 */
#include "controls/cute_splitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"

namespace {

// A pointer moving over the splitter without a button held.
class TMovedSplitter : public TCuteSplitter {
 public:
  using TCuteSplitter::TCuteSplitter;
  using TCuteSplitter::MouseMove;
};

class CuteSplitterTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    // The coordinates in the tests rest on this size: the default band of 118 spans 141..259 on a
    // 400 wide splitter and 41..159 on a 200 high one.
    form->SetClientWidth(400);
    form->SetClientHeight(200);
  }
  // A panel of Size on the side, the splitter beside it and a panel filling the rest.
  TMovedSplitter* Split(TAlign Align, Integer Size) {
    side = new TPanel(form.get());
    side->SetParent(form.get());
    if (Align == alLeft) side->SetWidth(Size); else side->SetHeight(Size);
    side->SetAlign(Align);
    auto* splitter = new TMovedSplitter(form.get());
    splitter->SetParent(form.get());
    // Controls aligned to the same side are ordered by position, so the splitter is placed past
    // the panel before it is aligned; otherwise it could land on the panel's outer side.
    if (Align == alLeft) splitter->SetLeft(Size + 1); else splitter->SetTop(Size + 1);
    splitter->SetAlign(Align);
    auto* rest = new TPanel(form.get());
    rest->SetParent(form.get());
    rest->SetAlign(alClient);
    return splitter;
  }
  std::unique_ptr<TForm> form;
  TPanel* side = nullptr;
};

TEST_F(CuteSplitterTest, TheBandStandsInTheMiddleOfTheSplittersLength) {
  TCuteSplitter splitter(nullptr);
  EXPECT_EQ(splitter.Width(), 7);
  splitter.SetAlign(alTop);
  splitter.SetBounds(0, 0, 300, 7);
  // (300 - 118) / 2 = 91, and 91 + 118 = 209.
  EXPECT_EQ(splitter.BandRect(), Rect(91, 0, 209, 7));
  splitter.SetAlign(alLeft);
  splitter.SetBounds(0, 0, 7, 200);
  EXPECT_EQ(splitter.BandRect(), Rect(0, 41, 7, 159));
  splitter.SetBandWidth(200);
  EXPECT_EQ(splitter.BandRect(), Rect(0, 0, 7, 200)) << "a band as long as the splitter fills it";
}

TEST_F(CuteSplitterTest, ArrowsNeedRoomAtEachEnd) {
  TMovedSplitter* splitter = Split(alTop, 60);
  const TColor mark = ColorToRGB(clBtnText);
  // Counts the pixels in the arrows' colour. The splitter keeps the cbtNormal look and is not hot,
  // and the grip of that look uses the highlight and shadow colours, so the arrows alone are
  // counted.
  const auto markPixels = [&](Word BandWidth) {
    splitter->SetBandWidth(BandWidth);
    const std::unique_ptr<TBitmap> grab(GrabControl(splitter));
    const TRect band = splitter->BandRect();
    int count = 0;
    for (Integer y = 0; y < grab->Height(); ++y) {
      for (Integer x = band.Left; x < band.Right; ++x) count += grab->Canvas()->Pixels(x, y) == mark;
    }
    return count;
  };
  // The first arrow needs a band over 13 and the second one over 24, so 12, 20 and 30 give none,
  // one and two.
  const int none = markPixels(12);
  const int one = markPixels(20);
  const int two = markPixels(30);
  EXPECT_EQ(none, 0);
  EXPECT_GT(one, 0);
  EXPECT_EQ(two, 2 * one);
}

TEST_F(CuteSplitterTest, EachBandTypeDrawsItsGrip) {
  TMovedSplitter* splitter = Split(alTop, 60);
  // A colour unlike those of the marks, so that the gaps can be told from the grip.
  splitter->SetColor(RGB(1, 2, 3));
  // 400 wide: the band is 141..259; inside its frame and arrows the grip runs from 153 to 248, marks every
  // three pixels from 156, three and four pixels down.
  const TColor fill = RGB(1, 2, 3);
  const struct {
    TCuteBandType type;
    bool hot;
    // The first mark's corner, its diagonal neighbour and the gap before the next mark at 159. In
    // cbtNormal the third pixel lies on the unbroken light line.
    TColor at156y3, at157y4, at158y3;
  } cases[] = {
      {cbtNormal, false, ColorToRGB(clBtnHighlight), ColorToRGB(clBtnShadow), ColorToRGB(clBtnHighlight)},
      {cbtNetscape, false, clWhite, 6303791, fill},
      {cbtNetscape, true, clWhite, 6303791, 16763087},
      {cbtJust, false, ColorToRGB(clBtnHighlight), ColorToRGB(clBtnShadow), fill},
      {cbtOrangeLED, false, 419739, 419739, fill},
      {cbtOrangeLED, true, 4227327, 4227327, fill},
      {cbtGreenLED, false, clGreen, clGreen, fill},
      {cbtBlueLED, true, clAqua, clAqua, fill},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.hot ? " hot" : ""));
    splitter->SetBandType(c.type);
    // The hot state has no public setter, so a move brings it about: 200 lies on the band, 10
    // beside it. It would otherwise carry over from the previous case.
    splitter->MouseMove(0, c.hot ? 200 : 10, 3);
    ASSERT_EQ(splitter->Hot(), c.hot);
    const std::unique_ptr<TBitmap> grab(GrabControl(splitter));
    EXPECT_EQ(grab->Canvas()->Pixels(156, 3), c.at156y3);
    EXPECT_EQ(grab->Canvas()->Pixels(157, 4), c.at157y4);
    EXPECT_EQ(grab->Canvas()->Pixels(158, 3), c.at158y3);
  }
}

TEST_F(CuteSplitterTest, TheHotBandShowsTheArrowPointerAndLeavingGivesTheOldOneBack) {
  form->Show();
  TMovedSplitter* splitter = Split(alLeft, 120);
  int entered = 0;
  int left = 0;
  splitter->OnMouseEnter = [&](TObject*, TShiftState, Integer, Integer) { ++entered; };
  splitter->OnMouseLeave = [&](TObject*, TShiftState, Integer, Integer) { ++left; };
  const TCursor split = splitter->Cursor();
  EXPECT_EQ(split, crHSplit);
  MouseEnterControl(splitter);
  // On a 200 high splitter y 100 is on the band and y 10 is above it.
  splitter->MouseMove(0, 3, 100);
  EXPECT_TRUE(splitter->Hot());
  EXPECT_EQ(splitter->Cursor(), crArrow);
  splitter->MouseMove(0, 3, 10);
  EXPECT_FALSE(splitter->Hot());
  EXPECT_EQ(splitter->Cursor(), split);
  splitter->MouseMove(0, 3, 100);
  // Leaves straight from the band, so the hot state has to end without a move to somewhere else on
  // the splitter.
  MouseLeaveControl(splitter);
  EXPECT_FALSE(splitter->Hot());
  EXPECT_EQ(splitter->Cursor(), split);
  // Crossing the band's border fires neither event; they count just the visits to the splitter as
  // a whole.
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);
  splitter->SetBandVisible(false);
  splitter->MouseMove(0, 3, 100);
  EXPECT_FALSE(splitter->Hot());
}

TEST_F(CuteSplitterTest, ClickingTheBandCollapsesTheNeighbourAndClickingAgainRestoresIt) {
  form->Show();
  TMovedSplitter* splitter = Split(alLeft, 120);
  // Painting the form makes the splitter keep the panel's 120. The grabbed bitmap belongs to the
  // caller, hence the delete.
  delete GrabControl(form.get());
  PressControl(splitter, mbLeft, 0, 3, 100);
  EXPECT_EQ(side->Width(), splitter->MinSize());
  PressControl(splitter, mbLeft, 0, 3, 100);
  EXPECT_EQ(side->Width(), 120);
  PressControl(splitter, mbLeft, 0, 3, 10);
  EXPECT_EQ(side->Width(), 120) << "a click beside the band only drags, and this one went nowhere";
  splitter->SetBandVisible(false);
  PressControl(splitter, mbLeft, 0, 3, 100);
  EXPECT_EQ(side->Width(), 120);
}

TEST_F(CuteSplitterTest, AFirstRestoringClickKeepsTheSizeTheNeighbourWasShownWith) {
  form->Show();
  TMovedSplitter* splitter = Split(alTop, 30);
  delete GrabControl(form.get());
  PressControl(splitter, mbLeft, 0, 200, 3);
  // The panel already stands at MinSize, so the first click takes the restoring branch and hands
  // back the 30 kept at painting.
  EXPECT_EQ(side->Height(), 30) << "never closed to 0";
  side->SetHeight(80);
  PressControl(splitter, mbLeft, 0, 200, 3);
  // This collapse replaces the kept 30 with 80, which the next click gives back.
  EXPECT_EQ(side->Height(), 30);
  PressControl(splitter, mbLeft, 0, 200, 3);
  EXPECT_EQ(side->Height(), 80);
}

}  // namespace
