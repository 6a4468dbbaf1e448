/*
 * Checks a shine speed button by what it paints and how it reacts: pixels are read from a grab of
 * the control, while mouse, key and action input comes through the harness or the raw mouse
 * methods. The fixture gives the button tests a fresh form that owns the buttons they create.
 * Tests that hover, click or send keys show the form before doing so, whereas those that only
 * compare painting do not. Pixel positions rest on the default 25 x 25 button unless a test sets
 * its own size. The last test needs no form, as it copies colour sets directly.
 */
#include "controls/shine_speed_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/action_list.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/test_harness.h"

namespace {

// The mouse steps a person takes one at a time (a press, moves with the button held, a release).
class TSteppedShineButton : public TShineSpeedButton {
 public:
  using TShineSpeedButton::TShineSpeedButton;
  using TShineSpeedButton::MouseDown;
  using TShineSpeedButton::MouseMove;
  using TShineSpeedButton::MouseUp;
};

class ShineSpeedButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    // Wide enough for buttons set side by side: the furthest one, at 120 and 50 wide, ends at 170.
    form->SetBounds(0, 0, 200, 100);
  }
  // The form is both owner and parent: as owner it frees the button, as parent it shows it. A
  // different Left keeps the buttons of one test from covering one another.
  TSteppedShineButton* NewButton(Integer Left = 0) {
    auto* button = new TSteppedShineButton(form.get());
    button->SetParent(form.get());
    button->SetLeft(Left);
    return button;
  }
  // GrabControl hands over a new bitmap, which the unique_ptr frees. Each call grabs again and so
  // shows the look of that moment; tests that read many pixels of one look keep a single grab
  // instead.
  static TColor PixelOf(TControl* Control, Integer X, Integer Y) {
    const std::unique_ptr<TBitmap> grab(GrabControl(Control));
    return grab->Canvas()->Pixels(X, Y);
  }
  std::unique_ptr<TForm> form;
};

// A 3 x 3 glyph on an olive ground with Shape's pixels in Colour.
std::unique_ptr<TBitmap> Glyph(const std::vector<TPoint>& Shape, TColor Colour) {
  auto glyph = std::make_unique<TBitmap>();
  glyph->SetSize(3, 3);
  // The ground also fills the bottom-left pixel, whose colour a VCL bitmap takes as transparent by
  // default, so a shape must leave (0, 2) free.
  glyph->Canvas()->Brush()->SetColor(clOlive);
  glyph->Canvas()->FillRect(Rect(0, 0, 3, 3));
  for (const TPoint& p : Shape) glyph->Canvas()->SetPixels(p.X, p.Y, Colour);
  return glyph;
}

TEST_F(ShineSpeedButtonTest, TheHotLookRingsTheGlyphInTheShineColourAndLeavingTakesItAway) {
  form->Show();
  TSteppedShineButton* button = NewButton();
  // The bitmap dies at the end of this statement, so the later grabs also rely on the button
  // holding its own copy.
  button->SetGlyph(Glyph({Point(1, 1)}, clRed).get());
  button->SetShineColor(clYellow);
  // A 3 x 3 glyph centred on 25 x 25 stands at (11, 11); its red pixel is (12, 12).
  const TColor face = ColorToRGB(clBtnFace);
  EXPECT_EQ(PixelOf(button, 12, 12), clRed);
  EXPECT_EQ(PixelOf(button, 13, 12), face) << "the olive ground is transparent";
  MouseEnterControl(button);
  EXPECT_EQ(button->State(), sbsHot);
  const std::unique_ptr<TBitmap> hot(GrabControl(button));
  EXPECT_EQ(hot->Canvas()->Pixels(12, 12), clRed);
  // These are the four side neighbours of the red pixel at (12, 12); the ring does not reach
  // diagonally.
  for (const TPoint& p : {Point(11, 12), Point(13, 12), Point(12, 11), Point(12, 13)}) {
    EXPECT_EQ(hot->Canvas()->Pixels(p.X, p.Y), clYellow) << p.X << "," << p.Y;
  }
  EXPECT_EQ(hot->Canvas()->Pixels(11, 11), face) << "a corner does not touch the shape";
  MouseLeaveControl(button);
  EXPECT_EQ(button->State(), sbsUp);
  // The ring's pixel is read again because State alone would not show that the yellow is gone.
  EXPECT_EQ(PixelOf(button, 13, 12), face);
}

