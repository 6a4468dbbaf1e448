// The statement dispatcher and the rules every statement shares: table references, correlation names, the
// end of the statement, and the SELECT grammar with its joins, grouping, ordering, set operations and
// trailing options. No word is reserved: a word is a keyword only where the grammar looks for it. The
// dispatcher and SELECT share their helpers closely, so they stay in one file.
#include <cstring>

#include "db/engine/data_engine.h"
#include "db/expr/exp_tree_ops.h"
#include "db/sql/sql_model.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

// These words end a table reference instead of becoming its correlation name. Without the list,
// WHERE in "FROM t WHERE a = 1" would be read as a name for t. A clause word that may follow a
// table directly belongs here.
const std::vector<const char*> kSelectTableStops = {
    "EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "ORDER", "GROUP", "HAVING",
    "TOP", "RANGE", "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "UNION", "INTERSECT", "EXCEPT"};
// After a joined table only EXCLUSIVE or ON can follow, so words such as ORDER or TOP remain
// usable as correlation names there.
const std::vector<const char*> kJoinedTableStops = {"EXCLUSIVE", "ON"};

bool IsJoinWord(const TExpressionParser& p) {
  return p.IsKeyword("JOIN") || p.IsKeyword("INNER") || p.IsKeyword("LEFT") || p.IsKeyword("RIGHT");
}

// A 32-bit integer constant node of the value, as the expression parser makes one.
TExpToken* IntegerConstant(Integer value, const AnsiString& text, TObject* owner) {
  TExpToken* node = new TExpToken;
  node->Kind = kKindConstant;
  node->DataType = kTypeInteger;
  node->Text = text;
  node->Owner = owner;
  node->SetDataSize(4);
  std::memcpy(node->Value(), &value, 4);
  return node;
}

// The value of an integer constant node; false when it is no integer or lies outside 1..65535, the range
// of a column position.
bool ColumnPositionOf(const TExpToken* node, Word& position) {
  // Every integer type is widened to 64 bits first, so that one range check serves them all.
  Int64 value = 0;
  switch (node->DataType) {
    case kTypeSmallInt: {
      SmallInt v;
      std::memcpy(&v, node->Value(), 2);
      value = v;
      break;
    }
    case kTypeWord: {
      Word v;
      std::memcpy(&v, node->Value(), 2);
      value = v;
      break;
    }
    case kTypeInteger: {
      Integer v;
      std::memcpy(&v, node->Value(), 4);
      value = v;
      break;
    }
    case kTypeLargeInt:
      std::memcpy(&value, node->Value(), 8);
      break;
    default:
      return false;
  }
  // The check must come before the cast: 65537 cut to a Word would become 1 and name the first
  // column.
  if (value < 1 || value > 65535) return false;
  position = static_cast<Word>(value);
  return true;
}

}  // namespace

// ---- shared pieces ----

size_t TDataQuery::TokenOffset() const {
  // Positions count lines as the scanner does (CR LF, CR or LF end a line, a lead byte takes the byte after
  // it whatever it is); the first line starts at the first column given, every later line at column 1.
  const AnsiString& source = P().GetSource();
  const Integer line = P().GetLine();
  size_t offset = 0;
  // The walk starts at the statement's place in the script, because the parser's line and column
  // are counted from there and not from 1:1.
  Integer current = Owner->FirstLine;
  Integer base = Owner->FirstColumn;
  while (current < line && offset < source.size()) {
    const char c = source[offset];
    if (c == '\r' || c == '\n') {
      // CR LF is one line end, so the LF is passed here and not counted as a second line.
      if (c == '\r' && offset + 1 < source.size() && source[offset + 1] == '\n') ++offset;
      ++current;
      base = 1;
      ++offset;
    } else {
      offset += CharLengthAt(source, offset);
    }
  }
  const Integer column = P().GetColumn();
  if (column > base) offset += static_cast<size_t>(column - base);
  // The limit keeps the result usable as a start for substr even when the position lies past the
  // text.
  return std::min(offset, source.size());
}

// Parser and verifier each hold the name that ends their messages, as in "... in SELECT SQL
// statement", so both must change together. The verifier is served first because the text is moved
// away into the parser.
void TDataQuery::SetKindText(AnsiString Text) {
  if (Owner->Verifier) Owner->Verifier->ContextName = Text;
  P().ContextName = std::move(Text);
}

