// The statements that define and maintain tables: CREATE and ALTER TABLE with their column definitions,
// constraints and table options, CREATE and DROP INDEX, and the maintenance statements (EMPTY, OPTIMIZE,
// EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, DROP and RENAME TABLE).
#include <cstring>

#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_evaluator.h"
#include "db/sql/sql_model.h"
#include "platform/rtl/format.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

// The words that end a CREATE TABLE column list (besides ")").
const char* const kColumnListEnds[] = {"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE", "TEXT",
                                       "DESCRIPTION", "BLOB", "LOCALE", "ENCRYPTED", "USER"};

// The words that may follow a REDEFINE column where no new name stands.
const char* const kRedefineFollowers[] = {
    "AT",      "DESCRIPTION", "NOT",   "NULLABLE", "DEFAULT", "MIN",   "MINIMUM", "MAX",
    "MAXIMUM", "CHARCASE",    "COMPRESS", "TEXT",  "STOP",    "SPACE", "INCLUDE", "INDEX",
    "BLOB",    "LOCALE",      "ENCRYPTED", "USER", "LAST",    "NOBACKUP"};

// The array size is deduced, so a word can be added to a list without a count to keep in step. The
// token is tested but not passed.
template <size_t N>
bool IsOneOf(const TExpressionParser& p, const char* const (&words)[N]) {
  for (const char* word : words) {
    if (p.IsKeyword(word)) return true;
  }
  return false;
}

// Tells ADD PRIMARY KEY from ADD of a column. ParseAlterTable asks before it passes the word
// COLUMN, so ADD COLUMN leads to a column whatever its name.
bool IsIndexChangeWord(const TExpressionParser& p) {
  return p.IsKeyword("CONSTRAINT") || p.IsKeyword("PRIMARY") || p.IsKeyword("UNIQUE") || p.IsKeyword("NOCASE");
}

}  // namespace

// ---- common pieces ----

void TDataQuery::ParseTargetTable() { TargetTableName = ParseTableName(); }

// The definition joins the list before it is parsed, so the query holds it if the parsing raises,
// and the list keeps the order of the statement.
TCreateField* TDataQuery::NewColumnDefinition() {
  TCreateField* field = new TCreateField(this);
  ColumnDefinitions.push_back(field);
  return field;
}

// Line and Column mark where the clause begins, both for the limit error and for the definition
// itself.
TCreateIndex* TDataQuery::NewIndexDefinition(Integer Line, Integer Column) {
  // The definition table holds the primary index and the secondary indexes.
  if (StatementKind == kStatementCreateTable &&
      IndexDefinitions.size() >= static_cast<size_t>(kMaxSecondaryIndexes) + 1) {
    P().RaiseMessageAt(Format("Maximum number of secondary indexes (%d) exceeded", {kMaxSecondaryIndexes}), Line,
                       Column);
  }
  TCreateIndex* index = new TCreateIndex(this);
  IndexDefinitions.push_back(index);
  index->Line = Line;
  index->Column = Column;
  return index;
}

// Runs once for a column and a second time for the new name of a REDEFINE; whether ColumnNode is
// already set tells the two apart. For REDEFINE b d VARCHAR(30) the first call stores b without a
// type, the second stores d in NewNameNode together with the type.
void TDataQuery::ParseColumnDefinition(TCreateField* Field, bool TypeRequired) {
  TExpressionParser& p = P();
  p.MarkStatementStart();
  TExpToken* node = p.ParsePrimary(0);
  if (Field->ColumnNode) {
    Field->NewNameNode = node;
  } else {
    Field->ColumnNode = node;
  }
  Owner->Verifier->CheckColumn(node);
  if (node == Field->ColumnNode) Field->ColumnName = node->Name;
  // Where the type is optional and absent, the type fields keep what they had.
  if (p.ParseDataType(node, 0, !TypeRequired)) {
    Owner->Verifier->CheckTypeSize(node);
    Field->DataType = node->DataType;
    Field->SubType = node->SubType;
    if (node->DataType == kTypeString) {
      // The data size of a string counts one byte beyond its declared length: 31 gives Size 30.
      // Byte types have no such extra byte and keep the whole size.
      Field->Size = static_cast<Word>(node->DataSize() - 1);
    } else if (node->DataType == kTypeBcd) {
      Field->Scale = node->Scale;
    } else if (node->DataType == kTypeBytes || node->DataType == kTypeVarBytes) {
      Field->Size = static_cast<Word>(node->DataSize());
    }
  }
  // A second call writes over the text of the first, so a renamed column keeps the text of its new
  // name and type.
  Field->DefinitionText = CutToBytes(p.GetStatementText(), 255);
  if (Field->Redefine && node == Field->NewNameNode) Field->NewColumnName = node->Name;
}

