// TImportParser cuts the delimited text of a table import into tokens: unquoted values, values in single or
// double quotes, delimiters and line ends. It raises every error of the text as the caller's engine error
// with the line and column where it was found. The parser reads a zero-terminated text that its caller owns
// and keeps alive; one thread uses it.
#pragma once

#include "platform/rtl/sys_types.h"

class TDataCursor;

// Token kinds; a delimiter token's kind is the delimiter's character code.
constexpr Byte kTokenEnd = 0;
constexpr Byte kTokenValue = 1;
constexpr Byte kTokenSingleQuoted = 3;
constexpr Byte kTokenDoubleQuoted = 4;
constexpr Byte kTokenLineFeed = 10;
constexpr Byte kTokenCarriageReturn = 13;

class TImportParser : public TObject {
 public:
  explicit TImportParser(TDataCursor* cursor);

  // Set by the caller: the value delimiter (before each block), the engine error code every error is
  // raised with, the names the error carries (ObjectName as its field name) and the text that ends every
  // message after " in ".
  char Delimiter = ',';
  Word ErrorCode = 0;
  AnsiString ObjectName;
  AnsiString TableName;
  AnsiString Context;

  TDataCursor* Cursor() const { return FCursor; }

  // Starts on a zero-terminated text at line 1.
  void SetText(const char* text);
  // Reads the next token and gives its kind. Blanks before a token are skipped. An unterminated quoted
  // value raises the Expected error.
  Byte NextToken();
  // Counts a line; the caller calls it after the line-end token.
  void NextLine();

  bool IsTokenKind(Byte kind) const { return FTokenKind == kind; }
  Byte TokenKind() const { return FTokenKind; }
  Integer LineNumber() const { return FLineNumber; }
  // The byte column of the current token, from 1.
  Integer Column() const;
  // The token's characters as they stand in the text.
  AnsiString TokenText() const;
  // A quoted value without its quotes, doubled quotes of its kind made single; any other token's text with
  // doubled single and double quotes made single.
  AnsiString TokenValue() const;

  // "Missing <c> in <context>" when the current token starts at the end of the text or of a line, else
  // "Expected <c> but instead found <token> in <context>".
  [[noreturn]] void ExpectedError(char c) const;
  // "Invalid expression <token> found  in <context>".
  [[noreturn]] void InvalidTokenError() const;
  // message + " in " + Context.
  [[noreturn]] void RaiseParseError(const AnsiString& message) const;

 private:
  Byte ReadQuoted(char quote, Byte kind);

  TDataCursor* FCursor;
  const char* FTextStart = nullptr;
  const char* FPosition = nullptr;
  const char* FTokenStart = nullptr;
  Byte FTokenKind = kTokenEnd;
  const char* FTokenEnd = nullptr;
  Integer FLineNumber = 0;
  const char* FLineStart = nullptr;
};
