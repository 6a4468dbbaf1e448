/*
 * Checks a panel's child layout, its caption defaults and its painting. Layout is read from the
 * bounds of an alClient child, which fills whatever the frame leaves free. Painting is checked by
 * grabbing the panel into a bitmap and sampling pixels, with system colours resolved through
 * ColorToRGB before they are compared.
 */
#include "platform/vcl/panel.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/widget_test_util.h"

namespace {

TEST(Panel, AlignedChildrenStayInsideTheBevelsAndTheBorder) {
  const struct {
    const char* name;
    TPanelBevel outer;
    TPanelBevel inner;
    Integer bevelWidth;
    Integer borderWidth;
    TBorderStyle border;
    TRect expected;  // of an alClient child in a 100 x 60 panel
  } cases[] = {
      {"no frame", bvNone, bvNone, 1, 0, bsNone, Rect(0, 0, 100, 60)},
      {"raised", bvRaised, bvNone, 1, 0, bsNone, Rect(1, 1, 99, 59)},
      {"both bevels, 2 wide", bvRaised, bvLowered, 2, 0, bsNone, Rect(4, 4, 96, 56)},
      {"bevel and border", bvLowered, bvNone, 1, 3, bsNone, Rect(4, 4, 96, 56)},
      // The single border is a frame outside the client area, which is 96 x 56.
      {"single border", bvNone, bvNone, 1, 0, bsSingle, Rect(0, 0, 96, 56)},
  };
  // Insets add up per side: two bevels 2 wide give 4, and so do a 1-wide bevel and a border of 3,
  // hence the same Rect(4, 4, 96, 56) in both rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPanel panel(nullptr);
    panel.SetBounds(0, 0, 100, 60);
    panel.SetBevelOuter(c.outer);
    panel.SetBevelInner(c.inner);
    panel.SetBevelWidth(c.bevelWidth);
    panel.SetBorderWidth(c.borderWidth);
    panel.SetBorderStyle(c.border);
    auto* child = new TPanel(&panel);
    child->SetParent(&panel);
    child->SetAlign(alClient);
    EXPECT_EQ(child->BoundsRect(), c.expected);
  }
}

TEST(Panel, ANewPanelShowsItsNameUntilItsCaptionIsSet) {
  TPanel panel(nullptr);
  EXPECT_EQ(panel.Width(), 185);
  EXPECT_EQ(panel.Height(), 41);
  panel.SetName("Panel1");
  EXPECT_EQ(panel.Caption(), "Panel1");
  // The caption still equals the old name "Panel1", so it follows the rename; once set to other
  // text it no longer matches and stays.
  panel.SetName("HeadPnl");
  EXPECT_EQ(panel.Caption(), "HeadPnl");
  panel.SetCaption("見出し");
  panel.SetName("Other");
  EXPECT_EQ(panel.Caption(), "見出し");
}

TEST(Panel, BevelsArePaintedLightAboveAndDarkBelow) {
  const struct {
    const char* name;
    TPanelBevel outer;
    TColor topLeft;
    TColor bottomRight;
  } cases[] = {
      {"raised", bvRaised, clBtnHighlight, clBtnShadow},
      {"lowered", bvLowered, clBtnShadow, clBtnHighlight},
      {"none", bvNone, clYellow, clYellow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPanel panel(nullptr);
    panel.SetBounds(0, 0, 40, 30);
    // Yellow differs from both bevel colours, so a sampled pixel tells bevel from background.
    panel.SetColor(clYellow);
    panel.SetCaption("");
    panel.SetBevelOuter(c.outer);
    const std::unique_ptr<TBitmap> grab(GrabControl(&panel));
    EXPECT_EQ(PixelAt(*grab, 0, 0), ColorToRGB(c.topLeft));
    // The last pixel of a 40 x 30 panel is (39, 29), where the right and bottom edges meet.
    EXPECT_EQ(PixelAt(*grab, 39, 29), ColorToRGB(c.bottomRight));
    EXPECT_EQ(PixelAt(*grab, 20, 15), clYellow);
  }
}

TEST(Panel, TheCaptionStandsWhereTheAlignmentPutsIt) {
  // Dark pixels of the caption in the left and right thirds of a wide panel.
  auto darkIn = [](const TBitmap& grab, int from, int to) {
    int dark = 0;
    for (int y = 0; y < grab.Height(); ++y) {
      for (int x = from; x < to; ++x) {
        // Counts text by brightness, so the panel's background must stay lighter than grey level
        // 100.
        if (qGray(grab.Image().pixel(x, y)) < 100) ++dark;
      }
    }
    return dark;
  };
  const struct {
    const char* name;
    TAlignment alignment;
    bool left;
    bool right;
  } cases[] = {{"left", taLeftJustify, true, false}, {"right", taRightJustify, false, true},
               {"centre", taCenter, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPanel panel(nullptr);
    panel.SetBounds(0, 0, 300, 30);
    // Without this the dark bevel edge would be counted as caption pixels.
    panel.SetBevelOuter(bvNone);
    panel.SetCaption("体重");
    panel.SetAlignment(c.alignment);
    const std::unique_ptr<TBitmap> grab(GrabControl(&panel));
    EXPECT_EQ(darkIn(*grab, 0, 100) > 0, c.left);
    EXPECT_EQ(darkIn(*grab, 200, 300) > 0, c.right);
    // The centred caption leaves both outer thirds empty, so this check is what tells it from a
    // caption that was not painted at all.
    EXPECT_GT(darkIn(*grab, 0, 300), 0);
  }
}

}  // namespace
