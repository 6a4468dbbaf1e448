/*
 * Runs the control settings on real fonts, panels and grids with a settings file of the test's
 * own. Some tests store hand-written text and check what the control gets from it; others write
 * from a control and check the stored text too, since a round trip alone would still pass if
 * writer and reader changed their form together. Targets start with values that differ from the
 * expected ones, or that have to survive, so a setting that is skipped can be told from one that
 * is applied.
 */
#include "base/ini_controls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/settings_file_fixture.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/panel.h"

namespace {

class IniControlsTest : public SettingsFileTest {
 protected:
  IniControlsTest() : SettingsFileTest("C:\\IniCtl") {}
  // Owner and parent of the controls under test; as a fixture member it is made new for each test
  // and outlives the controls declared inside it.
  TForm Form{nullptr};
};

TEST_F(IniControlsTest, FontKeysSetTheFontAndMissingOnesGiveTheDefaults) {
  // Three sections for three situations: readable values, values that are present but unusable,
  // and a stored 0 that must not be taken for missing.
  Store("[Font_PUs1]\nFontPitch=2\nFontColor=clRed\nFontName=ＭＳ 明朝\nFontSize=10\nFontCharset=0\n"
        "FontStyle=5\n"
        "[Font_Bad]\nFontPitch=7\nFontColor=pink\nFontName=\nFontCharset=300\nFontStyle=-1\n"
        "[Font_Zero]\nFontStyle=0\nFontColor=$00FFF4FF\n");
  TFont font;
  // Italic is set beforehand because FontStyle=5 (bold 1 + underline 4) has to replace the old
  // style, not add to it.
  font.SetStyle(fsItalic);
  EXPECT_EQ(IniReadFont("Font_PUs1", &font), &font);
  EXPECT_EQ(font.Pitch(), fpFixed);
  EXPECT_EQ(font.Color(), clRed);
  EXPECT_EQ(font.Name(), "ＭＳ 明朝");
  EXPECT_EQ(font.Size(), 10);
  EXPECT_EQ(font.Charset(), ANSI_CHARSET);
  EXPECT_EQ(font.Style(), static_cast<TFontStyles>(fsBold | fsUnderline));  // italic cleared

  TFont missing;
  // Pitch and style start away from a new font's values, which shows that they are kept and not
  // reset.
  missing.SetPitch(fpVariable);
  missing.SetStyle(fsStrikeOut);
  IniReadFont("Font_Week", &missing);
  EXPECT_EQ(missing.Pitch(), fpVariable);  // 0 leaves the pitch
  EXPECT_EQ(missing.Color(), clBlack);
  EXPECT_EQ(missing.Name(), "ＭＳ ゴシック");
  EXPECT_EQ(missing.Size(), 13);
  EXPECT_EQ(missing.Charset(), SHIFTJIS_CHARSET);
  EXPECT_EQ(missing.Style(), static_cast<TFontStyles>(fsStrikeOut));  // -1 leaves the style

  TFont bad;
  bad.SetStyle(fsBold);
  // Each key fails in its own way: 7 is no pitch, pink raises the conversion error that is caught,
  // the empty name counts as unset, 300 is beyond a byte and -1 means no style.
  IniReadFont("Font_Bad", &bad);
  EXPECT_EQ(bad.Pitch(), fpDefault);
  EXPECT_EQ(bad.Color(), clBlack);
  EXPECT_EQ(bad.Name(), "ＭＳ ゴシック");
  EXPECT_EQ(bad.Charset(), DEFAULT_CHARSET);  // the font's own
  EXPECT_EQ(bad.Style(), static_cast<TFontStyles>(fsBold));

  TFont zero;
  zero.SetStyle(fsBold | fsItalic);
  IniReadFont("Font_Zero", &zero);
  // A stored 0 is a real style, so bold and italic are both cleared.
  EXPECT_EQ(zero.Style(), 0u);
  EXPECT_EQ(zero.Color(), 0xFFF4FF);
}

TEST_F(IniControlsTest, AWrittenFontReadsBackTheSame) {
  TFont font;
  font.SetName("ＭＳ Ｐゴシック");
  font.SetSize(11);
  font.SetColor(0x123456);  // no name: written as a number
  font.SetStyle(fsItalic | fsStrikeOut);
  font.SetCharset(SHIFTJIS_CHARSET);
  font.SetPitch(fpVariable);
  IniWriteFont("Font_PStd", &font);
  EXPECT_EQ(IniReadStr("Font_PStd", "FontColor", ""), "$00123456");
  // Italic 2 + strike-out 8.
  EXPECT_EQ(IniReadInt("Font_PStd", "FontStyle", -1), 10);
  EXPECT_EQ(IniReadInt("Font_PStd", "FontPitch", -1), 1);
  TFont back;
  IniReadFont("Font_PStd", &back);
  EXPECT_EQ(back.Name(), font.Name());
  EXPECT_EQ(back.Size(), 11);
  EXPECT_EQ(back.Color(), 0x123456);
  EXPECT_EQ(back.Style(), font.Style());
  EXPECT_EQ(back.Pitch(), fpVariable);
  // A colour that has a name is stored by that name, replacing the number written above.
  font.SetColor(clBtnFace);
  IniWriteFont("Font_PStd", &font);
  EXPECT_EQ(IniReadStr("Font_PStd", "FontColor", ""), "clBtnFace");
}

TEST_F(IniControlsTest, ControlBoundsGoBackAsStoredAndAWindowLeftOfTheScreenKeepsItsPlace) {
  TPanel panel(&Form);
  panel.SetParent(&Form);
  panel.SetBounds(12, 34, 200, 150);
  IniWriteCaptionPanelBounds("TRy_CkDayF", "Ck_PnL", &panel);
  EXPECT_EQ(IniReadStr("TRy_CkDayF", "Ck_PnL", ""), "12,34,200,150");
  // Store sets the whole text again, with the bounds written above plus a left edge of 0 and a
  // text of two fields.
  Store("[TRy_CkDayF]\nCk_PnL=12,34,200,150\nLeftEdge=0,50,400,300\nShort=10,20\n");
  const struct {
    const char* Key;
    TRect Bounds;
  } cases[] = {
      {"Ck_PnL", Bounds(12, 34, 200, 150)},
      {"LeftEdge", Bounds(0, 50, 400, 300)},
      {"Short", Bounds(10, 20, 0, 0)},
      {"Missing", Bounds(80, 80, 300, 300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    // A new panel for each case, so no bounds carry over from the case before.
    TPanel target(&Form);
    target.SetParent(&Form);
    IniReadControlBounds("TRy_CkDayF", c.Key, &target);
    EXPECT_EQ(target.BoundsRect(), c.Bounds);
  }
}

// The widths a load leaves on three columns of 10, 20 and 30 pixels.
struct TWidthCase {
  const char* Stored;  // nullptr: nothing stored
  Integer Widths[3];
};
// Shared by the string grid and the data-aware grid, which must treat the same stored text alike.
// The empty text and nullptr differ in the file, a key without a value against no key, but both
// leave the widths alone.
const TWidthCase kWidthCases[] = {
    {"40,50", {40, 50, 30}},        // without the final comma the last width is kept
    {"40,50,", {40, 50, 30}},
    {"40,50,60,70,", {40, 50, 60}},  // more widths than columns
    {"", {10, 20, 30}},
    {nullptr, {10, 20, 30}},
};

TEST_F(IniControlsTest, StringGridWidthsAreStoredEachWithACommaAndLoadedUpToTheColumns) {
  TStringGrid grid(&Form);
  grid.SetName("Sg2");
  grid.SetColCount(3);
  for (Integer c = 0; c < 3; ++c) grid.SetColWidths(c, 10 * (c + 1));
  SaveSGridExColWidths("TSavedRecF", &grid);
  EXPECT_EQ(IniReadStr("TSavedRecF_Sg2", "GdCmWidth", ""), "10,20,30,");
  for (const TWidthCase& c : kWidthCases) {
    SCOPED_TRACE(c.Stored != nullptr ? c.Stored : "missing");
    // For nullptr the file text is empty, so the section is absent as well as the key.
    Store(c.Stored != nullptr ? std::string("[TSavedRecF_Sg2]\nGdCmWidth=") + c.Stored + "\n" : "");
    // Put back before each load, because a load leaves columns without a stored width as they are
    // and would otherwise show the previous case's widths.
    for (Integer col = 0; col < 3; ++col) grid.SetColWidths(col, 10 * (col + 1));
    LoadSGridExColWidths("TSavedRecF", &grid);
    for (Integer col = 0; col < 3; ++col) EXPECT_EQ(grid.ColWidths(col), c.Widths[col]) << col;
  }
}

TEST_F(IniControlsTest, WideGridWidthsLoadBackInsteadOfRaisingOnTheHundredthComma) {
  // A grid of more columns than the shared token array holds fields.
  TStringGrid grid(&Form);
  grid.SetName("SgWide");
  grid.SetColCount(120);
  // Each column has a width of its own, 20 to 139, so a field that lands in the wrong column is
  // noticed.
  for (Integer c = 0; c < 120; ++c) grid.SetColWidths(c, 20 + c);
  SaveSGridExColWidths("TSavedRecF", &grid);
  // 5 is none of the saved widths, so a column that the load misses fails the check below.
  for (Integer c = 0; c < 120; ++c) grid.SetColWidths(c, 5);
  ASSERT_NO_THROW(LoadSGridExColWidths("TSavedRecF", &grid));
  for (Integer c = 0; c < 120; ++c) EXPECT_EQ(grid.ColWidths(c), 20 + c) << c;
}

TEST_F(IniControlsTest, DataGridWidthsAreStoredEachWithACommaAndLoadedUpToTheColumns) {
  TDBGrid grid(&Form);
  grid.SetName("DBGrid1");
  // The columns are added by hand and no data source is connected; the widths belong to the
  // columns, not to the data.
  for (const char* field : {"Rcode", "Rname", "Kcal"}) grid.Columns()->Add()->SetFieldName(field);
  auto reset = [&grid] {
    for (Integer col = 0; col < 3; ++col) grid.Columns()->Items(col)->SetWidth(10 * (col + 1));
  };
  reset();
  SaveDBGridColWidths("TRyouriF", &grid);
  EXPECT_EQ(IniReadStr("TRyouriF_DBGrid1", "GdCmWidth", ""), "10,20,30,");
  for (const TWidthCase& c : kWidthCases) {
    SCOPED_TRACE(c.Stored != nullptr ? c.Stored : "missing");
    Store(c.Stored != nullptr ? std::string("[TRyouriF_DBGrid1]\nGdCmWidth=") + c.Stored + "\n" : "");
    // Same reason as for the string grid: the third column must show its own 30 when just two
    // widths are stored.
    reset();
    LoadDBGridColWidths("TRyouriF", &grid);
    for (Integer col = 0; col < 3; ++col) EXPECT_EQ(grid.Columns()->Items(col)->Width(), c.Widths[col]) << col;
  }
}

}  // namespace
