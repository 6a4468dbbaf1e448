/*
 * Runs the field helpers against real controls on a shown form, and the list, filter and code-name
 * helpers without one. The fixture owns the form and a sound recorder, and its Add places controls
 * that the form then owns. Handlers are called directly, with the key or next control passed as an
 * event would pass it, and the checks read colours, focus, list order and the consumed key.
 * Several tests are sequences in which a step relies on the focus, list or Shift state left by the
 * one before.
 */
#include "base/input_fields.h"

#include <gtest/gtest.h>

#include "base/entry_look_button.h"
#include "base/heard_sounds.h"
#include "platform/os/reading.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/application.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"

namespace {

using Files = std::vector<AnsiString>;

// A panel button as the program's controls make it: it records what the entry look asks of it.
class TFakeLookButton : public TPanel, public TEntryLookButton {
 public:
  // Being both a panel and a TEntryLookButton, it is reached from a TControl pointer by a
  // cross-cast, as CtrlEnterStyle does it.
  explicit TFakeLookButton(TComponent* AOwner) : TPanel(AOwner) {}
  void SetEntryGradation(bool On) override { Gradation = On; }
  void MovePointerToCentre() override { ++PointerMoves; }
  // Starts true, so that the false set on entry shows up as a change.
  bool Gradation = true;
  int PointerMoves = 0;
};

class InputFieldsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The form has to be shown, since the focus tests depend on controls that can take the focus.
    Form.SetBounds(50, 50, 600, 400);
    Form.Show();
  }
  // The Shift state is a global; left set, it would turn Enter backwards in a later test.
  void TearDown() override { LastFieldShiftState = 0; }
  // The form is passed as owner and frees the control, so tests hold plain pointers. Each control
  // is 120 by 24, which puts its centre at (60, 12).
  template <class T>
  T* Add(Integer left, Integer top, const char* name = "") {
    auto* control = new T(&Form);
    control->SetParent(&Form);
    control->SetBounds(left, top, 120, 24);
    control->SetName(name);
    return control;
  }

  THeardSounds Sounds{true};
  TForm Form{nullptr};
};

TEST_F(InputFieldsTest, FieldsTakeTheirEntryColourByKindAndTheExitColourAfter) {
  auto* plain = Add<TEdit>(10, 10);
  auto* numeric = Add<TEdit>(10, 40);
  numeric->Font()->SetName("MS Sans Serif");
  auto* memo = Add<TMemo>(10, 70);
  // The memo gets the numeric font on purpose: it must still take the memo colour, which shows
  // that the memo test wins over the font.
  memo->Font()->SetName("MS Sans Serif");
  auto* combo = Add<TComboBox>(10, 100);
  auto* panel = Add<TPanel>(10, 130);
  // A panel takes no entry colour, so its own colour is expected both after entry and after exit.
  const TColor panelColor = panel->Color();
  const struct {
    TControl* Field;
    TColor Entry;
    TColor Exit;
  } cases[] = {{plain, kEntryColor, kExitColor},
               {numeric, kNumericEntryColor, kExitColor},
               {memo, kMemoEntryColor, kExitColor},
               {combo, kEntryColor, kExitColor},
               {panel, panelColor, panelColor}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Field->ClassName());
    CtrlEnterStyle(c.Field);
    EXPECT_EQ(c.Field->Color(), c.Entry);
    CtrlExitStyle(c.Field, nullptr);
    EXPECT_EQ(c.Field->Color(), c.Exit);
  }
}

TEST_F(InputFieldsTest, ALabelledEditsLabelIsRedAndBoldWhileTheFieldHasTheFocus) {
  auto* edit = Add<TLabeledEdit>(10, 40);
  CtrlEnterStyle(edit);
  EXPECT_EQ(edit->EditLabel()->Font()->Color(), clRed);
  EXPECT_EQ(edit->EditLabel()->Font()->Style(), static_cast<TFontStyles>(fsBold));
  // Leaving sets black and an empty style outright; it does not bring back a look remembered from
  // before entry.
  CtrlExitStyle(edit, nullptr);
  EXPECT_EQ(edit->EditLabel()->Font()->Color(), clBlack);
  EXPECT_EQ(edit->EditLabel()->Font()->Style(), 0u);
}

