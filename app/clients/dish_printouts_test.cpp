// The dish collections: the text cell of each printout, where each dish lands on its page, which picture
// names are read, and the detail list printed to a PDF file whose text shows its pages and their headers.
#include "app/clients/dish_printouts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/clients/dish_cache.h"
#include "base/date_texts.h"
#include "base/folders.h"
#include "base/pdf_test_tools.h"
#include "controls/jpeg_test_util.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace {

// A dish as the cache holds it: the values Shushoku ... P and the picture, each followed by ",".
TSelRyouri0 Dish(Integer Id, const AnsiString& Values) {
  TSelRyouri0 d;
  d.Id = Id;
  d.Rcode = "0101001";
  d.Rname = "ご飯";
  d.Rkana = "ｺﾞﾊﾝ";
  d.Bunrui = "主食,米";
  d.Values = Values;
  return d;
}

// Sixteen numbers and the picture name. They fill the slots from 1 on: 1.5 lands in slot 1, 252 in
// slot 8, 150 in slot 11 and the two last zeros in slots 15 and 16, which the detail cell shows as
// empty brackets.
const char* const kRiceValues = "1.5,0,0,0,0,0,0,252,0,0,150,3.8,0.5,55.7,0,0,gohan.jpg,";

TEST(DishPrintText, DetailCellHoldsNamesServingsAndBracketedNutrientsBlankForZero) {
  const AnsiString expected = AnsiString("   7 [ 0101001] ｺﾞﾊﾝ            ご飯                   主食,米\r\n") +
                              "   1.5      0      0      0      0   252KCal\r\n" +
                              " [    150]   [    3.8]   [    0.5]   [   55.7]   [       ]   [       ]  ";
  EXPECT_EQ(expected, CookDetailListText(Dish(7, kRiceValues)));
}

TEST(DishPrintText, PhotoCellHoldsNamesAndThreeValueLinesFromSlotZero) {
  // Slot 0 of a parsed dish is always 0, so the lines show it before Shushoku and end before P.
  const AnsiString expected = AnsiString("    7       0101001                    ｺﾞﾊﾝ  \r\n") +
                              " ご飯                   主食,米 \r\n" +
                              "     0       1.5         0         0         0 \r\n" +
                              "     0         0         0       252         0 \r\n" +
                              "     0       150       3.8       0.5      55.7  ";
  EXPECT_EQ(expected, CookPhotoListText(Dish(7, kRiceValues)));
}

TEST(DishPrintSlots, HeadersStartEveryPageAndANewPageFollowsOnlyWhenDishesRemain) {
  // Some cases differ in one number only: dish 24 is the last row of its page both times, but only
  // a count of 26 leaves a dish for the next page. The same holds for dish 9 of 10 and of 11.
  const struct {
    Integer N, Count, Rows, Row;
    bool Header, NewPage;
  } cases[] = {
      {0, 26, 25, 0, true, false},  {1, 26, 25, 1, false, false}, {24, 26, 25, 24, false, true},
      {25, 26, 25, 0, true, false}, {24, 25, 25, 24, false, false}, {9, 10, 10, 9, false, false},
      {9, 11, 10, 9, false, true},  {10, 11, 10, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("dish %d of %d, %d rows", {c.N, c.Count, c.Rows}));
    const TCookPrintSlot slot = CookPrintSlot(c.N, c.Count, c.Rows);
    EXPECT_EQ(c.Row, slot.Row);
    EXPECT_EQ(c.Header, slot.Header);
    EXPECT_EQ(c.NewPage, slot.NewPageAfter);
  }
}

// Sends the print jobs to a PDF file and gives them a program folder of their own. The printouts
// work on globals (the list, its count, the date and the folders), so TearDown has to reset these
// for the tests that follow.
class DishPrintoutTest : public testing::Test {
 protected:
  void SetUp() override {
    SetProgramFileName(AnsiString(kFolder) + "\\prog\\Tavelin.exe");
    SetProgramFolders();
    printer = std::make_unique<pdf_test_tools::TPdfPrinter>(Pdf());
    // A fixed day keeps the date in the page header the same on each run.
    SetTodayDate(EncodeDate(2026, 12, 16));
  }
  void TearDown() override {
    printer.reset();
    SetTodayDate(0);
    CookPrintList.clear();
    CookPrintCount = 0;
    SetProgramFileName("");
    SetProgramFolders();
  }
  static AnsiString Pdf() { return AnsiString(kFolder) + "\\dishes.pdf"; }
  void FillDishes(Integer Count) {
    CookPrintList.clear();
    // Ids start at 101, so the printed row number and the dish's own Id can be told apart: row 25
    // reads "25 125".
    for (Integer i = 1; i <= Count; ++i) CookPrintList.push_back(Dish(100 + i, kRiceValues));
    // Set by hand, as CookPrintListLoad does not run here; the header's "Max=" reads this and not
    // the list's length.
    CookPrintCount = Count;
  }
  // The text of the PDF in the order it was printed, blanks run together, pages ended by form feeds.
  static AnsiString Words() {
    AnsiString words;
    EXPECT_TRUE(pdf_test_tools::PdfWords(Pdf(), {"-raw"}, words));
    return words;
  }
  static std::vector<AnsiString> Pages(const AnsiString& Words) {
    std::vector<AnsiString> pages;
    size_t start = 0;
    // Only text closed by a form feed counts as a page; whatever follows the last form feed is
    // dropped.
    for (size_t ff = Words.find('\f'); ff != AnsiString::npos; ff = Words.find('\f', start)) {
      pages.push_back(Words.substr(start, ff - start));
      start = ff + 1;
    }
    return pages;
  }

