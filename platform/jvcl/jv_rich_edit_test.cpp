/*
 * Drives a rich edit on a form through its find dialog, mouse clicks and key presses, and reads
 * the results back from the selection, the text and the recorded events. The fixture's handlers
 * collect the keys that were not found and count selection changes, which is how a test tells a
 * hit from a miss. PointOf turns a character position into a point to click, so the click test
 * does not depend on font widths.
 */
#include "platform/jvcl/jv_rich_edit.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextEdit>

#include <vector>

#include "platform/rtl/streams.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/find_dialog.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/test_harness.h"

namespace {

class JvRichEditTest : public testing::Test {
 protected:
  void SetUp() override {
    // The dialog service is shared between tests, so it is reset before and after each one.
    DialogService().Reset();
    Form.SetBounds(0, 0, 900, 300);
    Edit = new TJvRichEdit(&Form);
    Edit->SetParent(&Form);
    Edit->SetBounds(0, 0, 880, 280);
    Edit->OnTextNotFound = [this](TObject*, const AnsiString& Text) { NotFound.push_back(Text); };
    Edit->OnSelectionChange = [this](TObject*) { ++SelectionChanges; };
  }
  void TearDown() override { DialogService().Reset(); }

  // The client point in the middle of the character at Position.
  TPoint PointOf(Integer Position) const {
    // The middle between the cursor positions before and after the character stays clear of its
    // edges, where the neighbour could be hit. Both positions must be on one line.
    QTextEdit* editor = Edit->Editor();
    QTextCursor cursor(editor->document());
    cursor.setPosition(Position);
    const QRect left = editor->cursorRect(cursor);
    cursor.setPosition(Position + 1);
    const QRect right = editor->cursorRect(cursor);
    // cursorRect answers in viewport coordinates, so the point is mapped to the editor's.
    const QPoint at = editor->viewport()->mapTo(editor, QPoint((left.left() + right.left()) / 2, left.center().y()));
    return Point(at.x(), at.y());
  }

