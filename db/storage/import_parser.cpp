/*
 * Walks one position pointer forward through the caller's text and cuts one token at each call of
 * NextToken, which decides by the first character and hands quoted values to ReadQuoted.
 * FTokenStart and FPosition bracket the current token; its text, value and column are worked out
 * from them only when asked for. The caller counts the lines through NextLine, and the errors
 * leave through RaiseParseError.
 */
#include "db/storage/import_parser.h"

#include "db/storage/engine_error.h"
#include "db/storage/engine_text.h"
#include "platform/rtl/mbcs.h"

namespace {

// The quotes, the comma, the line ends and the terminating zero lie below 0x40, so a lead byte
// before one of them counts as a character of its own and the scan still stops there.
bool IsTrailByte(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// The length of the character at p: a lead byte followed by a trail byte is one character, so its trail
// byte is never taken for a quote, a delimiter or a line end.
int CharLength(const char* p) { return IsLeadByte(p[0]) && IsTrailByte(p[1]) ? 2 : 1; }

bool IsLineEndOrEnd(char c) { return c == '\0' || c == '\n' || c == '\r'; }

}  // namespace

TImportParser::TImportParser(TDataCursor* cursor) : FCursor(cursor) {}

void TImportParser::SetText(const char* text) {
  static const char kEmpty[] = "";
  FTextStart = text != nullptr ? text : kEmpty;
  FPosition = FTokenStart = FTokenEnd = FLineStart = FTextStart;
  FTokenKind = kTokenEnd;
  FLineNumber = 1;
}

Byte TImportParser::ReadQuoted(char quote, Byte kind) {
  const char* p = FPosition + 1;
  for (;;) {
    if (IsLineEndOrEnd(*p)) {
      // The value runs to the end of its line: the error shows all of it.
      FPosition = FTokenEnd = p;
      FTokenKind = kind;
      ExpectedError(quote);
    }
    if (*p == quote) {
      // The byte behind a quote is at worst the terminating zero, so p[1] can be read. In '''' the
      // middle pair is skipped and the fourth quote ends the value.
      if (p[1] == quote) {
        p += 2;
        continue;
      }
      ++p;
      break;
    }
    p += CharLength(p);
  }
  FPosition = FTokenEnd = p;
  FTokenKind = kind;
  return kind;
}

Byte TImportParser::NextToken() {
  if (FPosition == nullptr) SetText(nullptr);
  while (*FPosition == ' ') ++FPosition;
  FTokenStart = FPosition;
  const char c = *FPosition;
  if (c == '\'') return ReadQuoted('\'', kTokenSingleQuoted);
  if (c == '"') return ReadQuoted('"', kTokenDoubleQuoted);
  const auto isStop = [this](char ch) { return IsLineEndOrEnd(ch) || ch == Delimiter; };
  if (isStop(c)) {
    FTokenKind = static_cast<Byte>(c);
    // The position stays on the terminating zero, so further calls give kTokenEnd again and never
    // read past the text.
    if (c != '\0') ++FPosition;
    return FTokenKind;
  }
  const char* p = FPosition;
  while (!isStop(*p)) p += CharLength(p);
  FPosition = p;
  FTokenKind = kTokenValue;
  return FTokenKind;
}

void TImportParser::NextLine() {
  ++FLineNumber;
  FLineStart = FPosition;
}

Integer TImportParser::Column() const {
  return FTokenStart != nullptr ? static_cast<Integer>(FTokenStart - FLineStart) + 1 : 0;
}

AnsiString TImportParser::TokenText() const {
  if (FTokenStart == nullptr) return AnsiString();
  // Measured to FPosition, since unquoted tokens leave FTokenEnd as it was.
  return AnsiString(FTokenStart, static_cast<size_t>(FPosition - FTokenStart));
}

AnsiString TImportParser::TokenValue() const {
  const AnsiString text = TokenText();
  // A lone quote at a line's end is a token of size 1, for which size - 2 would wrap around.
  if ((FTokenKind == kTokenSingleQuoted || FTokenKind == kTokenDoubleQuoted) && text.size() >= 2) {
    return UndoubleQuotes(text[0], text.substr(1, text.size() - 2));
  }
  return UndoubleQuotes(' ', text);
}

void TImportParser::ExpectedError(char c) const {
  if (FTokenStart != nullptr && IsLineEndOrEnd(*FTokenStart)) {
    RaiseParseError(AnsiString("Missing ") + c);
  }
  RaiseParseError(AnsiString("Expected ") + c + " but instead found " + TokenText());
}

void TImportParser::InvalidTokenError() const {
  RaiseParseError("Invalid expression " + TokenText() + " found ");
}

void TImportParser::RaiseParseError(const AnsiString& message) const {
  TEngineErrorInfo info;
  info.Code = ErrorCode;
  info.MessageText = message + " in " + Context;
  info.TableName = TableName;
  info.FieldName = ObjectName;
  info.Line = FLineNumber;
  info.Column = Column();
  RaiseEngineError(info);
}