TEST_F(ShineSpeedButtonTest, AGlowOverTheGlyphsCornerKeepsTheGroundTransparent) {
  form->Show();
  // The shape touches the bottom-left pixel, which the glow lights: the ground must still not show.
  TSteppedShineButton* button = NewButton();
  button->SetGlyph(Glyph({Point(0, 1)}, clRed).get());
  button->SetShineColor(clYellow);
  MouseEnterControl(button);
  const std::unique_ptr<TBitmap> hot(GrabControl(button));
  // Glyph pixel (0, 1) lands on (11, 12), so the glow below it covers (11, 13), the glyph's
  // bottom-left pixel. If the transparent colour were taken from the lit picture, yellow would
  // count as the ground and olive would appear at (13, 13).
  EXPECT_EQ(hot->Canvas()->Pixels(11, 13), clYellow);
  EXPECT_EQ(hot->Canvas()->Pixels(13, 13), ColorToRGB(clBtnFace));
}

TEST_F(ShineSpeedButtonTest, ADisabledButtonEmbossesTheGlyphsEdgesAndItsCaption) {
  TSteppedShineButton* button = NewButton();
  // P P .        edges  . x .     shadow at the edges, the highlight one pixel down and right
  // P P .               x x .
  // . . .               . . .
  button->SetGlyph(Glyph({Point(0, 0), Point(1, 0), Point(0, 1), Point(1, 1)}, clRed).get());
  button->SetDisabledHighlight(clWhite);
  button->SetDisabledShadow(clNavy);
  button->SetEnabled(false);
  const TColor face = ColorToRGB(clBtnFace);
  const std::unique_ptr<TBitmap> grab(GrabControl(button));
  // Glyph pixel (x, y) lands on (11 + x, 11 + y). Shape pixel (0, 0) is no edge, so (11, 11) keeps
  // the face, while edge (1, 1) gives navy at (12, 12) and white at (13, 13).
  const struct {
    TPoint at;
    TColor colour;
  } cases[] = {{Point(11, 11), face},    {Point(12, 11), clNavy},  {Point(11, 12), clNavy},
               {Point(12, 12), clNavy},  {Point(13, 12), clWhite}, {Point(12, 13), clWhite},
               {Point(13, 13), clWhite}, {Point(13, 11), face},    {Point(14, 14), face}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.X) + "," + std::to_string(c.at.Y));
    EXPECT_EQ(grab->Canvas()->Pixels(c.at.X, c.at.Y), c.colour);
  }

  // The caption: DisabledHighlight one pixel right and down under the same text in DisabledShadow.
  TSteppedShineButton* captioned = NewButton(30);
  captioned->SetBounds(30, 0, 60, 25);
  captioned->SetCaption("保存");
  captioned->SetDisabledHighlight(clWhite);
  captioned->SetDisabledShadow(clNavy);
  captioned->SetEnabled(false);
  const std::unique_ptr<TBitmap> text(GrabControl(captioned));
  int dark = 0;
  int lightBelowDark = 0;
  // The neighbour looked at below is at most (57, 22), which stays clear of the two outermost
  // lines of the 60 x 25 button, where the frame is drawn.
  for (Integer y = 2; y < 22; ++y) {
    for (Integer x = 2; x < 57; ++x) {
      if (text->Canvas()->Pixels(x, y) != clNavy) continue;
      ++dark;
      // Navy is accepted as well as white because the shadow text lies over the highlight and
      // hides it wherever a stroke continues down and right.
      if (text->Canvas()->Pixels(x + 1, y + 1) == clWhite || text->Canvas()->Pixels(x + 1, y + 1) == clNavy) {
        ++lightBelowDark;
      }
    }
  }
  // Without a minimum, a caption that drew nothing would pass the next check with 0 equal to 0.
  EXPECT_GT(dark, 10);
  EXPECT_EQ(lightBelowDark, dark);
}

