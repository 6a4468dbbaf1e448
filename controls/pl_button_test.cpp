/*
 * Checks a TplButton from the outside: how it draws itself, how it answers the pointer and the
 * keyboard, and what result it gives a modal dialog. The drawing tests grab the button into a
 * bitmap and either compare it pixel by pixel with one built here from the same font, or probe
 * single pixels whose places follow from a 75 x 26 button. The dialog tests queue an action, show
 * the form modally and read the result that comes back. A button belongs to the form given as its
 * owner, so the fixtures keep only plain pointers to it.
 */
#include "controls/pl_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/jpeg_image.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"

namespace {

// A white 75 x 26 button without gradient or frame on a shown form, so that a grab shows only what the
// captions and the picture draw.
class PlButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    form_.reset(new TForm(nullptr));
    form_->SetBounds(40, 40, 300, 200);
    button_ = new TplButton(form_.get());
    // The name is set before the parent, so placing the button makes "Btn" its caption. The
    // SetCaption below empties it again, or the name would show in the grabs.
    button_->SetName("Btn");
    button_->SetParent(form_.get());
    button_->SetBounds(10, 10, 75, 26);
    // The gradient is on in a new button and would be painted instead of the plain white that
    // Expected fills in.
    button_->SetGradation(false);
    button_->SetColor(clWhite);
    button_->SetButtonStyle(TplButtonStyle::bsFlatNoFrame);
    button_->Font()->SetColor(clBlack);
    button_->CaptionA()->SetCaption("");
    // Not focused when the form shows, so that no focus mark crosses the grabs.
    button_->SetTabStop(false);
    form_->Show();
  }
  // Runs before the form is destroyed, and leaves no queued dialog action to the next test.
  void TearDown() override { DialogService().Reset(); }

  // GrabControl hands over a new bitmap that the caller must free, hence the wrapping.
  std::unique_ptr<TBitmap> Grab() { return std::unique_ptr<TBitmap>(GrabControl(button_)); }

  // What the button should show: white, with each text drawn by TextOut at its point in the button's font.
  std::unique_ptr<TBitmap> Expected(const std::vector<std::tuple<Integer, Integer, AnsiString>>& Texts) {
    // The bitmap takes the button's present size, so a test that resizes the button must build its
    // expectation afterwards.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(button_->Width(), button_->Height());
    TCanvas* canvas = bitmap->Canvas();
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect(Rect(0, 0, button_->Width(), button_->Height()));
    canvas->SetFont(button_->Font());
    // A clear brush keeps TextOut from filling the text cells. It is set only after the white
    // fill, which needs a solid brush.
    canvas->Brush()->SetStyle(bsClear);
    for (const auto& [x, y, text] : Texts) canvas->TextOut(x, y, text);
    return bitmap;
  }

  // Stops at the first pixel that differs. ASSERT leaves only this helper, so the calling test
  // carries on with its next step.
  static void ExpectSamePixels(TBitmap* Got, TBitmap* Want) {
    ASSERT_EQ(Got->Width(), Want->Width());
    ASSERT_EQ(Got->Height(), Want->Height());
    for (Integer y = 0; y < Got->Height(); ++y) {
      for (Integer x = 0; x < Got->Width(); ++x) {
        ASSERT_EQ(Got->Canvas()->Pixels(x, y), Want->Canvas()->Pixels(x, y)) << "at (" << x << ", " << y << ")";
      }
    }
  }

  // A font height whose text cells are Pixels high.
  Integer FontHeightFor(Integer Pixels) {
    TBitmap probe;
    // Goes from small to large and returns the first height that fits. A negative height gives the
    // size of the characters themselves, so the cell height has to be measured.
    for (Integer height = -4; height >= -20; --height) {
      probe.Canvas()->Font()->SetHeight(height);
      if (probe.Canvas()->TextHeight("A") == Pixels) return height;
    }
    // Zero cannot be a match, since the loop returns negative values only; the caller asserts on
    // it.
    return 0;
  }

  std::unique_ptr<TForm> form_;
  // Owned by form_ and destroyed with it; a test must not delete it.
  TplButton* button_ = nullptr;
};