// Accepts a single constant, not an expression: a listed keyword, a string or a number that may
// have a sign. The result is text and is not computed here: -5 comes as two tokens and is returned
// as "-5". What is only the wording of the error.
AnsiString TDataQuery::ParseConstraintValue(const char* What) {
  TExpressionParser& p = P();
  const bool word = p.IsKeyword("CURRENT_DATE") || p.IsKeyword("CURRENT_TIME") ||
                    p.IsKeyword("CURRENT_TIMESTAMP") || p.IsKeyword("CURRENT_GUID") || p.IsKeyword("TRUE") ||
                    p.IsKeyword("FALSE");
  const bool sign = p.IsTokenType('-') || p.IsTokenType('+');
  if (!word && !sign && !p.IsStringToken() && !p.IsTokenType(kTokenInteger) && !p.IsTokenType(kTokenReal)) {
    p.RaiseExpected(What);
  }
  AnsiString value;
  if (sign) {
    value = p.GetTokenRawText();
    p.NextToken();
  }
  value += p.GetTokenText();
  p.NextToken();
  return CutToBytes(value, 255);
}

// Each clause is optional, but the order is fixed, and one written too early is left for the
// caller to refuse. The Given flags tell a clause that was written from a default: NULLABLE sets
// Required to 0 and RequiredGiven to 1, while silence leaves both alone.
void TDataQuery::ParseColumnAttributes(TCreateField* Field) {
  TExpressionParser& p = P();
  if (p.IsKeyword("DESCRIPTION")) {
    p.NextToken();
    Field->Description = CutToBytes(p.GetTokenText(), 255);
    Field->DescriptionGiven = 1;
    p.NextToken();
  }
  if (SkipKeywords({"NOT", "NULL"})) {
    Field->Required = 1;
    Field->RequiredGiven = 1;
  } else if (p.IsKeyword("NULLABLE")) {
    p.NextToken();
    Field->Required = 0;
    Field->RequiredGiven = 1;
  }
  const bool primary = p.IsKeyword("PRIMARY");
  if (primary || p.IsKeyword("UNIQUE")) {
    // A key written at the column becomes an index definition with one field, the same form a
    // table constraint takes, and counts towards the same limit. A UNIQUE index takes the name of
    // its column; a primary key gets no name here.
    TCreateIndex* index = NewIndexDefinition(p.GetLine(), p.GetColumn());
    p.NextToken();
    if (primary) {
      p.ExpectKeyword("KEY");
      p.NextToken();
    } else {
      index->Unique = 1;
      index->IndexName = Field->ColumnName;
    }
    TCreateIndexField* item = new TCreateIndexField(index);
    index->Fields.push_back(item);
    // The index item gets a node of its own without arguments, so the column definition and the
    // index do not hold the same node.
    TExpToken* copy = new TExpToken;
    copy->Assign(*Field->ColumnNode);
    copy->Arguments.clear();
    copy->Line = Field->ColumnNode->Line;
    copy->Column = Field->ColumnNode->Column;
    item->ColumnNode = copy;
    item->ColumnName = Field->ColumnName;
    item->ColumnText = copy->Text;
  }
  if (p.IsKeyword("DEFAULT")) {
    p.NextToken();
    Field->DefaultText = ParseConstraintValue("default expression");
    Field->DefaultGiven = 1;
  }
  if (p.IsKeyword("MIN") || p.IsKeyword("MINIMUM")) {
    p.NextToken();
    Field->MinimumText = ParseConstraintValue("minimum expression");
    Field->MinimumGiven = 1;
  }
  if (p.IsKeyword("MAX") || p.IsKeyword("MAXIMUM")) {
    p.NextToken();
    Field->MaximumText = ParseConstraintValue("maximum expression");
    Field->MaximumGiven = 1;
  }
  if (p.IsKeyword("CHARCASE")) {
    p.NextToken();
    Field->CharCase = ParseChoice("UPPER, LOWER, or NOCHANGE",
                                  {{"UPPER", fcUpperCase}, {"LOWER", fcLowerCase}, {"NOCHANGE", fcNoChange}});
    Field->CaseGiven = 1;
  }
  if (p.IsKeyword("COMPRESS")) {
    p.NextToken();
    Field->CompressionLevel = static_cast<Byte>(ExpectInteger());
    Field->CompressionGiven = 1;
  }
}