// Parses Query as a child of this one, then puts back the current query, the node owner and the
// context name, whether or not the parse succeeds. Query should already be in one of its parent's
// lists, as ParseSetOperations arranges, so that a failed parse does not lose it.
void TDataQuery::ParseNestedQuery(TDataQuery* Query) {
  TExpressionParser& p = P();
  TDataQuery* saved_query = Owner->CurrentQuery;
  TObject* saved_owner = p.NodeOwner;
  const AnsiString saved_kind = p.ContextName;
  // The test stands before anything is changed, so a refusal has nothing to undo. It bounds the
  // recursion, which a long text of nested sub-queries could otherwise drive until the stack is
  // used up.
  if (Owner->QueryNesting >= kMaxParseNesting) {
    p.RaiseMessageAt("Expression nested too deeply", p.GetLine(), p.GetColumn());
  }
  ++Owner->QueryNesting;
  Owner->CurrentQuery = Query;
  // Nodes made from here on belong to the nested query and not to the one around it.
  p.NodeOwner = Query;
  try {
    Query->ParseStatement(this);
  } catch (...) {
    // The same steps as after a successful parse; without them a statement that failed inside a
    // sub-query would go on pointing at that sub-query.
    --Owner->QueryNesting;
    Owner->CurrentQuery = saved_query;
    p.NodeOwner = saved_owner;
    SetKindText(saved_kind);
    throw;
  }
  --Owner->QueryNesting;
  Owner->CurrentQuery = saved_query;
  p.NodeOwner = saved_owner;
  SetKindText(saved_kind);
}

void TDataQuery::ExpectEndOfStatement() {
  // The text after a ";" belongs to the next statement and is not scanned here.
  if (P().IsTokenType(';') || P().IsTokenType(kTokenEnd)) return;
  P().RaiseExpected("end of statement");
}

// Reads an unsigned integer up to 2147483647 and moves past it. On an error the token stays
// current.
Integer TDataQuery::ExpectInteger() {
  TExpressionParser& p = P();
  if (!p.IsTokenType(kTokenInteger)) p.RaiseExpected("Integer");
  const AnsiString text = p.GetTokenRawText();
  Int64 value = 0;
  for (char c : text) {
    // Checking after every digit also keeps the 64-bit sum from overflowing, however many digits
    // are written.
    value = value * 10 + (c - '0');
    // A number the 32-bit option cannot hold is no integer of this grammar.
    if (value > 0x7FFFFFFF) p.RaiseExpected("Integer");
  }
  p.NextToken();
  return static_cast<Integer>(value);
}

// Returns the value paired with the first keyword that matches and moves past that word.
// RaiseExpected does not return, so no value is needed after it.
Byte TDataQuery::ParseChoice(const char* What, std::initializer_list<std::pair<const char*, Byte>> Choices) {
  TExpressionParser& p = P();
  for (const auto& choice : Choices) {
    if (p.IsKeyword(choice.first)) {
      p.NextToken();
      return choice.second;
    }
  }
  p.RaiseExpected(What);
}

// Fills either the two names or the position, depending on what the node is, and leaves the others
// as the caller had them. "GROUP BY t.a" gives names, "GROUP BY 2" gives position 2.
void TDataQuery::ReadColumnOrPosition(TExpToken* Node, AnsiString& ColumnName, AnsiString& TableName,
                                      Word& Position) {
  Owner->Verifier->CheckColumnOrConstant(Node);
  if (Node->Kind == kKindColumn) {
    ColumnName = Node->Name;
    TableName = Node->TableName;
    return;
  }
  Owner->Verifier->CheckInteger(Node, false);
  // A position outside 1..65535 is kept as 0, which names no result column.
  if (!ColumnPositionOf(Node, Position)) Position = 0;
}

// Only the first word is optional. If it is absent nothing is consumed and the result is false;
// once it is found, a missing later word is an error, as in ORDER without BY.
bool TDataQuery::SkipKeywords(std::initializer_list<const char*> Words) {
  TExpressionParser& p = P();
  bool first = true;
  for (const char* word : Words) {
    if (first && !p.IsKeyword(word)) return false;
    if (!first) p.ExpectKeyword(word);
    p.NextToken();
    first = false;
  }
  return true;
}

