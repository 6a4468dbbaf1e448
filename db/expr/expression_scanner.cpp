/*
 * Turns expression or SQL text into tokens, one per call, by moving a byte position over a private
 * copy of the text. NextToken skips blanks and comments, stores where the new token starts,
 * classifies it by its first character and moves the scan position to its end; the text, keyword
 * and error methods then read those stored positions. SetSource must come first and NextToken once
 * after it, since until then the current token is the end token. Marks copy a token's start, so
 * that a longer text or an error can refer back to it.
 */
#include "db/expr/expression_scanner.h"

#include <algorithm>
#include <cstring>

#include "db/storage/engine_error.h"
#include "db/storage/engine_text.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool IsHighByte(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return b >= 128 && b <= 254;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void TExpressionScanner::Reset() {
  source_.clear();
  scan_pos_ = token_start_ = mark_start_ = token_end_ = expr_mark_ = stmt_mark_ = prev_token_end_ = 0;
  line_start_ = token_line_start_ = mark_line_start_ = 0;
  token_type_ = kTokenEnd;
  line_no_ = token_line_ = mark_line_ = 0;
  column_base_ = token_column_base_ = mark_column_base_ = 1;
}

// The text must not be the reference that GetSource returns, because Reset empties that string
// before it is copied. The given column holds for the first line alone: NewLine sets the base back
// to 1.
void TExpressionScanner::SetSource(const AnsiString& text, Integer first_line, Integer first_column) {
  Reset();
  source_ = text;
  line_no_ = token_line_ = mark_line_ = first_line;
  column_base_ = token_column_base_ = mark_column_base_ = first_column;
}

// A lead byte with nothing after it counts as one byte, so a step of this length cannot pass the
// end of the text.
size_t TExpressionScanner::CharLength(size_t p) const { return IsLeadByte(At(p)) && At(p + 1) != '\0' ? 2 : 1; }

void TExpressionScanner::NewLine(size_t next) {
  ++line_no_;
  column_base_ = 1;
  line_start_ = next;
}

void TExpressionScanner::SkipBlanksAndComments(size_t& p) {
  for (;;) {
    const char c = At(p);
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 1 && b <= 32) {
      // CR LF is one line break: the CR is passed here and the LF below, so NewLine runs once,
      // with the position after both.
      if (c == '\r' && At(p + 1) == '\n') ++p;
      ++p;
      if (c == '\r' || c == '\n') NewLine(p);
      continue;
    }
    if (c == '-' && At(p + 1) == '-') {
      // The line break itself is left for the next round of the outer loop, which counts the line.
      p += 2;
      while (At(p) != '\0' && At(p) != '\r' && At(p) != '\n') p += CharLength(p);
      continue;
    }
    if (c == '/' && At(p + 1) == '*') {
      p += 2;
      for (;;) {
        const char d = At(p);
        // The new token's start and line are not stored yet, so GetLine and GetColumn still give
        // the token before the comment.
        if (d == '\0') {
          // The found text runs from the token before the comment to the end of the text.
          RaiseMessageAt((token_start_ < source_.size() && source_[token_start_] != '\r' &&
                          source_[token_start_] != '\n')
                             ? "Expected / but instead found " + source_.substr(token_start_)
                             : AnsiString("Missing /"),
                         GetLine(), GetColumn());
        }
        if (d == '*' && At(p + 1) == '/') {
          p += 2;
          break;
        }
        if (d == '\r' && At(p + 1) == '\n') ++p;
        const size_t len = CharLength(p);
        p += len;
        if (d == '\r' || d == '\n') NewLine(p);
      }
      continue;
    }
    return;
  }
}

// Walks forward from the token's start, because a step back from p could not tell a trail byte
// from a single-byte character. For an unclosed 'abc at offset 0, p is 4, the last character
// starts at 3 and the result is 'ab.
AnsiString TExpressionScanner::TextBeforeLastChar(size_t p) const {
  size_t i = token_start_;
  size_t last = token_start_;
  while (i < p) {
    last = i;
    i += CharLength(i);
  }
  return source_.substr(token_start_, last - token_start_);
}