// ---- index definitions ----

void TDataQuery::ParseIndexFlags(TCreateIndex* Index) {
  TExpressionParser& p = P();
  if (p.IsKeyword("UNIQUE")) {
    Index->Unique = 1;
    p.NextToken();
  }
  if (p.IsKeyword("NOCASE")) {
    Index->NoCase = 1;
    p.NextToken();
  }
}

// Only the text index passes AllowEmpty. For other indexes "()" fails, since a column has to
// follow the parenthesis.
void TDataQuery::ParseIndexColumns(TCreateIndex* Index, bool AllowEmpty) {
  TExpressionParser& p = P();
  if (!p.IsTokenType('(')) p.RaiseExpected("(");
  p.NextToken();
  if (AllowEmpty && p.SkipToken(')')) return;
  do {
    // Tested before the column is read, so the error points at the first column too many.
    if (Index->Fields.size() >= static_cast<size_t>(kMaxIndexFields)) {
      p.RaiseMessageAt(Format("Maximum number of index columns (%d) exceeded", {kMaxIndexFields}), p.GetLine(),
                       p.GetColumn());
    }
    TCreateIndexField* item = new TCreateIndexField(Index);
    Index->Fields.push_back(item);
    p.MarkStatementStart();
    item->ColumnNode = p.ParsePrimary(0);
    // The direction is read before the text is taken, so ColumnText holds "a DESC" while
    // ColumnName holds just a.
    item->Descending = ParseDirection();
    item->ColumnText = CutToBytes(p.GetStatementText(), 255);
    Owner->Verifier->CheckColumn(item->ColumnNode);
    item->ColumnName = item->ColumnNode->Name;
  } while (p.SkipToken(','));
  if (!p.IsTokenType(')')) p.RaiseExpected(")");
  p.NextToken();
}

// Both parts are optional and come in this order. CREATE INDEX and the primary key constraint
// share them.
void TDataQuery::ParseIndexCompression(TCreateIndex* Index) {
  TExpressionParser& p = P();
  if (p.IsKeyword("COMPRESS")) {
    p.NextToken();
    Index->Compression =
        ParseChoice("FULL, DUPBYTE, TRAILBYTE, or NONE",
                    {{"FULL", icFull}, {"DUPBYTE", icDuplicateByte}, {"TRAILBYTE", icTrailingByte}, {"NONE", icNone}});
  }
  if (p.IsKeyword("NOKEYSTATS")) {
    Index->NoKeyStatistics = 1;
    p.NextToken();
  }
}

// CONSTRAINT name, flags, PRIMARY KEY, the columns, compression and NOKEYSTATS.
void TDataQuery::ParsePrimaryKeyConstraint(TCreateIndex* Index) {
  TExpressionParser& p = P();
  if (p.IsKeyword("CONSTRAINT")) {
    // The first step passes CONSTRAINT and the second its name, which is not kept.
    p.NextToken();
    p.NextToken();
  }
  ParseIndexFlags(Index);
  p.ExpectKeyword("PRIMARY");
  p.NextToken();
  p.ExpectKeyword("KEY");
  p.NextToken();
  ParseIndexColumns(Index);
  ParseIndexCompression(Index);
}

// ---- table options ----