// Returns 1 for descending and 0 for ascending; with no direction word nothing is consumed and
// ascending applies.
Byte TDataQuery::ParseDirection() {
  TExpressionParser& p = P();
  if (p.IsKeyword("ASC") || p.IsKeyword("ASCENDING")) {
    p.NextToken();
    return 0;
  }
  if (p.IsKeyword("DESC") || p.IsKeyword("DESCENDING")) {
    p.NextToken();
    return 1;
  }
  return 0;
}

// The two words are accepted in this order only.
void TDataQuery::ParseJoinOptimizeOptions() {
  TExpressionParser& p = P();
  if (p.IsKeyword("NOJOINOPTIMIZE")) {
    NoJoinOptimize = 1;
    p.NextToken();
  }
  if (p.IsKeyword("JOINOPTIMIZECOSTS")) {
    JoinOptimizeCosts = 1;
    p.NextToken();
  }
}

// Reads a name, or a database and a name joined by a backslash, and returns them as one reference
// for SetTableName to split.
AnsiString TDataQuery::ParseTableName() {
  TExpressionParser& p = P();
  if (!p.IsNameToken()) p.RaiseExpected("table name");
  AnsiString name = p.GetTokenText();
  FLastNameText = p.GetTokenRawText();
  FLastNameLine = p.GetLine();
  FLastNameColumn = p.GetColumn();
  p.NextToken();
  if (p.IsTokenType('\\')) {
    p.NextToken();
    if (!p.IsNameToken()) p.RaiseExpected("table name");
    name += "\\" + p.GetTokenText();
    // For a two-part reference the remembered text and position are those of the table, replacing
    // those of the database.
    FLastNameText = p.GetTokenRawText();
    FLastNameLine = p.GetLine();
    FLastNameColumn = p.GetColumn();
    p.NextToken();
  }
  return CutToBytes(name, 255);
}

TSourceTable* TDataQuery::NewSourceTable(Integer Line, Integer Column) {
  TSourceTable* table = new TSourceTable(this);
  // The table enters the list before its name is read, so the query already holds it if the name
  // turns out to be wrong. Numbers start at 1, since the size is taken after the insertion.
  SourceTables.push_back(table);
  table->TableNumber = static_cast<Word>(SourceTables.size());
  table->Line = Line;
  table->Column = Column;
  return table;
}

// After AS any name is taken, even a stop word. Without AS a stop word is left for the caller: "t
// LEFT JOIN u" starts a join, while "t AS left" names the table.
void TDataQuery::ParseCorrelationName(TSourceTable* Table, const std::vector<const char*>& Stops) {
  TExpressionParser& p = P();
  if (p.IsKeyword("AS")) {
    p.NextToken();
    if (!p.IsNameToken()) p.RaiseExpected("table correlation name");
    Table->SetCorrelationName(p.GetTokenText());
    p.NextToken();
  } else if (p.IsNameToken()) {
    bool stop = false;
    for (const char* word : Stops) stop = stop || p.IsKeyword(word);
    if (!stop) {
      Table->SetCorrelationName(p.GetTokenText());
      p.NextToken();
    }
  }
  if (p.IsKeyword("EXCLUSIVE")) {
    Table->Exclusive = 1;
    p.NextToken();
  }
}

// Compares without regard to case and reports the position of the earlier table, not of the one
// just read. In "SELECT a FROM t, t" starting at column 7 that is column 21. The database plays no
// part, so tables of the same name from two databases need a correlation name.
void TDataQuery::CheckDuplicateCorrelation(const TSourceTable* Table) const {
  for (const TSourceTable* other : SourceTables) {
    // The new table is already in the list and must not be compared with itself.
    if (other == Table || !AnsiSameText(other->CorrelationName, Table->CorrelationName)) continue;
    P().RaiseMessageAt("Duplicate table or table correlation name " + Table->CorrelationName, other->Line,
                       other->Column);
  }
}

// ---- the dispatcher ----

