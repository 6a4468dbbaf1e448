/*
 * Follows one balloon from showing to cancelling on a real form, then tries the calls that must
 * show nothing.
 */
#include "platform/jvcl/balloon_hint.h"

#include <gtest/gtest.h>

#include <QToolTip>

#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/qt_text.h"

namespace {

TEST(BalloonHint, ABalloonShowsHeaderAndTextUntilCancelled) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  form.Show();
  TJvBalloonHint hint(nullptr);
  hint.ActivateHint(panel, "音を消したり\r\n出したりします。", "ご案内");
  EXPECT_TRUE(hint.Active());
  EXPECT_TRUE(QToolTip::isVisible());
  const QString text = QToolTip::text();
  EXPECT_TRUE(text.contains(ToQString("<b>ご案内</b>")));
  // The line break in the hint, CR and LF, has to arrive as a single tag.
  EXPECT_TRUE(text.contains(ToQString("音を消したり<br>出したりします。")));
  EXPECT_EQ(hint.Header(), "ご案内");
  hint.CancelHint();
  EXPECT_FALSE(hint.Active());
  EXPECT_EQ(hint.Hint(), "");
  // Nothing to show shows nothing.
  hint.ActivateHint(panel, "", "");
  EXPECT_FALSE(hint.Active());
  // A missing control is turned away before its widget is asked for.
  hint.ActivateHint(nullptr, "x");
  EXPECT_FALSE(hint.Active());
}

}  // namespace
