/*
 * Answers the provider protocol for a dataset that overrides nothing, and reads table names and
 * sort orders out of SQL text. The defaults reach their dataset through PSDataSet(), to name it in
 * an error or to walk its fields. Both SQL readers first pass the statement to TopLevelTokens,
 * which folds literals and parenthesised parts into placeholders, and then look for keywords with
 * IsWord. This is why a FROM or ORDER BY inside a subquery or a literal cannot be taken for the
 * statement's own. Nothing is kept between calls, and results are handed over as new objects.
 */
#include "platform/data/provider.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/index_defs.h"

EUpdateError::EUpdateError(const AnsiString& Message, const AnsiString& Context, Integer ErrorCode,
                           Integer PreviousError, std::exception_ptr OriginalException)
    : EDatabaseError(Message),
      FContext(Context),
      FErrorCode(ErrorCode),
      FPreviousError(PreviousError),
      FOriginalException(std::move(OriginalException)) {}

// Raising is the only way out, so no row count is answered and ResultSet stays untouched. The
// dataset goes along as the error's source, which puts its name before the message.
Integer IProviderSupport::PSExecuteStatement(const AnsiString& /*SQL*/, TParams* /*Params*/,
                                             std::unique_ptr<TDataSet>* /*ResultSet*/) {
  TDataSet* dataSet = PSDataSet();
  DatabaseErrorFmt(SProviderSQLNotSupported, {dataSet->ClassName()}, dataSet);
}

void IProviderSupport::PSExecute() {
  TDataSet* dataSet = PSDataSet();
  DatabaseErrorFmt(SProviderExecuteNotSupported, {dataSet->ClassName()}, dataSet);
}

// The names come in the order of the dataset's field list, not in the order the flags were set.
// Without a flagged field the text is empty.
AnsiString IProviderSupport::PSGetKeyFields() {
  AnsiString result;
  TFields* fields = PSDataSet()->Fields();
  for (Integer i = 0; i < fields->Count(); ++i) {
    TField* field = fields->Fields(i);
    if (!field->ProviderFlags().Contains(pfInKey)) continue;
    if (!result.empty()) result += ';';
    result += field->FieldName();
  }
  return result;
}

std::unique_ptr<TIndexDef> IProviderSupport::PSGetDefaultOrder() { return nullptr; }

// The default is a null pointer, not an empty collection, whatever IndexTypes holds, so a caller
// has to test the result before using it.
std::unique_ptr<TIndexDefs> IProviderSupport::PSGetIndexDefs(TIndexOptions /*IndexTypes*/) { return nullptr; }

std::unique_ptr<EUpdateError> IProviderSupport::PSGetUpdateException(std::exception_ptr E,
                                                                     const EUpdateError* Prev) {
  // Only the code of the previous error is taken over, not the error itself, so Prev need not
  // outlive the call.
  const Integer previous = Prev != nullptr ? Prev->ErrorCode() : 0;
  try {
    // Rethrowing is how the type of the cause is found, so E must hold an exception. The
    // EUpdateError handler stands first because a handler for a base type before it would lose the
    // context and code. Something thrown that matches none of the three handlers leaves this
    // method unchanged.
    std::rethrow_exception(E);
  } catch (const EUpdateError& error) {
    return std::make_unique<EUpdateError>(error.Message(), error.Context(), error.ErrorCode(), previous, E);
  } catch (const Exception& error) {
    return std::make_unique<EUpdateError>(error.Message(), AnsiString(), 0, previous, E);
  } catch (const std::exception& error) {
    return std::make_unique<EUpdateError>(AnsiString(error.what()), AnsiString(), 0, previous, E);
  }
}

std::unique_ptr<TIndexDefs> SelectIndexDefs(const TIndexDefs& Source, TIndexOptions IndexTypes) {
  auto result = std::make_unique<TIndexDefs>(nullptr);
  for (Integer i = 0; i < Source.Count(); ++i) {
    const TIndexDef* def = Source.Items(i);
    // Taking away what is left after removing IndexTypes yields the options both sets share. For
    // {ixPrimary, ixUnique} and the filter {ixUnique}, the inner difference is {ixPrimary} and the
    // outer one {ixUnique}, so the definition is kept.
    if (!IndexTypes.Empty() && (def->Options() - (def->Options() - IndexTypes)).Empty()) continue;
    result->AddIndexDef()->Assign(def);
  }
  return result;
}

namespace {

// The words and signs of a statement at its top level: quoted names keep their quotes, string literals
// and parenthesised parts become one placeholder each.
struct TSqlToken {
  AnsiString Text;
  bool Quoted = false;
};

// The dot counts as a name character, so s.Kcode is one token. The casts matter because isalnum is
// undefined for negative char values.
bool IsNameChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) != 0 || C == '_' || C == '.' || C == '\\' || C == '$' ||
         (static_cast<unsigned char>(C) & 0x80) != 0;
}