TEST_F(ShineSpeedButtonTest, EachFrameTypeDrawsItsLinesInTheStatesColours) {
  const TColor h = clRed, s = clLime, d = clBlue;
  const TColor upFace = RGB(10, 20, 30), downFace = RGB(40, 50, 60);
  enum { up, down } states[] = {up, down};
  // Each row gives the colours along the diagonal of the button: the outer ones at (0, 0) and (24,
  // 24), the inner ones a pixel further in. A face colour stands where that frame type draws no
  // inner line.
  const struct {
    TFrameType type;
    int state;
    TColor outerTopLeft, innerTopLeft, outerBottomRight, innerBottomRight;
  } cases[] = {
      {ftFlatFrame, up, h, upFace, s, upFace},         {ftFlatFrame, down, s, downFace, h, downFace},
      {ftNormalFrame, up, h, upFace, d, s},            {ftNormalFrame, down, d, s, h, downFace},
      {ftEnclosedFrame, up, d, h, d, s},               {ftEnclosedFrame, down, d, s, d, h},
  };
  (void)states;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.state == up ? " up" : " down"));
    TSteppedShineButton* button = NewButton();
    button->SetFrameType(c.type);
    // Down only holds in a group, so the down cases depend on this index.
    button->SetGroupIndex(1);
    // Both sets get the same line colours but different faces, so a face pixel tells which set was
    // used.
    for (TShineBtnColors* set : {button->Colors(), button->PressedColors()}) {
      set->SetHighlight(h);
      set->SetShadow(s);
      set->SetDarkShadow(d);
    }
    button->Colors()->SetColor(upFace);
    button->PressedColors()->SetColor(downFace);
    button->SetDown(c.state == down);
    const std::unique_ptr<TBitmap> grab(GrabControl(button));
    EXPECT_EQ(grab->Canvas()->Pixels(0, 0), c.outerTopLeft);
    EXPECT_EQ(grab->Canvas()->Pixels(1, 1), c.innerTopLeft);
    EXPECT_EQ(grab->Canvas()->Pixels(24, 24), c.outerBottomRight);
    EXPECT_EQ(grab->Canvas()->Pixels(23, 23), c.innerBottomRight);
    // Without the state's frame the face reaches the edge.
    if (c.state == up) button->SetUpFrame(false); else button->SetDownFrame(false);
    EXPECT_EQ(PixelOf(button, 0, 0), c.state == up ? upFace : downFace);
    // The button goes before the next case makes its own, which would otherwise share group 1 and
    // the same place with it.
    delete button;
  }
}

TEST_F(ShineSpeedButtonTest, AGradientFaceEndsOneStepShortOfItsGradColour) {
  TSteppedShineButton* button = NewButton();
  button->SetBounds(0, 0, 10, 8);
  // Without the frame the gradient spans the whole 10 x 8 face, so a pixel's position is its
  // gradient step.
  button->SetUpFrame(false);
  button->Colors()->SetColor(clBlack);
  button->Colors()->SetGradColor(RGB(200, 100, 50));
  button->Colors()->SetGradation(true);
  EXPECT_EQ(PixelOf(button, 0, 4), clBlack);
  // Step 9 of 10 gives 200 * 9 / 10 = 180, 100 * 9 / 10 = 90 and 50 * 9 / 10 = 45.
  EXPECT_EQ(PixelOf(button, 9, 4), RGB(180, 90, 45));
  button->Colors()->SetGradVertical(true);
  // Now the height sets the steps: 7 of 8 gives 175, 87.5 and 43.75, and the fractions are cut
  // off.
  EXPECT_EQ(PixelOf(button, 5, 7), RGB(175, 87, 43));
}

TEST_F(ShineSpeedButtonTest, OnlyAReleaseOverTheButtonClicks) {
  form->Show();
  TSteppedShineButton* button = NewButton();
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  // Out and released outside: no click, and the button looks up again.
  button->MouseDown(mbLeft, ssLeft, 5, 5);
  EXPECT_EQ(button->State(), sbsHotDown);
  // At x = 40 the pointer is outside the 25 pixel wide button, but the press is still pending
  // until the release.
  button->MouseMove(ssLeft, 40, 5);
  EXPECT_EQ(button->State(), sbsUp);
  button->MouseUp(mbLeft, 0, 40, 5);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(button->State(), sbsUp);
  // Out and back in before the release: a click.
  button->MouseDown(mbLeft, ssLeft, 5, 5);
  button->MouseMove(ssLeft, 40, 5);
  button->MouseMove(ssLeft, 6, 6);
  EXPECT_EQ(button->State(), sbsHotDown);
  button->MouseUp(mbLeft, 0, 6, 6);
  EXPECT_EQ(clicks, 1);
  // With no GroupIndex set, the click does not leave the button down.
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(button->State(), sbsHot) << "the pointer is still over it";
  PressControl(button);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ShineSpeedButtonTest, AGroupKeepsAtMostOneDownWithThePlatformsSpeedButtons) {
  form->Show();
  TSteppedShineButton* first = NewButton(0);
  TSteppedShineButton* second = NewButton(30);
  auto* platform = new TSpeedButton(form.get());
  platform->SetParent(form.get());
  platform->SetLeft(60);
  // The shared index under one parent joins the three buttons, although they are of two different
  // classes.
  for (TShineSpeedButton* b : {first, second}) b->SetGroupIndex(1);
  platform->SetGroupIndex(1);
  first->SetDown(true);
  PressControl(second);
  EXPECT_TRUE(second->Down());
  EXPECT_FALSE(first->Down());
  PressControl(second);
  EXPECT_TRUE(second->Down()) << "without AllowAllUp a click leaves a down button down";
  // With AllowAllUp off, code cannot release the group's down button either, so this call changes
  // nothing.
  second->SetDown(false);
  EXPECT_TRUE(second->Down());
  platform->SetDown(true);
  EXPECT_FALSE(second->Down()) << "a platform button of the group releases it";
  PressControl(first);
  EXPECT_TRUE(first->Down());
  EXPECT_FALSE(platform->Down()) << "and hears of it in turn";
  // AllowAllUp reaches the whole group, and then a click releases the down button.
  second->SetAllowAllUp(true);
  EXPECT_TRUE(first->AllowAllUp());
  EXPECT_TRUE(platform->AllowAllUp());
  PressControl(first);
  EXPECT_FALSE(first->Down());
  // Without a group Down stays off.
  TSteppedShineButton* alone = NewButton(90);
  alone->SetDown(true);
  EXPECT_FALSE(alone->Down());
}