void TDataQuery::ParseStatement(TDataQuery* NewParent) {
  // An executed query keeps the state it has; not even its parent is changed.
  if (Executed) return;
  TExpressionParser& p = P();
  Parent = NewParent;
  if (p.IsTokenType('(')) {
    p.NextToken();
    p.MarkStatementStart();
    p.MarkExpressionStart();
    // The start of the text and the owner's mark offset are taken right where the parser sets its
    // expression mark, because the end of the text is later worked out as that offset plus a
    // length counted from the mark.
    FTextStart = Owner->ExpressionMarkOffset = TokenOffset();
    Parenthesised = 1;
    p.ExpectKeyword("SELECT");
    StatementKind = kStatementSelect;
  } else {
    p.MarkStatementStart();
    p.MarkExpressionStart();
    FTextStart = Owner->ExpressionMarkOffset = TokenOffset();
    // A member of UNION, INTERSECT or EXCEPT can only be a query.
    if (SetOperation != kSetNone) p.ExpectKeyword("SELECT");
    if (p.IsKeyword("SELECT")) {
      StatementKind = kStatementSelect;
    } else if (p.IsKeyword("INSERT")) {
      StatementKind = kStatementInsert;
    } else if (p.IsKeyword("UPDATE")) {
      StatementKind = kStatementUpdate;
    } else if (p.IsKeyword("DELETE")) {
      StatementKind = kStatementDelete;
    } else if (p.IsKeyword("CREATE")) {
      p.NextToken();
      // The deciding word stays the current token in each of these branches; the shared step after
      // the dispatch moves past it.
      if (p.IsKeyword("TABLE")) {
        StatementKind = kStatementCreateTable;
      } else if (p.IsKeyword("INDEX")) {
        StatementKind = kStatementCreateIndex;
      } else if (p.IsKeyword("UNIQUE")) {
        // A NOCASE or INDEX that follows UNIQUE is left for ParseCreateIndex.
        StatementKind = kStatementCreateIndex;
        UniqueIndex = 1;
      } else if (p.IsKeyword("NOCASE")) {
        StatementKind = kStatementCreateIndex;
        NoCaseIndex = 1;
      } else {
        p.RaiseExpected("TABLE, INDEX, UNIQUE, or NOCASE");
      }
    } else if (p.IsKeyword("ALTER") || p.IsKeyword("EMPTY") || p.IsKeyword("OPTIMIZE") || p.IsKeyword("EXPORT") ||
               p.IsKeyword("IMPORT") || p.IsKeyword("VERIFY") || p.IsKeyword("REPAIR") ||
               p.IsKeyword("UPGRADE") || p.IsKeyword("RENAME")) {
      static const struct {
        const char* word;
        Byte kind;
      } kTableStatements[] = {{"ALTER", kStatementAlterTable},     {"EMPTY", kStatementEmptyTable},
                              {"OPTIMIZE", kStatementOptimizeTable}, {"EXPORT", kStatementExportTable},
                              {"IMPORT", kStatementImportTable},   {"VERIFY", kStatementVerifyTable},
                              {"REPAIR", kStatementRepairTable},   {"UPGRADE", kStatementUpgradeTable},
                              {"RENAME", kStatementRenameTable}};
      // The kind must be looked up before the next step, since IsKeyword tests the current token.
      for (const auto& entry : kTableStatements) {
        if (p.IsKeyword(entry.word)) StatementKind = entry.kind;
      }
      p.NextToken();
      p.ExpectKeyword("TABLE");
    } else if (p.IsKeyword("DROP")) {
      p.NextToken();
      if (p.IsKeyword("TABLE")) {
        StatementKind = kStatementDropTable;
      } else if (p.IsKeyword("INDEX")) {
        StatementKind = kStatementDropIndex;
      } else {
        p.RaiseExpected("TABLE or INDEX");
      }
    } else if (p.IsKeyword("START")) {
      p.NextToken();
      p.ExpectKeyword("TRANSACTION");
      StatementKind = kStatementStartTransaction;
    } else if (p.IsKeyword("ROLLBACK")) {
      StatementKind = kStatementRollback;
    } else if (p.IsKeyword("COMMIT")) {
      StatementKind = kStatementCommit;
    } else {
      p.RaiseExpected(
          "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, "
          "VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT");
    }
  }
  // Each branch above stops on its last keyword. Moving past it here completes the statement's
  // name, so "create unique" in the source gives the context "CREATE UNIQUE SQL statement".
  p.NextToken();
  AnsiString kind = AnsiUpperCase(p.GetStatementText());
  kind += " SQL statement";
  SetKindText(std::move(kind));
  switch (StatementKind) {
    case kStatementSelect:
      ParseSelect();
      break;
    case kStatementInsert:
      ParseInsert();
      break;
    case kStatementUpdate:
      ParseUpdate();
      break;
    case kStatementDelete:
      ParseDelete();
      break;
    case kStatementCreateTable:
      ParseCreateTable();
      break;
    case kStatementAlterTable:
      ParseAlterTable();
      break;
    case kStatementCreateIndex:
      ParseCreateIndex();
      break;
    case kStatementDropIndex:
      ParseDropIndex();
      break;
    case kStatementOptimizeTable:
      ParseOptimizeTable();
      break;
    case kStatementExportTable:
      ParseExportImport(false);
      break;
    case kStatementImportTable:
      ParseExportImport(true);
      break;
    case kStatementRenameTable:
      ParseRenameTable();
      break;
    case kStatementStartTransaction:
      ParseStartTransaction();
      break;
    case kStatementRollback:
      ParseRollback();
      break;
    case kStatementCommit:
      ParseCommit();
      break;
    default:
      // DROP TABLE, EMPTY, VERIFY, REPAIR and UPGRADE arrive here.
      ParseSimpleTableStatement();
      break;
  }
  // The text runs to the end of the last token; a nested query may have moved the parser's mark since.
  const size_t end = Owner->ExpressionMarkOffset + p.GetExpressionTextLength();
  StatementText = end > FTextStart ? p.GetSource().substr(FTextStart, end - FTextStart) : AnsiString();
}

