/*
 * Puts a yellow static text and a red label on one form, then checks size, stacking and focus both
 * through the properties and in the pixels of a grab. The bounds read from the text serve as
 * coordinates into the grabbed picture.
 */
#include "platform/vcl/static_text.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/label.h"
#include "platform/vcl/test_harness.h"

namespace {

TEST(StaticText, AWindowedLabelSizesToItsCaptionStandsAboveLabelsAndTakesNoFocus) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetClientWidth(300);
  form->SetClientHeight(100);
  form->SetColor(clWhite);
  auto* text = new TStaticText(form.get());
  text->SetParent(form.get());
  text->SetName("TaitolTx");
  EXPECT_EQ(text->Caption(), "TaitolTx");
  text->Font()->SetSize(14);
  text->SetCaption("確　認");
  text->SetColor(clYellow);
  // A label placed later over the same spot stays below the windowed text.
  auto* label = new TLabel(form.get());
  label->SetParent(form.get());
  label->SetTransparent(false);
  label->SetColor(clRed);
  label->SetBounds(0, 0, 300, 100);
  label->SetAutoSize(false);
  label->SetCaption("");
  form->Show();

  const Integer width = text->Width();
  EXPECT_GT(width, 30);
  EXPECT_GT(text->Height(), 14);
  // Right-aligned, a longer caption grows to the left.
  text->SetBounds(200, 10, text->Width(), text->Height());
  text->SetAlignment(taRightJustify);
  text->SetCaption("確　認　中");
  // SetBounds above put the right edge at 200 + width, so whatever the longer caption adds must
  // come off Left.
  EXPECT_EQ(text->Left() + text->Width(), 200 + width);
  EXPECT_GT(text->Width(), width);

  std::unique_ptr<TBitmap> shot(GrabControl(form.get()));
  // Its yellow ground over the red label, with dark text somewhere on it.
  EXPECT_EQ(QColor(shot->Image().pixel(text->Left() + 1, text->Top() + 1)), QColor(Qt::yellow));
  bool ink = false;
  for (Integer x = text->Left(); x < text->Left() + text->Width(); ++x) {
    for (Integer y = text->Top(); y < text->Top() + text->Height(); ++y) {
      // Neither ground passes for ink: qGray weighs red, green and blue 11:16:5 out of 32, which
      // makes yellow 215 and red 87, both above the limit of 80.
      if (qGray(shot->Image().pixel(x, y)) < 80) ink = true;
    }
  }
  EXPECT_TRUE(ink);
  EXPECT_EQ(text->Widget()->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(text->TabStop());
  // The form takes the text and the label it owns with it, so neither raw pointer may be used
  // after this.
  form.reset();
  DialogService().Reset();
}

}  // namespace
