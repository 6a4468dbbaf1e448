/*
 * Checks the drawing options by their values and the drawing routines by their pixels. The drawing
 * tests paint on a small white bitmap from WhiteBitmap and read it back, through InkBox for the
 * extent of what was painted and CountColor for the amount of one colour. The expected coordinates
 * follow from the integer arithmetic of the routines, so a change of an offset there needs new
 * numbers here. Table-driven cases carry a trace value that tells which one failed.
 */
#include "controls/grid_draw.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/bitmap.h"

namespace {

// A white bitmap to draw on, read back pixel by pixel.
std::unique_ptr<TBitmap> WhiteBitmap(Integer width, Integer height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(width, height);
  bitmap->Canvas()->Brush()->SetColor(clWhite);
  bitmap->Canvas()->FillRect(Rect(0, 0, width, height));
  return bitmap;
}

// The box of the pixels that are not white (Left > Right when there are none).
TRect InkBox(TBitmap* bitmap) {
  TRect ink = Rect(bitmap->Width(), bitmap->Height(), -1, -1);
  for (Integer y = 0; y < bitmap->Height(); ++y) {
    for (Integer x = 0; x < bitmap->Width(); ++x) {
      if (bitmap->Canvas()->Pixels(x, y) == clWhite) continue;
      ink = Rect(std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x), std::max(ink.Bottom, y));
    }
  }
  return ink;
}

// The area's right and bottom are exclusive: Rect(20, 2, 40, 20) looks at 20 * 18 = 360 pixels.
Integer CountColor(TBitmap* bitmap, const TRect& area, TColor color) {
  Integer n = 0;
  for (Integer y = area.Top; y < area.Bottom; ++y) {
    for (Integer x = area.Left; x < area.Right; ++x) n += bitmap->Canvas()->Pixels(x, y) == color ? 1 : 0;
  }
  return n;
}

TEST(GridDrawTest, TextFlagsFollowThePlacementAndTheFormat) {
  const struct {
    TTextHPos H;
    TTextVPos V;
    TTextFormat F;
    Cardinal Flags;
  } cases[] = {
      {thpLeft, tvpTop, tfSingleLine, 0},
      {thpCenter, tvpTop, tfSingleLine, DT_CENTER},
      {thpRight, tvpTop, tfAutoWidth, DT_RIGHT},
      {thpLeft, tvpCenter, tfSingleLine, DT_VCENTER | DT_SINGLELINE},
      {thpRight, tvpBottom, tfSingleLine, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE},
      {thpCenter, tvpTop, tfWordBreak, DT_CENTER | DT_WORDBREAK},
  };
  // One object serves all cases, so each case has to set all three fields.
  TDrawOptions options;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Flags));
    options.doTextHPos = c.H;
    options.doTextVPos = c.V;
    options.doTextFormat = c.F;
    EXPECT_EQ(DrawTextFlags(&options), c.Flags);
  }
}

TEST(GridDrawTest, DefaultOptionsStartWithTheSystemColoursAndReportEveryChange) {
  TDefDrawOptions defaults;
  EXPECT_EQ(defaults.ddoBrush()->Color(), clWindow);
  EXPECT_EQ(defaults.ddoFixedBrush()->Color(), clBtnFace);
  EXPECT_EQ(defaults.ddoFocusedBrush()->Color(), clHighlight);
  EXPECT_EQ(defaults.ddoSelectedBrush()->Color(), clInfoBk);
  EXPECT_EQ(defaults.ddoBevelHlBrush()->Color(), clBtnHighlight);
  EXPECT_EQ(defaults.ddoBevelSBrush()->Color(), clBtnShadow);
  EXPECT_EQ(defaults.ddoFont()->Color(), clWindowText);
  EXPECT_EQ(defaults.ddoFixedFont()->Color(), clBtnText);
  EXPECT_EQ(defaults.ddoFocusedFont()->Color(), clHighlightText);
  EXPECT_EQ(defaults.ddoSelectedFont()->Color(), clInfoText);
  EXPECT_EQ(defaults.ddoBevelWidth(), 1);
  EXPECT_EQ(defaults.ddoRectWidth(), 0);
  // The constructor argument reaches ddoRectWidth; the object above shows its default of 0.
  EXPECT_EQ(TDefDrawOptions(1).ddoRectWidth(), 1);

  int changes = 0;
  // Hooked only now, so the count covers just the next four calls: one brush, one font and two
  // values, each different from its start value. A brush or font that lost its callback would
  // lower the count.
  defaults.OnChange = [&changes](TObject*) { ++changes; };
  defaults.ddoFocusedBrush()->SetColor(clRed);
  defaults.ddoFixedFont()->SetColor(clBlue);
  defaults.SetddoTextHPos(thpRight);
  defaults.SetddoBevelRL(true);
  EXPECT_EQ(changes, 4);

  // The shared accessors: a null value and an unknown index change nothing.
  TBrush yellow;
  yellow.SetColor(clYellow);
  defaults.SetBrush(kDdoSelected, &yellow);
  // Comes after the yellow brush is stored, so a null that reset the brush would show up in the
  // colour check below.
  defaults.SetBrush(kDdoSelected, nullptr);
  defaults.SetBrush(7, &yellow);
  EXPECT_EQ(defaults.ddoSelectedBrush()->Color(), clYellow);
  EXPECT_EQ(defaults.Brush(7), nullptr);
  TFont font;
  font.SetColor(clGreen);
  // 5 is a valid brush index but one past the last font, so it shows that the two ranges are
  // checked separately.
  defaults.SetFont(5, &font);
  defaults.SetFont(kDdoNormal, &font);
  EXPECT_EQ(defaults.ddoFont()->Color(), clGreen);
  EXPECT_EQ(defaults.Font(5), nullptr);
}