// ---- SELECT ----

void TDataQuery::ParseSelect() {
  TExpressionParser& p = P();
  // SELECT @@IDENTITY reaches the parser as two separate @ tokens. It takes no FROM or any other
  // clause, hence the early return.
  if (p.IsTokenType('@')) {
    p.NextToken();
    if (!p.IsTokenType('@')) p.RaiseExpected("@");
    p.NextToken();
    p.ExpectKeyword("IDENTITY");
    p.NextToken();
    SelectIdentity = 1;
    ExpectEndOfStatement();
    return;
  }
  if (p.IsKeyword("ALL")) p.NextToken();
  if (p.IsKeyword("DISTINCT")) {
    Distinct = 1;
    p.NextToken();
  }
  ParseSelectList();
  if (p.IsKeyword("INTO")) {
    // Only the outermost query may write its result to a table.
    if (Parent) p.RaiseInvalid();
    p.NextToken();
    TargetTableName = ParseTableName();
  }
  p.ExpectKeyword("FROM");
  p.NextToken();
  if (SubQueryRole == kRoleInsertSelect) {
    std::vector<const char*> stops = kSelectTableStops;
    // In an INSERT with a SELECT, a COMMIT after the last table belongs to the INSERT and must not
    // become that table's correlation name. The shared list is copied so that other queries can
    // still use the word as a name.
    stops.push_back("COMMIT");
    ParseFromList(stops);
  } else {
    ParseFromList(kSelectTableStops);
  }
  ParseWhere();
  ParseGroupBy();
  ParseHaving();
  // A member of a set operation has no order of its own; an ORDER BY after it is left for the
  // query that leads the chain.
  if (SetOperation == kSetNone) ParseOrderBy();
  ParseQueryOptions();
  if (Parenthesised) {
    if (!p.IsTokenType(')')) p.RaiseExpected(")");
    p.NextToken();
  }
  // Members do not look for further set operations. The leading query's loop collects them all, so
  // "a UNION b EXCEPT c" gives two members side by side and not one inside the other.
  if (SetOperation != kSetNone) return;
  // An explicit ORDER BY closes the query, so a UNION after it is not read. The implicit order of
  // a sub-query must not have that effect.
  if (!OrderByPresent || OrderByImplicit) ParseSetOperations();
  // A nested query stops at the token that ends it and leaves that token for its caller.
  if (!Parent) ExpectEndOfStatement();
}

