// INSERT, UPDATE and DELETE with their COMMIT clause, and START TRANSACTION, ROLLBACK and COMMIT.
#include "db/sql/sql_model.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

// Parses the statements that change rows and those that bound a transaction. Each statement method
// starts at the token after its opening keywords, reads from the one parser that P() returns,
// stores what it finds in the query and finishes with ExpectEndOfStatement, so a clause out of
// order is left over and refused. INSERT and UPDATE fill UpdateColumns and UpdateValues; in UPDATE
// the two grow in step, so entries at the same index belong together. UPDATE and DELETE share
// ParseChangeEnd for their closing clauses. The word lists keep a keyword that follows a table
// name from being read as its correlation name.
const std::vector<const char*> kInsertTargetStops = {"EXCLUSIVE", "VALUES", "SELECT"};
const std::vector<const char*> kUpdateTargetStops = {"EXCLUSIVE", "SET"};
const std::vector<const char*> kChangeTableStops = {"EXCLUSIVE", "LEFT",   "RIGHT",  "INNER",
                                                    "JOIN",      "WHERE",  "COMMIT", "NOJOINOPTIMIZE"};

}  // namespace

// Serves both the column list of INSERT and the left side of each SET item. The field joins
// UpdateColumns before anything is parsed, so the query holds it even when the parsing raises.
TUpdateField* TDataQuery::ParseUpdateColumn() {
  TExpressionParser& p = P();
  TUpdateField* field = new TUpdateField(this);
  UpdateColumns.push_back(field);
  p.MarkStatementStart();
  field->ColumnNode = p.ParsePrimary(kAllowQualified);
  field->ColumnText = CutToBytes(p.GetStatementText(), 255);
  // The names below are copied only from a node that has passed as a column.
  Owner->Verifier->CheckColumn(field->ColumnNode);
  field->TableName = field->ColumnNode->TableName;
  field->ColumnName = field->ColumnNode->Name;
  return field;
}

void TDataQuery::ParseInsert() {
  TExpressionParser& p = P();
  LiveResultWanted = 1;
  p.ExpectKeyword("INTO");
  p.NextToken();
  TSourceTable* target = NewSourceTable(p.GetLine(), p.GetColumn());
  target->SetTableName(ParseTableName());
  ParseCorrelationName(target, kInsertTargetStops);

  bool all_columns = true;
  bool select_in_parentheses = false;
  // The parenthesis may open a column list or a SELECT, and the token after it decides: INSERT
  // INTO t (a, b) ... names two columns, INSERT INTO t (SELECT ...) names none and so means all of
  // them.
  if (p.IsTokenType('(')) {
    p.NextToken();
    if (p.IsKeyword("SELECT")) {
      select_in_parentheses = true;
    } else {
      all_columns = false;
      do {
        ParseUpdateColumn();
      } while (p.SkipToken(','));
      if (!p.IsTokenType(')')) p.RaiseExpected(")");
      p.NextToken();
    }
  }
  if (all_columns) {
    // Every column of the table in its order.
    TUpdateField* field = new TUpdateField(this);
    UpdateColumns.push_back(field);
    p.MarkToken();
    TExpToken* node = p.NewToken();
    node->Kind = kKindColumn;
    node->Name = "*";
    node->Text = "*";
    field->ColumnNode = node;
    field->ColumnName = "*";
  }

  if (!select_in_parentheses && p.IsKeyword("VALUES")) {
    p.NextToken();
    if (!p.IsTokenType('(')) p.RaiseExpected("(");
    p.NextToken();
    UpdateValues.reserve(8);  // one block for a row of a few values, not one for each of them
    do {
      TUpdateValue* value = new TUpdateValue(this);
      UpdateValues.push_back(value);
      p.MarkStatementStart();
      // A constant alone, as most values are, is the operand that every level of the expression comes down
      // to: it is parsed as that operand straight away.
      value->ValueNode = p.IsLoneConstant() ? p.ParsePrimary(kAllowExtended | kAllowParameters)
                                            : p.ParseExpression(kAllowExtended | kAllowParameters);
      value->ValueText = p.GetStatementText();
      if (value->ValueText.size() > 255) value->ValueText = CutToBytes(value->ValueText, 255);
    } while (p.SkipToken(','));
    if (!p.IsTokenType(')')) p.RaiseExpected(")");
    p.NextToken();
  } else {
    if (!p.IsKeyword("SELECT")) p.RaiseExpected("VALUES or SELECT");
    // The SELECT becomes a subquery with a role of its own, so its tables and columns stay apart
    // from those of the INSERT. It is attached before it is parsed.
    TDataQuery* query = new TDataQuery(Owner);
    query->LiveResultWanted = 1;
    query->SubQueryRole = kRoleInsertSelect;
    AddSubQuery(query);
    ParseNestedQuery(query);
    // INSERT INTO t (SELECT ...): the parenthesis opened before SELECT closes after it.
    if (select_in_parentheses) {
      if (!p.IsTokenType(')')) p.RaiseExpected(")");
      p.NextToken();
    }
  }
  // A COMMIT clause after INSERT ... SELECT belongs to the INSERT, so the nested query must have
  // stopped in front of it.
  ParseCommitClause();
  ExpectEndOfStatement();
}