void TExpressionScanner::RaiseUnterminated(Byte c, size_t p) const {
  RaiseMessageAt("Expected " + AnsiString(1, static_cast<char>(c)) + " but instead found " + TextBeforeLastChar(p),
                 GetLine(), GetColumn());
}

Byte TExpressionScanner::NextToken() {
  // Taken before blanks are skipped, so a text that ends here carries no blanks or comments behind
  // it. In "a + b , c" it is 5, just after b, once the comma is current.
  prev_token_end_ = scan_pos_;
  size_t p = scan_pos_;
  SkipBlanksAndComments(p);
  // Start and line are stored before the token is scanned, because RaiseUnterminated reports them
  // while the scan is still under way.
  token_start_ = p;
  token_line_ = line_no_;
  token_line_start_ = line_start_;
  token_column_base_ = column_base_;
  const char c = At(p);
  Byte type;
  if (c == '\0') {
    // The position stays at the end, so further calls return the end token again. A zero byte
    // inside the text ends it the same way.
    type = kTokenEnd;
  } else if (IsLetter(c) || IsHighByte(c)) {
    type = kTokenIdentifier;
    while (IsLetter(At(p)) || IsHighByte(At(p)) || IsDigit(At(p)) || At(p) == '!' || At(p) == '$' ||
           At(p) == '@') {
      // Steps over the trail byte too, which may be an ASCII code that the loop condition would
      // refuse, such as a backslash.
      p += CharLength(p);
    }
  } else if (c == '#') {
    type = kTokenCharCode;
    ++p;
    while (IsDigit(At(p))) ++p;
  } else if (c == '\'' || c == '"') {
    type = c == '\'' ? kTokenString : kTokenQuotedName;
    ++p;
    for (;;) {
      const char d = At(p);
      if (d == '\0' || d == '\r' || d == '\n') RaiseUnterminated(static_cast<Byte>(c), p);
      if (d == c) {
        // In 'it''s' the quote after t is followed by another, so both are passed and the scan
        // goes on; the last quote has none after it and closes the token.
        ++p;
        if (At(p) != c) break;
        ++p;
        continue;
      }
      p += CharLength(p);
    }
    token_end_ = p;
  } else if (c == '[') {
    type = kTokenBracketed;
    ++p;
    for (;;) {
      const char d = At(p);
      if (d == '\0' || d == '\r' || d == '\n') RaiseUnterminated(']', p);
      if (d == ']') {
        ++p;
        break;
      }
      p += CharLength(p);
    }
    token_end_ = p;
  } else if (IsDigit(c) || (c == '.' && IsDigit(At(p + 1)))) {
    // Digits alone stay an integer; a point or an E makes the token a real. 1.5E+3 is one token,
    // while 1-2 stops at the minus, because the character before it is 1 and not E.
    type = c == '.' ? kTokenReal : kTokenInteger;
    if (c == '.') ++p;
    while (IsDigit(At(p))) ++p;
    for (;;) {
      const char d = At(p);
      const char before = At(p - 1);
      const bool joins = IsDigit(d) || d == '.' || d == 'E' || d == 'e' ||
                         ((d == '+' || d == '-') && (before == 'E' || before == 'e'));
      if (!joins) break;
      if (!IsDigit(d)) type = kTokenReal;
      ++p;
    }
  } else {
    // Codes 1 to 32 were skipped as blanks, so a character that arrives here has a higher code and
    // cannot be mistaken for one of the named types 0 to 7.
    type = static_cast<Byte>(c);
    ++p;
  }
  scan_pos_ = p;
  token_type_ = type;
  return type;
}