void TDataQuery::ParseSelectList() {
  TExpressionParser& p = P();
  do {
    TResultField* field = new TResultField(this);
    // The column is stored before its expression is parsed, so the query still owns it if parsing
    // fails.
    ResultColumns.push_back(field);
    p.MarkStatementStart();
    field->ExpressionNode = p.ParseExpression(kAllowAggregates | kAllowStar | kAllowExtended | kAllowQualified);
    // The text is taken before the alias is read, so it covers the expression alone.
    const AnsiString text = CutToBytes(p.GetStatementText(), 255);
    TExpToken* node = field->ExpressionNode;
    if (p.IsKeyword("AS")) {
      p.NextToken();
      // After AS even FROM or INTO can be the alias; without AS these two words end the column.
      field->AliasNode = p.ParsePrimary(kAllowQualified);
    } else if (p.IsNameToken() && !p.IsKeyword("INTO") && !p.IsKeyword("FROM")) {
      field->AliasNode = p.ParsePrimary(kAllowQualified);
    }
    if (field->AliasNode) {
      Owner->Verifier->CheckColumn(field->AliasNode);
      field->DisplayName = field->AliasNode->Name;
      // Zero records that the display name was given in the statement and not derived from the
      // column.
      field->DefaultDisplayName = 0;
    }
    if (node->Kind == kKindColumn) {
      field->ExpressionText = text;
      field->TableName = node->TableName;
      field->SetName(node->Name);
    } else if (HasAggregate(node)) {
      // A lone SUM(a) turns the column itself into an aggregate. SUM(a) * 2 stays an expression,
      // and ExtractAggregates moves its SUM(a) into a hidden column.
      if (node->Kind == kKindFunction && IsAggregateCode(node->Code)) {
        SetAggregateKind(field, node, text);
      } else {
        field->IsExpression = 1;
        field->IsAggregate = 1;
        field->ExpressionText = text;
        HasCalculatedColumns = 1;
        HasAggregateExpressions = 1;
        ExtractAggregates(field, node);
      }
    } else {
      field->IsExpression = 1;
      field->ExpressionText = text;
      HasCalculatedColumns = 1;
    }
  } while (p.SkipToken(','));
  // Set only when a plain star is the whole list; "SELECT *, a" does not count.
  SelectStar = ResultColumns.size() == 1 && ResultColumns.front()->ColumnName == "*" &&
                       !ResultColumns.front()->IsExpression && !ResultColumns.front()->IsAggregate
                   ? 1
                   : 0;
}

void TDataQuery::ParseFromList(const std::vector<const char*>& Stops) {
  TExpressionParser& p = P();
  for (;;) {
    // Opening parentheses are only counted here, and ParseJoins takes the closing ones off the
    // same count. No tree of the grouping is kept.
    Integer open = 0;
    while (p.SkipToken('(')) ++open;
    TSourceTable* table = NewSourceTable(p.GetLine(), p.GetColumn());
    table->SetTableName(ParseTableName());
    ParseCorrelationName(table, Stops);
    CheckDuplicateCorrelation(table);
    ParseJoins(open);
    if (!p.SkipToken(',')) break;
    // Tables separated by commas count as joined, just like those with a JOIN word.
    JoinsPresent = 1;
  }
}

void TDataQuery::ParseJoins(Integer& OpenParentheses) {
  TExpressionParser& p = P();
  if (!p.IsTokenType(kTokenIdentifier) || !IsJoinWord(p)) return;
  while (IsJoinWord(p)) {
    Byte type = kJoinInner;
    if (p.IsKeyword("JOIN")) {
      p.NextToken();
    } else {
      if (p.IsKeyword("LEFT")) type = kJoinLeftOuter;
      if (p.IsKeyword("RIGHT")) type = kJoinRightOuter;
      p.NextToken();
      // OUTER is optional after LEFT and RIGHT; after INNER it is refused by the check for JOIN
      // that follows.
      if (type != kJoinInner && p.IsKeyword("OUTER")) p.NextToken();
      p.ExpectKeyword("JOIN");
      p.NextToken();
    }
    JoinsPresent = 1;
    TSourceTable* table = NewSourceTable(p.GetLine(), p.GetColumn());
    table->SetTableName(ParseTableName());
    // The shorter stop list applies, since ON has to come next.
    ParseCorrelationName(table, kJoinedTableStops);
    CheckDuplicateCorrelation(table);
    p.ExpectKeyword("ON");
    p.NextToken();
    // An ON condition may hold parameters, but neither aggregates nor sub-queries are allowed by
    // these flags.
    TExpToken* condition = p.ParseExpression(kAllowExtended | kAllowParameters | kAllowQualified);
    // The join is created only after its condition has been parsed, so an error in the condition
    // leaves no unlisted object behind.
    TJoinExpression* join = new TJoinExpression(this);
    join->JoinType = type;
    join->JoinedTable = table;
    join->Condition = condition;
    JoinExpressions.push_back(join);
    // In "((t JOIN u ON t.a = u.a) JOIN v ON u.b = v.b)" the count goes from 2 to 1 after the
    // first condition and to 0 after the second. At 0 a further parenthesis is left alone, because
    // it may close the sub-query around this list.
    while (OpenParentheses > 0 && p.IsTokenType(')')) {
      p.NextToken();
      --OpenParentheses;
    }
  }
  if (p.IsKeyword("FULL")) p.RaiseInvalid();
  if (OpenParentheses > 0) p.RaiseExpected(")");
}

