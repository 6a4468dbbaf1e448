/*
 * Checks the drawing tools against fixed expected values: colours to their red, green and blue
 * parts, points to pixel heights, font names to faces, and rectangles to their edges. Tables of
 * cases drive the colour and font conversions, with SCOPED_TRACE naming the failing row. The font
 * mapping test asks Qt which face it really resolved, so it passes only where those fonts are
 * installed.
 */
#include "platform/vcl/graphics.h"

#include <gtest/gtest.h>

#include <QFontInfo>

TEST(Colors, NamedAndSystemColoursResolveToTheirRgb) {
  struct Case {
    const char* name;
    TColor color;
    int r, g, b;
  };
  const std::vector<Case> cases = {
      {"red is the low byte", clRed, 255, 0, 0},
      {"blue is the high byte", clBlue, 0, 0, 255},
      {"money green", clMoneyGreen, 192, 220, 192},
      {"sky blue", clSkyBlue, 166, 202, 240},
      {"cream", clCream, 255, 251, 240},
      {"medium grey", clMedGray, 160, 160, 164},
      {"button face", clBtnFace, 212, 208, 200},
      {"window", clWindow, 255, 255, 255},
      {"window text", clWindowText, 0, 0, 0},
      {"highlight", clHighlight, 10, 36, 106},
      {"highlight text", clHighlightText, 255, 255, 255},
      {"grey text", clGrayText, 128, 128, 128},
      {"info background", clInfoBk, 255, 255, 225},
      {"button shadow", clBtnShadow, 128, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RGB(c.r, c.g, c.b), ColorToRGB(c.color));
    const QColor q = ColorToQColor(c.color);
    EXPECT_EQ(c.r, q.red());
    EXPECT_EQ(c.g, q.green());
    EXPECT_EQ(c.b, q.blue());
    // The way back yields the resolved value, not the original constant: clBtnFace returns as
    // RGB(212, 208, 200), without its system colour bit.
    EXPECT_EQ(RGB(c.r, c.g, c.b), QColorToColor(q));
  }
  EXPECT_EQ(static_cast<TColor>(0x8000000F), clBtnFace);
  EXPECT_EQ(0x563412, RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(0x34, GetGValue(RGB(0x12, 0x34, 0x56)));
  EXPECT_EQ(clNone, ColorToRGB(clNone));
  EXPECT_EQ(0, ColorToQColor(clNone).alpha());
}

TEST(Font, SizeAndHeightConvertAtNinetySixPixelsAnInch) {
  struct Case {
    int size, height;
  };
  // The sizes include ones that do not divide evenly: 8 points are 10.67 pixels and round to 11,
  // and 11 pixels are 8.25 points, which round back to 8.
  for (const Case& c : {Case{9, -12}, Case{8, -11}, Case{10, -13}, Case{12, -16}, Case{14, -19}, Case{36, -48}}) {
    SCOPED_TRACE(c.size);
    TFont f;
    f.SetSize(c.size);
    EXPECT_EQ(c.height, f.Height());
    f.SetHeight(c.height);
    EXPECT_EQ(c.size, f.Size());
  }
}

TEST(Font, ProgramFontNamesMapToInstalledFaces) {
  struct Case {
    const char* name;
    const char* family;
  };
  const std::vector<Case> cases = {
      {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ 明朝", "IPAMincho"},
      {"ＭＳ Ｐ明朝", "IPAPMincho"},  {"MS Sans Serif", "DejaVu Sans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    TFont f;
    f.SetName(c.name);
    const QFont q = f.ToQFont();
    EXPECT_EQ(QString::fromLatin1(c.family), q.family());
    // The face is really there, not a stand-in Qt picked.
    EXPECT_EQ(QString::fromLatin1(c.family), QFontInfo(q).family());
  }
}

TEST(Font, StyleHeightAndAssignReachTheQtFont) {
  TFont f;
  int changes = 0;
  f.OnChange = [&](TObject*) { ++changes; };
  f.SetStyle(fsBold | fsUnderline);
  f.SetHeight(-20);
  f.SetColor(clRed);
  EXPECT_EQ(3, changes);
  f.SetColor(clRed);
  // Setting the same red again must not notify, so the count stays at three, one for each real
  // change above.
  EXPECT_EQ(3, changes);
  const QFont q = f.ToQFont();
  EXPECT_TRUE(q.bold());
  EXPECT_TRUE(q.underline());
  EXPECT_FALSE(q.italic());
  // A negative height is used directly as the pixel size, so -20 gives 20 whatever the metrics of
  // the face.
  EXPECT_EQ(20, q.pixelSize());

  TFont g;
  g.Assign(&f);
  EXPECT_EQ(-20, g.Height());
  EXPECT_EQ(clRed, g.Color());
  EXPECT_EQ(TFontStyles(fsBold | fsUnderline), g.Style());
  TPen pen;
  // A pen is not a TFont, so Assign hands it to TPersistent, which is expected to throw.
  EXPECT_THROW(g.Assign(&pen), EConvertError);
}

TEST(PenAndBrush, DefaultsAndColourOnClearBrush) {
  TPen pen;
  EXPECT_EQ(clBlack, pen.Color());
  EXPECT_EQ(1, pen.Width());
  EXPECT_EQ(pmCopy, pen.Mode());
  pen.SetWidth(0);
  EXPECT_EQ(1, pen.Width());

  TBrush brush;
  EXPECT_EQ(clWhite, brush.Color());
  brush.SetStyle(bsClear);
  // The clear style is set first on purpose, since it is the colour change that must bring back
  // bsSolid.
  brush.SetColor(clRed);
  EXPECT_EQ(bsSolid, brush.Style());
}

TEST(Rects, IntersectUnionAndPointTestsUseExclusiveEdges) {
  TRect r;
  EXPECT_TRUE(IntersectRect(r, Rect(0, 0, 10, 10), Rect(5, 5, 20, 20)));
  EXPECT_EQ(Rect(5, 5, 10, 10), r);
  // These two share only the edge x = 5, which belongs to the second alone. r still holds the
  // previous result, so the zeros below prove that a miss overwrites it.
  EXPECT_FALSE(IntersectRect(r, Rect(0, 0, 5, 5), Rect(5, 0, 10, 5)));
  EXPECT_EQ(Rect(0, 0, 0, 0), r);
  // The union also covers the gap between the two, reaching from (0, 0) to the far corner (7, 8).
  EXPECT_TRUE(UnionRect(r, Rect(0, 0, 2, 2), Rect(5, 6, 7, 8)));
  EXPECT_EQ(Rect(0, 0, 7, 8), r);
  EXPECT_TRUE(PtInRect(Rect(0, 0, 10, 10), Point(9, 9)));
  EXPECT_FALSE(PtInRect(Rect(0, 0, 10, 10), Point(10, 9)));
  EXPECT_EQ(Rect(2, 3, 6, 8), Bounds(2, 3, 4, 5));
  TRect g = Rect(2, 2, 8, 8);
  // The signs differ to show that the axes are independent: x shrinks from 2..8 to 3..7 while y
  // grows from 2..8 to 0..10.
  InflateRect(g, -1, 2);
  EXPECT_EQ(Rect(3, 0, 7, 10), g);
}
