// TExpressionScanner is the tokenizer half of TExpressionParser (expression_parser.h): a cursor over a private
// copy of the text being parsed, its tokens, marks and positions, and the three parse errors. The SQL parser
// drives it directly (next token, keyword tests, marks, error raising). The text is CP932 and read character
// by character, so the trail byte of a double-byte character is never taken for "\" or "]". One owner (a table
// cursor or an SQL statement) keeps it and uses it from the thread of its current operation.
#pragma once

#include <functional>

#include "db/expr/exp_token.h"
#include "platform/rtl/sys_types.h"

// Token types; any other value is a single character whose type is its character code.
constexpr Byte kTokenEnd = 0;
constexpr Byte kTokenIdentifier = 1;
constexpr Byte kTokenBracketed = 2;   // between "[" and "]"
constexpr Byte kTokenString = 3;      // in single quotes
constexpr Byte kTokenQuotedName = 4;  // in double quotes
constexpr Byte kTokenCharCode = 5;    // "#" and digits
constexpr Byte kTokenInteger = 6;
constexpr Byte kTokenReal = 7;

class TExpressionScanner : public TObject {
 public:
  explicit TExpressionScanner(TObject* owner) : ParserOwner(owner) {}
  ~TExpressionScanner() override = default;
  TExpressionScanner(const TExpressionScanner&) = delete;
  TExpressionScanner& operator=(const TExpressionScanner&) = delete;

  // The error context, set by the owner before each parse.
  TObject* ParserOwner = nullptr;
  Word ErrorCode = 0;           // 10051 for table filters, 11949 for SQL
  AnsiString ContextDatabase;
  // When set, gives the database of an error in place of ContextDatabase, asked only when one is raised.
  std::function<AnsiString()> ContextDatabaseSource;
  AnsiString ContextTable;
  AnsiString ContextName;       // "filter expression", "SQL statement", ...
  TObject* NodeOwner = nullptr; // stored into the Owner of every node made

  // Replaces the source by a private copy of the text; the first line and the column of its first
  // character count positions. Call NextToken once to load the first token.
  void SetSource(const AnsiString& text, Integer first_line, Integer first_column);
  // Frees the copy and clears positions, token type and marks.
  void Reset();

  // Scans the next token and returns its type.
  Byte NextToken();
  Byte TokenType() const { return token_type_; }
  // The current token's text: quoted and bracketed tokens without their delimiters and with doubled quotes
  // made single; any other token as written.
  AnsiString GetTokenText() const;
  AnsiString GetTokenRawText() const;  // from the token's start to the scan position
  AnsiString GetMarkedText() const;    // from the marked token's start to the scan position
  bool IsKeyword(const AnsiString& word) const;  // an identifier equal to the word, case ignored
  bool IsKeyword(const char* word) const;
  bool IsTokenType(Byte type) const { return token_type_ == type; }
  bool IsNameToken() const;  // identifier, bracketed or double-quoted name
  bool IsStringToken() const { return token_type_ == kTokenString; }
  // A number or text constant that a "," or ")" follows (blanks between them aside): an item of a list that
  // is that constant alone.
  bool IsLoneConstant() const;
  void ExpectKeyword(const AnsiString& word);
  void ExpectChar(Byte type);
  bool SkipToken(Byte type);
  Byte ExpectToken(Byte type);

  void MarkToken();
  void MarkExpressionStart() { expr_mark_ = token_start_; }
  void MarkStatementStart() { stmt_mark_ = token_start_; }
  // From the mark to the end of the token before the current one.
  AnsiString GetExpressionText() const;
  size_t GetExpressionTextLength() const;  // GetExpressionText().size() without the copy
  AnsiString GetStatementText() const;  // with every CR and LF removed
  const AnsiString& GetSource() const { return source_; }
  Integer GetLine() const { return token_line_; }
  Integer GetColumn() const;
  Integer GetMarkedLine() const { return mark_line_; }
  Integer GetMarkedColumn() const;

  // A new node for the marked token: its Text is the marked text, its position the mark's.
  TExpToken* NewToken() const;

  // "Expected <what> but instead found <token> in <context>" ("Missing <what> in <context>" at the end of
  // the text), at the current or at the marked token.
  [[noreturn]] void RaiseExpected(const AnsiString& what, bool at_marked = false) const;
  // "Expected <c> but instead found <token> in <context>" ("Missing <c> ..." when the current token starts
  // with the end of the text, a CR or an LF).
  [[noreturn]] void RaiseExpectedChar(Byte c) const;
  // "Invalid expression <token> found in <context>", at the current or at the marked token.
  [[noreturn]] void RaiseInvalid(bool at_marked = false) const;
  // "<message> in <context>" at the given position.
  [[noreturn]] void RaiseMessageAt(const AnsiString& message, Integer line, Integer column) const;

 protected:
  // A node whose Text runs from the mark to the end of the token before the current one (for operators
  // whose second character was looked at and not taken).
  TExpToken* NewTokenToPrevious() const;

 private:
  char At(size_t p) const { return p < source_.size() ? source_[p] : '\0'; }
  size_t CharLength(size_t p) const;
  void NewLine(size_t next);
  void SkipBlanksAndComments(size_t& p);
  // Text from the token's start up to, not including, the last character before p.
  AnsiString TextBeforeLastChar(size_t p) const;
  [[noreturn]] void RaiseUnterminated(Byte c, size_t p) const;

  AnsiString source_;
  size_t scan_pos_ = 0;
  size_t token_start_ = 0;
  size_t mark_start_ = 0;
  Byte token_type_ = kTokenEnd;
  size_t token_end_ = 0;
  size_t expr_mark_ = 0;
  size_t stmt_mark_ = 0;
  size_t prev_token_end_ = 0;
  Integer line_no_ = 1;
  size_t line_start_ = 0;
  Integer column_base_ = 1;
  // The line of the current token and of the marked token; kept per token so that a position stays right
  // after a comment or a line break has moved the scan on.
  Integer token_line_ = 1;
  size_t token_line_start_ = 0;
  Integer token_column_base_ = 1;
  Integer mark_line_ = 1;
  size_t mark_line_start_ = 0;
  Integer mark_column_base_ = 1;
};
