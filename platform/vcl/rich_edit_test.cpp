/*
 * Drives a TRichEdit on a form through its own methods and checks the results through the same
 * methods or in the Qt document behind Editor(), where formats and pixel sizes can be seen. The
 * tests cover editing by lines, loading and saving as CP932 text or RTF, attributes of the
 * selection, zoom, searching and change events. Attribute checks move the selection first, because
 * SelAttributes() works on whatever is selected. The fixture builds a new form and control for
 * each test, so no control state passes from one to the next.
 */
#include "platform/vcl/rich_edit.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/rtl/host_path.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/forms.h"

namespace {

class RichEditTest : public testing::Test {
 protected:
  void SetUp() override {
    Edit = new TRichEdit(&Form);
    Edit->SetParent(&Form);
  }
  // The format of the character at Position.
  QTextCharFormat FormatAt(int Position) const {
    QTextCursor cursor(Edit->Editor()->document());
    // QTextCursor::charFormat() gives the format of the character before the cursor, so the cursor
    // goes one past the character asked for: FormatAt(0) looks from position 1.
    cursor.setPosition(Position + 1);
    return cursor.charFormat();
  }
  TForm Form{nullptr};
  TRichEdit* Edit = nullptr;
};

TEST_F(RichEditTest, LinesCountParagraphsButNotABreakAfterTheLast) {
  // The last case mixes a lone CR and a lone LF, and each ends a paragraph, so "a\rb\nc" has 3
  // lines.
  const struct {
    const char* text;
    Integer count;
  } cases[] = {{"", 0}, {"朝食", 1}, {"朝食\r\n", 1}, {"朝食\r\n\r\n夕食", 3}, {"a\rb\nc", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Edit->SetText(c.text);
    EXPECT_EQ(Edit->Lines()->Count(), c.count);
  }
}

TEST_F(RichEditTest, LinesAreInsertedReplacedAndDeletedInPlace) {
  Edit->Lines()->Add("一");
  Edit->Lines()->Add("二");
  Edit->Lines()->Add("三");
  Edit->Lines()->Insert(1, "挿入");
  Edit->Lines()->Put(0, "壱");
  EXPECT_EQ(Edit->Text(), "壱\r\n挿入\r\n二\r\n三");
  // The higher index goes first: after Delete(0) only three lines would be left and index 3 would
  // no longer exist.
  Edit->Lines()->Delete(3);
  Edit->Lines()->Delete(0);
  EXPECT_EQ(Edit->Text(), "挿入\r\n二");
  EXPECT_EQ(Edit->Lines()->Strings(1), "二");
  // Two lines are left, so 2 is the first index past the end.
  EXPECT_THROW(Edit->Lines()->Strings(2), EStringListError);
  Edit->Lines()->Clear();
  EXPECT_EQ(Edit->Lines()->Count(), 0);
}

TEST_F(RichEditTest, PlainTextIsSavedAndLoadedAsCp932WithCrLf) {
  Edit->SetPlainText(true);
  Edit->SetText("表示\r\nソフト");
  const AnsiString file = "C:\\rich_plain.txt";
  Edit->Lines()->SaveToFile(file);
  // Opened in binary mode so that the CR LF pairs reach the comparison unchanged on every
  // platform.
  std::ifstream in(HostPath(file), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The trail byte of both 表 (95 5C) and ソ (83 5C) is a backslash, which must reach the file as it
  // is. The last line gets a CR LF too, although the text had none there, and loading still counts
  // 2 lines.
  EXPECT_EQ(bytes, "\x95\x5C\x8E\xA6\r\n\x83\x5C\x83\x74\x83\x67\r\n");
  Edit->Clear();
  Edit->Lines()->LoadFromFile(file);
  EXPECT_EQ(Edit->Lines()->Count(), 2);
  EXPECT_EQ(Edit->Lines()->Strings(0), "表示");
  EXPECT_EQ(Edit->Lines()->Strings(1), "ソフト");
}

// A Japanese paragraph in a font of the table at 14 points, its second character bold and red, a second
// paragraph after it.
const char* const kRtfFixture =
    "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 "
    "\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
    "\\f0\\fs28 \\'92\\'a9\\b\\cf1 \\'90\\'48\\b0\\cf0\\par \\'92\\'8b}";

TEST_F(RichEditTest, StreamsTakeRtfWithItsFormatsAndOtherDataAsPlainText) {
  TStringStream rtf(kRtfFixture);
  Edit->Lines()->LoadFromStream(&rtf);
  EXPECT_EQ(Edit->Text(), "朝食\r\n昼");
  EXPECT_EQ(Edit->Lines()->Count(), 2);
  Edit->SetSelStart(0);
  Edit->SetSelLength(1);
  EXPECT_EQ(Edit->SelAttributes()->Name(), "ＭＳ ゴシック");
  EXPECT_EQ(Edit->SelAttributes()->Size(), 14);
  EXPECT_EQ(Edit->SelAttributes()->Style(), 0u);
  // No \cf comes before the first character, so its colour is that of the control's own font.
  EXPECT_EQ(Edit->SelAttributes()->Color(), Edit->Font()->Color());
  Edit->SetSelStart(1);
  Edit->SetSelLength(1);
  EXPECT_EQ(Edit->SelAttributes()->Style(), static_cast<TFontStyles>(fsBold));
  EXPECT_EQ(Edit->SelAttributes()->Color(), clRed);

  // Without a backslash after the brace the data does not start as RTF does, so it is shown as it
  // stands.
  TStringStream plain("{rtf1 朝食");
  Edit->Lines()->LoadFromStream(&plain);
  EXPECT_EQ(Edit->Text(), "{rtf1 朝食");
  // With PlainText even RTF is only text.
  Edit->SetPlainText(true);
  TStringStream shown("{\\rtf1 \\b x}");
  Edit->Lines()->LoadFromStream(&shown);
  EXPECT_EQ(Edit->Text(), "{\\rtf1 \\b x}");
}

TEST_F(RichEditTest, TextSavedAsRtfLoadsBackWithItsAttributes) {
  Edit->Font()->SetStyle(fsBold);
  Edit->SetText("朝食昼食夕食\r\n間食");
  Edit->SetSelStart(2);
  Edit->SetSelLength(2);
  Edit->SelAttributes()->SetColor(clBlue);
  Edit->SelAttributes()->SetSize(16);
  Edit->SelAttributes()->SetName("ＭＳ ゴシック");
  Edit->SelAttributes()->SetStyle(fsItalic | fsUnderline);
  const AnsiString file = "C:\\rich_saved.rtf";
  Edit->Lines()->SaveToFile(file);

  auto* copy = new TRichEdit(&Form);
  copy->SetParent(&Form);
  // The copy has another zoom, so a size scaled while loading would show up in the sizes checked
  // below.
  copy->SetZoom(150);
  copy->Lines()->LoadFromFile(file);
  EXPECT_EQ(copy->Text(), "朝食昼食夕食\r\n間食");
  // Index 2 lies in the restyled stretch, 0 and 4 on either side of it, and 7 beyond the six
  // characters of the first paragraph.
  const struct {
    Integer at;
    TFontStyles style;
    TColor color;
    Integer size;
  } cases[] = {
      // The plain text took the control's bold font, and so does its copy, whatever the copy's font is.
      {0, fsBold, Edit->Font()->Color(), Edit->Font()->Size()},
      {2, fsItalic | fsUnderline, clBlue, 16},
      {4, fsBold, Edit->Font()->Color(), Edit->Font()->Size()},
      {7, fsBold, Edit->Font()->Color(), Edit->Font()->Size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    copy->SetSelStart(c.at);
    copy->SetSelLength(1);
    EXPECT_EQ(copy->SelAttributes()->Style(), c.style);
    EXPECT_EQ(copy->SelAttributes()->Color(), c.color);
    EXPECT_EQ(copy->SelAttributes()->Size(), c.size);
  }
  // The loop left the selection at 7. The font name and the pixel size below are both read at the
  // selection, so it must return to the restyled characters.
  copy->SetSelStart(2);
  copy->SetSelLength(1);
  EXPECT_EQ(copy->SelAttributes()->Name(), "ＭＳ ゴシック");
  // Shown at the copy's zoom: 16 points are 21.33 pixels, times 1.5.
  EXPECT_EQ(copy->Editor()->textCursor().charFormat().font().pixelSize(), 32);
}

TEST_F(RichEditTest, SelAttributesChangeOnlyTheSelection) {
  Edit->SetText("朝食昼食夕食");
  Edit->SetSelStart(2);
  Edit->SetSelLength(2);
  EXPECT_EQ(Edit->SelText(), "昼食");
  Edit->SelAttributes()->SetColor(clRed);
  Edit->SelAttributes()->SetStyle(fsBold);
  Edit->SelAttributes()->SetSize(14);
  Edit->SelAttributes()->SetName("ＭＳ ゴシック");
  EXPECT_EQ(Edit->SelAttributes()->Color(), clRed);
  EXPECT_EQ(Edit->SelAttributes()->Style(), static_cast<TFontStyles>(fsBold));
  EXPECT_EQ(Edit->SelAttributes()->Size(), 14);
  EXPECT_EQ(Edit->SelAttributes()->Name(), "ＭＳ ゴシック");
  // The selection covered positions 2 and 3, so 3 is its last character, and 1 and 4 are the
  // neighbours that must stay as they were.
  EXPECT_EQ(QColorToColor(FormatAt(3).foreground().color()), clRed);
  // A format without a colour of its own has a foreground brush of no pattern, so the brush style
  // is tested and not its colour.
  EXPECT_NE(FormatAt(1).foreground().style(), Qt::SolidPattern);
  EXPECT_NE(FormatAt(4).fontWeight(), QFont::Bold);
  Edit->SetSelStart(0);
  Edit->SetSelLength(1);
  EXPECT_NE(Edit->SelAttributes()->Color(), clRed);
  EXPECT_EQ(Edit->SelAttributes()->Size(), Edit->Font()->Size());
}

TEST_F(RichEditTest, ZoomScalesWhatIsShownButNotTheSizesHeld) {
  Edit->SetText("朝食昼食");
  Edit->SetSelStart(0);
  Edit->SetSelLength(2);
  Edit->SelAttributes()->SetSize(14);
  // Zooms outside 10 to 500 are brought to the nearer end: 5 is kept as 10 (1.87 pixels, shown as
  // 2) and 900 as 500 (93.33, shown as 93).
  const struct {
    Integer zoom;
    Integer kept;
    int pixels;  // 14 points at 96 pixels an inch are 18.67 pixels, times the zoom, rounded
  } cases[] = {{150, 150, 28}, {100, 100, 19}, {110, 110, 21}, {5, 10, 2}, {900, 500, 93}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    Edit->SetZoom(c.zoom);
    EXPECT_EQ(Edit->Zoom(), c.kept);
    EXPECT_EQ(FormatAt(0).font().pixelSize(), c.pixels);
    // The zooms follow one another on the same text. Scaling the 2 pixels shown at 10 up to 500
    // would give 100, so the expected 93 proves that each zoom starts from the held 14 points.
    EXPECT_EQ(Edit->SelAttributes()->Size(), 14);
  }
}

TEST_F(RichEditTest, FindTextHonoursTheRangeCaseWholeWordsAndDirection) {
  Edit->SetText("Apple pie and apple tart, APPLE");
  // Results are positions in the whole text, not offsets from start: a search from 1 finds "apple"
  // at 14. A match must lie wholly inside start to start + length, and the range 15 to 30 cuts off
  // the last letter of APPLE at 26 to 30.
  const struct {
    const char* key;
    Integer start;
    Integer length;
    TSearchTypes options;
    Integer found;
  } cases[] = {
      {"apple", 0, 31, 0, 0},
      {"apple", 0, 31, stMatchCase, 14},
      {"apple", 1, 30, 0, 14},
      {"apple", 0, 31, stBackward, 26},
      {"apple", 15, 15, 0, -1},  // the last one would end past the range
      {"pie", 0, 31, stWholeWord, 6},
      {"pp", 0, 31, stWholeWord, -1},
      {"tart", 0, 31, stWholeWord | stMatchCase, 20},
      {"", 0, 31, 0, -1},
      {"pear", 0, 31, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(c.start));
    EXPECT_EQ(Edit->FindText(c.key, c.start, c.length, c.options), c.found);
  }
  // 食 stands at 1, 4 and 7, counted in characters. Searching backward takes the last one, and a
  // length of 20 may run past the end of the 8 characters.
  Edit->SetText("朝食は和食、昼食");
  EXPECT_EQ(Edit->FindText("食", 2, 20, stBackward), 7);
}

TEST_F(RichEditTest, ChangesFireOnChangeAndMarkTheTextModified) {
  int changes = 0;
  Edit->OnChange = [&](TObject*) { ++changes; };
  // Starts from a known state, so that the flag checked below can only come from the insertion.
  Edit->SetModified(false);
  Edit->SetSelStart(0);
  Edit->SetSelText("追加");
  // One insertion may be reported more than once, so only the fact that the event fired is
  // checked.
  EXPECT_GT(changes, 0);
  EXPECT_TRUE(Edit->Modified());
  EXPECT_EQ(Edit->Text(), "追加");
  EXPECT_TRUE(Edit->CanUndo());
  Edit->SetReadOnly(true);
  EXPECT_TRUE(Edit->Editor()->isReadOnly());
}

}  // namespace
