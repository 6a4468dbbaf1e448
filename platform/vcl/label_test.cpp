/*
 * Checks the label's measuring through its bounds and its painting through grabbed bitmaps. The
 * size tests compare labels with each other instead of with fixed pixel counts, so they don't hang
 * on one font's metrics; the painting tests probe single pixels or look for the first dark row.
 */
#include "platform/vcl/label.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"

namespace {

// The first row (from the top) holding a dark pixel, or -1.
int FirstDarkRow(const TBitmap& Grab) {
  for (int y = 0; y < Grab.Height(); ++y) {
    for (int x = 0; x < Grab.Width(); ++x) {
      // Anything darker than 100 of 255 counts as text, which passes over a white ground and faint
      // edge smoothing.
      if (qGray(Grab.Image().pixel(x, y)) < 100) return y;
    }
  }
  return -1;
}

TEST(Label, AutoSizeFitsTheCaptionAndARightAlignedLabelKeepsItsRightEdge) {
  TLabel label(nullptr);
  label.SetBounds(100, 10, 65, 17);
  label.SetCaption("主食");
  const Integer oneLine = label.Height();
  const Integer width = label.Width();
  EXPECT_GT(width, 0);
  EXPECT_LT(width, 65);
  EXPECT_EQ(label.Left(), 100);

  label.SetCaption("主食主食");
  EXPECT_GT(label.Width(), width);
  EXPECT_EQ(label.Height(), oneLine);

  label.SetAlignment(taRightJustify);
  // Taken after the alignment is set: SetAlignment doesn't resize, so the next caption is the
  // first to be measured from the right edge.
  const Integer right = label.Left() + label.Width();
  label.SetCaption("主食");
  EXPECT_EQ(label.Left() + label.Width(), right);
  EXPECT_EQ(label.Width(), width);

  // An empty caption keeps the height of one line.
  label.SetCaption("");
  EXPECT_EQ(label.Height(), oneLine);
  EXPECT_GT(label.Width(), 0);
}

TEST(Label, WordWrapBreaksTheCaptionAtThePresentWidth) {
  TLabel label(nullptr);
  label.SetCaption("あ");
  const Integer oneLine = label.Height();
  label.SetCaption("朝食 昼食 夕食 間食 朝食 昼食 夕食 間食");
  EXPECT_GT(label.Width(), 65);
  EXPECT_EQ(label.Height(), oneLine);

  TLabel wrapped(nullptr);
  // Wrapping goes on before the caption; otherwise AutoSize would already have widened the label
  // to the whole line and left nothing to break.
  wrapped.SetWordWrap(true);
  wrapped.SetCaption("朝食 昼食 夕食 間食 朝食 昼食 夕食 間食");
  EXPECT_LE(wrapped.Width(), 65);
  EXPECT_GE(wrapped.Height(), 2 * oneLine);
}

TEST(Label, AnOpaqueLabelFillsWithItsParentsColourAndATransparentOneLeavesTheGround) {
  TPanel panel(nullptr);
  panel.SetBounds(0, 0, 80, 40);
  panel.SetBevelOuter(bvNone);
  panel.SetCaption("");
  panel.SetColor(clAqua);
  auto* label = new TLabel(&panel);
  label->SetParent(&panel);
  // With AutoSize on, the empty caption would shrink the label to one blank, and the probed pixel
  // (40, 20) would fall outside it.
  label->SetAutoSize(false);
  label->SetBounds(0, 0, 80, 40);
  label->SetCaption("");
  const std::unique_ptr<TBitmap> opaque(GrabControl(label));
  EXPECT_EQ(QColorToColor(opaque->Image().pixelColor(40, 20)), clAqua);
  label->SetColor(clYellow);
  const std::unique_ptr<TBitmap> yellow(GrabControl(&panel));
  EXPECT_EQ(QColorToColor(yellow->Image().pixelColor(40, 20)), clYellow);
  label->SetTransparent(true);
  // The panel is grabbed, not the label, because the ground seen through a transparent label is
  // painted by its parent.
  const std::unique_ptr<TBitmap> clear(GrabControl(&panel));
  EXPECT_EQ(QColorToColor(clear->Image().pixelColor(40, 20)), clAqua);
}

TEST(Label, LayoutMovesTheTextDownInAFixedHeight) {
  const struct {
    const char* name;
    TTextLayout layout;
  } cases[] = {{"top", tlTop}, {"centre", tlCenter}, {"bottom", tlBottom}};
  int rows[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].name);
    TLabel label(nullptr);
    // A label that fits its text has no spare height for the layout to share out.
    label.SetAutoSize(false);
    label.SetBounds(0, 0, 60, 60);
    label.SetColor(clWhite);
    label.SetCaption("食");
    label.SetLayout(cases[i].layout);
    const std::unique_ptr<TBitmap> grab(GrabControl(&label));
    rows[i] = FirstDarkRow(*grab);
    EXPECT_GE(rows[i], 0);
  }
  EXPECT_LT(rows[0], rows[1]);
  EXPECT_LT(rows[1], rows[2]);
  EXPECT_GT(rows[2], 30);
}

TEST(Label, AnAmpersandMarksAShortcutUnlessShowAccelCharIsOff) {
  TLabel label(nullptr);
  // With shortcut marks on, a doubled ampersand stands for one drawn "&".
  label.SetCaption("&&");
  const Integer one = label.Width();
  label.SetShowAccelChar(false);
  EXPECT_GT(label.Width(), one);  // both ampersands are drawn now
}

}  // namespace
