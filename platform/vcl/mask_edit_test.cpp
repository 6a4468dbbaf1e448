/*
 * Checks the mask translation by itself, then the text a masked edit gives back, then typing and
 * validation. The masked edits get their mask before their text, so that the text is fitted into
 * the places of the mask.
 */
#include "platform/vcl/mask_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QWidget>

#include "platform/vcl/qt_text.h"

namespace {

TEST(MaskEdit, EditMasksBecomeQtInputMasks) {
  const struct {
    const char* mask;
    const char* qt;
    bool saveLiterals;
  } cases[] = {
      {"!99/99/99;1;_", "00/00/00;_", true},
      {"999;0;_", "000;_", false},
      {"LLL-000;0; ", "AAA-999; ", false},
      {">ccc<aa", ">xxx<nn;_", true},
      {"\\A9", "\\A0;_", true},    // an escaped letter stands as itself
      {"a_C", "n X;_", true},      // "_" is a blank
      {"<>CC;1;*", "!XX;*", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    // Starts as false so that the cases expecting true show that the function really wrote it. The
    // null arguments also exercise the branches that skip results the caller does not want.
    bool save = false;
    EXPECT_EQ(QtInputMask(c.mask, nullptr, &save, nullptr), QString::fromLatin1(c.qt));
    EXPECT_EQ(save, c.saveLiterals);
  }
}

TEST(MaskEdit, TextShowsEmptyPlacesAsBlanksAndLiteralsOnlyWhenSaved) {
  const struct {
    const char* name;
    const char* mask;
    AnsiString set;
    AnsiString text;
    AnsiString editText;
  } cases[] = {
      {"an empty date", "!99/99/99;1;_", "", "  /  /  ", "__/__/__"},
      {"a date", "!99/99/99;1;_", "250401", "25/04/01", "25/04/01"},
      {"a date without its literals", "99/99/99;0;_", "250401", "250401", "25/04/01"},
      {"half a date", "99/99/99;1;_", "2504", "25/04/  ", "25/04/__"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMaskEdit edit(nullptr);
    edit.SetEditMask(c.mask);
    edit.SetText(c.set);
    EXPECT_EQ(edit.Text(), c.text);
    EXPECT_EQ(edit.EditText(), c.editText);
  }
}

TEST(MaskEdit, TheMaskLimitsWhatIsTypedAndValidateEditWantsEveryRequiredPlace) {
  TMaskEdit digits(nullptr);
  digits.SetEditMask("999;0;_");
  // A committed input method string goes through the widget's own input handling instead of
  // SetText. The mask has three places, so the fourth digit finds none.
  QInputMethodEvent typed;
  typed.setCommitString(QStringLiteral("1234"));
  QApplication::sendEvent(digits.Widget(), &typed);
  EXPECT_EQ(digits.Text(), "123");

  TMaskEdit time(nullptr);
  time.SetEditMask("00:00;1;_");
  // Only the two places before the colon are filled; the two after it are required and still
  // empty, so validation has to throw.
  time.SetText("12");
  EXPECT_THROW(time.ValidateEdit(), EDBEditError);
  time.SetText("1234");
  EXPECT_NO_THROW(time.ValidateEdit());
  EXPECT_EQ(time.Text(), "12:34");

  TMaskEdit plain(nullptr);
  plain.SetText("自由");
  EXPECT_FALSE(plain.IsMasked());
  EXPECT_EQ(plain.Text(), "自由");
}

}  // namespace