TEST_F(InputFieldsTest, ThePanelButtonLosesItsGradationAndTakesThePointerOnEntry) {
  auto* button = Add<TFakeLookButton>(10, 10);
  CtrlEnterStyle(button);
  EXPECT_FALSE(button->Gradation);
  EXPECT_EQ(button->PointerMoves, 1);
  // Sound number 3 is heard as this one file, and the exact list also shows that nothing else was
  // played.
  EXPECT_EQ(Sounds.Heard, Files{"wquest.wav"});
  CtrlExitStyle(button, nullptr);
  EXPECT_TRUE(button->Gradation);
}

TEST_F(InputFieldsTest, AnEmptyComboShowsItsFirstItemAndAMarkedOneOpens) {
  auto* plain = Add<TComboBox>(10, 10);
  plain->Items()->SetCommaText("a,b");
  auto* marked = Add<TComboBox>(10, 40);
  marked->Items()->SetCommaText("x,y");
  // The tag 5, automatic drop-down and an empty text are needed together for a box to open on
  // entry; the plain box above has the empty text only.
  marked->SetTag(5);
  marked->SetAutoDropDown(true);
  auto* typed = Add<TComboBox>(10, 70);
  typed->Items()->SetCommaText("p,q");
  typed->SetText("typed");
  CtrlEnterStyle(plain);
  EXPECT_EQ(plain->Text(), "a");
  EXPECT_FALSE(plain->DroppedDown());
  CtrlEnterStyle(marked);
  EXPECT_TRUE(marked->DroppedDown());
  EXPECT_EQ(marked->Text(), "x");
  EXPECT_EQ(Form.ActiveControl(), marked);
  // Half of the 120 by 24 size given by Add, turned into screen coordinates.
  EXPECT_EQ(Mouse->CursorPos(), marked->ClientToScreen(Point(60, 12)));
  // A box with a text keeps it, although its list has items that could be selected.
  CtrlEnterStyle(typed);
  EXPECT_EQ(typed->Text(), "typed");
  CtrlExitStyle(marked, nullptr);
  EXPECT_FALSE(marked->DroppedDown());
}

TEST_F(InputFieldsTest, LeavingASortedComboPutsItsTextAtTheTop) {
  auto* combo = Add<TComboBox>(10, 10);
  combo->SetSorted(true);
  combo->Items()->SetCommaText("a,c");
  // "b" is not in the list, so leaving must first add it and then move it to the front, ahead of
  // "a" in spite of the sorting.
  combo->SetText("b");
  CtrlExitStyle(combo, nullptr);
  EXPECT_EQ(combo->Items()->CommaText(), "b,a,c");
  EXPECT_EQ(combo->ItemIndex(), 0);
  // The same text and list without Sorted: nothing is remembered.
  auto* unsorted = Add<TComboBox>(10, 40);
  unsorted->Items()->SetCommaText("a,c");
  unsorted->SetText("b");
  CtrlExitStyle(unsorted, nullptr);
  EXPECT_EQ(unsorted->Items()->CommaText(), "a,c");
}

TEST_F(InputFieldsTest, LeavingANameForItsReadingComboFillsTheReadingsAndFocusesIt) {
  // The expected reading comes from a dictionary on the machine, so without one the test is
  // skipped instead of failing.
  if (!ReadingDictionaryAvailable()) GTEST_SKIP() << "no reading dictionary on this machine";
  auto* name = Add<TEdit>(10, 10);
  auto* yomi = Add<TComboBox>(10, 40, "KnameYomiCb");
  auto* other = Add<TComboBox>(10, 70, "KnameCb");
  name->SetText("山田");
  // The name "KnameCb" lacks "yomi", so this box must stay empty even though the field has a text.
  CtrlExitStyle(name, other);
  EXPECT_EQ(other->Items()->Count(), 0);
  CtrlExitStyle(name, yomi);
  ASSERT_EQ(yomi->Items()->Count(), 1);
  EXPECT_EQ(Cp932ToUtf8(yomi->Text()), Cp932ToUtf8("ﾔﾏﾀﾞ"));
  EXPECT_TRUE(yomi->DroppedDown());
  EXPECT_EQ(Form.ActiveControl(), yomi);
  // The box is closed and emptied, so that items found after the next call could only come from
  // that call. With an empty name there must be none.
  yomi->SetDroppedDown(false);
  name->SetText("");
  yomi->Items()->Clear();
  CtrlExitStyle(name, yomi);
  EXPECT_EQ(yomi->Items()->Count(), 0);
}