TEST(GridDrawTest, CellOptionsAreCopiesSoAChangeForOneCellLeavesTheDefaults) {
  TDefDrawOptions defaults;
  defaults.SetddoTextVPos(tvpBottom);
  defaults.SetddoBevelWidth(3);
  defaults.ddoBrush()->SetColor(clAqua);
  TDrawOptions options;
  options.Fill(&defaults, "abc", gdFixed | gdSelected);
  EXPECT_EQ(options.doText, "abc");
  EXPECT_EQ(options.doTextVPos, tvpBottom);
  EXPECT_EQ(options.doBevelWidth, 3);
  EXPECT_TRUE(options.doFixed);
  EXPECT_EQ(options.doBrush->Color(), clAqua);
  // Changes the copy only; the default must still be aqua, which proves that Fill copies the brush
  // and does not share the pointer.
  options.doBrush->SetColor(clRed);
  EXPECT_EQ(defaults.ddoBrush()->Color(), clAqua);
  // Refilling the same object without gdFixed must clear doFixed, so Fill has to assign the flag
  // and not merely switch it on.
  options.Fill(&defaults, "", gdSelected);
  EXPECT_FALSE(options.doFixed);
}

// Each case sets several state bits at once where the order matters. With all three set the fixed
// brush wins; without the fixed bit the focused one does, provided the option is on.
TEST(GridDrawTest, CellToolsTakeTheFirstOfFixedFocusedAndSelected) {
  TDrawOptions options;
  options.doBrush->SetColor(clWhite);
  options.doFixedBrush->SetColor(clGray);
  options.doFocusedBrush->SetColor(clBlue);
  options.doSelectedBrush->SetColor(clYellow);
  const struct {
    TGridDrawState State;
    TGridOptions Options;
    TColor Brush;
  } cases[] = {
      {0, 0, clWhite},
      {gdFixed | gdFocused | gdSelected, goDrawFocusSelected, clGray},
      {gdFocused | gdSelected, goDrawFocusSelected, clBlue},
      {gdFocused | gdSelected, 0, clYellow},  // focus counts only with goDrawFocusSelected
      {gdFocused, 0, clWhite},
      {gdSelected, 0, clYellow},
  };
  // No bitmap is needed, because SelectCellTools only sets the brush and font and draws nothing.
  TCanvas canvas;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.State * 100 + c.Options);
    SelectCellTools(&canvas, &options, c.State, c.Options);
    EXPECT_EQ(canvas.Brush()->Color(), c.Brush);
  }
}

TEST(GridDrawTest, TheCheckMarkIsTheSixPointPolygonAroundTheCentre) {
  auto bitmap = WhiteBitmap(20, 20);
  TCanvas* canvas = bitmap->Canvas();
  // Pen and brush are both black so that the outline and the filling count alike as ink.
  canvas->Pen()->SetColor(clBlack);
  canvas->Brush()->SetColor(clBlack);
  // The control is not used for drawing, so null will do.
  DrawCheckMark(nullptr, canvas, Rect(0, 0, 20, 20));
  // (6, 8), (8, 10), (12, 6), (13, 7), (8, 12), (6, 10)
  EXPECT_EQ(InkBox(bitmap.get()), Rect(6, 6, 13, 12));
  // The last two points are not corners: (7, 9) lies on the edge from (6, 8) to (8, 10), and (8,
  // 11) between the corners (8, 10) and (8, 12). They show that the shape is joined up and filled.
  for (const TPoint p : {Point(6, 8), Point(8, 10), Point(12, 6), Point(13, 7), Point(8, 12), Point(6, 10),
                         Point(8, 11), Point(7, 9)}) {
    SCOPED_TRACE(p.X * 100 + p.Y);
    EXPECT_EQ(canvas->Pixels(p.X, p.Y), clBlack);
  }
  // Above the short stroke and below the long one the cell stays white.
  for (const TPoint p : {Point(6, 6), Point(8, 7), Point(11, 11), Point(13, 12), Point(12, 9)}) {
    SCOPED_TRACE(p.X * 100 + p.Y);
    EXPECT_EQ(canvas->Pixels(p.X, p.Y), clWhite);
  }
}