AnsiString TDataQuery::ParseTextValue() {
  // Nothing else holds this tree, so it is freed here whether ConstantText returns or raises.
  TExpToken* node = P().ParseAdditive(0);
  AnsiString text;
  try {
    text = ConstantText(node);
  } catch (...) {
    FreeExpressionTree(node);
    throw;
  }
  FreeExpressionTree(node);
  return text;
}

void TDataQuery::ParseTextIndex() {
  TExpressionParser& p = P();
  // The position is taken while TEXT is still the current token, so it marks the start of the
  // clause.
  const Integer line = p.GetLine();
  const Integer column = p.GetColumn();
  p.NextToken();
  p.ExpectKeyword("INDEX");
  p.NextToken();
  delete TextIndexDefinition;
  // The text index is created directly and kept in a field of its own, so it does not count
  // towards the limit in NewIndexDefinition.
  TextIndexDefinition = new TCreateIndex(this);
  TextIndexDefinition->Line = line;
  TextIndexDefinition->Column = column;
  // "()" names no column.
  ParseIndexColumns(TextIndexDefinition, true);
  if (SkipKeywords({"STOP", "WORDS"})) {
    const AnsiString text = ParseTextValue();
    StopWords.Clear();
    size_t i = 0;
    // Splits at blanks: 'a an' gives the words a and an, and a run of blanks gives no empty word.
    // Stepping by whole characters keeps the two bytes of a double-byte one together. A text of
    // blanks alone leaves an empty list with StopWordsGiven set, which differs from no clause at
    // all.
    while (i < text.size()) {
      while (i < text.size() && text[i] == ' ') ++i;
      const size_t start = i;
      while (i < text.size() && text[i] != ' ') i += CharLengthAt(text, i);
      if (i > start) StopWords.Add(text.substr(start, i - start));
    }
    StopWordsGiven = 1;
  }
  if (SkipKeywords({"SPACE", "CHARS"})) {
    // The set starts empty, so the clause replaces the characters instead of adding to them. It
    // works by bytes: a double-byte character puts in both of its bytes.
    SpaceChars = TCharSet();
    for (char c : ParseTextValue()) SpaceChars.Include(static_cast<Byte>(c));
    SpaceCharsGiven = 1;
  }
  if (SkipKeywords({"INCLUDE", "CHARS"})) {
    IncludeChars = TCharSet();
    for (char c : ParseTextValue()) IncludeChars.Include(static_cast<Byte>(c));
    IncludeCharsGiven = 1;
  }
}

// Every option may be missing, but those present must stand in this order. CREATE TABLE reads them
// inside its parenthesis, ALTER TABLE after the last change.
void TDataQuery::ParseTableOptions(bool AlterTable) {
  TExpressionParser& p = P();
  if (p.IsKeyword("TEXT")) ParseTextIndex();
  if (p.IsKeyword("DESCRIPTION")) {
    p.NextToken();
    Description = CutToBytes(p.GetTokenText(), 255);
    DescriptionGiven = 1;
    p.NextToken();
  }
  if (SkipKeywords({"INDEX", "PAGE", "SIZE"})) {
    IndexPageSize = ExpectInteger();
    IndexPageSizeGiven = 1;
  }
  if (SkipKeywords({"BLOB", "BLOCK", "SIZE"})) {
    BlobBlockSize = ExpectInteger();
    BlobBlockSizeGiven = 1;
  }
  if (p.IsKeyword("LOCALE")) ParseLocale();
  if (p.IsKeyword("ENCRYPTED")) ParseEncrypted();
  // Two rounds let MAJOR and MINOR come in either order. A third USER is left over for the caller
  // to refuse.
  for (int round = 0; round < 2 && p.IsKeyword("USER"); ++round) {
    p.NextToken();
    const bool major = p.IsKeyword("MAJOR");
    if (!major && !p.IsKeyword("MINOR")) p.RaiseExpected("MAJOR or MINOR");
    p.NextToken();
    p.ExpectKeyword("VERSION");
    p.NextToken();
    const Word version = static_cast<Word>(ExpectInteger());
    if (major) {
      UserMajorVersion = version;
      UserMajorVersionGiven = 1;
    } else {
      UserMinorVersion = version;
      UserMinorVersionGiven = 1;
    }
  }
  // This option also asks for a restructure, through MustRestructure, and has no Given flag of its
  // own.
  if (SkipKeywords({"LAST", "AUTOINC"})) {
    LastAutoIncValue = ExpectInteger();
    MustRestructure = 1;
  }
  // NOBACKUP is read for ALTER TABLE alone; in CREATE TABLE it stays behind and the check for ")"
  // refuses it.
  if (AlterTable && p.IsKeyword("NOBACKUP")) {
    NoBackup = 1;
    p.NextToken();
  }
}