  TForm Form{nullptr};
  TJvRichEdit* Edit = nullptr;
  std::vector<AnsiString> NotFound;
  int SelectionChanges = 0;
};

TEST_F(JvRichEditTest, TheFindDialogSearchesDownAndUpFromTheSelectionAndReportsWhatIsNotThere) {
  Edit->SetText("主食と副菜、主食と主菜");
  Edit->SetSelStart(0);
  struct TStep {
    const char* text;
    bool down;
    Integer selStart;  // -1: not found
  };
  // The text holds the first key at 0 and 6. Down from the selection 0 to 2 finds 6, down again
  // finds nothing, and up from 6 finds 0.
  const std::vector<TStep> steps = {
      {"主食", true, 0}, {"主食", true, 6}, {"主食", true, -1}, {"主食", false, 0}, {"副菜", true, 3}, {"乳製品", true, -1},
  };
  std::vector<Integer> selections;
  DialogService().ActOnNextCommonDialog<TFindDialog>([&](TFindDialog* d) {
    for (const TStep& s : steps) {
      const int before = SelectionChanges;
      d->FindNext(s.text, s.down);
      // SelStart alone can't show a miss, because a failed search keeps the old selection; the
      // change count can.
      selections.push_back(SelectionChanges > before ? Edit->SelStart() : -1);
    }
    return true;
  });
  TFindDialog* dialog = Edit->FindDialog("主食");
  ASSERT_EQ(dialog, Edit->SearchDialog());
  EXPECT_EQ(selections, (std::vector<Integer>{0, 6, -1, 0, 3, -1}));
  EXPECT_EQ(NotFound, (std::vector<AnsiString>{"主食", "乳製品"}));
  // The last step failed, so the selection is still the hit before it.
  EXPECT_EQ(Edit->SelText(), "副菜");
  EXPECT_TRUE(dialog->IsOpen());
  // Opened again it only takes the new text; the search goes on from the selection.
  Edit->FindDialog("主菜");
  EXPECT_EQ(dialog->FindText(), "主菜");
  dialog->FindNext("主菜", true);
  // The search starts at 5, the end of that selection, and finds the key at 9.
  EXPECT_EQ(Edit->SelStart(), 9);
  Edit->CloseFindDialog();
  EXPECT_FALSE(dialog->IsOpen());
}

TEST_F(JvRichEditTest, MatchCaseAndWholeWordComeFromTheDialog) {
  Edit->SetText("Apple pie, apple tart");
  Edit->SetSelStart(0);
  DialogService().ActOnNextCommonDialog<TFindDialog>([](TFindDialog*) { return true; });
  TFindDialog* dialog = Edit->FindDialog("");
  dialog->SetOptions(frDown | frMatchCase);
  dialog->FindNext("apple", true);
  // With match case on, the capitalised word at 0 is passed over for the one at 11.
  EXPECT_EQ(Edit->SelStart(), 11);
  Edit->SetSelStart(0);
  dialog->SetOptions(frDown | frWholeWord);
  dialog->FindNext("pp", true);
  // Both words contain these letters, but only inside them, so whole word search reports a miss.
  EXPECT_EQ(NotFound, (std::vector<AnsiString>{"pp"}));
}

TEST_F(JvRichEditTest, AClickOnAnAddressReportsItAndAClickBesideItDoesNot) {
  Edit->SetText("詳しくは http://example.jp/guide.html. を見て、mailto:info@example.jp まで");
  Form.Show();
  std::vector<AnsiString> urls;
  Edit->OnURLClick = [&](TObject*, const AnsiString& Url, TMouseButton Button) {
    urls.push_back(Url);
    EXPECT_EQ(Button, mbLeft);
  };
  // The first address covers positions 5 to 32, the second 39 to 60; 20 and 44 fall inside them, 2
  // in the plain text before.
  const TPoint onAddress = PointOf(20);
  PressControl(Edit, mbLeft, 0, onAddress.X, onAddress.Y);
  const TPoint onMail = PointOf(44);
  PressControl(Edit, mbLeft, 0, onMail.X, onMail.Y);
  const TPoint onText = PointOf(2);
  PressControl(Edit, mbLeft, 0, onText.X, onText.Y);
  const TPoint onStop = PointOf(33);  // the full stop after the first address
  PressControl(Edit, mbLeft, 0, onStop.X, onStop.Y);
  // Two entries for four clicks: the plain text and the full stop add none.
  EXPECT_EQ(urls, (std::vector<AnsiString>{"http://example.jp/guide.html", "mailto:info@example.jp"}));
}

TEST_F(JvRichEditTest, AReadOnlyTextTakesNoTypingAndZoomsInTenthSteps) {
  TStringStream rtf("{\\rtf1\\fs20 \\'8e\\'e5\\'90\\'48}");
  Edit->Lines()->LoadFromStream(&rtf);
  EXPECT_EQ(Edit->Text(), "主食");
  Edit->SetReadOnly(true);
  Form.Show();
  Edit->SetFocus();
  SendKey(Edit, 'A');
  SendKey(Edit, VK_BACK);
  EXPECT_EQ(Edit->Text(), "主食");
  Edit->SetReadOnly(false);
  Edit->SetSelStart(2);
  SendKey(Edit, 'A');
  // The key arrives without Shift, hence the small letter.
  EXPECT_EQ(Edit->Text(), "主食a");
  // A zoom step of 15 shows the text at 150 %: 10 points are 13.3 pixels, 20 at that zoom.
  Edit->SetZoom(15 * 10);
  QTextCursor first(Edit->Editor()->document());
  // charFormat describes the character before the cursor, so position 1 reads the first character.
  first.setPosition(1);
  EXPECT_EQ(first.charFormat().font().pixelSize(), 20);
  // Zoom changes the pixels shown, not the size stored in the text: \fs20 counts half points, so
  // it stays 10.
  EXPECT_EQ(Edit->SelAttributes()->Size(), 10);
}

}  // namespace