TEST_F(ShineSpeedButtonTest, ALostLeaveIsCaughtByTheHoverTimer) {
  TSteppedShineButton* button = NewButton();
  form->Show();
  int entered = 0;
  int left = 0;
  button->OnMouseEnter = [&](TObject*, TShiftState, Integer, Integer) { ++entered; };
  button->OnMouseLeave = [&](TObject*, TShiftState, Integer, Integer) { ++left; };
  // The timer goes by the cursor's position, so the cursor has to be over the button before the
  // first tick.
  Mouse->SetCursorPos(button->ClientToScreen(Point(5, 5)));
  MouseEnterControl(button);
  EXPECT_EQ(entered, 1);
  EXPECT_TRUE(button->HoverTimer()->Enabled());
  // Ticks are fired by hand, which spares the test from waiting for the interval.
  button->HoverTimer()->Timer();
  EXPECT_EQ(left, 0) << "the pointer is still over the button";
  Mouse->SetCursorPos(button->ClientToScreen(Point(60, 60)));
  // (60, 60) lies outside the 25 x 25 button and no leave was sent, so it is this tick that has to
  // report it and then stop the timer.
  button->HoverTimer()->Timer();
  EXPECT_EQ(left, 1);
  EXPECT_EQ(button->State(), sbsUp);
  EXPECT_FALSE(button->HoverTimer()->Enabled());
}

TEST_F(ShineSpeedButtonTest, ClicksDoubleClicksAndShortcutsRunTheirEvents) {
  TSteppedShineButton* button = NewButton();
  button->SetCaption("保存(&S)");
  form->Show();
  std::vector<std::string> log;
  // The look is logged inside the handler because hot down is gone again by the time SendKey
  // returns.
  button->OnClick = [&](TObject*) {
    log.push_back(button->State() == sbsHotDown ? "click, hot down" : "click");
  };
  button->OnDblClick = [&](TObject*) { log.push_back("double"); };
  DoubleClickControl(button);
  // The double click comes with the second press, and the release that follows still counts as a
  // click.
  EXPECT_EQ(log, (std::vector<std::string>{"click", "double", "click"}));
  log.clear();
  button->SetClickDownHook(true);
  const TShineButtonState before = button->State();
  SendKey(form.get(), 'S', ssAlt);
  EXPECT_EQ(log, (std::vector<std::string>{"click, hot down"}));
  EXPECT_EQ(button->State(), before) << "the look before the click comes back";
  // The shortcut toggles Down first with AccelCharDown; without ShowAccelChar there is no shortcut.
  button->SetGroupIndex(2);
  button->SetAllowAllUp(true);
  button->SetAccelCharDown(true);
  SendKey(form.get(), 'S', ssAlt);
  EXPECT_TRUE(button->Down());
  button->SetShowAccelChar(false);
  SendKey(form.get(), 'S', ssAlt);
  EXPECT_TRUE(button->Down());
  // One entry comes from the key sent with ClickDownHook and one from the key that toggled Down;
  // the third key added none.
  EXPECT_EQ(log.size(), 2u);
  // Disabling drops Down.
  button->SetEnabled(false);
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(button->State(), sbsDisabled);
}