// ---- statements ----

void TDataQuery::ParseCreateTable() {
  TExpressionParser& p = P();
  if (SkipKeywords({"IF", "NOT", "EXISTS"})) IfNotExists = 1;
  ParseTargetTable();
  if (!p.IsTokenType('(')) p.RaiseExpected("(");
  p.NextToken();
  // The test runs again after each comma, which is how (a INTEGER, PRIMARY KEY (a)) leaves the
  // column loop. The listed words therefore cannot begin a column definition here.
  while (!IsOneOf(p, kColumnListEnds) && !p.IsTokenType(')')) {
    if (ColumnDefinitions.size() >= static_cast<size_t>(kMaxDefinitionFields)) {
      p.RaiseMessageAt(Format("Maximum number of columns (%d) exceeded", {kMaxDefinitionFields}), p.GetLine(),
                       p.GetColumn());
    }
    TCreateField* field = NewColumnDefinition();
    ParseColumnDefinition(field, true);
    // A comma straight after the type means that no attributes follow.
    if (p.SkipToken(',')) continue;
    ParseColumnAttributes(field);
    // Without a comma the column list is over, and a constraint or table option may follow
    // directly.
    if (!p.SkipToken(',')) break;
  }
  if (p.IsKeyword("CONSTRAINT") || p.IsKeyword("PRIMARY") || p.IsKeyword("UNIQUE") || p.IsKeyword("NOCASE")) {
    TCreateIndex* index = NewIndexDefinition(p.GetLine(), p.GetColumn());
    ParsePrimaryKeyConstraint(index);
  }
  // The options stand before the closing parenthesis, so it can be checked only after them.
  ParseTableOptions(false);
  if (!p.IsTokenType(')')) p.RaiseExpected(")");
  p.NextToken();
  ExpectEndOfStatement();
}

// Reads a list of changes separated by commas and records each as a column or index definition
// marked Add, Redefine or Drop. After a comma with none of the three words behind it the loop
// ends, so the table options may follow a comma as well as a blank.
void TDataQuery::ParseAlterTable() {
  TExpressionParser& p = P();
  if (SkipKeywords({"IF", "EXISTS"})) IfExists = 1;
  ParseTargetTable();
  while (p.IsKeyword("ADD") || p.IsKeyword("REDEFINE") || p.IsKeyword("DROP")) {
    const bool add = p.IsKeyword("ADD");
    const bool redefine = p.IsKeyword("REDEFINE");
    p.NextToken();
    if ((add || redefine) && !IsIndexChangeWord(p)) {
      if (p.IsKeyword("COLUMN")) p.NextToken();
      TCreateField* field = NewColumnDefinition();
      field->Add = add ? 1 : 0;
      field->Redefine = redefine ? 1 : 0;
      if (redefine) {
        if (SkipKeywords({"IF", "EXISTS"})) field->IfExists = 1;
        // The type is optional here, because a new name may come first or only attributes may
        // change.
        ParseColumnDefinition(field, false);
        // Whatever is neither an end, a comma nor a known follower must be the new name. In
        // REDEFINE b d VARCHAR(30) the token after b is d, so a second definition is read; in
        // REDEFINE b NOT NULL the word NOT prevents it.
        if (!p.IsTokenType(kTokenEnd) && !p.IsTokenType(';') && !p.IsTokenType(',') &&
            !IsOneOf(p, kRedefineFollowers)) {
          ParseColumnDefinition(field, false);
        }
      } else {
        if (SkipKeywords({"IF", "NOT", "EXISTS"})) field->IfNotExists = 1;
        ParseColumnDefinition(field, true);
      }
      // As in CREATE TABLE, a comma here means that neither a position nor attributes follow.
      if (p.SkipToken(',')) continue;
      if (p.IsKeyword("AT")) {
        p.NextToken();
        field->AtPosition = static_cast<Word>(ExpectInteger());
      }
      ParseColumnAttributes(field);
    } else if (add || redefine) {
      TCreateIndex* index = NewIndexDefinition(p.GetLine(), p.GetColumn());
      index->Add = add ? 1 : 0;
      index->Redefine = redefine ? 1 : 0;
      ParsePrimaryKeyConstraint(index);
    } else if (p.IsKeyword("CONSTRAINT") || p.IsKeyword("PRIMARY")) {
      TCreateIndex* index = NewIndexDefinition(p.GetLine(), p.GetColumn());
      index->Drop = 1;
      if (p.IsKeyword("CONSTRAINT")) {
        // Passes CONSTRAINT and then its name, which is not kept here either.
        p.NextToken();
        p.NextToken();
      }
      p.ExpectKeyword("PRIMARY");
      p.NextToken();
      p.ExpectKeyword("KEY");
      p.NextToken();
    } else {
      if (p.IsKeyword("COLUMN")) p.NextToken();
      TCreateField* field = NewColumnDefinition();
      field->Drop = 1;
      if (SkipKeywords({"IF", "EXISTS"})) field->IfExists = 1;
      // The type is optional, so DROP e is complete with the name.
      ParseColumnDefinition(field, false);
    }
    if (!p.SkipToken(',')) break;
  }
  ParseTableOptions(true);
  ExpectEndOfStatement();
}