// One pass from left to right in which each branch moves i forward, so the loop ends on unfinished
// text too. An unclosed quote, bracket or parenthesis takes the rest of the statement as its
// token.
std::vector<TSqlToken> TopLevelTokens(const AnsiString& SQL) {
  std::vector<TSqlToken> tokens;
  size_t i = 0;
  while (i < SQL.size()) {
    const char c = SQL[i];
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      ++i;
    } else if (c == '"' || c == '[') {
      const char close = c == '"' ? '"' : ']';
      const size_t end = SQL.find(close, i + 1);
      const size_t stop = end == AnsiString::npos ? SQL.size() : end;
      tokens.push_back({SQL.substr(i + 1, stop - i - 1), true});
      i = stop + 1;
    } else if (c == '\'') {
      size_t j = i + 1;
      // A quote ends the literal unless another quote follows it, and such a pair is skipped as
      // two characters. 'it''s' therefore runs to its last quote and becomes one placeholder.
      while (j < SQL.size() && !(SQL[j] == '\'' && (j + 1 >= SQL.size() || SQL[j + 1] != '\''))) {
        j += SQL[j] == '\'' ? 2 : 1;
      }
      tokens.push_back({"''", false});
      i = j + 1;
    } else if (c == '(') {
      // Depth counts nested parentheses: in (a(b)c) it goes 1, 2, 1, 0, and the part ends at the
      // 0.
      Integer depth = 0;
      size_t j = i;
      for (; j < SQL.size(); ++j) {
        if (SQL[j] == '(') ++depth;
        if (SQL[j] == ')' && --depth == 0) break;
      }
      tokens.push_back({"()", false});
      i = j + 1;
    } else if (IsNameChar(c)) {
      size_t j = i;
      while (j < SQL.size() && IsNameChar(SQL[j])) ++j;
      tokens.push_back({SQL.substr(i, j - i), false});
      i = j;
    } else {
      tokens.push_back({AnsiString(1, c), false});
      ++i;
    }
  }
  return tokens;
}

// Only the token is upper-cased, so Word must be given in capitals. Both must end together: FROMX
// is not FROM. A quoted name never counts as a keyword.
bool IsWord(const TSqlToken& Token, const char* Word) {
  if (Token.Quoted) return false;
  const AnsiString& text = Token.Text;
  size_t i = 0;
  for (; i < text.size() && Word[i] != 0; ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != Word[i]) return false;
  }
  return i == text.size() && Word[i] == 0;
}

}  // namespace

AnsiString TableNameFromSQL(const AnsiString& SQL) {
  const std::vector<TSqlToken> tokens = TopLevelTokens(SQL);
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!IsWord(tokens[i], "FROM")) continue;
    const TSqlToken& table = tokens[i + 1];
    // A placeholder for a subquery, or a sign, is no table name. Unquoted tokens hold at least one
    // character, so Text[0] can be read.
    if (!table.Quoted && (table.Text == "()" || !IsNameChar(table.Text[0]))) return AnsiString();
    // Scans the rest of the FROM clause for a second table. An alias is passed over, as in Kdata
    // k, while a comma or JOIN makes the answer empty. The clause ends at the first keyword listed
    // here, so commas in ORDER BY do no harm.
    for (size_t j = i + 2; j < tokens.size(); ++j) {
      const TSqlToken& next = tokens[j];
      if (next.Text == ";" || IsWord(next, "WHERE") || IsWord(next, "ORDER") || IsWord(next, "GROUP") ||
          IsWord(next, "HAVING") || IsWord(next, "UNION")) {
        break;
      }
      if (next.Text == "," || IsWord(next, "JOIN")) return AnsiString();
    }
    return table.Text;
  }
  return AnsiString();
}

std::unique_ptr<TIndexDef> IndexForOrderBy(const AnsiString& SQL, TDataSet* DataSet) {
  const std::vector<TSqlToken> tokens = TopLevelTokens(SQL);
  size_t i = 0;
  while (i + 1 < tokens.size() && !(IsWord(tokens[i], "ORDER") && IsWord(tokens[i + 1], "BY"))) ++i;
  if (i + 1 >= tokens.size()) return nullptr;
  AnsiString fields, descending;
  for (i += 2; i < tokens.size() && tokens[i].Text != ";"; ++i) {
    const TSqlToken& item = tokens[i];
    if (item.Text == ",") continue;
    AnsiString name = item.Text;
    if (!item.Quoted && std::isdigit(static_cast<unsigned char>(name[0])) != 0 && DataSet != nullptr) {
      // Column numbers in ORDER BY start at 1 and field indexes at 0: ORDER BY 2 names Fields(1).
      name = DataSet->Fields()->Fields(std::atoi(name.c_str()) - 1)->FieldName();
    } else if (!item.Quoted) {
      const size_t dot = name.rfind('.');
      if (dot != AnsiString::npos) name = name.substr(dot + 1);
    }
    // A quoted qualifier: the name follows it as "."name or as .name.
    if (i + 1 < tokens.size() && tokens[i + 1].Text == "." && i + 2 < tokens.size()) {
      // For "s"."Kcode" the tokens are s, a lone dot and Kcode, so two steps lead from the
      // qualifier to the column.
      i += 2;
      name = tokens[i].Text;
    } else if (i + 1 < tokens.size() && !tokens[i + 1].Quoted && tokens[i + 1].Text[0] == '.') {
      ++i;
      name = tokens[i].Text.substr(tokens[i].Text.rfind('.') + 1);
    }
    bool desc = false;
    // Uses up the words after the name, so that DESC or ASC is not read as a further field. It
    // stops before the comma or semicolon, which the outer loop handles.
    while (i + 1 < tokens.size() && tokens[i + 1].Text != "," && tokens[i + 1].Text != ";") {
      ++i;
      if (IsWord(tokens[i], "DESC") || IsWord(tokens[i], "DESCENDING")) desc = true;
    }
    fields += (fields.empty() ? "" : ";") + name;
    // A descending field stands in both lists: Kcode, Sday DESC gives the fields Kcode;Sday and
    // the descending fields Sday.
    if (desc) descending += (descending.empty() ? "" : ";") + name;
  }
  if (fields.empty()) return nullptr;
  auto result = std::make_unique<TIndexDef>(nullptr);
  result->SetFields(fields);
  result->SetDescFields(descending);
  return result;
}