  static constexpr const char* kFolder = "C:\\DishPrint";
  std::unique_ptr<pdf_test_tools::TPdfPrinter> printer;
};

TEST_F(DishPrintoutTest, DetailListOfTwentyFiveDishesIsOnePageAndTwentySixStartASecondWithItsOwnHeader) {
  FillDishes(25);
  CookPrintDetailList("料理マスタ－", "主食", nullptr);
  std::vector<AnsiString> pages = Pages(Words());
  ASSERT_EQ(1u, pages.size());
  EXPECT_NE(AnsiString::npos, pages[0].find("Max= 25"));
  // The leading line break ties the match to the start of a line, so "25" cannot be found inside a
  // longer number.
  EXPECT_NE(AnsiString::npos, pages[0].find("\n25 125 [ 0101001] ｺﾞﾊﾝ ご飯 主食,米\n"));

  FillDishes(26);
  CookPrintDetailList("料理マスタ－", "主食", nullptr);
  pages = Pages(Words());
  ASSERT_EQ(2u, pages.size());
  for (const AnsiString& page : pages) {
    EXPECT_NE(AnsiString::npos, page.find("献立集 (主食)")) << page;
    EXPECT_NE(AnsiString::npos, page.find("Max= 26")) << page;
    // The caller's title is not printed.
    EXPECT_EQ(AnsiString::npos, page.find("料理マスタ－")) << page;
  }
  // Checked on both pages, so that a dish printed twice or moved over the page break shows up.
  EXPECT_NE(AnsiString::npos, pages[0].find("\n25 125 [ 0101001] ｺﾞﾊﾝ ご飯 主食,米\n"));
  EXPECT_EQ(AnsiString::npos, pages[0].find("\n26 126 [ 0101001] ｺﾞﾊﾝ ご飯 主食,米\n"));
  EXPECT_NE(AnsiString::npos, pages[1].find("\n26 126 [ 0101001] ｺﾞﾊﾝ ご飯 主食,米\n"));
  EXPECT_EQ(AnsiString::npos, pages[1].find("\n25 125 [ 0101001] ｺﾞﾊﾝ ご飯 主食,米\n"));
}

TEST_F(DishPrintoutTest, PhotoListPrintsTenDishesAPageAndNoDishesPrintAnEmptyJob) {
  FillDishes(11);
  CookPrintPhotoList("料理マスタ－", "", nullptr);
  std::vector<AnsiString> pages = Pages(Words());
  ASSERT_EQ(2u, pages.size());
  EXPECT_NE(AnsiString::npos, pages[1].find("\n11 111 0101001 ｺﾞﾊﾝ\n"));

  FillDishes(0);
  CookPrintPhotoList("料理マスタ－", "", nullptr);
  // The job is still opened and closed, which leaves a file; the page header hangs on the first
  // dish's row and so does not appear.
  EXPECT_TRUE(FileExists(Pdf()));
  EXPECT_EQ(AnsiString::npos, Words().find("献立集"));
}

TEST_F(DishPrintoutTest, PhotoListDrawsThePictureOfEachRowFromThePictureFolderOnly) {
  ForceDirectories(BDataFolder);
  WriteBytes(BDataFolder + "\\gohan.jpg", JpegBytes(60, 40, clBlue));
  FillDishes(2);
  // This name leads back to the very picture written above, so an empty second box shows that the
  // name was refused and not that a file was lacking.
  CookPrintList[1].Values = "1.5,0,0,0,0,0,0,252,0,0,150,3.8,0.5,55.7,0,0,..\\bdata\\gohan.jpg,";
  CookPrintPhotoList("料理マスタ－", "主食", nullptr);
  pdf_test_tools::TRaster page;
  ASSERT_TRUE(pdf_test_tools::PdfRaster(Pdf(), page, 150));
  // The middle of each row's picture box: 3.25 cm across, 3.6 and 6.2 cm down (rows of 2.6 cm from 2.3 cm).
  const auto dot = [](double cm) { return static_cast<int>(cm * 150 / 2.54); };
  // Compared as near and not equal, because JPEG and the scaling to 150 dpi can shift colours a
  // little.
  EXPECT_TRUE(Near(page.Pixel(dot(3.25), dot(3.6)), clBlue));
  EXPECT_FALSE(Near(page.Pixel(dot(3.25), dot(6.2)), clBlue));
}

TEST_F(DishPrintoutTest, PictureNamesOutsideThePictureFolderAreNotRead) {
  EXPECT_EQ(BDataFolder + "\\gohan.jpg", DishPicturePath("gohan.jpg"));
  // Each of these is empty or carries a folder, a parent step or a drive.
  for (const char* name : {"", "..\\Tavelin.INI", "sub\\gohan.jpg", "../gohan.jpg", "C:gohan.jpg", "Z:\\etc\\x"}) {
    EXPECT_EQ("", DishPicturePath(name)) << name;
  }
}

}  // namespace