// The target gets its source table before SET is read. A FROM list must name it again first and
// may then add the tables whose columns the new values use.
void TDataQuery::ParseUpdate() {
  TExpressionParser& p = P();
  LiveResultWanted = 1;
  if (!p.IsNameToken()) p.RaiseExpected("table name");
  TSourceTable* target = NewSourceTable(p.GetLine(), p.GetColumn());
  const AnsiString target_reference = ParseTableName();
  target->SetTableName(target_reference);
  ParseCorrelationName(target, kUpdateTargetStops);
  p.ExpectKeyword("SET");
  p.NextToken();
  do {
    ParseUpdateColumn();
    if (!p.IsTokenType('=')) p.RaiseExpected("=");
    p.NextToken();
    TUpdateValue* value = new TUpdateValue(this);
    UpdateValues.push_back(value);
    p.MarkStatementStart();
    // Qualified names are allowed here, unlike in the VALUES of INSERT, because a value may come
    // from another table, as in SET b = u.c.
    value->ValueNode = p.ParseExpression(kAllowExtended | kAllowParameters | kAllowQualified);
    value->ValueText = CutToBytes(p.GetStatementText(), 255);
  } while (p.SkipToken(','));

  if (p.IsKeyword("FROM")) {
    p.NextToken();
    bool first = true;
    for (;;) {
      // Parentheses opened before the table are counted and handed to ParseJoins: FROM ((t JOIN
      // ... gives 2.
      Integer open = 0;
      while (p.SkipToken('(')) ++open;
      // The position is taken before ParseTableName moves on, so that the source table points at
      // its own name.
      const Integer line = p.GetLine();
      const Integer column = p.GetColumn();
      const AnsiString reference = ParseTableName();
      TSourceTable* table;
      if (first) {
        // The FROM list names the target again first.
        const AnsiString extension = p.TableDataExtension;
        // The comparison ignores case and the table file extension, so UPDATE t ... FROM T is
        // accepted.
        if (!AnsiSameText(StripFileExtension(reference, extension),
                          StripFileExtension(target_reference, extension))) {
          p.RaiseMessageAt("Expected UPDATE table name but instead found " + FLastNameText, FLastNameLine,
                           FLastNameColumn);
        }
        // The first table is the target itself and gets no second source table, so joins refer to
        // the rows being updated.
        table = target;
        AnsiString correlation;
        bool given = false;
        if (p.IsKeyword("AS")) {
          p.NextToken();
          if (!p.IsNameToken()) p.RaiseExpected("table correlation name");
          given = true;
        } else if (p.IsNameToken()) {
          // Without AS, a name counts as a correlation name unless it is a stop word: in FROM t x,
          // u it is x, in FROM t LEFT JOIN u there is none. It must match the name the target
          // already has.
          given = true;
          for (const char* word : kChangeTableStops) given = given && !p.IsKeyword(word);
        }
        if (given) {
          if (!AnsiSameText(p.GetTokenText(), target->CorrelationName)) {
            p.RaiseExpected("UPDATE table correlation name");
          }
          p.NextToken();
        }
        if (p.IsKeyword("EXCLUSIVE")) {
          target->Exclusive = 1;
          p.NextToken();
        }
      } else {
        table = NewSourceTable(line, column);
        table->SetTableName(reference);
        ParseCorrelationName(table, kChangeTableStops);
      }
      CheckDuplicateCorrelation(table);
      ParseJoins(open);
      first = false;
      if (!p.SkipToken(',')) break;
      // A comma joins tables just as JOIN does.
      JoinsPresent = 1;
    }
  }
  ParseChangeEnd();
}