TEST_F(PlButtonTest, CentredCaptionLinesStandAtOneAndFifteenOrAloneInTheMiddle) {
  const Integer height = FontHeightFor(10);
  ASSERT_NE(height, 0) << "no font size with 10-pixel text cells";
  button_->Font()->SetHeight(height);
  button_->CaptionA()->SetCaption("A");
  button_->CaptionB()->SetCaption("B");
  // Built after the font height is set: the canvas carries the button's font, so the widths
  // measured below are those of the 10-pixel line.
  const auto blank = Expected({});
  TCanvas* measure = blank->Canvas();
  // Both halves are rounded down on their own: 75 / 2 is 37, and a text 7 pixels wide starts at 37
  // - 3 = 34.
  const Integer xA = 75 / 2 - measure->TextWidth("A") / 2;
  const Integer xB = 75 / 2 - measure->TextWidth("B") / 2;
  auto grab = Grab();
  // (26 - 2 x 10 - 4) div 2 = 1, then 1 + 10 + 4.
  ExpectSamePixels(grab.get(), Expected({{xA, 1, "A"}, {xB, 15, "B"}}).get());
  // Must be read after the grab, because it is the paint that stores the computed y. Storing it
  // must not switch the centring off, which the next line checks.
  EXPECT_EQ(button_->CaptionTop(), 1);
  EXPECT_TRUE(button_->CaptionVertCenter());

  // Only the second line: centred alone, (26 - 10) div 2.
  button_->CaptionA()->SetCaption("");
  grab = Grab();
  ExpectSamePixels(grab.get(), Expected({{xB, 8, "B"}}).get());
  EXPECT_EQ(button_->CaptionTop(), 8);

  // Only the first line: (26 - 10) div 2 + 1.
  button_->CaptionA()->SetCaption("A");
  button_->CaptionB()->SetCaption("");
  grab = Grab();
  ExpectSamePixels(grab.get(), Expected({{xA, 9, "A"}}).get());

  // A fixed top puts the second line right under the first.
  button_->CaptionB()->SetCaption("B");
  button_->SetCaptionTop(3);
  EXPECT_FALSE(button_->CaptionVertCenter());
  grab = Grab();
  // The second line follows from the fixed top: 3 + 10 + 4 = 17.
  ExpectSamePixels(grab.get(), Expected({{xA, 3, "A"}, {xB, 17, "B"}}).get());
}

