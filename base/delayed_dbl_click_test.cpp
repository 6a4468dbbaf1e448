/*
 * Presses a panel on a shown form and checks what its handlers record. OnClick starts the delay,
 * and the one OnDblClick handler writes "double" or "single" to Heard by what
 * CancelDelayedDblClick answers. The tests fire the delay timer by hand, so none of them waits for
 * real time.
 */
#include "base/delayed_dbl_click.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/timer.h"

namespace {

// A form whose panel tells single from double clicks through the delay, as the screens wire it.
class DelayedDblClickTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.SetBounds(0, 0, 300, 200);
    Target = new TPanel(&Form);
    Target->SetParent(&Form);
    Target->SetBounds(10, 10, 100, 50);
    Target->OnClick = [](TObject* sender) { StartDelayedDblClick(static_cast<TControl*>(sender)); };
    Target->OnDblClick = [this](TObject* sender) {
      Heard.push_back(CancelDelayedDblClick(static_cast<TControl*>(sender)) ? "double" : "single");
    };
    Form.Show();
  }
  // The pending control is a global that outlives the fixture, so one left waiting by a test must
  // not reach the next.
  void TearDown() override { PendingDblClickControl = nullptr; }
  TTimer* Delay() const { return Find<TTimer>(&Form, kDelayedDblClickTimerName); }

  TForm Form{nullptr};
  TPanel* Target = nullptr;
  std::vector<std::string> Heard;
};

TEST_F(DelayedDblClickTest, AClickAloneActsAsASingleClickWhenTheDelayEnds) {
  PressControl(Target);
  EXPECT_EQ(PendingDblClickControl, Target);
  ASSERT_NE(Delay(), nullptr);
  EXPECT_TRUE(Delay()->Running());
  EXPECT_EQ(Delay()->Interval(), GetDoubleClickTime());
  EXPECT_TRUE(Heard.empty());
  Delay()->Timer();
  EXPECT_EQ(Heard, std::vector<std::string>{"single"});
  EXPECT_EQ(PendingDblClickControl, nullptr);
  EXPECT_FALSE(Delay()->Running());
}

TEST_F(DelayedDblClickTest, ADoubleClickInTimeActsOnceAndTheDelayFindsNothing) {
  DoubleClickControl(Target);
  EXPECT_EQ(Heard, std::vector<std::string>{"double"});
  // The first of the two clicks started the timer, but with nothing pending its end must not add a
  // second entry.
  Delay()->Timer();
  EXPECT_EQ(Heard, std::vector<std::string>{"double"});
}

TEST_F(DelayedDblClickTest, ASecondClickAfterTheDelayCountsAsAnotherClick) {
  PressControl(Target);
  Delay()->Timer();
  EXPECT_FALSE(CancelDelayedDblClick(Target));
  EXPECT_EQ(Heard, std::vector<std::string>{"single"});
}

TEST_F(DelayedDblClickTest, OnlyTheControlOfAFormOrFrameWaitsAndCancelClearsEither) {
  // A control without an owner has no form or frame to own the timer.
  TPanel loose(nullptr);
  StartDelayedDblClick(&loose);
  EXPECT_EQ(PendingDblClickControl, nullptr);
  PressControl(Target);
  EXPECT_FALSE(CancelDelayedDblClick(&loose));
  EXPECT_EQ(PendingDblClickControl, nullptr);  // cleared all the same
  Delay()->Timer();
  EXPECT_TRUE(Heard.empty());
}

TEST_F(DelayedDblClickTest, AControlFreedWhileItWaitsIsNoLongerPending) {
  PressControl(Target);
  delete Target;
  EXPECT_EQ(PendingDblClickControl, nullptr);
  // The timer belongs to the form, so it outlives the panel and can still fire.
  Delay()->Timer();
  EXPECT_TRUE(Heard.empty());
  {
    // The panel is freed by its owner here, not by a direct delete; the pending pointer must be
    // cleared on that path too.
    TForm other(nullptr);
    auto* panel = new TPanel(&other);
    StartDelayedDblClick(panel);
    EXPECT_EQ(PendingDblClickControl, panel);
  }
  EXPECT_EQ(PendingDblClickControl, nullptr);
}

}  // namespace
