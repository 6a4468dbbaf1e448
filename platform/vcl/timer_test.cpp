/*
 * Checks which settings leave a TTimer running, and that a throwing OnTimer neither escapes the
 * event loop nor ends the ticks.
 */
#include "platform/vcl/timer.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"

namespace {

TEST(Timer, TicksRunOnlyWhileEnabledWithAnInterval) {
  const struct {
    const char* name;
    bool enabled;
    Cardinal interval;
    bool running;
  } cases[] = {{"default", true, 1000, true}, {"disabled", false, 1000, false}, {"zero interval", true, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTimer timer(nullptr);
    timer.SetInterval(c.interval);
    timer.SetEnabled(c.enabled);
    EXPECT_EQ(timer.Running(), c.running);
  }
}

TEST(Timer, AnExceptionInOnTimerGoesToTheDefaultHandlerAndTheTicksGoOn) {
  TTimer timer(nullptr);
  timer.SetInterval(1);
  int ticks = 0;
  QEventLoop loop;
  timer.OnTimer = [&](TObject*) {
    ++ticks;
    if (ticks == 1) throw Exception("一回目");
    loop.quit();
  };
  // A guard against a timer that never fires: the test then fails instead of hanging.
  QTimer::singleShot(10000, &loop, [&] { loop.quit(); });
  // The first tick's exception ends in a message box. Its answer has to be queued before the loop
  // starts, since the box opens inside the loop.
  DialogService().AnswerNextMessage(IDOK);
  loop.exec();
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(timer.Running());
  // The box shows the exception's text with a full stop added.
  EXPECT_EQ(DialogService().LastRequest().Text, "一回目.");
  DialogService().Reset();
}

}  // namespace
