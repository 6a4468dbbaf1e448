/*
 * Drives the animator without waiting for real time: the tests fire the timer's tick by hand, then
 * read the frame index, the interval and the drawn pixels. Load builds a GIF into the fixture's
 * Gif, and Show hands that to the animator, so Load comes first. The cases cover wrapping round,
 * stopping at the end, rejected indexes and pictures with one frame or none.
 */
#include "platform/jvcl/gif_animator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/rtl/streams.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/gif_test_util.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/timer.h"

namespace {

class GifAnimatorTest : public testing::Test {
 protected:
  void SetUp() override {
    Animator = new TJvGIFAnimator(&Form);
    Animator->SetParent(&Form);
  }
  // Three frames of 200, 50 and 300 ms; Loops as AnimatedGif takes it.
  void Load(int Loops) {
    // Delays go in as hundredths of a second: 20 comes back as an interval of 200 ms.
    TStringStream s(AnimatedGif({{20, false}, {5, true}, {30, false}}, Loops));
    Gif.LoadFromStream(&s);
  }
  // Sets the picture as the screens do: animation on, looping as the file says, the first frame shown.
  void Show() {
    Animator->SetImage(&Gif);
    Animator->SetAnimate(true);
    // Read from the animator's own copy, so it has to follow SetImage.
    Animator->SetLoop(Animator->Image()->Looping());
    if (!Animator->Image()->Empty()) Animator->SetFrameIndex(0);
  }
  TColor PixelAt(int X) {
    const std::unique_ptr<TBitmap> grab(GrabControl(Animator));
    return QColorToColor(grab->Image().pixelColor(X, 0));
  }
  TForm Form{nullptr};
  TJvGIFAnimator* Animator = nullptr;
  TGIFImage Gif;
};

TEST_F(GifAnimatorTest, ALoopingFileShowsEachFrameForItsTimeAndStartsAgain) {
  Load(0);
  Show();
  EXPECT_TRUE(Animator->Loop());
  EXPECT_EQ(Animator->FrameIndex(), 0);
  EXPECT_EQ(PixelAt(0), clRed);
  TTimer* timer = Animator->FrameTimer();
  EXPECT_TRUE(timer->Running());
  std::vector<std::pair<Integer, Cardinal>> seen;  // frame shown, and the time it is to stay
  seen.emplace_back(Animator->FrameIndex(), timer->Interval());
  for (int i = 0; i < 4; ++i) {
    timer->Timer();
    seen.emplace_back(Animator->FrameIndex(), timer->Interval());
  }
  // The first entry is the state before any tick; the third tick wraps from frame 2 to frame 0 and
  // restores its 200 ms.
  EXPECT_EQ(seen, (std::vector<std::pair<Integer, Cardinal>>{{0, 200}, {1, 50}, {2, 300}, {0, 200}, {1, 50}}));
  EXPECT_EQ(PixelAt(0), clBlack);
  EXPECT_EQ(PixelAt(1), clRed);
  Animator->SetAnimate(false);
  EXPECT_FALSE(timer->Running());
}

TEST_F(GifAnimatorTest, AFileWithoutLoopStopsOnItsLastFrame) {
  Load(-1);
  Show();
  EXPECT_FALSE(Animator->Loop());
  TTimer* timer = Animator->FrameTimer();
  timer->Timer();
  timer->Timer();
  EXPECT_EQ(Animator->FrameIndex(), 2);
  // The next index would be 3, equal to the frame count, so this tick turns Animate off and leaves
  // the index at 2.
  timer->Timer();
  EXPECT_EQ(Animator->FrameIndex(), 2);
  EXPECT_FALSE(Animator->Animate());
  EXPECT_FALSE(timer->Running());
}

TEST_F(GifAnimatorTest, FramesOutsideThePictureAreIgnoredAndAStillPictureDoesNotTick) {
  Load(0);
  Show();
  Animator->SetFrameIndex(2);
  // 3 is the first index past the end; both this call and the next return before touching the
  // index or the timer.
  Animator->SetFrameIndex(3);
  Animator->SetFrameIndex(-1);
  EXPECT_EQ(Animator->FrameIndex(), 2);
  // The animator keeps a copy: the caller's picture may change.
  TStringStream still(AnimatedGif({{10, true}}, -1));
  Gif.LoadFromStream(&still);
  EXPECT_EQ(Animator->Image()->FrameCount(), 3);
  // Animate is on again here, yet a single frame keeps the timer stopped; the index goes from 2
  // back to 0.
  Show();
  EXPECT_EQ(Animator->FrameIndex(), 0);
  EXPECT_FALSE(Animator->FrameTimer()->Running());
  EXPECT_EQ(PixelAt(0), clBlack);
  Animator->SetImage(nullptr);
  EXPECT_TRUE(Animator->Image()->Empty());
  EXPECT_FALSE(Animator->FrameTimer()->Running());
}

}  // namespace