void TDataQuery::ParseWhere() {
  TExpressionParser& p = P();
  if (!p.IsKeyword("WHERE")) return;
  p.NextToken();
  WherePresent = 1;
  // Sub-queries are allowed here, unlike in the ON and HAVING conditions; aggregates are not,
  // since grouping comes after the rows are chosen.
  WhereExpression =
      p.ParseExpression(kAllowExtended | kAllowParameters | kAllowSubSelects | kAllowQualified);
}

void TDataQuery::ParseGroupBy() {
  TExpressionParser& p = P();
  if (!p.IsKeyword("GROUP")) return;
  p.NextToken();
  p.ExpectKeyword("BY");
  p.NextToken();
  GroupByPresent = 1;
  do {
    TGroupByField* item = new TGroupByField(this);
    GroupByFields.push_back(item);
    p.MarkStatementStart();
    // An item is a single primary and not a full expression, so it has to be a column or a
    // position.
    item->ItemNode = p.ParsePrimary(kAllowQualified);
    item->ItemText = CutToBytes(p.GetStatementText(), 255);
    ReadColumnOrPosition(item->ItemNode, item->ColumnName, item->TableName, item->ColumnPosition);
  } while (p.SkipToken(','));
}

void TDataQuery::ParseHaving() {
  TExpressionParser& p = P();
  if (!p.IsKeyword("HAVING")) return;
  p.NextToken();
  HavingPresent = 1;
  HavingGiven = 1;
  // HAVING works on grouped rows, so aggregates are allowed here.
  HavingExpression = p.ParseExpression(kAllowAggregates | kAllowExtended | kAllowQualified);
}

// May run twice for the query that leads a set operation: once after its own HAVING and again
// after the last member, where the order applies to the combined result.
void TDataQuery::ParseOrderBy() {
  TExpressionParser& p = P();
  if (SkipKeywords({"ORDER", "BY"})) {
    if (OrderByImplicit) {
      // An explicit order of a combined sub-query result replaces the implicit one.
      for (TOrderByField* item : OrderByFields) delete item;
      OrderByFields.clear();
      OrderByImplicit = 0;
    }
    OrderByPresent = 1;
    do {
      TOrderByField* item = new TOrderByField(this);
      OrderByFields.push_back(item);
      p.MarkStatementStart();
      item->ItemNode = p.ParsePrimary(kAllowQualified);
      item->Descending = ParseDirection();
      // Taken after the direction word, so the text of a descending item reads "a DESC".
      item->ItemText = CutToBytes(p.GetStatementText(), 255);
      ReadColumnOrPosition(item->ItemNode, item->ColumnName, item->TableName, item->ColumnPosition);
    } while (p.SkipToken(','));
    // NOCASE stands once after the last item and applies to the whole list.
    if (p.IsKeyword("NOCASE")) {
      OrderByNoCase = 1;
      p.NextToken();
    }
  } else if (SubQueryRole == kRoleExpression && !OrderByPresent) {
    // A sub-query of an expression is ordered on its first column, so that IN can search its result.
    OrderByPresent = 1;
    // The flag lets set operations still follow and lets a later ORDER BY replace this item. As
    // OrderByPresent is now set as well, a second call without ORDER BY adds no second item.
    OrderByImplicit = 1;
    OrderByNoCase = 0;
    TOrderByField* item = new TOrderByField(this);
    OrderByFields.push_back(item);
    item->ItemText = "1";
    item->ItemNode = IntegerConstant(1, "1", this);
    item->ColumnPosition = 1;
  }
}

