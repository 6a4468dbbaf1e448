/*
 * Tests the two controls on real forms: the side reaching the platform control, the draw calls a
 * repaint makes, and the text drawn without a handler. GrabControl makes the control paint, so the
 * handler has filled its list of calls when it returns. The controls go with the form that owns
 * them, while the grabbed bitmap belongs to the test.
 */
#include "controls/tab_control_ex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

TEST(TabControlEx, EachSideMapsToThePlatformsTabPosition) {
  TForm form(nullptr);
  auto* tabs = new TTabControlEx(&form);
  tabs->SetParent(&form);
  auto* pages = new TPageControlEx(&form);
  pages->SetParent(&form);
  const struct {
    TTabPositionEx side;
    TTabPosition platform;
  } cases[] = {{tpeBottom, tpBottom}, {tpeLeft, tpLeft}, {tpeRight, tpRight}, {tpeTop, tpTop}};
  // The default side tpeTop comes last: set first, it would equal the stored side, return early
  // and test nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    tabs->SetTabPosition(c.side);
    pages->SetTabPosition(c.side);
    EXPECT_EQ(tabs->TabPosition(), c.side);
    // The cast reaches the platform's own TabPosition, which the twin's getter of that name hides.
    EXPECT_EQ(static_cast<const TTabControl*>(tabs)->TabPosition(), c.platform);
    EXPECT_EQ(static_cast<const TPageControl*>(pages)->TabPosition(), c.platform);
  }
}

TEST(TabControlEx, OwnerDrawnTabsGoThroughOnDrawTabOrShowTheirText) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* tabs = new TTabControlEx(&form);
  tabs->SetParent(&form);
  tabs->SetBounds(0, 0, 300, 150);
  for (const char* t : {"全", "ｱ", "ｶ"}) tabs->Tabs()->Add(t);
  tabs->SetTabIndex(1);
  tabs->SetOwnerDraw(true);
  std::vector<std::string> drawn;
  tabs->OnDrawTab = [&](TWinControl* Control, Integer Index, const TRect& Rect, TOwnerDrawState State) {
    EXPECT_EQ(Control, tabs);
    EXPECT_GT(Rect.Width(), 0);
    drawn.push_back(std::to_string(Index) + ((State & odSelected) ? " selected" : ""));
  };
  delete GrabControl(&form);
  EXPECT_EQ(drawn, (std::vector<std::string>{"0", "1 selected", "2"}));

  // Without a handler each tab is filled with the brush and shows its text.
  tabs->OnDrawTab = nullptr;
  const std::unique_ptr<TBitmap> grab(GrabControl(tabs));
  const TRect r = tabs->TabRect(0);
  const TColor face = ColorToRGB(clBtnFace);
  int ink = 0;
  // Counts only inside the tab, 3 rows and 4 columns from its edges, so a border line isn't taken
  // for text.
  for (Integer y = r.Top + 3; y < r.Bottom - 3; ++y) {
    for (Integer x = r.Left + 4; x < r.Right - 4; ++x) ink += grab->Canvas()->Pixels(x, y) != face;
  }
  EXPECT_GT(ink, 0);
}

TEST(TabControlEx, APageControlDrawsOnlyTheTabsShown) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* pages = new TPageControlEx(&form);
  pages->SetParent(&form);
  pages->SetBounds(0, 0, 300, 150);
  for (const char* caption : {"全", "ｶ", "ｻ"}) {
    auto* page = new TTabSheet(&form);
    page->SetPageControl(pages);
    page->SetCaption(caption);
  }
  // Hidden, the page at index 1 leaves no gap in the tab numbers: the active page 2 is drawn as
  // tab 1.
  pages->Pages(1)->SetTabVisible(false);
  pages->SetActivePageIndex(2);
  pages->SetOwnerDraw(true);
  pages->SetTabPosition(tpeLeft);
  std::vector<std::string> drawn;
  pages->OnDrawTab = [&](TWinControl*, Integer Index, const TRect&, TOwnerDrawState State) {
    drawn.push_back(std::to_string(Index) + ((State & odSelected) ? " selected" : ""));
  };
  delete GrabControl(&form);
  EXPECT_EQ(drawn, (std::vector<std::string>{"0", "1 selected"}));
}

}  // namespace