TEST_F(InputFieldsTest, WithoutReadingsTheReadingComboKeepsWhatItHas) {
  auto* name = Add<TEdit>(10, 10);
  auto* yomi = Add<TComboBox>(10, 40, "YOMI1");
  name->SetText("山田");
  yomi->SetText("ﾔﾏﾀﾞ");
  // A folder that does not exist leaves the service without readings, so the text typed beforehand
  // has to survive the call.
  SetReadingDictionaryFolder("/nonexistent/dictionary");
  FillReadingCombo(name, yomi);
  SetReadingDictionaryFolder("");
  EXPECT_EQ(Cp932ToUtf8(yomi->Text()), Cp932ToUtf8("ﾔﾏﾀﾞ"));
}

TEST_F(InputFieldsTest, EnterMovesToTheNextFieldOrBackWithShiftAndNumericFieldsTakeOnlyNumbers) {
  auto* first = Add<TEdit>(10, 10);
  auto* second = Add<TEdit>(10, 40);
  second->Font()->SetName("MS Sans Serif");
  auto* third = Add<TEdit>(10, 70);
  second->SetFocus();
  // Enter on a numeric field: it must move the focus before the character filter could swallow it.
  char key = '\r';
  CtrlKeyPressFilter(second, key);
  EXPECT_EQ(key, '\0');
  EXPECT_EQ(Form.ActiveControl(), third);
  // Pressing Shift alone moves nothing, but the call records the state that the next Enter uses.
  Word down = VK_SHIFT;
  CtrlKeyDownArrows(third, down, ssShift);
  key = '\r';
  CtrlKeyPressFilter(third, key);
  EXPECT_EQ(Form.ActiveControl(), second);
  // No key-down comes between, so Shift still counts as held and Enter goes back once more, from
  // second to first.
  key = '\r';
  CtrlKeyPressFilter(second, key);
  EXPECT_EQ(Form.ActiveControl(), first);
  // Kept tells whether the character survives. The comma and the plus sign are refused in a
  // numeric field, while a plain field lets the same comma and letter through.
  const struct {
    char Key;
    bool Numeric, Kept;
  } cases[] = {{'5', true, true},   {'-', true, true},  {'.', true, true},   {'\b', true, true},
               {'a', true, false},  {',', true, false}, {'+', true, false},  {'a', false, true},
               {',', false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Key << (c.Numeric ? " numeric" : " plain"));
    key = c.Key;
    CtrlKeyPressFilter(c.Numeric ? second : first, key);
    EXPECT_EQ(key, c.Kept ? c.Key : '\0');
  }
}

TEST_F(InputFieldsTest, UpAndDownMoveBetweenFieldsAndDownOpensACombo) {
  auto* first = Add<TEdit>(10, 10);
  auto* combo = Add<TComboBox>(10, 40);
  combo->Items()->SetCommaText("a,b");
  Add<TEdit>(10, 70);
  first->SetFocus();
  Word key = VK_DOWN;
  EXPECT_TRUE(CtrlKeyDownArrows(first, key, 0));
  EXPECT_EQ(key, 0);
  EXPECT_EQ(Form.ActiveControl(), combo);
  key = VK_DOWN;
  // False with the key cleared: the list opened and the focus stayed, unlike the move from the
  // edit above.
  EXPECT_FALSE(CtrlKeyDownArrows(combo, key, 0));
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(combo->DroppedDown());
  EXPECT_EQ(Form.ActiveControl(), combo);
  combo->SetDroppedDown(false);
  key = VK_UP;
  EXPECT_TRUE(CtrlKeyDownArrows(combo, key, 0));
  EXPECT_EQ(Form.ActiveControl(), first);
  // Left is not handled, so the key must come back unchanged while the Shift state is still
  // recorded.
  key = VK_LEFT;
  EXPECT_FALSE(CtrlKeyDownArrows(first, key, ssShift));
  EXPECT_EQ(key, VK_LEFT);
  EXPECT_EQ(LastFieldShiftState, static_cast<unsigned>(ssShift));
}