void TDataQuery::ParseCreateIndex() {
  TExpressionParser& p = P();
  TCreateIndex* index = NewIndexDefinition(p.GetLine(), p.GetColumn());
  // The flags may have been read before this method or still stand at the current token.
  // ParseIndexFlags only switches them on, so those already set survive.
  index->Unique = UniqueIndex;
  index->NoCase = NoCaseIndex;
  ParseIndexFlags(index);
  // INDEX is expected only when UNIQUE or NOCASE stood before it. Without them the current token
  // is already past it: IF or the index name.
  if (index->Unique || index->NoCase) {
    p.ExpectKeyword("INDEX");
    p.NextToken();
  }
  if (SkipKeywords({"IF", "NOT", "EXISTS"})) IfNotExists = 1;
  if (!p.IsNameToken()) p.RaiseExpected("index name");
  index->IndexName = CutToBytes(p.GetTokenText(), 255);
  // The name is also kept on the query, in the field that DROP INDEX and OPTIMIZE TABLE fill.
  IndexName = index->IndexName;
  p.NextToken();
  p.ExpectKeyword("ON");
  p.NextToken();
  ParseTargetTable();
  ParseIndexColumns(index);
  ParseIndexCompression(index);
  ExpectEndOfStatement();
}

// The index is written as t.i. Without the dot the statement is still accepted, and IndexName
// stays as it was.
void TDataQuery::ParseDropIndex() {
  TExpressionParser& p = P();
  if (SkipKeywords({"IF", "EXISTS"})) IfExists = 1;
  ParseTargetTable();
  if (p.SkipToken('.')) {
    if (!p.IsNameToken()) p.RaiseExpected("index name");
    IndexName = CutToBytes(p.GetTokenText(), 255);
    p.NextToken();
  }
  ExpectEndOfStatement();
}

// ON and NOBACKUP are optional but keep this order.
void TDataQuery::ParseOptimizeTable() {
  TExpressionParser& p = P();
  if (SkipKeywords({"IF", "EXISTS"})) IfExists = 1;
  ParseTargetTable();
  if (p.IsKeyword("ON")) {
    p.NextToken();
    if (!p.IsNameToken()) p.RaiseExpected("index name");
    IndexName = CutToBytes(p.GetTokenText(), 255);
    p.NextToken();
  }
  if (p.IsKeyword("NOBACKUP")) {
    NoBackup = 1;
    p.NextToken();
  }
  ExpectEndOfStatement();
}

