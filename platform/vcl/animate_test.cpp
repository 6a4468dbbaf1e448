/*
 * Steps the animation by hand instead of waiting for the timer, so the frame after a given number
 * of steps is exact. The tests cover the rounds and their end, a control without an animation, and
 * the painted picture at different frames.
 */
#include "platform/vcl/animate.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

TEST(Animate, PlaysItsRoundsAndStopsOnTheLastFrame) {
  // The steps count the move that wraps or stops as well. For 10 to 99, clipped to 10 to 15, five
  // steps reach 15, one wraps to 10, five reach 15 again and the twelfth stops there.
  const struct {
    const char* name;
    Integer from, to, count;
    Integer steps;
    bool active;
    Integer frame;
  } cases[] = {
      {"one round ends on its last frame", 0, 15, 1, 15 + 1, false, 15},
      {"for ever wraps to the first frame", 0, 15, 0, 16, true, 0},
      {"two rounds of a clipped range", 10, 99, 2, 5 + 1 + 5 + 1, false, 15},
      {"second round under way", 3, 5, 2, 4, true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAnimate animate(nullptr);
    animate.SetCommonAVI(aviCopyFiles);
    int stops = 0;
    animate.OnStop = [&](TObject*) { ++stops; };
    animate.Play(c.from, c.to, c.count);
    for (Integer i = 0; i < c.steps; ++i) animate.Step();
    EXPECT_EQ(animate.Active(), c.active);
    EXPECT_EQ(animate.CurrentFrame(), c.frame);
    // OnStop must come once when the rounds run out and not at all while playing goes on.
    EXPECT_EQ(stops, c.active ? 0 : 1);
  }
}

TEST(Animate, WithoutAnAnimationNothingPlays) {
  TAnimate animate(nullptr);
  animate.SetActive(true);
  EXPECT_FALSE(animate.Active());
  EXPECT_EQ(animate.FrameCount(), 0);
}

TEST(Animate, StopKeepsTheFrameAndEachFramePaintsTheSheetElsewhere) {
  TForm form(nullptr);
  auto* animate = new TAnimate(&form);
  animate->SetParent(&form);
  animate->SetCommonAVI(aviCopyFiles);
  int starts = 0;
  animate->OnStart = [&](TObject*) { ++starts; };
  animate->SetActive(true);
  std::vector<std::unique_ptr<TBitmap>> grabs;
  // The grabs show frames 0, 5 and 10, and the steps after the third one lead to frame 15. That is
  // the last frame, so nothing has wrapped when Stop is called.
  for (int i = 0; i < 3; ++i) {
    grabs.emplace_back(GrabControl(animate));
    for (int s = 0; s < 5; ++s) animate->Step();
  }
  animate->Stop();
  EXPECT_EQ(animate->CurrentFrame(), 15);
  EXPECT_FALSE(animate->Active());
  EXPECT_EQ(starts, 1);
  // Compares over the size of the first bitmap, so both must be equally large.
  auto differs = [&](TBitmap* a, TBitmap* b) {
    for (Integer y = 0; y < a->Height(); ++y) {
      for (Integer x = 0; x < a->Width(); ++x) {
        if (a->Canvas()->Pixels(x, y) != b->Canvas()->Pixels(x, y)) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(differs(grabs[0].get(), grabs[1].get()));
  EXPECT_TRUE(differs(grabs[1].get(), grabs[2].get()));
}

}  // namespace
