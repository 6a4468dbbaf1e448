/*
 * Drives the edit and memo controls the way a program and a user would, and compares what they
 * hold afterwards. A test sets text, limits and caret through the control, sends typed text or a
 * key to it, and reads the result back. Positions, lengths and limits are counted in CP932 bytes,
 * so a kana or kanji counts as two and the expected numbers differ from Qt's character counts.
 * Most tables run one row per fresh control, so no state passes from row to row.
 */
#include "platform/vcl/std_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>

#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/widget_test_util.h"

namespace {

// The caret to the end, as the user would put it before typing more.
void CaretToEnd(TCustomEdit* Edit) { Edit->SetSelStart(Length(Edit->Text())); }

// The limit applies to whole characters: あいう needs six bytes, so a limit of five takes あい and
// leaves the fifth byte unused. Text behind the caret counts too: with あい already there only one
// byte is free, so "xyz" shrinks to "x" and あい is not pushed out.
TEST(Edit, MaxLengthCountsCp932BytesAndNeverTakesHalfACharacter) {
  const struct {
    const char* name;
    Integer maxLength;
    AnsiString before;
    Integer caret;  // byte position the input goes to
    AnsiString typed;
    AnsiString expected;
  } cases[] = {
      {"three kana into five bytes: two fit", 5, "", 0, "あいう", "あい"},
      {"one kana fills the last two bytes", 5, "abc", 3, "あ", "abcあ"},
      {"one byte left: a kana does not fit", 5, "abcd", 4, "あ", "abcd"},
      {"one byte left: an ASCII letter does", 5, "abcd", 4, "xy", "abcdx"},
      {"half-width kana count one byte each", 5, "ab", 2, "ｱｲｳｴ", "abｱｲｳ"},
      {"typed before the text, the text stays", 5, "あい", 0, "xyz", "xあい"},
      {"a kana whose second byte is a backslash", 4, "ab", 2, "表示", "ab表"},
      {"no limit", 0, "あいうえお", 10, "かきくけこ", "あいうえおかきくけこ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEdit edit(nullptr);
    edit.SetText(c.before);
    edit.SetMaxLength(c.maxLength);
    // The caret goes in after the text, because its byte position refers to that text.
    edit.SetSelStart(c.caret);
    Commit(edit.Widget(), c.typed);
    EXPECT_EQ(edit.Text(), c.expected);
  }
}

TEST(Edit, TheProgramsTextIsNotCutByMaxLength) {
  TEdit edit(nullptr);
  edit.SetMaxLength(4);
  edit.SetText("あいうえお");
  EXPECT_EQ(edit.Text(), "あいうえお");
  // The user cannot add to a text already past the limit.
  CaretToEnd(&edit);
  // Ten bytes are already there against a limit of four, so there is no room: the typed letter is
  // dropped, and the old text is not trimmed down to the limit either.
  Commit(edit.Widget(), "x");
  EXPECT_EQ(edit.Text(), "あいうえお");
}

// Converting byte by byte would turn ヂ into ア when raising case and ア into ヂ when lowering it,
// which is why both appear in the rows.
TEST(Edit, CharCaseChangesOnlySingleByteLetters) {
  // ヂ is 0x83 0x61 and ア 0x83 0x41: their second bytes are "a" and "A" and must stay as they are.
  const struct {
    const char* name;
    TEditCharCase charCase;
    AnsiString set;
    AnsiString typed;
    AnsiString expected;
  } cases[] = {
      {"upper", ecUpperCase, "abcヂ", "xア", "ABCヂXア"},
      {"lower", ecLowerCase, "ABCア", "Yヂ", "abcアyヂ"},
      {"normal", ecNormal, "aBア", "c", "aBアc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEdit edit(nullptr);
    // The case is set before the text, so each row checks the conversion of the program's text and
    // of the typed text in one result.
    edit.SetCharCase(c.charCase);
    edit.SetText(c.set);
    CaretToEnd(&edit);
    Commit(edit.Widget(), c.typed);
    EXPECT_EQ(edit.Text(), c.expected);
  }
  // Switching the case converts the text already there.
  TEdit edit(nullptr);
  edit.SetText("mixed ヂ Case");
  edit.SetCharCase(ecUpperCase);
  EXPECT_EQ(edit.Text(), "MIXED ヂ CASE");
}

TEST(Edit, SelectionIsCountedInBytes) {
  // "あいabc": あ at bytes 0-1, い at 2-3, a b c at 4, 5, 6.
  const struct {
    const char* name;
    Integer start;
    Integer length;
    Integer expectedStart;
    Integer expectedLength;
    AnsiString expectedText;
  } cases[] = {
      {"ASCII inside", 4, 2, 4, 2, "ab"},
      {"one kana", 2, 2, 2, 2, "い"},
      {"a start inside a kana goes to its first byte", 3, 3, 2, 3, "いa"},
      {"a length ending inside a kana leaves it out", 0, 3, 0, 2, "あ"},
      {"past the end", 5, 99, 5, 2, "bc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEdit edit(nullptr);
    edit.SetText("あいabc");
    // The start is set before the length because the length counts from the start as adjusted.
    // Start 3 falls inside い and moves to 2; three bytes from there cover い and "a" and end at 5,
    // not at 6.
    edit.SetSelStart(c.start);
    edit.SetSelLength(c.length);
    EXPECT_EQ(edit.SelStart(), c.expectedStart);
    EXPECT_EQ(edit.SelLength(), c.expectedLength);
    EXPECT_EQ(edit.SelText(), c.expectedText);
  }
  TEdit edit(nullptr);
  edit.SetText("あいabc");
  edit.SetSelStart(2);
  edit.SetSelLength(2);
  // い (two bytes at 2) gives way to four bytes, so the caret ends up behind them at 2 + 4 = 6 with
  // nothing selected.
  edit.SetSelText("漢字");
  EXPECT_EQ(edit.Text(), "あ漢字abc");
  EXPECT_EQ(edit.SelStart(), 6);
  EXPECT_EQ(edit.SelLength(), 0);
}

TEST(Edit, OnChangeFiresForEveryChangeOfTheTextAndOnlyThen) {
  TEdit edit(nullptr);
  std::vector<AnsiString> seen;
  // The handler reads the text back from the control, so the new text must already be in place
  // when the event fires.
  edit.OnChange = [&](TObject*) { seen.push_back(edit.Text()); };
  edit.SetText("体重");
  edit.SetText("体重");
  CaretToEnd(&edit);
  Commit(edit.Widget(), "計");
  edit.Clear();
  // Four changes are asked for but three are seen: setting the same text again is no change, and
  // neither is moving the caret.
  EXPECT_EQ(seen, (std::vector<AnsiString>{"体重", "体重計", ""}));
  // The user's edit marks it modified; the program's text does not.
  Commit(edit.Widget(), "x");
  EXPECT_TRUE(edit.Modified());
  edit.SetText("y");
  EXPECT_FALSE(edit.Modified());
}

TEST(Edit, ReadOnlyRefusesTypingAndPasswordCharHidesEveryCharacter) {
  TEdit edit(nullptr);
  edit.SetText("固定");
  edit.SetReadOnly(true);
  Commit(edit.Widget(), "x");
  EXPECT_EQ(edit.Text(), "固定");
  TMemo memo(nullptr);
  memo.SetText("固定");
  memo.SetReadOnly(true);
  Commit(memo.Widget(), "x");
  EXPECT_EQ(memo.Text(), "固定");

  TEdit password(nullptr);
  password.SetPasswordChar('#');
  password.SetText("ab漢");
  // "ab漢" is four bytes but three characters, and it shows three marks: hiding goes by character.
  // Text still returns the real content.
  EXPECT_EQ(static_cast<QLineEdit*>(password.Widget())->displayText(), QStringLiteral("###"));
  EXPECT_EQ(password.Text(), "ab漢");
  // A zero character turns the hiding off again.
  password.SetPasswordChar('\0');
  EXPECT_EQ(static_cast<QLineEdit*>(password.Widget())->displayText(), ToQString("ab漢"));
}

TEST(Edit, AutoSelectSelectsTheWholeTextWhenTabbedInto) {
  for (bool autoSelect : {true, false}) {
    SCOPED_TRACE(autoSelect ? "on" : "off");
    TForm form(nullptr);
    auto* first = new TEdit(&form);
    first->SetParent(&form);
    auto* second = new TEdit(&form);
    second->SetParent(&form);
    second->SetTop(30);
    second->SetText("山田太郎");
    // With the caret at 0 and nothing selected beforehand, a selection found after the Tab can
    // only come from AutoSelect.
    second->SetSelStart(0);
    second->SetAutoSelect(autoSelect);
    form.Show();
    form.SetActiveControl(first);
    SendKey(first, VK_TAB);
    EXPECT_EQ(form.ActiveControl(), second);
    // Four kanji make eight bytes.
    EXPECT_EQ(second->SelLength(), autoSelect ? 8 : 0);
  }
}

TEST(Edit, ImeModeBecomesInputMethodHints) {
  const struct {
    const char* name;
    TImeMode mode;
    bool enabled;
    bool latin;
  } cases[] = {
      {"disable", imDisable, false, false}, {"close", imClose, true, true},   {"half alpha", imSAlpha, true, true},
      {"full alpha", imAlpha, true, true},  {"hiragana", imHira, true, false}, {"don't care", imDontCare, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEdit edit(nullptr);
    // Starting from a mode that prefers Latin letters shows that the next mode also removes the
    // hint. Code that only added hints would fail the hiragana and "don't care" rows.
    edit.SetImeMode(imSAlpha);
    edit.SetImeMode(c.mode);
    EXPECT_EQ(edit.ImeMode(), c.mode);
    EXPECT_EQ(edit.Widget()->testAttribute(Qt::WA_InputMethodEnabled), c.enabled);
    EXPECT_EQ((edit.Widget()->inputMethodHints() & Qt::ImhPreferLatin) != 0, c.latin);
  }
}

// A break at the very end closes the last line and does not start another. Adding to an unfinished
// last line puts the break before the new line and leaves the new one unfinished, while adding to
// an empty or finished text ends the new line with a break.
TEST(Memo, LinesReadAndWriteTheMemosTextAsTheLinesOfAnAnsiMemo) {
  const struct {
    const char* name;
    AnsiString text;
    std::function<void(TStrings*)> change;
    AnsiString expectedText;
    Integer expectedCount;
  } cases[] = {
      {"empty memo has no lines", "", [](TStrings*) {}, "", 0},
      {"a final break adds no line", "朝\r\n昼\r\n", [](TStrings*) {}, "朝\r\n昼\r\n", 2},
      {"adding to an empty memo", "", [](TStrings* l) { l->Add("朝"); }, "朝\r\n", 1},
      {"adding after a last line without a break", "朝", [](TStrings* l) { l->Add("昼"); }, "朝\r\n昼", 2},
      {"adding after a final break", "朝\r\n", [](TStrings* l) { l->Add("昼"); }, "朝\r\n昼\r\n", 2},
      {"inserting at the top", "昼", [](TStrings* l) { l->Insert(0, "朝"); }, "朝\r\n昼", 2},
      {"deleting the last line keeps the break before it", "朝\r\n昼", [](TStrings* l) { l->Delete(1); },
       "朝\r\n", 1},
      {"deleting the first line", "朝\r\n昼", [](TStrings* l) { l->Delete(0); }, "昼", 1},
      {"replacing a line", "朝\r\n昼\r\n夕", [](TStrings* l) { l->Put(1, "間食"); }, "朝\r\n間食\r\n夕", 3},
      {"clearing", "朝\r\n昼", [](TStrings* l) { l->Clear(); }, "", 0},
      {"assigning a list", "x",
       [](TStrings* l) {
         TStringList list;
         list.Add("朝");
         list.Add("昼");
         l->Assign(&list);
       },
       "朝\r\n昼\r\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemo memo(nullptr);
    memo.SetText(c.text);
    // The change goes through Lines alone; the memo's Text and the Lines' own Text must then
    // agree.
    c.change(memo.Lines());
    EXPECT_EQ(memo.Text(), c.expectedText);
    EXPECT_EQ(memo.Lines()->Count(), c.expectedCount);
    EXPECT_EQ(memo.Lines()->Text(), c.expectedText);
  }
  TMemo memo(nullptr);
  memo.SetText("朝\r\n昼");
  EXPECT_EQ(memo.Lines()->Strings(1), "昼");
  // Two lines have indexes 0 and 1, so 2 is the first index that must throw.
  EXPECT_THROW(memo.Lines()->Strings(2), EStringListError);
}

TEST(Memo, CaretAndSelectionCountALineBreakAsTwoBytes) {
  TMemo memo(nullptr);
  memo.SetText("あいう\r\nabc");
  // あいう is six bytes, the break two: byte 10 is column 2 of line 1.
  memo.SetSelStart(10);
  EXPECT_EQ(memo.CaretPos(), Point(2, 1));
  // Column 4 of the first line lies behind あい, two characters of two bytes. The five bytes
  // selected next are う (2), the break (2) and "a" (1).
  memo.SetCaretPos(Point(4, 0));
  EXPECT_EQ(memo.SelStart(), 4);
  memo.SetSelLength(5);
  EXPECT_EQ(memo.SelText(), "う\r\na");
}

TEST(Memo, MarginsMoveTheTextAreaInFromBothEdges) {
  TMemo memo(nullptr);
  memo.SetBounds(0, 0, 200, 80);
  auto* edit = static_cast<QPlainTextEdit*>(memo.Widget());
  memo.SetMargins(0, 0);  // lays the text area out at the memo's size
  const QRect before = edit->viewport()->geometry();
  memo.SetMargins(12, 7);
  const QRect after = edit->viewport()->geometry();
  EXPECT_EQ(memo.LeftMargin(), 12);
  EXPECT_EQ(memo.RightMargin(), 7);
  EXPECT_EQ(after.left() - before.left(), 12);
  // The right edge moves left as the margin grows, hence the reversed subtraction.
  EXPECT_EQ(before.right() - after.right(), 7);
  // A negative margin counts as none.
  memo.SetMargins(-3, 0);
  EXPECT_EQ(memo.LeftMargin(), 0);
}

TEST(Memo, UndoTakesBackTheUsersEditAndMaxLengthHoldsForIt) {
  TMemo memo(nullptr);
  memo.SetText("朝食");
  // Text set by the program leaves nothing to undo, so the later Undo stops at 朝食 and does not
  // empty the memo.
  EXPECT_FALSE(memo.CanUndo());
  memo.SetSelStart(4);
  Commit(memo.Widget(), "と昼食");
  EXPECT_EQ(memo.Text(), "朝食と昼食");
  EXPECT_TRUE(memo.CanUndo());
  memo.Undo();
  EXPECT_EQ(memo.Text(), "朝食");

  TMemo limited(nullptr);
  limited.SetMaxLength(7);
  limited.SetText("ab");
  limited.SetSelStart(2);
  Commit(limited.Widget(), "あいう");
  // "ab" leaves five of the seven bytes. Two kana take four, and the third does not fit into the
  // one left.
  EXPECT_EQ(limited.Text(), "abあい");
}

TEST(Memo, EnterMakesANewLineInsteadOfClickingTheDefaultButton) {
  for (bool wantReturns : {true, false}) {
    SCOPED_TRACE(wantReturns ? "wants returns" : "does not");
    TForm form(nullptr);
    auto* memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetWantReturns(wantReturns);
    auto* ok = new TButton(&form);
    ok->SetParent(&form);
    ok->SetTop(100);
    // The default button is what Enter clicks when the memo does not take the key itself, so the
    // click count shows where the key went.
    ok->SetDefault(true);
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };
    form.Show();
    form.SetActiveControl(memo);
    memo->SetText("a");
    memo->SetSelStart(1);
    SendKey(memo, VK_RETURN);
    EXPECT_EQ(clicks, wantReturns ? 0 : 1);
    // One line in both cases: the break typed after "a" only ends that line.
    EXPECT_EQ(memo->Lines()->Count(), 1);
    EXPECT_EQ(memo->Text(), wantReturns ? AnsiString("a\r\n") : AnsiString("a"));
  }
}

}  // namespace
