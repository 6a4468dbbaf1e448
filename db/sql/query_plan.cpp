/*
 * Builds the text of a statement's plan. Headers, footers and table lines are put together here
 * and go through AddLine, which wraps each into one item of the list. Statement text first passes
 * MaskTablePasswords, a scanner that steps over quoted text and whole words, so it finds ENCRYPTED
 * WITH only where the statement itself says it. The tick source is the one changeable state that
 * all plans share, and a lock guards it.
 */
#include "db/sql/query_plan.h"

#include <mutex>

#include "db/storage/engine_conversions.h"
#include "db/storage/system_services.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

const char* const kPlanEngineVersionText = "4.28 Build 6";

namespace {

const char* const kPlanBreakChars = "\n\r ,-";

bool IsNameStart(char c) {
  // Bytes from 0x80 up count as letters, so a name in a multi-byte character set stays one word.
  // The unsigned copy is needed because char may be signed.
  const unsigned char b = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || b >= 0x80;
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end (one past) of the quoted text that opens at Start with Quote ('' inside a string is one quote);
// the text's end when it is not closed.
size_t QuotedEnd(const AnsiString& Text, size_t Start, char Quote) {
  size_t i = Start + 1;
  while (i < Text.size()) {
    if (Text[i] == Quote) {
      if (Quote == '\'' && i + 1 < Text.size() && Text[i + 1] == '\'') {
        // Both quotes are skipped, so 'it''s' ends at its last quote and not in the middle.
        i += 2;
        continue;
      }
      return i + 1;
    }
    // The step is a whole character, because in a double-byte code page the second byte can have
    // the value of a bracket.
    i += CharLengthAt(Text, i);
  }
  return Text.size();
}

size_t SkipBlanks(const AnsiString& Text, size_t i) {
  while (i < Text.size() && IsBlank(Text[i])) ++i;
  return i;
}

// Whether the word Word (upper case) stands at i as a whole word; End receives the position after it.
bool WordAt(const AnsiString& Text, size_t i, const char* Word, size_t& End) {
  size_t j = i;
  for (const char* w = Word; *w != '\0'; ++w, ++j) {
    if (j >= Text.size()) return false;
    char c = Text[j];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != *w) return false;
  }
  // A name character after the match means a longer word: WITHOUT does not count as WITH. End is
  // left untouched on failure.
  if (j < Text.size() && IsNameChar(Text[j])) return false;
  End = j;
  return true;
}

std::mutex gTickSourceLock;
TStatementTickSource gTickSource;

}  // namespace

AnsiString SetOperatorText(Byte Operation) {
  switch (Operation) {
    case kSetUnion: return "UNION";
    case kSetUnionAll: return "UNION ALL";
    case kSetIntersect: return "INTERSECT";
    case kSetIntersectAll: return "INTERSECT ALL";
    case kSetExcept: return "EXCEPT";
    case kSetExceptAll: return "EXCEPT ALL";
    default: return "";
  }
}

AnsiString MaskTablePasswords(const AnsiString& SqlText) {
  AnsiString result;
  size_t i = 0;
  const size_t n = SqlText.size();
  while (i < n) {
    const char c = SqlText[i];
    if (c == '\'' || c == '"' || c == '[') {
      const size_t end = QuotedEnd(SqlText, i, c == '[' ? ']' : c);
      result.append(SqlText, i, end - i);
      i = end;
      continue;
    }
    if (IsNameStart(c)) {
      // The word is taken whole, so the end of NOTENCRYPTED is never tested on its own.
      size_t wordEnd = i;
      while (wordEnd < n && IsNameChar(SqlText[wordEnd])) wordEnd += CharLengthAt(SqlText, wordEnd);
      size_t afterEncrypted = 0;
      size_t afterWith = 0;
      if (WordAt(SqlText, i, "ENCRYPTED", afterEncrypted) &&
          WordAt(SqlText, SkipBlanks(SqlText, afterEncrypted), "WITH", afterWith)) {
        const size_t value = SkipBlanks(SqlText, afterWith);
        if (value < n && SqlText[value] == '\'') {
          // The words and blanks before the password are copied as written. The mask has a fixed
          // length and so does not show how long the password is; an unclosed string is masked to
          // the end of the text.
          result.append(SqlText, i, value - i);
          result += "'****'";
          i = QuotedEnd(SqlText, value, '\'');
          continue;
        }
      }
      result.append(SqlText, i, wordEnd - i);
      i = wordEnd;
      continue;
    }
    const size_t length = CharLengthAt(SqlText, i);
    result.append(SqlText, i, length);
    i += length;
  }
  return result;
}

void TQueryPlan::AddLine(const AnsiString& Text) {
  FLines.Add(WrapText(Text, "\r\n", kPlanBreakChars, kPlanLineWidth));
}

void TQueryPlan::AddRule(char Ch, Integer Count) { AddLine(AnsiString(static_cast<size_t>(Count), Ch)); }

void TQueryPlan::AddQueryText(const AnsiString& Text) {
  AddLine("");
  // The password is masked before the text reaches the list, which callers can read through Lines
  // and Text.
  AddLine(TrimRight(MaskTablePasswords(Text)));
  AddLine("");
}

void TQueryPlan::AddStatementHeader(const AnsiString& SqlText) {
  AddRule('=');
  AddLine(AnsiString("SQL statement (Executed with ") + kPlanEngineVersionText + ")");
  AddRule('=');
  AddQueryText(SqlText);
}

void TQueryPlan::AddSubQueryHeader(const AnsiString& QueryText) {
  AddRule('-');
  AddLine("Sub-query");
  AddRule('-');
  AddQueryText(QueryText);
}

void TQueryPlan::AddSetMemberHeader(Byte Operation, const AnsiString& QueryText) {
  AddRule('-');
  AddLine(SetOperatorText(Operation) + " query");
  AddRule('-');
  AddQueryText(QueryText);
}

void TQueryPlan::AddStatementFooter(Integer RowsAffected, double Seconds) {
  AddRule('=');
  AddLine(">>>>> " + IntToStr(RowsAffected) + " rows affected in " + FormatFloatValue(Seconds) + " seconds");
  AddRule('=');
}

void TQueryPlan::AddMemberFooter() {
  AddRule('-');
  AddLine("");
}

void TQueryPlan::AddTablesHeading() {
  AddLine("Tables Involved");
  AddRule('-', 15);
  AddLine("");
}

void TQueryPlan::AddTableLine(const AnsiString& TableName, const AnsiString& CorrelationName, bool Exclusive,
                              Integer RowCount) {
  AddLine(TableName + " (" + CorrelationName + ") table opened " + (Exclusive ? "exclusive" : "shared") +
          ", has " + IntToStr(RowCount) + " rows");
}

void SetStatementTickSource(TStatementTickSource Source) {
  std::lock_guard<std::mutex> guard(gTickSourceLock);
  gTickSource = std::move(Source);
}

DWORD ReadStatementTicks() {
  TStatementTickSource source;
  {
    // Only the copy is made under the lock. The source runs outside it, so one that calls
    // SetStatementTickSource itself does not deadlock.
    std::lock_guard<std::mutex> guard(gTickSourceLock);
    source = gTickSource;
  }
  return source ? source() : GetTickCounter();
}

double StatementSeconds(DWORD Start, DWORD Finish) {
  return Start < Finish ? static_cast<double>(TicksBetween(Start, Finish)) / 1000.0 : 0.0;
}
