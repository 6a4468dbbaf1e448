/*
 * Checks that Position and the value held by the Qt widget agree after each kind of change, and
 * which slider changes reach OnChange.
 */
#include "platform/vcl/com_ctrls_bars.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QSlider>

#include <vector>

namespace {

TEST(ProgressBar, PositionKeepsWithinTheRangeAndStepItWrapsPastTheEnd) {
  const struct {
    const char* name;
    std::function<void(TProgressBar&)> act;
    Integer expected;
  } cases[] = {
      {"set inside", [](TProgressBar& b) { b.SetPosition(40); }, 40},
      {"set past max", [](TProgressBar& b) { b.SetPosition(140); }, 100},
      {"set below min", [](TProgressBar& b) { b.SetPosition(-3); }, 0},
      {"one step", [](TProgressBar& b) { b.StepIt(); }, 10},
      {"a step past max starts again", [](TProgressBar& b) { b.SetPosition(95); b.StepIt(); }, 5},
      {"a delta past max stops at max", [](TProgressBar& b) { b.SetPosition(95); b.StepBy(10); }, 100},
      {"a smaller max pulls the position in", [](TProgressBar& b) { b.SetPosition(80); b.SetMax(50); }, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bar for each case, so every act starts at 0 in 0..100 with step 10.
    TProgressBar bar(nullptr);
    c.act(bar);
    EXPECT_EQ(bar.Position(), c.expected);
    EXPECT_EQ(static_cast<QProgressBar*>(bar.Widget())->value(), c.expected);
  }
}

TEST(TrackBar, EveryChangeOfPositionFiresOnChangeWithinMinAndMax) {
  TTrackBar track(nullptr);
  std::vector<Integer> seen;
  track.OnChange = [&](TObject*) { seen.push_back(track.Position()); };
  track.SetPosition(4);
  track.SetPosition(4);
  track.SetPosition(30);
  static_cast<QSlider*>(track.Widget())->setValue(2);  // as the user drags it
  track.SetMax(1);
  // Five calls leave four entries: the second SetPosition(4) changes nothing, 30 is cut to 10, and
  // SetMax(1) pulls 2 down to 1 and reports it once. An echo from the widget during Apply would
  // show up here as an extra entry.
  EXPECT_EQ(seen, (std::vector<Integer>{4, 10, 2, 1}));
  EXPECT_EQ(static_cast<QSlider*>(track.Widget())->value(), 1);
}

}  // namespace