TEST(GridDrawTest, ACheckCellTicksOnlyForOneAndWritesItsRowNumberAtTheTop) {
  const struct {
    const char* Text;
    // "11" guards the exact comparison: a test for text that merely starts with 1 would tick it.
    bool Ticked;
  } cases[] = {{"1", true}, {"0", false}, {"", false}, {"11", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    auto bitmap = WhiteBitmap(60, 60);
    DrawCheckCell(bitmap->Canvas(), Rect(0, 0, 60, 60), c.Text, clRed, 7);
    // The box covers 24 to 37 in this cell, so the area takes it in with a small margin. Red is
    // used only for the tick, and one red pixel is enough.
    EXPECT_EQ(CountColor(bitmap.get(), Rect(22, 22, 38, 38), clRed) > 0, c.Ticked);
    // The box is white inside, the rest of the cell button face.
    EXPECT_EQ(bitmap->Canvas()->Pixels(26, 33), clWhite);
    EXPECT_EQ(bitmap->Canvas()->Pixels(5, 50), ColorToRGB(clBtnFace));
    // The area lies inside the two frame lines and above the box, so dark pixels there come from
    // the row number. Window text and black are both counted; if they are the same colour the
    // pixels count twice, which does no harm to a test for more than none.
    EXPECT_GT(CountColor(bitmap.get(), Rect(20, 2, 40, 20), ColorToRGB(clWindowText)) +
                  CountColor(bitmap.get(), Rect(20, 2, 40, 20), clBlack),
              0);
  }
  // Without a row number the top stays button face.
  auto bitmap = WhiteBitmap(60, 60);
  DrawCheckCell(bitmap->Canvas(), Rect(0, 0, 60, 60), "1", clRed);
  // Leaving out the last argument uses its default of -1, and all 360 pixels must then be button
  // face.
  EXPECT_EQ(CountColor(bitmap.get(), Rect(20, 2, 40, 20), ColorToRGB(clBtnFace)), 20 * 18);
}

TEST(GridDrawTest, ABevelPutsTheLightSideTopLeftUnlessReversed) {
  TBrush light;
  light.SetColor(clYellow);
  TBrush shadow;
  shadow.SetColor(clNavy);
  const struct {
    Integer Width;
    bool Reverse;
    TColor TopLeft;
    TColor BottomRight;
  } cases[] = {{2, false, clYellow, clNavy}, {2, true, clNavy, clYellow}, {1, false, clYellow, clNavy}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width * 10 + c.Reverse);
    auto bitmap = WhiteBitmap(20, 20);
    TCanvas* canvas = bitmap->Canvas();
    // The bevel paints its right and bottom bounds as well, so 19 reaches the last pixel of the
    // 20-pixel bitmap.
    DrawCellBevel(canvas, Rect(0, 0, 19, 19), &light, &shadow, c.Width, c.Reverse);
    // Walks through the bevel's thickness at the middle of each side, away from the corners where
    // the two colours meet.
    for (Integer i = 0; i < c.Width; ++i) {
      EXPECT_EQ(canvas->Pixels(i, 10), c.TopLeft);
      EXPECT_EQ(canvas->Pixels(10, i), c.TopLeft);
      EXPECT_EQ(canvas->Pixels(19 - i, 10), c.BottomRight);
      EXPECT_EQ(canvas->Pixels(10, 19 - i), c.BottomRight);
    }
    // The first pixel inside must still be white: at width 2 these are columns 2 and 17. This
    // catches a bevel that is too thick or that fills its interior.
    EXPECT_EQ(canvas->Pixels(c.Width, 10), clWhite);
    EXPECT_EQ(canvas->Pixels(19 - c.Width, 10), clWhite);
  }
  auto bitmap = WhiteBitmap(20, 20);
  DrawCellBevel(bitmap->Canvas(), Rect(0, 0, 19, 19), &light, &shadow, 0, false);
  // A left bound equal to the bitmap's width is InkBox's answer for no ink, so a width of 0 has
  // painted nothing.
  EXPECT_EQ(InkBox(bitmap.get()).Left, 20);
}

}  // namespace