// DELETE has no separate target clause: the table comes from an ordinary FROM list.
void TDataQuery::ParseDelete() {
  TExpressionParser& p = P();
  LiveResultWanted = 1;
  p.ExpectKeyword("FROM");
  p.NextToken();
  ParseFromList(kChangeTableStops);
  ParseChangeEnd();
}

// The order is fixed: with NOJOINOPTIMIZE written before COMMIT, the COMMIT is left over and the
// statement is refused.
void TDataQuery::ParseChangeEnd() {
  ParseWhere();
  ParseCommitClause();
  ParseJoinOptimizeOptions();
  ExpectEndOfStatement();
}

// The clause is optional, but COMMIT alone is an error. COMMIT INTERVAL 10 FLUSH sets the interval
// to 10 and the flush flag; COMMIT FLUSH sets the flag and leaves CommitIntervalGiven as it was.
void TDataQuery::ParseCommitClause() {
  TExpressionParser& p = P();
  if (!p.IsKeyword("COMMIT")) return;
  p.NextToken();
  if (p.IsKeyword("INTERVAL")) {
    p.NextToken();
    // An interval of 0 rows would never commit.
    if (p.IsTokenType(kTokenInteger) && p.GetTokenRawText().find_first_not_of('0') == AnsiString::npos) {
      p.RaiseInvalid();
    }
    CommitInterval = ExpectInteger();
    CommitIntervalGiven = 1;
    if (p.IsKeyword("FLUSH")) {
      CommitFlush = 1;
      p.NextToken();
    }
  } else if (p.IsKeyword("FLUSH")) {
    CommitFlush = 1;
    p.NextToken();
  } else {
    p.RaiseExpected("INTERVAL and/or FLUSH");
  }
}

void TDataQuery::ParseStartTransaction() {
  TExpressionParser& p = P();
  if (p.IsKeyword("WITH")) {
    p.NextToken();
    // A list left from an earlier parse is emptied and used again, so old names do not mix with
    // the new ones.
    if (TransactionTables) {
      TransactionTables->Clear();
    } else {
      TransactionTables = std::make_unique<TStringList>();
    }
    do {
      TransactionTables->Add(ParseTableName());
    } while (p.SkipToken(','));
  }
  ExpectEndOfStatement();
}

void TDataQuery::ParseRollback() {
  if (P().IsKeyword("WORK")) P().NextToken();
  ExpectEndOfStatement();
}

// FLUSH sets the same CommitFlush that the COMMIT clause of a change statement uses.
void TDataQuery::ParseCommit() {
  TExpressionParser& p = P();
  if (p.IsKeyword("WORK")) p.NextToken();
  if (p.IsKeyword("FLUSH")) {
    CommitFlush = 1;
    p.NextToken();
  }
  ExpectEndOfStatement();
}