AnsiString TExpressionScanner::GetTokenText() const {
  if (token_type_ == kTokenBracketed || token_type_ == kTokenString || token_type_ == kTokenQuotedName) {
    // The token holds both delimiters: 'ab' has length 4, which leaves 2 characters from offset 1.
    // The comparison keeps the unsigned subtraction from wrapping on a shorter token.
    const size_t inner = scan_pos_ > token_start_ + 1 ? scan_pos_ - token_start_ - 2 : 0;
    const AnsiString text = source_.substr(token_start_ + 1, inner);
    return UndoubleQuotes(token_type_ == kTokenString ? '\'' : ' ', text);
  }
  return GetTokenRawText();
}

AnsiString TExpressionScanner::GetTokenRawText() const {
  if (token_start_ >= source_.size()) return "";
  return source_.substr(token_start_, scan_pos_ - token_start_);
}

AnsiString TExpressionScanner::GetMarkedText() const {
  if (mark_start_ >= source_.size() || scan_pos_ < mark_start_) return "";
  return source_.substr(mark_start_, scan_pos_ - mark_start_);
}

bool TExpressionScanner::IsKeyword(const AnsiString& word) const {
  if (token_type_ != kTokenIdentifier) return false;
  const size_t length = token_start_ < source_.size() ? scan_pos_ - token_start_ : 0;
  if (word.size() != length) return false;
  // A word of single-byte characters is compared byte by byte in place: a lead byte of the token (0x81 and
  // above) then matches no byte of the word, as SameText would find. Any other word goes through SameText.
  const char* token = source_.data() + token_start_;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char w = static_cast<unsigned char>(word[i]);
    if (w >= 0x80) return SameText(GetTokenRawText(), word);
    const unsigned char t = static_cast<unsigned char>(token[i]);
    if (t == w) continue;
    // Setting bit 0x20 folds letter case but also makes @ equal to a backquote, so the fold counts
    // for a to z alone.
    if ((t | 0x20) != (w | 0x20) || (w | 0x20) < 'a' || (w | 0x20) > 'z') return false;
  }
  return true;
}

bool TExpressionScanner::IsKeyword(const char* word) const {
  if (token_type_ != kTokenIdentifier) return false;
  const size_t length = token_start_ < source_.size() ? scan_pos_ - token_start_ : 0;
  const char* token = source_.data() + token_start_;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char w = static_cast<unsigned char>(word[i]);
    if (w == 0) return false;
    if (w >= 0x80) return IsKeyword(AnsiString(word));
    const unsigned char t = static_cast<unsigned char>(token[i]);
    if (t == w) continue;
    if ((t | 0x20) != (w | 0x20) || (w | 0x20) < 'a' || (w | 0x20) > 'z') return false;
  }
  // The whole token matched, but the word must end here too, or a token IN would pass for INTO.
  return word[length] == 0;
}

bool TExpressionScanner::IsLoneConstant() const {
  if (token_type_ != kTokenInteger && token_type_ != kTokenReal && token_type_ != kTokenString) return false;
  // Looks ahead with a local position, so the current token and the line count stay as they are.
  // Comments are not skipped: one before the comma gives false.
  size_t p = scan_pos_;
  for (;;) {
    const unsigned char b = static_cast<unsigned char>(At(p));
    if (b < 1 || b > 32) break;
    ++p;
  }
  const char next = At(p);
  return next == ',' || next == ')';
}

bool TExpressionScanner::IsNameToken() const {
  return token_type_ == kTokenIdentifier || token_type_ == kTokenBracketed || token_type_ == kTokenQuotedName;
}

void TExpressionScanner::ExpectKeyword(const AnsiString& word) {
  if (!IsKeyword(word)) RaiseExpected(word);
}

void TExpressionScanner::ExpectChar(Byte type) {
  if (token_type_ != type) RaiseExpectedChar(type);
}

bool TExpressionScanner::SkipToken(Byte type) {
  if (token_type_ != type) return false;
  NextToken();
  return true;
}

Byte TExpressionScanner::ExpectToken(Byte type) {
  ExpectChar(type);
  return NextToken();
}

