#include "db/expr/filter_literal.h"

#include "platform/rtl/exceptions.h"

bool TryFilterTextLiteral(const AnsiString& text, bool prefix_match, AnsiString& literal) {
  // A trailing "*" would turn an exact value into a partial match (and "*" alone into a match of every
  // record); no escape exists for it, so such a text is refused. '*' is below 0x40 and never a trail byte.
  if (!text.empty() && text.back() == '*') return false;
  AnsiString quoted = "'";
  for (char c : text) {
    if (c == '\0' || c == '\r' || c == '\n') return false;
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  if (prefix_match) quoted += '*';
  literal = quoted + "'";
  return true;
}

AnsiString FilterTextLiteral(const AnsiString& text, bool prefix_match) {
  AnsiString literal;
  if (!TryFilterTextLiteral(text, prefix_match, literal)) {
    throw EConvertError("'" + text + "' cannot be used as a filter value");
  }
  return literal;
}
