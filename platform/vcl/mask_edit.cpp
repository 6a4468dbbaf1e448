/*
 * Turns an edit mask into a Qt input mask and reads masked text back out of the QLineEdit.
 * SetEditMask runs the translation and keeps what comes with it: a table with one flag per shown
 * place, the save flag and the blank character. Text walks the displayed string beside that table,
 * so both must come from the same mask. ValidateEdit leaves the check for empty required places to
 * Qt.
 */
#include "platform/vcl/mask_edit.h"

#include <QLineEdit>

#include "platform/vcl/qt_text.h"

QString QtInputMask(const AnsiString& EditMask, std::vector<bool>* Literals, bool* SaveLiterals, QChar* Blank) {
  QString mask = ToQString(EditMask);
  bool save = true;
  QChar blank = QLatin1Char('_');
  // The two fields after the mask, counted from its end.
  const int last = static_cast<int>(mask.lastIndexOf(QLatin1Char(';')));
  // A ';' at index 0 or right after a backslash does not split the mask. In "!99/99/99;1;_" last
  // is 11 and second is 9, so blank becomes '_', save is read from "1" and the mask keeps its
  // first 9 characters.
  if (last > 0 && mask.at(last - 1) != QLatin1Char('\\')) {
    const int second = static_cast<int>(mask.lastIndexOf(QLatin1Char(';'), last - 1));
    if (second > 0 && mask.at(second - 1) != QLatin1Char('\\')) {
      if (last + 1 < mask.size()) blank = mask.at(last + 1);
      save = mask.mid(second + 1, last - second - 1) != QLatin1String("0");
      mask = mask.left(second);
    } else {
      save = mask.mid(last + 1) != QLatin1String("0");
      mask = mask.left(last);
    }
  }
  static const QString kQtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><![]{}\\;");
  QString result;
  std::vector<bool> literals;
  // Each call adds one table entry, as place does. The case marks '>', '<' and '!' go into result
  // without an entry, because Qt shows nothing for them; an entry there would shift the later
  // places in Text.
  auto literal = [&](QChar c) {
    if (kQtSpecial.contains(c)) result += QLatin1Char('\\');
    result += c;
    literals.push_back(true);
  };
  auto place = [&](char q) {
    result += QLatin1Char(q);
    literals.push_back(false);
  };
  for (int i = 0; i < mask.size(); ++i) {
    const QChar c = mask.at(i);
    switch (c.unicode()) {
      case '\\':
        if (i + 1 < mask.size()) literal(mask.at(++i));
        break;
      // The two digits swap: Qt's '9' demands a digit and its '0' leaves it optional, the reverse
      // of the edit mask.
      case '0': place('9'); break;
      case '9': place('0'); break;
      case '#': place('#'); break;
      case 'L': place('A'); break;
      case 'l': place('a'); break;
      case 'A': place('N'); break;
      case 'a': place('n'); break;
      case 'C': place('X'); break;
      case 'c': place('x'); break;
      case '>':
        if (i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('<')) {
          ++i;
          result += QLatin1Char('!');
        } else {
          result += QLatin1Char('>');
        }
        break;
      case '<':
        if (i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('>')) {
          ++i;
          result += QLatin1Char('!');
        } else {
          result += QLatin1Char('<');
        }
        break;
      case '!': break;  // where optional places stand makes no difference here
      case '_': literal(QLatin1Char(' ')); break;
      default: literal(c); break;
    }
  }
  if (Literals != nullptr) *Literals = literals;
  if (SaveLiterals != nullptr) *SaveLiterals = save;
  if (Blank != nullptr) *Blank = blank;
  return result + QLatin1Char(';') + blank;
}

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TEdit(AOwner) {}

void TCustomMaskEdit::SetEditMask(const AnsiString& Value) {
  FEditMask = Value;
  auto* line = static_cast<QLineEdit*>(Widget());
  FProgramChange = true;
  if (Value.empty()) {
    // FSaveLiterals and FBlank keep their old values here; Text does not read them while there is
    // no mask.
    FLiterals.clear();
    line->setInputMask(QString());
  } else {
    line->setInputMask(QtInputMask(Value, &FLiterals, &FSaveLiterals, &FBlank));
  }
  FProgramChange = false;
  TextChangedByWidget();
}

AnsiString TCustomMaskEdit::EditText() const {
  return FromQString(static_cast<QLineEdit*>(Widget())->displayText());
}

AnsiString TCustomMaskEdit::Text() const {
  if (!IsMasked()) return TEdit::Text();
  const QString shown = static_cast<QLineEdit*>(Widget())->displayText();
  QString result;
  // With the mask "99/99/99;0;_" and "25/04/__" showing, the slashes drop out and the result is
  // "2504" followed by two spaces.
  for (int i = 0; i < shown.size(); ++i) {
    const bool literal = i < static_cast<int>(FLiterals.size()) && FLiterals[static_cast<size_t>(i)];
    if (literal) {
      if (FSaveLiterals) result += shown.at(i);
    } else {
      result += shown.at(i) == FBlank ? QChar(QLatin1Char(' ')) : shown.at(i);
    }
  }
  return FromQString(result);
}

void TCustomMaskEdit::ValidateEdit() {
  if (IsMasked() && !static_cast<QLineEdit*>(Widget())->hasAcceptableInput()) {
    throw EDBEditError(vcl_msg::SMaskEditErr);
  }
}