TEST_F(PlButtonTest, CaptionAlignmentsPlaceTheText) {
  const auto blank = Expected({});
  TCanvas* measure = blank->Canvas();
  measure->SetFont(button_->Font());
  // A first line that stands alone sits one pixel below the true middle, hence the + 1.
  const Integer y = (26 - measure->TextHeight("登録")) / 2 + 1;
  const Integer w1 = measure->TextWidth("登");
  const Integer w2 = measure->TextWidth("録");
  const Integer wide = measure->TextWidth("AB");
  // The text keeps two pixels from its margin: a left margin of 4 puts it at x 6, a right margin
  // of 3 makes it end at 75 - 3 - 2 = 70. The centred row has margins too, to show that they do
  // not move it. The Japanese rows show that taEven spreads whole characters, not bytes.
  const struct {
    const char* Name;
    TplBtnAlignment Alignment;
    Integer Left, Right;
    AnsiString Text;
    std::vector<std::tuple<Integer, Integer, AnsiString>> Want;
  } cases[] = {
      // The free room 75 - 4 = 71 goes between the two characters: the second ends at 73.
      {"even spreads to both ends", TplBtnAlignment::taEven, 0, 0, "登録", {{2, y, "登"}, {73 - w2, y, "録"}}},
      {"even within margins", TplBtnAlignment::taEven, 5, 6, "登録", {{7, y, "登"}, {75 - 6 - 2 - w2, y, "録"}}},
      {"even with one character is centred", TplBtnAlignment::taEven, 0, 0, "登", {{37 - w1 / 2, y, "登"}}},
      {"left", TplBtnAlignment::taLeft, 4, 0, "AB", {{6, y, "AB"}}},
      {"right", TplBtnAlignment::taRight, 0, 3, "AB", {{75 - 3 - 2 - wide, y, "AB"}}},
      {"centre", TplBtnAlignment::taCenter, 9, 9, "AB", {{37 - wide / 2, y, "AB"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The rows share one button, so each sets all four values and nothing is left over from the
    // row before.
    button_->CaptionA()->SetAlignment(c.Alignment);
    button_->CaptionA()->SetLeft(c.Left);
    button_->CaptionA()->SetRight(c.Right);
    button_->CaptionA()->SetCaption(c.Text);
    auto grab = Grab();
    ExpectSamePixels(grab.get(), Expected(c.Want).get());
  }
}

TEST_F(PlButtonTest, EvenCaptionSharesTheRestOnePixelAGap) {
  // Three characters leave an odd room over two gaps: the first gap takes the extra pixel.
  const auto blank = Expected({});
  TCanvas* measure = blank->Canvas();
  measure->SetFont(button_->Font());
  const AnsiString text = "ABC";
  // Two pixels stay free at each end; what the text itself does not use is shared between the
  // gaps.
  const Integer room = 75 - 4 - measure->TextWidth(text);
  const Integer y = (26 - measure->TextHeight(text)) / 2 + 1;
  const Integer rest = room % 2;
  // A room of 51 gives 51 / 2 = 25 and a rest of 1, so the gap before B is 26 and the one before C
  // is 25. With an even room the rest is 0 and both gaps are equal.
  const Integer xB = 2 + measure->TextWidth("A") + room / 2 + rest;
  const Integer xC = xB + measure->TextWidth("B") + room / 2;
  button_->CaptionA()->SetAlignment(TplBtnAlignment::taEven);
  button_->CaptionA()->SetCaption(text);
  auto grab = Grab();
  ExpectSamePixels(grab.get(), Expected({{2, y, "A"}, {xB, y, "B"}, {xC, y, "C"}}).get());
}

// A black 4 x 4 bitmap.
std::unique_ptr<TBitmap> BlackSquare() {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(4, 4);
  bitmap->Canvas()->Brush()->SetColor(clBlack);
  bitmap->Canvas()->FillRect(Rect(0, 0, 4, 4));
  return bitmap;
}

TEST_F(PlButtonTest, PicturePositionFollowsLeftTopAndTheCentreFlags) {
  auto square = BlackSquare();
  button_->Image()->Picture()->Assign(square.get());
  // The centred places follow from the 4 x 4 picture: (26 - 4) / 2 = 11 down and (75 - 4) / 2 = 35
  // across. A left of -20 gives 75 - 20 = 55. The row centred both ways must stay last, as the
  // check after the loop looks where it leaves the picture.
  const struct {
    const char* Name;
    bool HorzCenter;
    Integer Left;  // when not centred
    bool VertCenter;
    Integer Top;
    Integer WantX, WantY;
  } cases[] = {
      {"defaults: x 10, centred vertically", false, 10, true, 0, 10, 11},
      {"negative left counts from the right edge", false, -20, true, 0, 55, 11},
      {"fixed top", false, 10, false, 3, 10, 3},
      {"centred both ways", true, 0, true, 0, 35, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.HorzCenter) {
      button_->Image()->SetHorzCenter(true);
    } else {
      // Also ends any horizontal centring, so a row with a fixed x does not depend on the flags of
      // the row before.
      button_->Image()->SetLeft(c.Left);
      EXPECT_FALSE(button_->Image()->HorzCenter());
    }
    if (c.VertCenter) {
      button_->Image()->SetVertCenter(true);
    } else {
      button_->Image()->SetTop(c.Top);
      EXPECT_FALSE(button_->Image()->VertCenter());
    }
    auto grab = Grab();
    TCanvas* canvas = grab->Canvas();
    // Two opposite corners are black and the pixels just left, right and above are white, which
    // pins both the place and the width.
    EXPECT_EQ(canvas->Pixels(c.WantX, c.WantY), clBlack);
    EXPECT_EQ(canvas->Pixels(c.WantX + 3, c.WantY + 3), clBlack);
    EXPECT_EQ(canvas->Pixels(c.WantX - 1, c.WantY), clWhite);
    EXPECT_EQ(canvas->Pixels(c.WantX + 4, c.WantY + 3), clWhite);
    EXPECT_EQ(canvas->Pixels(c.WantX, c.WantY - 1), clWhite);
  }
  // The last row left the picture at (35, 11), so a white pixel there means that it is no longer
  // drawn.
  button_->Image()->SetVisible(false);
  EXPECT_EQ(Grab()->Canvas()->Pixels(35, 11), clWhite);
}

TEST_F(PlButtonTest, OnlyBitmapsAndIconsAreKeptAsThePicture) {
  auto square = BlackSquare();
  TJPEGImage jpeg;
  jpeg.Assign(square.get());
  // The PNG and the icon are left without content: the kind of graphic alone decides whether it is
  // kept.
  TPngImage png;
  TIcon icon;
  const struct {
    const char* Name;
    const TGraphic* Graphic;
    const char* Kept;  // the class kept, nullptr for an empty picture
  } cases[] = {
      {"bitmap", square.get(), "TBitmap"},
      {"JPEG", &jpeg, nullptr},
      {"PNG", &png, nullptr},
      {"icon", &icon, "TIcon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each row starts with a bitmap in place, so an empty picture afterwards shows that the
    // refused graphic cleared it, not that nothing was ever there.
    button_->Image()->Picture()->Assign(square.get());
    button_->Image()->Picture()->SetGraphic(c.Graphic);
    const TGraphic* kept = button_->Image()->Picture()->Graphic();
    if (c.Kept == nullptr) {
      EXPECT_EQ(kept, nullptr);
    } else {
      ASSERT_NE(kept, nullptr);
      EXPECT_EQ(kept->ClassName(), c.Kept);
    }
  }
}

TEST_F(PlButtonTest, APressedNormalButtonShowsDarkFramesAndMovesItsFaceByOnePixel) {
  button_->SetButtonStyle(TplButtonStyle::bsNormal);
  button_->CaptionA()->SetCaption("OK");
  auto square = BlackSquare();
  button_->Image()->Picture()->Assign(square.get());
  std::unique_ptr<TBitmap> pressed;
  // The look while the button is held down, grabbed from its own press.
  button_->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) {
    // PressControl presses and releases in one call, so the held-down look can be caught only from
    // inside this handler.
    pressed.reset(GrabControl(button_));
  };
  PressControl(button_);
  // Without the handler's grab the pointer is null and the reads below would crash, so the test
  // stops here.
  ASSERT_TRUE(pressed);
  EXPECT_FALSE(button_->Pressed());
  auto released = Grab();
  TCanvas* down = pressed->Canvas();
  TCanvas* up = released->Canvas();
  // Pressed, opposite corners have the same shadow colour; the raised edge further down has a
  // light top left and a dark bottom right.
  EXPECT_EQ(down->Pixels(0, 0), ColorToRGB(clBtnShadow));
  EXPECT_EQ(down->Pixels(74, 25), ColorToRGB(clBtnShadow));
  EXPECT_EQ(down->Pixels(1, 1), static_cast<TColor>(0x808080));
  EXPECT_EQ(down->Pixels(73, 24), static_cast<TColor>(0x808080));
  // Released, the raised edge is back.
  EXPECT_EQ(up->Pixels(0, 0), ColorToRGB(cl3DLight));
  EXPECT_EQ(up->Pixels(74, 25), ColorToRGB(cl3DDkShadow));
  EXPECT_EQ(up->Pixels(1, 1), ColorToRGB(clBtnHighlight));
  // The picture (10..13 x 11..14 when up) and the caption are one pixel down and right while pressed.
  EXPECT_EQ(up->Pixels(10, 11), clBlack);
  EXPECT_EQ(down->Pixels(10, 11), clWhite);
  // The picture's last pixel, (13, 14), moved by one.
  EXPECT_EQ(down->Pixels(14, 15), clBlack);
  // Counts the caption's pixels, since two blank areas would also pass the shifted comparison.
  int ink = 0;
  for (Integer y = 5; y < 20; ++y) {
    // The area from x 20 to 59 lies right of the picture and clear of the frame, so only the
    // caption is compared.
    for (Integer x = 20; x < 60; ++x) {
      ASSERT_EQ(down->Pixels(x + 1, y + 1), up->Pixels(x, y)) << "at (" << x << ", " << y << ")";
      if (up->Pixels(x, y) != clWhite) ++ink;
    }
  }
  EXPECT_GT(ink, 0);
}

TEST_F(PlButtonTest, ARoundButtonKeepsItsRoundWindowThroughResizing) {
  button_->SetButtonStyle(TplButtonStyle::bsRoundRect);
  EXPECT_TRUE(button_->HasWindowRegion());
  // The rounded corner is cut out of the window, while the middle and the last column, x 74,
  // belong to it.
  EXPECT_FALSE(button_->PtInWindowRegion(Point(0, 0)));
  EXPECT_TRUE(button_->PtInWindowRegion(Point(37, 13)));
  EXPECT_TRUE(button_->PtInWindowRegion(Point(74, 13)));
  EXPECT_FALSE(button_->PtInWindowRegion(Point(100, 13)));
  // The shape has to be built anew for the new width; with the old one, x 100 would stay outside
  // and the right part of the button would be missing.
  button_->SetWidth(120);
  EXPECT_TRUE(button_->PtInWindowRegion(Point(100, 13)));
  EXPECT_TRUE(button_->PtInWindowRegion(Point(119, 13)));
  EXPECT_FALSE(button_->PtInWindowRegion(Point(119, 0)));
  button_->SetButtonStyle(TplButtonStyle::bsNormal);
  EXPECT_FALSE(button_->HasWindowRegion());
  // The corner that the round shape had cut off is part of the window again.
  EXPECT_TRUE(button_->PtInWindowRegion(Point(0, 0)));
}

TEST_F(PlButtonTest, HoverLookOfFlatAndRoundButtonsGivesBackTheGradationItHad) {
  // Only flat and round buttons that take part in focus drop the gradient under the pointer. The
  // first row starts without one, to show that leaving restores the earlier value and does not
  // simply switch the gradient on.
  const struct {
    const char* Name;
    TplButtonStyle Style;
    bool HasFocus;
    bool Before;
    bool During;
  } cases[] = {
      {"frameless flat, gradient off", TplButtonStyle::bsFlatNoFrame, true, false, false},
      {"flat, gradient on", TplButtonStyle::bsFlat, true, true, false},
      {"round, gradient on", TplButtonStyle::bsRoundRect, true, true, false},
      {"normal keeps its gradient", TplButtonStyle::bsNormal, true, true, true},
      {"passive panel keeps its gradient", TplButtonStyle::bsFlat, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    button_->SetButtonStyle(c.Style);
    button_->SetHasFocus(c.HasFocus);
    button_->SetGradation(c.Before);
    MouseEnterControl(button_);
    EXPECT_EQ(button_->Gradation(), c.During);
    // Also ends the hover for the next row, whose settings must reach a button that the pointer is
    // not over.
    MouseLeaveControl(button_);
    EXPECT_EQ(button_->Gradation(), c.Before);
  }
}

TEST_F(PlButtonTest, EntryLookDuringAHoverIsWhatTheButtonGoesBackTo) {
  button_->SetButtonStyle(TplButtonStyle::bsFlat);
  button_->SetGradation(true);
  TEntryLookButton* look = button_;
  look->SetEntryGradation(false);
  EXPECT_FALSE(button_->Gradation());
  look->SetEntryGradation(true);
  EXPECT_TRUE(button_->Gradation());
  MouseEnterControl(button_);
  // The hover has already taken the gradient away, so nothing changes on screen; the call replaces
  // the value kept for later. Without it the button would go back to true when the pointer leaves.
  look->SetEntryGradation(false);
  EXPECT_FALSE(button_->Gradation());
  MouseLeaveControl(button_);
  EXPECT_FALSE(button_->Gradation());
  // The pointer goes to the centre of the button.
  look->MovePointerToCentre();
  // 75 / 2 = 37 and 26 / 2 = 13, both rounded down.
  EXPECT_EQ(button_->ScreenToClient(Mouse->CursorPos()), Point(37, 13));
}

TEST_F(PlButtonTest, EnterAndLeaveReportThePointerInClientCoordinates) {
  std::vector<TPoint> entered, left;
  button_->OnMouseEnter = [&](TObject* Sender, TShiftState, Integer X, Integer Y) {
    EXPECT_EQ(Sender, button_);
    entered.push_back(Point(X, Y));
  };
  button_->OnMouseLeave = [&](TObject*, TShiftState, Integer X, Integer Y) { left.push_back(Point(X, Y)); };
  // The pointer comes in from the form at the top-left and goes out past the right edge (wherever it stood
  // when the form came up).
  MouseMoveTo(button_, -5, -5);
  // The move to the starting point may itself have fired an event, so both lists start empty from
  // here.
  entered.clear();
  left.clear();
  MouseMoveTo(button_, 7, 9);
  MouseMoveTo(button_, 90, -4);
  // Exactly one event per crossing, with the point the pointer moved to. For the leave that point
  // lies outside the button, so x may pass the width and y may be negative.
  EXPECT_EQ(entered, std::vector<TPoint>({Point(7, 9)}));
  EXPECT_EQ(left, std::vector<TPoint>({Point(90, -4)}));
}

TEST_F(PlButtonTest, ADisabledButtonLooksEmbossedOnlyWhileItTakesPartInFocus) {
  button_->CaptionA()->SetCaption("OK");
  auto square = BlackSquare();
  button_->Image()->Picture()->Assign(square.get());
  auto enabled = Grab();
  button_->SetEnabled(false);
  auto embossed = Grab();
  // The picture in the shadow colour with its light copy one pixel down and right; no black anywhere.
  EXPECT_EQ(embossed->Canvas()->Pixels(10, 11), ColorToRGB(clBtnShadow));
  // The picture covers 10..13 x 11..14, so (14, 15) is reached only by the copy moved by one
  // pixel.
  EXPECT_EQ(embossed->Canvas()->Pixels(14, 15), ColorToRGB(clBtnHighlight));
  // Which pixels the letters cover depends on the font, so one shadow-coloured pixel anywhere
  // right of the picture is enough.
  bool shadowText = false;
  for (Integer y = 0; y < 26; ++y) {
    for (Integer x = 20; x < 75; ++x) {
      EXPECT_NE(embossed->Canvas()->Pixels(x, y), clBlack);
      if (embossed->Canvas()->Pixels(x, y) == ColorToRGB(clBtnShadow)) shadowText = true;
    }
  }
  EXPECT_TRUE(shadowText);
  // A passive panel looks the same enabled or not.
  button_->SetHasFocus(false);
  // The button is still disabled here; only HasFocus has changed, and the grab must equal the one
  // taken while it was enabled.
  auto passive = Grab();
  ExpectSamePixels(passive.get(), enabled.get());
}

TEST_F(PlButtonTest, TheFocusMarkShowsOnlyOnTheFocusedButtonThatTakesPartInFocus) {
  auto dots = [this](Integer Y) {
    auto grab = Grab();
    int count = 0;
    // Looks at x 10 to 64, away from the sides and corners of the marks. Of these 55 pixels a
    // dotted line colours 27 or 28, which is why at least 25 are asked for below.
    for (Integer x = 10; x < 65; ++x) count += grab->Canvas()->Pixels(x, Y) != clWhite;
    return count;
  };
  EXPECT_EQ(dots(3), 0);
  // SetUp had taken the tab stop away to keep the mark out of the other grabs.
  button_->SetTabStop(true);
  button_->SetFocus();
  ASSERT_EQ(Screen->ActiveControl(), button_);
  // The dotted rectangle three pixels inside: every other pixel of its top row.
  EXPECT_GE(dots(3), 25);
  // Round buttons take a round dotted frame two pixels inside.
  button_->SetButtonStyle(TplButtonStyle::bsRoundRectNoFrame);
  // Row 3 is empty now, so the round mark replaces the square one and is not drawn on top of it.
  EXPECT_EQ(dots(3), 0);
  EXPECT_GT(dots(2), 10);
  button_->SetHasFocus(false);
  EXPECT_EQ(dots(2), 0);
}

TEST(PlButtonCaption, TheNameShowsUntilTheProgramGivesACaption) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  const struct {
    const char* Name;
    bool NameFirst;
    const char* CaptionBefore;  // set before the parent, nullptr for none
    const char* Want;
  } cases[] = {
      {"named, then placed", true, nullptr, "OkBtn"},
      {"placed, then named", false, nullptr, "OkBtn"},
      {"captioned before it is placed", true, "登録", "登録"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* button = new TplButton(form.get());
    // A text given this early must survive both the naming and the first parent.
    if (c.CaptionBefore != nullptr) button->CaptionA()->SetCaption(c.CaptionBefore);
    if (c.NameFirst) button->SetName("OkBtn");
    button->SetParent(form.get());
    if (!c.NameFirst) button->SetName("OkBtn");
    EXPECT_EQ(button->CaptionA()->Caption(), c.Want);
    // From here on the caption belongs to the program in every row, so the new name below must not
    // replace it.
    button->CaptionA()->SetCaption("確定");
    button->SetName("OkBtn2");
    EXPECT_EQ(button->CaptionA()->Caption(), "確定");
    // Deleted in each row, so that the form does not hold several buttons named OkBtn at once.
    delete button;
  }
}

TEST(PlButtonCaption, AssigningCopiesTheWholeLine) {
  TplButton button(nullptr);
  // Made without a button, so its setters must work when there is nothing to repaint. The same
  // holds for the image below.
  TplBtnCaption source(nullptr);
  source.SetCaption("終了");
  source.SetAlignment(TplBtnAlignment::taRight);
  source.SetLeft(3);
  source.SetRight(4);
  // Copies the values into the line the button owns; the source is a local object and is gone
  // before the button is.
  button.SetCaptionB(&source);
  EXPECT_EQ(button.CaptionB()->Caption(), "終了");
  EXPECT_EQ(button.CaptionB()->Alignment(), TplBtnAlignment::taRight);
  EXPECT_EQ(button.CaptionB()->Left(), 3);
  EXPECT_EQ(button.CaptionB()->Right(), 4);
  TplBtnImage image(nullptr);
  auto square = BlackSquare();
  image.Picture()->Assign(square.get());
  image.SetLeft(-20);
  // Switches VertCenter off in the source, and the copy must take over that flag along with the
  // number.
  image.SetTop(2);
  image.SetTransParent(true);
  button.SetImage(&image);
  EXPECT_EQ(button.Image()->Left(), -20);
  EXPECT_EQ(button.Image()->Top(), 2);
  EXPECT_FALSE(button.Image()->VertCenter());
  EXPECT_TRUE(button.Image()->TransParent());
  ASSERT_NE(button.Image()->Picture()->Graphic(), nullptr);
  // The button must hold a graphic of its own, as the source image frees the other one.
  EXPECT_NE(button.Image()->Picture()->Graphic(), image.Picture()->Graphic());
}

// ---- Dialogs ---------------------------------------------------------------------------------------------

// A dialog with an edit-less pair of buttons: OK (modal result 1) and a cancel button (modal result 2).
class PlButtonDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    dialog_.reset(new TForm(nullptr));
    dialog_->SetBounds(100, 100, 240, 120);
    ok_ = new TplButton(dialog_.get());
    ok_->SetName("OkBtn");
    ok_->SetParent(dialog_.get());
    ok_->SetBounds(10, 60, 95, 36);
    ok_->SetModalResult(mrOk);
    // Counts the clicks on OK apart from the modal result, so a test can tell a click without a
    // result from no click at all.
    ok_->OnClick = [this](TObject*) { ++okClicks_; };
    cancel_ = new TplButton(dialog_.get());
    cancel_->SetName("NoBtn");
    cancel_->SetParent(dialog_.get());
    cancel_->SetBounds(120, 60, 95, 36);
    cancel_->SetModalResult(mrCancel);
    cancel_->SetCancel(true);
  }
  void TearDown() override { DialogService().Reset(); }

  TModalResult Run(std::function<void(TForm*)> Action, TModalResult Otherwise = mrAbort) {
    // The action has to be queued first, because ShowModal does not return until the dialog is
    // closed. If the action leaves it open, it closes with Otherwise, so mrAbort means that no
    // button gave a result.
    DialogService().ActOnNextForm<TForm>(Action, Otherwise);
    return dialog_->ShowModal();
  }

  std::unique_ptr<TForm> dialog_;
  TplButton* ok_ = nullptr;
  TplButton* cancel_ = nullptr;
  int okClicks_ = 0;
};

TEST_F(PlButtonDialogTest, ClickEnterAndEscapeCloseTheDialogWithTheButtonsResults) {
  EXPECT_EQ(Run([this](TForm*) { PressControl(ok_); }), mrOk);
  EXPECT_EQ(okClicks_, 1);
  EXPECT_EQ(Run([this](TForm*) {
              ok_->SetFocus();
              EXPECT_EQ(Screen->ActiveControl(), ok_);
              SendKey(ok_, VK_RETURN);
            }),
            mrOk);
  // The count runs on over the runs: one from the press, one from Enter. Escape must leave it at
  // two.
  EXPECT_EQ(okClicks_, 2);
  EXPECT_EQ(Run([this](TForm*) {
              // The focus is on OK on purpose: Escape has to find the cancel button from whichever
              // control has the focus.
              ok_->SetFocus();
              SendKey(ok_, VK_ESCAPE);
            }),
            mrCancel);
  EXPECT_EQ(okClicks_, 2);
}

TEST_F(PlButtonDialogTest, KeysThatAreNotTheButtonsLeaveTheModalResult) {
  // Shift+Enter on the focused button clicks it through its key handling, without a modal result.
  EXPECT_EQ(Run([this](TForm*) {
              ok_->SetFocus();
              SendKey(ok_, VK_RETURN, ssShift);
              // Checked inside the action, while the dialog is still open; afterwards only the
              // mrAbort given by Run would be seen.
              EXPECT_EQ(dialog_->ModalResult(), mrNone);
            }),
            mrAbort);
  EXPECT_EQ(okClicks_, 1);
  // Escape does nothing without a cancel button, or when the cancel button is disabled.
  cancel_->SetCancel(false);
  EXPECT_EQ(Run([this](TForm*) {
              cancel_->SetFocus();
              SendKey(cancel_, VK_ESCAPE);
              EXPECT_EQ(dialog_->ModalResult(), mrNone);
            }),
            mrAbort);
  cancel_->SetCancel(true);
  EXPECT_EQ(Run([this](TForm*) {
              // The focus goes to OK before the cancel button is disabled, so the key is sent to a
              // control that can take it.
              ok_->SetFocus();
              cancel_->SetEnabled(false);
              SendKey(ok_, VK_ESCAPE);
              EXPECT_EQ(dialog_->ModalResult(), mrNone);
            }),
            mrAbort);
  // Still the one click from Shift+Enter: neither Escape was passed on to OK as a click.
  EXPECT_EQ(okClicks_, 1);
}

TEST_F(PlButtonDialogTest, APassiveButtonTakesNoFocusEventsAndNoDialogKeys) {
  ok_->SetHasFocus(false);
  int enters = 0;
  ok_->OnEnter = [&](TObject*) { ++enters; };
  EXPECT_EQ(Run([&](TForm*) {
              // Neither the focus call nor Enter may have an effect on a passive button: OnEnter
              // stays silent and the dialog stays open until the press.
              ok_->SetFocus();
              SendKey(ok_, VK_RETURN);
              EXPECT_EQ(dialog_->ModalResult(), mrNone);
              // A click still hands over the modal result.
              PressControl(ok_);
            }),
            mrOk);
  EXPECT_EQ(enters, 0);
}

// A caption line as wide as the button less one pixel a side: it runs over the frames that are two pixels
// wide, over the round one's pixel too when one pixel narrower, and fits a button without a frame; the text
// cut observer of the desktop check hears of each line that runs over a frame.
TEST_F(PlButtonTest, ACaptionLineOverTheFrameIsTextCutOff) {
  TCanvas measure;
  measure.SetFont(button_->Font());
  button_->CaptionA()->SetCaption("登録します");
  const Integer text = measure.TextWidth("登録します");
  // The room for the text is the width less the frame on both sides. The raised frame takes 2 x 2
  // pixels, so an extra of 2 leaves the text two pixels short and 4 fits exactly; the round one
  // takes 2 x 1, so 1 is too little and 2 fits.
  const struct {
    TplButtonStyle Style;
    Integer Extra;  // the button's width beyond the text's
    bool Cut;
  } cases[] = {
      {TplButtonStyle::bsNormal, 2, true},     {TplButtonStyle::bsNormal, 4, false},
      {TplButtonStyle::bsFlat, 3, true},       {TplButtonStyle::bsRoundRect, 1, true},
      {TplButtonStyle::bsRoundRect, 2, false}, {TplButtonStyle::bsFlatNoFrame, 0, false},
  };
  for (const auto& c : cases) {
    // Packs both values into one number for the failure message: bsRoundRect is 3, so with an
    // extra of 1 it reads 31.
    SCOPED_TRACE(static_cast<int>(c.Style) * 10 + c.Extra);
    button_->SetButtonStyle(c.Style);
    button_->SetWidth(text + c.Extra);
    Integer cut = 0;
    SetTextCutObserver([&](const TControl* Control, const AnsiString&, const TRect&, const TRect&) {
      // The observer hears of other controls too, so only the reports about this button count.
      if (Control == button_) ++cut;
    });
    std::unique_ptr<TBitmap> grab(GrabControl(button_));
    // Taken away before cut goes out of scope, because the observer holds a reference to it.
    SetTextCutObserver(nullptr);
    // One report for one line: a single grab must not report the same caption twice.
    EXPECT_EQ(c.Cut ? 1 : 0, cut);
  }
}

}  // namespace