TEST_F(InputFieldsTest, ComboItemsAreAddedOnceMovedToTheTopAndFoundByText) {
  auto* combo = Add<TComboBox>(10, 10);
  combo->Items()->SetCommaText("a,b,c");
  EXPECT_FALSE(AddComboItem(combo, "", true));
  // Without toTop a new text goes to the end; the next call then finds "c" already listed and only
  // moves it.
  EXPECT_TRUE(AddComboItem(combo, "d", false));
  EXPECT_EQ(combo->Items()->CommaText(), "a,b,c,d");
  EXPECT_TRUE(AddComboItem(combo, "c", true));
  EXPECT_EQ(combo->Items()->CommaText(), "c,a,b,d");
  EXPECT_EQ(combo->ItemIndex(), 0);
  // The list is now "c,a,b,d", so "b" moves from index 2 to the front, and "a" is then found at
  // index 2.
  combo->SetText("b");
  AddComboText(combo);
  EXPECT_EQ(combo->Items()->CommaText(), "b,c,a,d");
  combo->SetText("a");
  EXPECT_EQ(ComboSyncIndex(combo), 2);
  EXPECT_EQ(combo->ItemIndex(), 2);
  // A text with no matching item clears the selection but must stay in the edit.
  combo->SetText("zz");
  EXPECT_EQ(ComboSyncIndex(combo), -1);
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->Text(), "zz");
}

TEST(InputFieldHelpersTest, RecentItemsMoveOrJoinByMode) {
  // Text is looked up in "a,b,c,d", rebuilt for each case. Mode 0 with "x" reports a new text
  // although the list stays as it was.
  const struct {
    Integer Mode;
    const char* Text;
    bool New;
    const char* After;
  } cases[] = {{1, "d", false, "d,a,b,c"}, {1, "x", true, "x,a,b,c,d"}, {2, "x", true, "a,b,c,d,x"},
               {2, "d", false, "a,b,c,d"}, {0, "x", true, "a,b,c,d"},   {0, "d", false, "a,b,c,d"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " " << c.Text);
    TStringList list;
    list.SetCommaText("a,b,c,d");
    EXPECT_EQ(AddRecentItem(c.Mode, &list, c.Text), c.New);
    EXPECT_EQ(list.CommaText(), c.After);
  }
}

TEST(InputFieldHelpersTest, AFilterMatchesTheFirstByteOfTheTrimmedText) {
  // "b1" matches on its first byte alone, blanks in front are skipped, and "全" matches even an
  // empty text, which the other filters refuse.
  const struct {
    const char* Filter;
    const char* Text;
    bool Matches;
  } cases[] = {{"ｱｲｳｴｵ", "  ｲｼｶﾜ", true}, {"ｱｲｳｴｵ", "ｶﾄｳ", false},   {"ｱｲｳｴｵ", "", false},
               {"ｱｲｳｴｵ", "   ", false},    {"全", "", true},         {"全", "何でも", true},
               {"0123456789.+-/*", "3", true}, {"ABCabc", "b1", true}, {"ABCabc", "d", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << Cp932ToUtf8(c.Filter) << " / " << Cp932ToUtf8(c.Text));
    EXPECT_EQ(MatchesInputFilter(c.Filter, c.Text), c.Matches);
  }
}

TEST(InputFieldHelpersTest, CodeNamesAndEmptyTextsOutsideTheCodes) {
  const char* const sexes[] = {"男", "女", "妊娠初期", "妊娠中期", "妊娠後期", "授乳期"};
  const char* const levels[] = {"低い", "普通", "高い"};
  AnsiString text = "old";
  // The range runs past both ends of both tables. The starting text "old" shows at code -1 that an
  // unknown code overwrites the caller's value.
  for (Integer code = -1; code <= 6; ++code) {
    SCOPED_TRACE(code);
    SexStateName(code, text);
    EXPECT_EQ(text, code >= 0 && code < 6 ? sexes[code] : "");
    ActivityLevelName(code, text);
    EXPECT_EQ(text, code >= 0 && code < 3 ? levels[code] : "");
  }
}

TEST_F(InputFieldsTest, TheInputMethodCloseOrHiragana) {
  auto* edit = Add<TEdit>(10, 10);
  SetImeOnOff(edit, 1);
  EXPECT_EQ(edit->AppliedImeMode(), imHira);
  SetImeOnOff(edit, 0);
  EXPECT_EQ(edit->AppliedImeMode(), imClose);
  // An unknown mode must leave the closed state set just before, which is why this call follows
  // mode 0.
  SetImeOnOff(edit, 7);
  EXPECT_EQ(edit->AppliedImeMode(), imClose);
  SetImeOnOffForm(&Form, 1);
  EXPECT_EQ(Form.AppliedImeMode(), imHira);
}

}  // namespace