void TExpressionScanner::MarkToken() {
  mark_start_ = token_start_;
  mark_line_ = token_line_;
  mark_line_start_ = token_line_start_;
  mark_column_base_ = token_column_base_;
}

// The current token has already been read past the expression, so the text stops at the end of the
// token before it.
AnsiString TExpressionScanner::GetExpressionText() const {
  if (prev_token_end_ <= expr_mark_) return "";
  return source_.substr(expr_mark_, prev_token_end_ - expr_mark_);
}

size_t TExpressionScanner::GetExpressionTextLength() const {
  if (prev_token_end_ <= expr_mark_ || expr_mark_ > source_.size()) return 0;
  return std::min(prev_token_end_ - expr_mark_, source_.size() - expr_mark_);
}

AnsiString TExpressionScanner::GetStatementText() const {
  const size_t end = std::min(prev_token_end_, source_.size());
  if (end <= stmt_mark_) return "";
  const char* text = source_.data() + stmt_mark_;
  const size_t length = end - stmt_mark_;
  // Most texts span one line: they are taken as they stand.
  if (std::memchr(text, '\r', length) == nullptr && std::memchr(text, '\n', length) == nullptr) {
    return AnsiString(text, length);
  }
  return StripLineBreaks(AnsiString(text, length));
}

// Counts bytes, so a double-byte character before the token moves it by two. With a first column
// of 10, a token at offset 4 of the first line gets 14.
Integer TExpressionScanner::GetColumn() const {
  return static_cast<Integer>(token_start_ - token_line_start_) + token_column_base_;
}

Integer TExpressionScanner::GetMarkedColumn() const {
  return static_cast<Integer>(mark_start_ - mark_line_start_) + mark_column_base_;
}

TExpToken* TExpressionScanner::NewToken() const {
  TExpToken* node = new TExpToken;
  node->Text = GetMarkedText();
  node->Line = mark_line_;
  node->Column = GetMarkedColumn();
  node->Owner = NodeOwner;
  return node;
}

TExpToken* TExpressionScanner::NewTokenToPrevious() const {
  TExpToken* node = NewToken();
  // With the mark on > and 5 as the current token, NewToken gives "> 5" and this cuts it back to
  // ">". If the marked token is still the current one, the text is empty.
  node->Text = prev_token_end_ > mark_start_ ? source_.substr(mark_start_, prev_token_end_ - mark_start_) : "";
  return node;
}

void TExpressionScanner::RaiseMessageAt(const AnsiString& message, Integer line, Integer column) const {
  RaiseEngineError(ErrorCode, message + " in " + ContextName, ContextTable,
                   ContextDatabaseSource ? ContextDatabaseSource() : ContextDatabase, line, column);
}

void TExpressionScanner::RaiseExpected(const AnsiString& what, bool at_marked) const {
  if (at_marked) {
    RaiseMessageAt("Expected " + what + " but instead found " + GetMarkedText(), mark_line_, GetMarkedColumn());
  }
  if (token_type_ == kTokenEnd) RaiseMessageAt("Missing " + what, GetLine(), GetColumn());
  RaiseMessageAt("Expected " + what + " but instead found " + GetTokenRawText(), GetLine(), GetColumn());
}

void TExpressionScanner::RaiseExpectedChar(Byte c) const {
  const AnsiString what(1, static_cast<char>(c));
  const char first = At(token_start_);
  if (first == '\0' || first == '\r' || first == '\n') RaiseMessageAt("Missing " + what, GetLine(), GetColumn());
  RaiseMessageAt("Expected " + what + " but instead found " + GetTokenRawText(), GetLine(), GetColumn());
}

void TExpressionScanner::RaiseInvalid(bool at_marked) const {
  if (at_marked) {
    RaiseMessageAt("Invalid expression " + GetMarkedText() + " found", mark_line_, GetMarkedColumn());
  }
  RaiseMessageAt("Invalid expression " + GetTokenRawText() + " found", GetLine(), GetColumn());
}