// EXPORT and IMPORT share one grammar; Import decides only whether FROM or TO stands before the
// file name. The clauses after the name are optional and in fixed order.
void TDataQuery::ParseExportImport(bool Import) {
  TExpressionParser& p = P();
  if (SkipKeywords({"IF", "EXISTS"})) IfExists = 1;
  ParseTargetTable();
  if (p.IsKeyword("EXCLUSIVE")) {
    ExclusiveTable = 1;
    p.NextToken();
  }
  p.ExpectKeyword(Import ? "FROM" : "TO");
  p.NextToken();
  if (!p.IsNameToken()) p.RaiseExpected("file name");
  FileName = CutToBytes(p.GetTokenText(), 255);
  p.NextToken();
  // The first character of a plain string constant.
  auto character = [&]() {
    // The query does not hold this node, so each way out has to free it, the failed checks
    // included.
    TExpToken* node = p.ParsePrimary(0);
    try {
      Owner->Verifier->CheckConstant(node);
      Owner->Verifier->CheckDataType(node, TTypeCheck{TTypeSet({kTypeString}), TTypeSet({kSubNone})}, false);
    } catch (...) {
      FreeExpressionTree(node);
      throw;
    }
    // Read before the node is freed, since the value lies in it. DELIMITER ';' gives the
    // semicolon; a null value or one without data gives a zero character.
    const char c = node->DataSize() > 0 && !node->IsNull ? static_cast<char>(node->Value()[0]) : '\0';
    FreeExpressionTree(node);
    return c;
  };
  if (p.IsKeyword("DELIMITER")) {
    p.NextToken();
    Delimiter = character();
  }
  if (SkipKeywords({"WITH", "HEADERS"})) {
    WithHeaders = 1;
  }
  if (p.IsKeyword("COLUMNS")) {
    p.NextToken();
    if (!p.IsTokenType('(')) p.RaiseExpected("(");
    p.NextToken();
    if (!ColumnNameList) ColumnNameList = std::make_unique<TStringList>();
    do {
      if (!p.IsNameToken()) p.RaiseExpected("column name");
      ColumnNameList->Add(CutToBytes(p.GetTokenText(), 255));
      p.NextToken();
    } while (p.SkipToken(','));
    if (!p.IsTokenType(')')) p.RaiseExpected(")");
    p.NextToken();
  }
  if (p.IsKeyword("DATE")) {
    p.NextToken();
    // Only a string is accepted, since a format such as dd/mm/yyyy would otherwise fall apart into
    // several tokens.
    if (!p.IsStringToken()) p.RaiseExpected("date format string");
    DateFormat = CutToBytes(p.GetTokenText(), 255);
    p.NextToken();
  }
  if (p.IsKeyword("TIME")) {
    p.NextToken();
    if (!p.IsStringToken()) p.RaiseExpected("time format string");
    TimeFormat = CutToBytes(p.GetTokenText(), 255);
    p.NextToken();
  }
  if (p.IsKeyword("DECIMAL")) {
    p.NextToken();
    DecimalSeparator = character();
  }
  ExpectEndOfStatement();
}

// Serves the statements that need little more than a table name. FORCEINDEXREBUILD is read for
// REPAIR TABLE alone; behind any other statement it is left over and ExpectEndOfStatement refuses
// it.
void TDataQuery::ParseSimpleTableStatement() {
  TExpressionParser& p = P();
  if (SkipKeywords({"IF", "EXISTS"})) IfExists = 1;
  ParseTargetTable();
  if (StatementKind == kStatementRepairTable && p.IsKeyword("FORCEINDEXREBUILD")) {
    ForceIndexRebuild = 1;
    p.NextToken();
  }
  ExpectEndOfStatement();
}

void TDataQuery::ParseRenameTable() {
  TExpressionParser& p = P();
  if (SkipKeywords({"IF", "EXISTS"})) IfExists = 1;
  ParseTargetTable();
  p.ExpectKeyword("TO");
  p.NextToken();
  // The new name goes through the same method as the old one, so it may be written in the same
  // forms.
  NewTableName = ParseTableName();
  ExpectEndOfStatement();
}