TEST_F(ShineSpeedButtonTest, TheAmpersandMarksTheShortcutOnlyWithShowAccelChar) {
  TSteppedShineButton* marked = NewButton(0);
  TSteppedShineButton* plain = NewButton(60);
  TSteppedShineButton* literal = NewButton(120);
  for (TSteppedShineButton* b : {marked, plain, literal}) {
    // The comparison below walks both grabs by the size of the first, so the buttons must be
    // equally large.
    b->SetWidth(50);
    b->SetUpFrame(false);
  }
  marked->SetCaption("&A");
  plain->SetCaption("A");
  literal->SetCaption("&&A");
  const auto same = [](TControl* a, TControl* b) {
    const std::unique_ptr<TBitmap> x(GrabControl(a));
    const std::unique_ptr<TBitmap> y(GrabControl(b));
    for (Integer j = 0; j < x->Height(); ++j) {
      for (Integer i = 0; i < x->Width(); ++i) {
        if (x->Canvas()->Pixels(i, j) != y->Canvas()->Pixels(i, j)) return false;
      }
    }
    return true;
  };
  EXPECT_FALSE(same(marked, plain)) << "the A is underlined";
  marked->SetShowAccelChar(false);
  // With ShowAccelChar off "&A" paints both characters, which is what "&&A" paints with it on, as
  // a doubled ampersand stands for one.
  EXPECT_TRUE(same(marked, literal)) << "the & shows as it is";
}

TEST_F(ShineSpeedButtonTest, AnActionGivesItsPictureAndCheckedState) {
  form->Show();
  auto* images = new TImageList(form.get());
  TBitmap picture;
  picture.SetSize(16, 16);
  picture.Canvas()->Brush()->SetColor(clRed);
  picture.Canvas()->FillRect(Rect(0, 0, 16, 16));
  images->Add(&picture, nullptr);
  auto* list = new TActionList(form.get());
  list->SetImages(images);
  auto* action = new TAction(form.get());
  action->SetActionList(list);
  action->SetCaption("印刷");
  action->SetImageIndex(0);
  int executed = 0;
  action->OnExecute = [&](TObject*) { ++executed; };

  TSteppedShineButton* button = NewButton();
  // The group lets a checked action hold the button down, and AllowAllUp lets unchecking release
  // it again.
  button->SetGroupIndex(3);
  button->SetAllowAllUp(true);
  button->SetActionCheckedDown(true);
  button->SetAction(action);
  EXPECT_EQ(button->Caption(), "印刷");
  // The action holds only an index; the picture is found through its action list's images and
  // becomes the glyph.
  EXPECT_EQ(button->Glyph()->Width(), 16);
  EXPECT_EQ(button->Glyph()->Canvas()->Pixels(8, 8), clRed);
  action->SetChecked(true);
  EXPECT_TRUE(button->Down());
  action->SetChecked(false);
  EXPECT_FALSE(button->Down());
  // The button has no OnClick of its own, so the click runs the action's OnExecute.
  PressControl(button);
  EXPECT_EQ(executed, 1);
  button->SetAction(nullptr);
  EXPECT_EQ(button->Action(), nullptr);
}

TEST(ShineBtnColors, AssigningCopiesAllSevenValuesEitherWay) {
  TShineBtnColors from(nullptr, clRed);
  from.SetHighlight(clAqua);
  from.SetShadow(clGray);
  from.SetDarkShadow(clNavy);
  from.SetGradColor(clGreen);
  from.SetGradVertical(true);
  from.SetGradation(true);
  TShineBtnColors to(nullptr, clBtnFace);
  to.Assign(&from);
  TShineBtnColors back(nullptr, clBtnFace);
  // Calling through the base class checks that a caller who knows only TPersistent gets the same
  // full copy.
  static_cast<TPersistent&>(back).Assign(&to);
  for (const TShineBtnColors* c : {&to, &back}) {
    EXPECT_EQ(c->Color(), clRed);
    EXPECT_EQ(c->Highlight(), clAqua);
    EXPECT_EQ(c->Shadow(), clGray);
    EXPECT_EQ(c->DarkShadow(), clNavy);
    EXPECT_EQ(c->GradColor(), clGreen);
    EXPECT_TRUE(c->GradVertical());
    EXPECT_TRUE(c->Gradation());
  }
  TFont font;
  // A font is no colour set, and EConvertError is how TPersistent refuses a source it cannot
  // convert.
  EXPECT_THROW(to.Assign(&font), EConvertError);
}

}  // namespace