// The options are read in a fixed order, each at most once. One that is out of place stays unread
// for whatever check comes next.
void TDataQuery::ParseQueryOptions() {
  TExpressionParser& p = P();
  if (p.IsKeyword("TOP")) {
    p.NextToken();
    TopCount = ExpectInteger();
  }
  if (p.IsKeyword("LOCALE")) ParseLocale();
  if (p.IsKeyword("ENCRYPTED")) ParseEncrypted();
  ParseJoinOptimizeOptions();
}

void TDataQuery::ParseLocale() {
  TExpressionParser& p = P();
  p.NextToken();
  TDataEngine* engine = DataEngine();
  if (p.IsKeyword("CODE")) {
    p.NextToken();
    if (!p.IsTokenType(kTokenInteger)) p.RaiseExpected("locale code");
    const AnsiString text = p.GetTokenRawText();
    Int64 value = 0;
    for (char c : text) {
      value = value * 10 + (c - '0');
      // Codes are unsigned 32-bit numbers, so the limit is higher than in ExpectInteger; testing
      // inside the loop again prevents overflow.
      if (value > 0xFFFFFFFFLL) p.RaiseExpected("locale code");
    }
    const LongWord id = static_cast<LongWord>(value);
    // Code 0 is accepted even without an engine; any other code needs an engine that knows it.
    if (id != 0 && !(engine && engine->IsValidLocaleId(id))) p.RaiseExpected("locale code");
    LocaleId = id;
  } else {
    if (!p.IsNameToken() || !engine || !engine->LocaleNameExists(p.GetTokenText())) {
      p.RaiseExpected("locale constant");
    }
    LocaleId = engine->GetLocaleId(p.GetTokenText());
  }
  // The code or name stays current until here, so that an error raised above points at it.
  p.NextToken();
  // Set apart from the id because "LOCALE CODE 0" would otherwise look like a missing clause.
  LocaleGiven = 1;
}

void TDataQuery::ParseEncrypted() {
  TExpressionParser& p = P();
  p.NextToken();
  p.ExpectKeyword("WITH");
  p.NextToken();
  if (!p.IsStringToken()) p.RaiseExpected("String");
  Password = CutToBytes(p.GetTokenText(), 255);
  // An empty password turns encryption off, while EncryptedGiven still records that the clause was
  // written.
  Encrypted = Password.empty() ? 0 : 1;
  EncryptedGiven = 1;
  p.NextToken();
}

void TDataQuery::ParseSetOperations() {
  TExpressionParser& p = P();
  bool any = false;
  while (p.IsKeyword("UNION") || p.IsKeyword("INTERSECT") || p.IsKeyword("EXCEPT")) {
    Byte operation = p.IsKeyword("UNION") ? kSetUnion : p.IsKeyword("INTERSECT") ? kSetIntersect : kSetExcept;
    p.NextToken();
    if (p.IsKeyword("ALL")) {
      // This relies on the ALL form of each operation having the value right after its plain form;
      // the constants must keep that order.
      ++operation;
      p.NextToken();
    } else if (p.IsKeyword("DISTINCT")) {
      p.NextToken();
    }
    TDataQuery* member = new TDataQuery(Owner);
    member->LiveResultWanted = 1;
    // The operation must be set before parsing, since ParseStatement and ParseSelect test it to
    // allow only a query and to leave ORDER BY alone.
    member->SetOperation = operation;
    // Added before it is parsed, so that a failure inside the member leaves it with its owner.
    AddSetQuery(member);
    ParseNestedQuery(member);
    any = true;
  }
  // Without a member, ParseSelect has already read the order and the options, and nothing is left
  // to read.
  if (!any) return;
  ParseOrderBy();
  // Options after the combined ORDER BY go to this leading query. Those written directly after a
  // member's last clause have already been read by that member.
  ParseQueryOptions();
}
