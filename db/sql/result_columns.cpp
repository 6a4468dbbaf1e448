/*
 * Turns the select list of a query into typed, uniquely named columns, and these into the fields
 * and indexes of the table that holds the result. ResolveResultColumns comes first, as the checks
 * of ORDER BY and DISTINCT and the code that makes tables rely on the numbers, names and types it
 * writes into the query. The layout is then derived from the query and used for a work table or
 * the caller's table; a live result skips this and shows the columns on the source table's cursor.
 * Errors in the statement go through the verifier of the query's owner, with the position of the
 * offending token.
 */
#include "db/sql/result_columns.h"

#include <algorithm>
#include <array>

#include "db/cursor/data_cursor.h"
#include "db/expr/exp_tree_ops.h"
#include "db/sql/aggregates.h"
#include "db/sql/query_execution.h"
#include "db/sql/source_tables.h"
#include "db/sql/spare_results.h"
#include "db/storage/data_directory.h"
#include "db/storage/data_file.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

constexpr Integer kResultIndexSlots = 32;  // 0 primary, 1..30 secondary, 31 text index
constexpr Integer kResultTextIndexSlot = 31;
// One more than the longest string of 512 bytes, for its terminating zero.
constexpr Word kMaxValueSize = 513;
constexpr Integer kMaxOriginText = 100;

const TExpressionVerifier& VerifierOf(const TDataQuery& Query) { return *Query.Owner->Verifier; }

// Without a node the error is placed at 0, 0. The function is marked as not returning, so both
// calls must throw.
[[noreturn]] void RaiseAt(const TDataQuery& Query, const TExpToken* Node, const AnsiString& Message) {
  if (Node != nullptr) VerifierOf(Query).RaiseErrorAt(Node->Line, Node->Column, Message);
  VerifierOf(Query).RaiseErrorAt(0, 0, Message);
}

// The longest tail of Text of at most Limit bytes that starts on a character boundary.
AnsiString LastBytes(const AnsiString& Text, size_t Limit) {
  // Steps over whole characters from the front until the rest fits, so the result can be shorter
  // than Limit. With three two-byte characters and a Limit of 5, one step leaves 4 bytes.
  size_t i = 0;
  while (Text.size() - i > Limit) i += CharLengthAt(Text, i);
  return Text.substr(i);
}

// COUNT(*) carries a star as well, but its aggregate kind keeps it from being expanded.
bool IsStarItem(const TResultField* Column) {
  return Column->ColumnName == "*" && Column->IsExpression == 0 && Column->IsAggregate == 0 &&
         Column->AggregateKind == kAggregateNone;
}

// True when the column is an aggregate call itself, as opposed to an expression built on
// aggregates.
bool IsAggregateCallColumn(const TResultField* Column) {
  return Column->AggregateKind != kAggregateNone && Column->DependsOnAggregates == 0;
}

// A column reference anywhere in the tree outside any aggregate call.
bool HasPlainColumnReference(const TExpToken* Node) {
  if (Node == nullptr) return false;
  // The search does not enter an aggregate's arguments: SUM(a + 1) has no plain reference, while
  // SUM(a) + b has one because of b.
  if (Node->Kind == kKindFunction && IsAggregateCode(Node->Code)) return false;
  if (Node->Kind == kKindColumn && !Node->Name.empty()) return true;  // not the holder of a sub-select
  if (HasPlainColumnReference(Node->Left) || HasPlainColumnReference(Node->Right)) return true;
  for (const TExpToken* argument : Node->Arguments) {
    if (HasPlainColumnReference(argument)) return true;
  }
  return false;
}

// Each prefix ends in a blank because the column name is appended to it; columns without a name
// take a complete text from ExpressionName.
const char* AggregatePrefix(Byte Kind) {
  switch (Kind) {
    case kAggregateSum: return "Sum Of ";
    case kAggregateRunSum: return "Running Sum Of ";
    case kAggregateMin: return "Min Of ";
    case kAggregateMax: return "Max Of ";
    case kAggregateAvg: return "Average Of ";
    case kAggregateStdDev: return "StdDev Of ";
    case kAggregateCount: return "Count Of ";
    case kAggregateList: return "List Of ";
    default: return "";
  }
}

const char* ExpressionName(Byte Kind) {
  switch (Kind) {
    case kAggregateSum: return "Sum Of Expr";
    case kAggregateRunSum: return "Running Sum Of Expr";
    case kAggregateMin: return "Min Of Expr";
    case kAggregateMax: return "Max Of Expr";
    case kAggregateAvg: return "Average Of Expr";
    case kAggregateStdDev: return "StdDev Of Expr";
    case kAggregateCount: return "Count Of Expr";
    case kAggregateList: return "List of Expr";
    default: return "Expression";
  }
}

// A name written in the statement wins. Next comes a DisplayName not marked as a default, which
// covers the columns of an expanded star. An empty result means that a name has to be made up.
AnsiString AliasOf(const TResultField* Column) {
  if (Column->AliasNode != nullptr) return Column->AliasNode->Name;
  return Column->DefaultDisplayName == 0 ? Column->DisplayName : AnsiString();
}

// Inserts one column per field at Position and moves Position past them. It is a reference to the
// caller's loop index, so the caller goes on behind the new columns.
void ExpandTableColumns(TDataQuery& Query, TSourceTable* Table, size_t& Position, Integer Line, Integer Column) {
  // A table without an open cursor adds no columns.
  if (Table->Cursor == nullptr || !Table->Cursor->IsOpen) return;
  const Integer count = Table->Cursor->GetFieldCount();
  for (Integer n = 1; n <= count; ++n) {
    const TFieldDescriptor* field = SourceFieldDefinition(*Table, static_cast<SmallInt>(n));
    if (field == nullptr) continue;
    TResultField* c = new TResultField(&Query);
    Query.ResultColumns.insert(Query.ResultColumns.begin() + static_cast<std::ptrdiff_t>(Position), c);
    c->SourceTable = Table;
    c->FieldNumber = static_cast<SmallInt>(n);
    c->TableName = Table->CorrelationName;
    c->ColumnName = field->Name;
    c->DisplayName = field->Name;
    // Marks the field name as given, so AliasOf returns it when NameColumns works out the final
    // name.
    c->DefaultDisplayName = 0;
    // Position is the index of this very column, and MakeColumnName compares with the ones before
    // it. If two tables of a join both have a field id, the second becomes id_1.
    c->OutputName = MakeColumnName(Query, field->Name, field->Name, Position, kAggregateNone);
    c->ExpressionText = field->Name;
    c->SourceDataType = c->ResultDataType = field->DataType;
    c->SourceSubType = c->ResultSubType = field->SubType;
    c->SourceSize = c->ResultSize = field->PhysicalSize;
    c->SourceScale = c->ResultScale = field->PhysicalDecimals;
    // The new column gets a reference node like one written in the statement, so VerifyColumns can
    // treat it alike. It takes the position of the star, where an error is then reported.
    TExpToken* node = new TExpToken();
    node->Kind = kKindColumn;
    node->Text = field->Name;
    node->Name = field->Name;
    node->TableName = Table->CorrelationName;
    node->FieldNumber = static_cast<SmallInt>(n);
    node->DataType = field->DataType;
    node->SubType = field->SubType;
    node->SetDataSize(field->PhysicalSize);
    node->Scale = field->PhysicalDecimals;
    node->Line = Line;
    node->Column = Column;
    c->ExpressionNode = node;
    ++Position;
  }
}

void ExpandStars(TDataQuery& Query) {
  // The index has no step in the loop header: it grows by one for an ordinary column, and inside
  // ExpandTableColumns for a star.
  for (size_t i = 0; i < Query.ResultColumns.size();) {
    TResultField* item = Query.ResultColumns[i];
    if (!IsStarItem(item)) {
      ++i;
      continue;
    }
    if (item->AliasNode != nullptr) {
      RaiseAt(Query, item->AliasNode, "Invalid use of column correlation name " + item->AliasNode->Name);
    }
    const TExpToken* node = item->ExpressionNode;
    // The position is copied now, because the star item is deleted before its replacements are
    // made.
    const Integer line = node != nullptr ? node->Line : 0;
    const Integer column = node != nullptr ? node->Column : 0;
    std::vector<TSourceTable*> tables;
    if (!item->TableName.empty()) {
      SmallInt ignored = 0;
      // With "*" as the column name the lookup returns the table and leaves the field number
      // untouched.
      TSourceTable* table = FindSourceColumn(Query, item->TableName, "*", ignored, false);
      if (table == nullptr) VerifierOf(Query).RaiseExpectedText(node, "column name");
      tables.push_back(table);
    } else {
      tables = Query.SourceTables;
    }
    // The star goes first, so that index i is the place of the first new column. For a, *, b and a
    // table of two fields, the list becomes a, b; the fields go in at 1 and 2, and i ends at 3, on
    // b.
    Query.ResultColumns.erase(Query.ResultColumns.begin() + static_cast<std::ptrdiff_t>(i));
    delete item;
    for (TSourceTable* table : tables) ExpandTableColumns(Query, table, i, line, column);
  }
}

// The value and result types of a column from its verified expression.
void TypeColumn(TDataQuery& Query, TResultField* Column) {
  TExpToken* node = Column->ExpressionNode;
  const TExpToken* value = node;
  // For a direct aggregate call the source type is that of its first argument and the result type
  // that of the call. In other cases both come from the same node.
  if (IsAggregateCallColumn(Column) && node->Kind == kKindFunction && node->GetArgument(0) != nullptr) {
    value = node->GetArgument(0);
  }
  Column->SourceDataType = value->DataType;
  Column->SourceSubType = value->SubType;
  // Limited to 0..513 before the cast, as a negative or large size would wrap in a Word.
  Column->SourceSize = static_cast<Word>(std::min<Integer>(std::max(value->DataSize(), 0), kMaxValueSize));
  Column->SourceScale = value->Scale;
  Column->ResultDataType = node->DataType;
  Column->ResultSubType = node->SubType;
  Column->ResultSize = static_cast<Word>(std::min<Integer>(std::max(node->DataSize(), 0), kMaxValueSize));
  Column->ResultScale = node->Scale;
  // Runs over the source and the result type; the pointers let it correct the sizes in place. A
  // string of size 1 has room for its terminator alone and is given the full 513 bytes.
  for (auto [type, size] : {std::pair<Byte, Word*>{Column->SourceDataType, &Column->SourceSize},
                            std::pair<Byte, Word*>{Column->ResultDataType, &Column->ResultSize}}) {
    if (type == kTypeBlob) {
      Query.HasBlobColumns = 1;
      if (Column->Computed || Column->IsExpression) Query.HasCalculatedBlob = 1;
    } else if (type == kTypeString && *size == 1) {
      *size = kMaxValueSize;
    } else if (type == kTypeBytes || type == kTypeVarBytes) {
      // The cap of 513 set above lies just past the 512 named in the message, so an oversized
      // value is still noticed here instead of being cut silently.
      if (*size > kMaxResultStringLength) {
        RaiseAt(Query, node, "Maximum field size (512) exceeded for column expression " + Column->ExpressionText);
      }
      // A size of 0 means that the length is not known, so the column gets the largest one.
      if (*size == 0) *size = kMaxResultStringLength;
    }
  }
  // A bare NULL has no type from which a result column could be made.
  if (node->Kind == kKindConstant && node->IsNull && node->DataType == kTypeNone) {
    RaiseAt(Query, node, "Invalid column expression");
  }
}

void VerifyColumns(TDataQuery& Query) {
  TExpressionVerifier& verifier = *Query.Owner->Verifier;
  // Must be set before the first Verify: column references get their field number, type and size
  // from ResolveColumnNode through this call-back.
  verifier.SetColumnResolver(&Query, [&Query](TObject*, TExpToken* Column) { return ResolveColumnNode(Query, Column); });
  for (TResultField* column : Query.ResultColumns) {
    if (column->ExpressionNode == nullptr) continue;
    verifier.Verify(column->ExpressionNode, false, false);
    TypeColumn(Query, column);
  }
}

void NameColumns(TDataQuery& Query) {
  // Goes from left to right, because MakeColumnName compares each new name with the OutputName of
  // the columns before it.
  for (size_t i = 0; i < Query.ResultColumns.size(); ++i) {
    TResultField* c = Query.ResultColumns[i];
    const TExpToken* node = c->ExpressionNode;
    SmallInt number = 0;
    AnsiString name;
    if (c->AggregateKind != kAggregateNone && c->CountStar) {
      // COUNT(*) names no column, so it is tied to the first field of the first source table. The
      // name "*" then gives "Count Of *" when there is no alias.
      c->SourceTable = FindSourceColumn(Query, "", "*", number, false);
      AnsiString first;
      if (c->SourceTable != nullptr && GetFirstSourceField(*c->SourceTable, number, first)) {
        c->ColumnName = first;
        c->FieldNumber = number;
      }
      if (c->SourceTable != nullptr) c->TableName = c->SourceTable->CorrelationName;
      name = "*";
    } else {
      const bool computed = c->Computed != 0 || c->IsExpression != 0;
      // An expression without a column name, such as one of constants, is tied to the first source
      // table and needs no lookup.
      if (computed && c->ColumnName.empty()) {
        c->SourceTable = FindSourceTable(Query, "");
      } else {
        c->SourceTable = FindSourceColumn(Query, c->TableName, c->ColumnName, number, false);
        if (c->SourceTable == nullptr) VerifierOf(Query).RaiseExpectedText(node, "column name");
        c->FieldNumber = number;
      }
      if (c->SourceTable != nullptr && c->AggregateKind != kAggregateNone) {
        c->TableName = c->SourceTable->CorrelationName;
      }
      // A computed column leaves name empty, so without an alias MakeColumnName falls back on a
      // text like "Expression".
      if (!computed) name = c->ColumnName;
    }
    // Counted from 1. The result table's indexes and the cursor's fields refer to a column by this
    // number.
    c->ColumnNumber = static_cast<Word>(i + 1);
    const bool computed = c->Computed != 0 || c->IsExpression != 0;
    // Notes which kinds of column occur, for CheckAggregateMix. A computed column without any
    // reference to a field sets neither flag, so SELECT COUNT(*), 1 passes without a GROUP BY.
    if (c->AggregateKind != kAggregateNone) {
      Query.AggregateColumns = 1;
    } else if (!computed || node == nullptr || HasPlainColumnReference(node)) {
      Query.PlainColumns = 1;
    }
    c->OutputName = MakeColumnName(Query, name, AliasOf(c), i, c->AggregateKind);
    // Overwrites the name that AliasOf has just read, so this has to stay behind the call above.
    c->DisplayName = c->OutputName;
  }
}

void CheckAggregateMix(TDataQuery& Query) {
  // Aggregates and plain columns may stand together only under a GROUP BY. The error is placed at
  // the first aggregate column.
  if (!Query.AggregateColumns || !Query.PlainColumns || Query.GroupByPresent) return;
  for (const TResultField* c : Query.ResultColumns) {
    if (c->AggregateKind != kAggregateNone) {
      RaiseAt(Query, c->ExpressionNode,
              "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");
    }
  }
}


// Reads the result types of the members' columns, so these must have been resolved before this
// query.
void CheckSetMembers(TDataQuery& Query) {
  const TExpressionVerifier& verifier = VerifierOf(Query);
  const size_t count = VisibleCount(Query);
  for (const TDataQuery* member : Query.SetQueries) {
    const size_t theirs = VisibleCount(*member);
    if (theirs != count) {
      // Chooses the column to blame: the member's first surplus one, or its last if it has too
      // few. With 2 of ours and 3 of theirs that is index 2; with 3 and 2 it is index 1.
      const size_t at = std::min(count, theirs);
      const TResultField* c = member->ResultColumns.empty() ? nullptr
                              : at < theirs                 ? member->ResultColumns[at]
                                                            : member->ResultColumns[theirs - 1];
      RaiseAt(Query, c != nullptr ? c->ExpressionNode : nullptr,
              "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must match");
    }
    const bool all = member->SetOperation == kSetUnionAll || member->SetOperation == kSetIntersectAll ||
                     member->SetOperation == kSetExceptAll;
    for (size_t i = 0; i < count; ++i) {
      const TResultField* ours = Query.ResultColumns[i];
      const TResultField* other = member->ResultColumns[i];
      const bool blob = ours->ResultDataType == kTypeBlob || other->ResultDataType == kTypeBlob;
      // Without ALL, a BLOB column on either side is refused; with ALL, the CheckBlob calls below
      // look at both expressions instead.
      if (blob && !all && Query.HasBlobColumns) {
        RaiseAt(Query, other->ExpressionNode,
                "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL clause on queries "
                "containing BLOB columns");
      }
      if (ours->ExpressionNode == nullptr || other->ExpressionNode == nullptr) continue;
      verifier.CheckComparable(ours->ExpressionNode, other->ExpressionNode, false);
      if (blob) {
        verifier.CheckBlob(ours->ExpressionNode, false);
        verifier.CheckBlob(other->ExpressionNode, false);
      }
    }
  }
}

// Size and scale of a result column from its result type.
void SetResultType(TFieldDescriptor& Field, const TResultField& Column) {
  Field.DataType = Column.ResultDataType;
  Field.SubType = Column.ResultSubType;
  Field.Size = 0;
  Field.Decimals = 0;
  if (Column.ResultDataType == kTypeString) {
    // ResultSize counts the terminating zero and Size does not: 21 becomes 20. The test for 0
    // keeps the subtraction from wrapping.
    Field.Size = static_cast<Word>(Column.ResultSize > 0 ? Column.ResultSize - 1 : 0);
  } else if (Column.ResultDataType == kTypeBytes || Column.ResultDataType == kTypeVarBytes) {
    Field.Size = Column.ResultSize;
  } else if (Column.ResultDataType == kTypeBcd) {
    Field.Decimals = Column.ResultScale;
  }
  // Comes last, because the physical size depends on the type, size and decimals set above.
  ComputeFieldPhysicalSize(Field);
  SetFieldPhysicalDecimals(Field);
}

bool IsPlainColumn(const TResultField& Column) {
  // A plain column can take over the definition of its source field whole; for the others a field
  // is built from the result type.
  return Column.Computed == 0 && Column.IsExpression == 0 && Column.AggregateKind == kAggregateNone &&
         Column.SourceTable != nullptr && SourceFieldDefinition(*Column.SourceTable, Column.FieldNumber) != nullptr;
}

AnsiString OriginText(const TResultField& Column) {
  // Gives the table's own name rather than its correlation name, once the column is tied to a
  // source table.
  const AnsiString table = Column.SourceTable != nullptr ? Column.SourceTable->TableName : Column.TableName;
  return CutToBytes(table + "." + Column.ColumnName, kMaxOriginText);
}

AnsiString OriginDatabase(const TDataQuery& Query, const TSourceTable* Table) {
  const TDataDirectory* database = Table != nullptr && Table->Cursor != nullptr ? Table->Cursor->Database
                                                                                 : Query.GetDatabase();
  if (database == nullptr) return AnsiString();
  // A server session reports the name of the database, others its directory path.
  const bool server = Query.Owner != nullptr && Query.Owner->IsServerSession();
  return CutToBytes(server ? database->DatabaseName() : database->DirectoryPath(), kMaxOriginText);
}

TFieldDescriptor SystemColumn(const char* Name, Byte DataType, Integer Number) {
  TFieldDescriptor field;
  field.FieldNo = static_cast<SmallInt>(Number);
  // The number is the column's place in the table and becomes part of the name: a helper in place
  // 4 is called Sys__Avg__Count4.
  field.Name = AnsiString(Name) + IntToStr(Number);
  field.DataType = DataType;
  ComputeFieldPhysicalSize(field);
  SetFieldPhysicalDecimals(field);
  return field;
}

bool HasIntersectMember(const TDataQuery& Query) {
  for (const TDataQuery* member : Query.SetQueries) {
    if (member->SetOperation == kSetIntersect || member->SetOperation == kSetIntersectAll) return true;
  }
  return false;
}

}  // namespace

// Callers use this count as a bound for indexes into ResultColumns. That works because
// ResolveResultColumns appends the hidden columns behind the visible ones.
size_t VisibleCount(const TDataQuery& Query) {
  size_t n = 0;
  for (const TResultField* c : Query.ResultColumns) n += c->Hidden ? 0 : 1;
  return n;
}

AnsiString FitComputedString(const AnsiString& Value) { return CutToBytes(Value, kMaxResultStringLength); }

// Fills in a reference node, either from a sub-query's first column or from a source field. On
// false the node has not been changed.
bool ResolveColumnNode(TDataQuery& Query, TExpToken* Column) {
  // A node without a name whose owner is another query stands for a sub-select; other nodes are
  // looked up in the source tables.
  TDataQuery* sub = Column->Name.empty() ? dynamic_cast<TDataQuery*>(Column->Owner) : nullptr;
  if (sub != nullptr && sub != &Query) {
    // The holder of IN (SELECT ...) stands for the sub-query's first result column: as the field of the
    // source table a live result shows, else as column 1 of the result table.
    if (sub->ResultColumns.empty()) return false;
    const TResultField* first = sub->ResultColumns.front();
    Column->FieldNumber = sub->LiveResult ? first->FieldNumber : static_cast<SmallInt>(1);
    Column->DataType = first->ResultDataType;
    Column->SubType = first->ResultSubType;
    Column->SetDataSize(first->ResultSize);
    Column->Scale = first->ResultScale;
    return true;
  }
  SmallInt number = 0;
  TSourceTable* table = FindSourceColumn(Query, Column->TableName, Column->Name, number, false);
  if (table == nullptr) return false;
  const TFieldDescriptor* field = SourceFieldDefinition(*table, number);
  if (field == nullptr) return false;
  Column->FieldNumber = number;
  Column->DataType = field->DataType;
  Column->SubType = field->SubType;
  Column->SetDataSize(field->PhysicalSize);
  Column->Scale = field->PhysicalDecimals;
  // Remembers the table along with the field number, which alone would be ambiguous in a join.
  Column->SourceTable = table;
  return true;
}

// An alias comes first, then the column name with its aggregate prefix, then a fixed text. The
// result differs from the two reserved names and from the OutputName of every column before
// Position.
AnsiString MakeColumnName(const TDataQuery& Query, const AnsiString& ColumnName, const AnsiString& Alias,
                          size_t Position, Byte AggregateKind) {
  AnsiString base;
  if (!Alias.empty()) {
    base = LastBytes(Alias, static_cast<size_t>(kMaxResultNameLength));
  } else if (!ColumnName.empty()) {
    // Too long a name loses bytes at its front, so the aggregate prefix is the first part to go.
    base = LastBytes(AnsiString(AggregatePrefix(AggregateKind)) + ColumnName, static_cast<size_t>(kMaxResultNameLength));
  } else {
    base = ExpressionName(AggregateKind);
  }
  AnsiString name = base;
  Integer counter = 0;
  const size_t before = std::min(Position, Query.ResultColumns.size());
  // Round 0 tests the two reserved names and round i the column at i - 1, so the columns 0 to
  // Position - 1 are covered.
  for (size_t i = 0; i <= before; ++i) {
    bool clash = false;
    if (i == 0) {
      clash = SameText(name, "RecordID") || SameText(name, "RecordHash");
    } else {
      clash = SameText(name, Query.ResultColumns[i - 1]->OutputName);
    }
    if (!clash) continue;
    ++counter;
    const AnsiString suffix = "_" + IntToStr(counter);
    // The suffix is put on base and not on the last attempt, so suffixes do not pile up; base is
    // shortened to make room. With id and id_1 present, a new id first becomes id_1 and then id_2.
    name = LastBytes(base, static_cast<size_t>(kMaxResultNameLength) - suffix.size()) + suffix;
    // The unsigned index wraps to 0 at the loop's increment. The restart is needed because the new
    // name may equal one already passed.
    i = static_cast<size_t>(-1);  // scan again from the start
  }
  return name;
}

// Returns the first match and its number counted from 1. If nothing matches, ColumnNumber keeps
// its old value.
TResultField* FindResultColumn(const TDataQuery& Query, bool IncludeAggregates, const AnsiString& ColumnName,
                               Word& ColumnNumber, const AnsiString& TableName) {
  for (size_t i = 0; i < Query.ResultColumns.size(); ++i) {
    TResultField* c = Query.ResultColumns[i];
    // The column name is compared with case, the output name below without. With IncludeAggregates
    // off, an aggregate can still be found by its output name, but not by the column it works on.
    const bool byColumn = (IncludeAggregates || c->AggregateKind == kAggregateNone) && c->ColumnName == ColumnName;
    // A qualifier matches the table as written or the source table the column was tied to.
    const bool ofTable = SameText(c->TableName, TableName) ||
                         (c->SourceTable != nullptr && AnsiSameText(c->SourceTable->CorrelationName, TableName));
    // With a qualifier, table and column must both match; the output name, and so an alias, counts
    // for unqualified names alone.
    const bool match = !TableName.empty() ? ofTable && byColumn
                                          : byColumn || SameText(c->OutputName, ColumnName);
    if (match) {
      ColumnNumber = static_cast<Word>(i + 1);
      return c;
    }
  }
  return nullptr;
}

TSourceTable* FindSourceColumn(const TDataQuery& Query, const AnsiString& TableName, const AnsiString& ColumnName,
                               SmallInt& FieldNumber, bool AcceptStarOrEmpty) {
  // A search for a whole table returns without setting FieldNumber, so the caller must not read it
  // then.
  const bool whole = ColumnName == "*" || (AcceptStarOrEmpty && ColumnName.empty());
  if (!TableName.empty()) {
    for (TSourceTable* table : Query.SourceTables) {
      if (!AnsiSameText(table->CorrelationName, TableName)) continue;
      if (whole) return table;
      const SmallInt number = FindSourceFieldNumber(*table, ColumnName);
      // The first table with this correlation name decides: if it lacks the column, no further
      // table is tried.
      if (number == 0) return nullptr;
      FieldNumber = number;
      return table;
    }
    return nullptr;
  }
  if (whole) return Query.FirstSourceTable();
  // For an unqualified name the first table in the order of SourceTables that has the field wins.
  for (TSourceTable* table : Query.SourceTables) {
    const SmallInt number = FindSourceFieldNumber(*table, ColumnName);
    if (number == 0) continue;
    FieldNumber = number;
    return table;
  }
  return nullptr;
}

TSourceTable* FindSourceTable(const TDataQuery& Query, const AnsiString& CorrelationName) {
  if (CorrelationName.empty()) return Query.FirstSourceTable();
  for (TSourceTable* table : Query.SourceTables) {
    if (AnsiSameText(table->CorrelationName, CorrelationName)) return table;
  }
  return nullptr;
}

void ResolveResultColumns(TDataQuery& Query) {
  // Appends the hidden columns behind the visible ones. The test for presence keeps a second call
  // from adding them twice.
  for (TResultField* hidden : Query.HiddenColumns) {
    if (std::find(Query.ResultColumns.begin(), Query.ResultColumns.end(), hidden) == Query.ResultColumns.end()) {
      Query.ResultColumns.push_back(hidden);
    }
  }
  ExpandStars(Query);
  // Counted after the stars are expanded, since one star can stand for many columns. The list
  // starts at 0, so index 1024 is the first column too many.
  if (Query.ResultColumns.size() > static_cast<size_t>(kMaxResultColumns)) {
    RaiseAt(Query, Query.ResultColumns[kMaxResultColumns]->ExpressionNode,
            "Maximum number of columns (1024) exceeded");
  }
  // Verification comes before naming, so an invalid expression is reported before any name is
  // looked up.
  VerifyColumns(Query);
  NameColumns(Query);
  if (Query.HasAggregateExpressions) {
    for (TResultField* c : Query.ResultColumns) {
      // Follows NameColumns, which needs the aggregate calls still in the tree to tell their
      // arguments from plain references.
      if (c->DependsOnAggregates) ReplaceAggregateCalls(Query, c->ExpressionNode);
    }
  }
  CheckAggregateMix(Query);
  if (Query.SubQueryRole == kRoleExpression && VisibleCount(Query) > 1) {
    // Index 1 is the second column, the first one that is not allowed.
    RaiseAt(Query, Query.ResultColumns[1]->ExpressionNode,
            "The number of columns in an IN sub-query cannot be more than 1");
  }
  CheckSetMembers(Query);
}

void CheckOrderByColumns(TDataQuery& Query) {
  const TExpressionVerifier& verifier = VerifierOf(Query);
  const size_t count = Query.OrderByFields.size();
  if (count > static_cast<size_t>(kMaxResultColumns)) {
    RaiseAt(Query, Query.OrderByFields[kMaxResultColumns]->ItemNode, "Maximum number of ORDER BY columns (1024) exceeded");
  }
  // Every item must find room in the result table's key: no order may ignore its last items.
  if (count > static_cast<size_t>(kMaxOrderByKeyFields)) {
    RaiseAt(Query, Query.OrderByFields[kMaxOrderByKeyFields]->ItemNode,
            "Maximum number of ORDER BY columns (127) exceeded");
  }
  for (TOrderByField* item : Query.OrderByFields) {
    // An item given as a number has no column name; a number outside 1..65535 was kept as position 0.
    if (item->ColumnPosition != 0 || item->ColumnName.empty()) {
      // Positions count from 1 and cover the visible columns alone, so a hidden one cannot be
      // chosen by number.
      if (item->ColumnPosition == 0 || item->ColumnPosition > VisibleCount(Query)) {
        verifier.RaiseExpectedText(item->ItemNode, "column number");
      }
      if (Query.ResultColumns[item->ColumnPosition - 1u]->ResultDataType == kTypeBlob) {
        RaiseAt(Query, item->ItemNode, "Invalid ORDER BY BLOB column number");
      }
      continue;
    }
    Word number = 0;
    // Passing false keeps ORDER BY x from matching SUM(x) by its argument; the sum can still be
    // ordered by its output name.
    const TResultField* column = FindResultColumn(Query, false, item->ColumnName, number, item->TableName);
    if (column == nullptr) verifier.RaiseExpectedText(item->ItemNode, "column name");
    // After this an item given by name holds a position like one given by number, and that is all
    // ResultIndexDefinitions reads.
    item->ColumnPosition = number;
    if (column->ResultDataType == kTypeBlob) RaiseAt(Query, item->ItemNode, "Invalid ORDER BY BLOB column name");
  }
}

void CheckDistinctColumns(TDataQuery& Query) {
  // Hidden columns count here too, and the loop below tests them for BLOBs as well.
  if (Query.ResultColumns.size() > static_cast<size_t>(kMaxResultColumns)) {
    RaiseAt(Query, Query.ResultColumns[kMaxResultColumns]->ExpressionNode,
            "Maximum number of DISTINCT columns (1024) exceeded");
  }
  for (const TResultField* c : Query.ResultColumns) {
    if (c->ResultDataType == kTypeBlob) RaiseAt(Query, c->ExpressionNode, "Invalid DISTINCT BLOB column");
  }
}

// Lists the result columns first and the helper columns behind them. It also writes CountColumn
// and SumColumn into the query's columns, so the query is not const here.
std::vector<TFieldDescriptor> ResultFieldDefinitions(TDataQuery& Query, Integer& BlobBlockSize) {
  std::vector<TFieldDescriptor> fields;
  BlobBlockSize = Query.BlobBlockSize;
  if (Query.SelectIdentity) {
    TFieldDescriptor field;
    field.FieldNo = 1;
    field.Name = "Identity";
    field.DataType = kTypeInteger;
    ComputeFieldPhysicalSize(field);
    fields.push_back(field);
    return fields;
  }
  for (const TResultField* c : Query.ResultColumns) {
    if (c->SourceTable != nullptr && c->SourceTable->Cursor != nullptr && c->SourceTable->Cursor->IsOpen) {
      // The block size is the larger of the query's own and that of any open source table, so it
      // does not fall below a source's.
      BlobBlockSize = std::max(BlobBlockSize, c->SourceTable->Cursor->GetBlobBlockSize());
    }
    TFieldDescriptor field;
    if (IsPlainColumn(*c)) {
      field = *SourceFieldDefinition(*c->SourceTable, c->FieldNumber);
    } else {
      SetResultType(field, *c);
    }
    field.FieldNo = static_cast<SmallInt>(c->ColumnNumber);
    field.Name = c->OutputName;
    // The copied source field brings its rules along. Clearing them leaves the result without
    // required values, ranges, defaults or case changes.
    field.Required = false;
    field.CharCase = 0;
    field.MinValue.clear();
    field.MaxValue.clear();
    field.DefaultValue.clear();
    field.CompressionLevel = 0;
    field.NoSpace = false;
    fields.push_back(field);
  }
  // A second loop, so that the helpers stand behind all ordinary columns and ResultLayout can cut
  // them off by shortening the list.
  for (TResultField* c : Query.ResultColumns) {
    if (c->AggregateKind == kAggregateAvg) {
      fields.push_back(SystemColumn("Sys__Avg__Count", kTypeInteger, static_cast<Integer>(fields.size()) + 1));
      // After the push the size of the list is the helper's own number: behind 3 columns the count
      // becomes field 4, and CountColumn is 4.
      c->CountColumn = static_cast<Word>(fields.size());
    } else if (c->AggregateKind == kAggregateStdDev) {
      fields.push_back(SystemColumn("Sys__StdDev__Count", kTypeInteger, static_cast<Integer>(fields.size()) + 1));
      c->CountColumn = static_cast<Word>(fields.size());
      // A standard deviation keeps a running sum beside its count, in the field right after it.
      fields.push_back(SystemColumn("Sys__StdDev__Sum", kTypeFloat, static_cast<Integer>(fields.size()) + 1));
      c->SumColumn = static_cast<Word>(fields.size());
    }
  }
  if (HasIntersectMember(Query)) {
    fields.push_back(SystemColumn("Sys__Intersect__Mark", kTypeBoolean, static_cast<Integer>(fields.size()) + 1));
  }
  return fields;
}

// Entry 0 is the primary index, which sets the order of the result; a second entry may serve
// grouping or DISTINCT. RecordID ends the primary key and makes it unique when rows have equal
// values.
std::vector<TIndexDescriptor> ResultIndexDefinitions(const TDataQuery& Query) {
  std::vector<TIndexDescriptor> indexes;
  TIndexDescriptor primary;
  primary.SetUnique(true);
  primary.SetCompression(icFull);
  Integer n = 0;
  if (Query.SelectIdentity) {
    primary.SetFieldNumber(n++, kRecordIDFieldNo);
    primary.SetFieldCount(static_cast<Byte>(n));
    indexes.push_back(primary);
    return indexes;
  }
  const bool grouped = Query.GroupByPresent && !Query.SingleGroupedRow && !Query.GroupByFields.empty();
  if (!Query.OrderByFields.empty()) {
    bool allDescending = true;
    for (const TOrderByField* item : Query.OrderByFields) {
      if (n >= kMaxOrderByKeyFields) break;
      // The direction must be set before the next line, which moves n on to the following key
      // field.
      primary.SetFieldDescending(n, item->Descending != 0);
      primary.SetFieldNumber(n++, static_cast<SmallInt>(item->ColumnPosition));
      allDescending = allDescending && item->Descending != 0;
    }
    // The index as a whole counts as descending only if each item does; a mixed order is kept in
    // the flags of the single fields.
    primary.SetDescending(allDescending);
    primary.SetCaseInsensitive(Query.OrderByNoCase != 0);
  } else if (!grouped) {
    // With neither ORDER BY nor grouping, rows follow the primary key of the table that drives the
    // join, as far as its fields are among the plain result columns.
    const TSourceTable* driver = !Query.JoinOrder.empty() ? Query.JoinOrder.front() : Query.FirstSourceTable();
    if (driver != nullptr && driver->Cursor != nullptr && driver->Cursor->IsOpen) {
      const TIndexDescriptor key = driver->Cursor->GetIndexDefinition(0);
      for (Integer k = 0; k < key.FieldCount(); ++k) {
        for (const TResultField* c : Query.ResultColumns) {
          // Leaves one place free for the RecordID added at the end. The break ends the inner loop
          // alone, but later rounds stop at the same test.
          if (n >= kMaxIndexFields - 1) break;
          if (c->SourceTable != driver || !IsPlainColumn(*c) || c->FieldNumber != key.FieldNumber(k)) continue;
          primary.SetFieldDescending(n, key.FieldDescending(k));
          primary.SetFieldNumber(n++, static_cast<SmallInt>(c->ColumnNumber));
        }
      }
    }
  }
  TIndexDescriptor second;
  if (grouped) {
    second.SetName("GroupBy");
    second.SetCompression(icFull);
    Integer g = 0;
    for (const TGroupByField* item : Query.GroupByFields) {
      if (g >= kMaxGroupByKeyFields) break;
      second.SetFieldNumber(g++, static_cast<SmallInt>(item->ColumnPosition));
    }
    second.SetFieldCount(static_cast<Byte>(g));
    // Without an ORDER BY the grouping key serves as the primary key as well, so groups come out
    // in its order. The second index stays in the list for grouping, and n is capped to keep a
    // place for RecordID.
    if (Query.OrderByFields.empty()) {
      primary = second;
      primary.SetName("");
      primary.SetUnique(true);
      n = std::min<Integer>(g, kMaxIndexFields - 1);
    }
  } else if (Query.Distinct) {
    second.SetName("Distinct");
    second.SetCompression(icDuplicateByte);
    // Rows are compared for DISTINCT through the one hash field, so the index needs no key field
    // per column. Under a GROUP BY this branch is not reached.
    second.SetFieldNumber(0, kRecordHashFieldNo);
    second.SetFieldCount(1);
  }
  primary.SetFieldNumber(n++, kRecordIDFieldNo);
  primary.SetFieldCount(static_cast<Byte>(n));
  indexes.push_back(primary);
  if (second.FieldCount() != 0) indexes.push_back(second);
  return indexes;
}

namespace {

// Copies the value as it lies in memory, so it suits plain numbers and not types that hold
// pointers.
template <typename T>
void AppendValue(AnsiString& Out, const T& Value) {
  Out.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

// The bytes of everything CreateResultTable makes a result table from; empty for a result with a password,
// which never serves another statement.
TResultShape ResultShape(const TDataQuery& Query, const std::vector<TFieldDescriptor>& Fields,
                         const std::array<TIndexDescriptor, kResultIndexSlots>& Slots, Integer Secondary,
                         Integer PageSize, Integer BlobBlockSize) {
  TResultShape shape;
  if (Query.Encrypted != 0 || !Query.Password.empty()) return shape;
  AnsiString& out = shape.Bytes;
  AppendValue(out, Query.LocaleId);
  AppendValue(out, Query.UserMajorVersion);
  AppendValue(out, Query.UserMinorVersion);
  AppendValue(out, Secondary);
  AppendValue(out, PageSize);
  AppendValue(out, BlobBlockSize);
  AppendValue(out, Fields.size());
  out += Query.Description;
  // The zero marks the end of the description, so its last bytes cannot be mistaken for the start
  // of the first field.
  out += '\0';
  Byte raw[kFieldDescriptorSize];
  for (const TFieldDescriptor& f : Fields) {
    SaveFieldDescriptor(f, raw);
    out.append(reinterpret_cast<const char*>(raw), sizeof raw);
  }
  // The slots after the secondary indexes are empty but for the text index.
  for (Integer slot = 0; slot <= Secondary; ++slot) {
    out.append(reinterpret_cast<const char*>(Slots[static_cast<size_t>(slot)].Bytes()), kIndexDescriptorSize);
  }
  out.append(reinterpret_cast<const char*>(Slots[kResultTextIndexSlot].Bytes()), kIndexDescriptorSize);
  return shape;
}

}  // namespace

// True for the main query if its rows need columns that the caller must not see: hidden ones, the
// helpers of averages and deviations, or the mark for INTERSECT. Sub-queries and set members do
// not get a separate work table.
bool NeedsWorkResult(const TDataQuery& Query) {
  if (Query.SelectIdentity || Query.SubQueryRole != kRoleMain || Query.SetOperation != kSetNone) return false;
  if (HasIntersectMember(Query)) return true;
  for (const TResultField* c : Query.ResultColumns) {
    if (c->Hidden || c->AggregateKind == kAggregateAvg || c->AggregateKind == kAggregateStdDev) return true;
  }
  return false;
}

namespace {

// The columns, indexes and page size of a result table made for Query on Cursor.
struct TResultLayout {
  Integer BlobBlockSize = 512;
  std::vector<TFieldDescriptor> Fields;
  std::array<TIndexDescriptor, kResultIndexSlots> Slots{};
  Integer Secondary = 0;
  Integer PageSize = 0;
};

// VisibleOnly leaves the helper columns of aggregates out: they live in the work table the rows are made in.
TResultLayout ResultLayout(TDataQuery& Query, TDataCursor& Cursor, bool VisibleOnly) {
  TResultLayout layout;
  layout.Fields = ResultFieldDefinitions(Query, layout.BlobBlockSize);
  // Cuts off the hidden columns along with the helpers, which works because both stand behind the
  // visible ones.
  if (VisibleOnly) layout.Fields.resize(VisibleCount(Query));
  const std::vector<TIndexDescriptor> indexes = ResultIndexDefinitions(Query);
  for (size_t i = 0; i < indexes.size(); ++i) layout.Slots[i] = indexes[i];
  layout.Slots[kResultTextIndexSlot] = TIndexDescriptor::EmptyTextIndex();
  layout.Secondary = static_cast<Integer>(indexes.size()) - 1;
  // Computed last, as it depends on the final fields and on every filled slot.
  layout.PageSize = Cursor.ComputeIndexPageSize(layout.Fields.data(), static_cast<Integer>(layout.Fields.size()),
                                                layout.Slots.data(), layout.Secondary);
  return layout;
}

void CreateResultCursorTable(TDataQuery& Query, TDataCursor& Cursor, TResultLayout& Layout, bool Temporary) {
  // These properties have to be in place before CreateTable is called on the cursor.
  Cursor.Exclusive = true;
  Cursor.Temporary = Temporary;
  Cursor.ResultCursor = true;
  Cursor.NoTriggers = true;
  TCharSet none;
  Cursor.CreateTable(Query.LocaleId, Query.UserMajorVersion, true, Layout.Slots.data(), Layout.Secondary,
                     Layout.Fields.data(), static_cast<Integer>(Layout.Fields.size()), true, none, none, nullptr, -1,
                     Layout.BlobBlockSize, Layout.PageSize, Query.Description, Query.Password,
                     Query.Encrypted != 0, Query.UserMinorVersion);
}

}  // namespace

// Keeps hidden and helper columns, and the table is temporary even when the query names a target.
void CreateWorkResultTable(TDataQuery& Query, TDataCursor& Cursor) {
  TResultLayout layout = ResultLayout(Query, Cursor, false);
  CreateResultCursorTable(Query, Cursor, layout, true);
}

void CreateResultTable(TDataQuery& Query) {
  TDataCursor* cursor = Query.ResultCursor;
  // RaiseExecutionError has to throw, since the cursor is used without another test below.
  if (cursor == nullptr) Query.Owner->RaiseExecutionError("The statement has no result table");
  Query.EmptiedResult = nullptr;
  // The helper columns live in the work table the rows are made in; the caller's table has none.
  TResultLayout layout = ResultLayout(Query, *cursor, NeedsWorkResult(Query));
  // A result of the private folder left unnamed may be one of the session's spare tables of its shape.
  const bool spare = Query.TargetTableName.empty() && cursor->TableName().empty();
  TResultShape shape;
  if (spare) {
    shape = ResultShape(Query, layout.Fields, layout.Slots, layout.Secondary, layout.PageSize, layout.BlobBlockSize);
    // A spare table that was taken already has this layout, so only the origins of its columns
    // remain to be set.
    if (!shape.Bytes.empty() && TakeSpareResultTable(Query, shape)) {
      SetResultOrigins(Query);
      return;
    }
    // Reached when no spare table was taken; the cursor needs a name before a table can be
    // created.
    NameResultCursor(Query);
  }
  // A result of the session's private folder lives as long as the cursors on it: its files go with the last.
  CreateResultCursorTable(Query, *cursor, layout, Query.TargetTableName.empty());
  SetResultOrigins(Query);
  // Noted after the creation, so a failed CreateTable leaves no shape behind. An empty shape, as
  // for a result with a password, is not noted.
  if (spare && !shape.Bytes.empty()) NoteSpareResultShape(Query, shape);
}

void SetResultOrigins(TDataQuery& Query) {
  TDataCursor* cursor = Query.ResultCursor;
  // The cursor's own copies of the visible and hidden columns learn where their values come from.
  for (const TResultField* c : Query.ResultColumns) {
    // Columns kept in the work table alone have numbers beyond the caller's field count and are
    // skipped.
    TCursorField* f = c->ColumnNumber != 0 && c->ColumnNumber <= cursor->FieldCount
                          ? cursor->GetFieldDefinition(c->ColumnNumber)
                          : nullptr;
    if (f == nullptr || c->Computed || c->IsExpression) continue;
    f->OriginName = OriginText(*c);
    f->OriginDatabase = OriginDatabase(Query, c->SourceTable);
  }
}

// For a live result no table is made: the source table's cursor gets a field list that mirrors the
// result columns.
void SetLiveFieldDefinitions(TDataQuery& Query, TDataCursor& Driver) {
  std::vector<TCursorField> fields;
  fields.reserve(Query.ResultColumns.size());
  for (const TResultField* c : Query.ResultColumns) {
    TCursorField field;
    if (IsPlainColumn(*c)) {
      // Copies the descriptor part of the field; the origin members, which belong to TCursorField,
      // are set one by one.
      static_cast<TFieldDescriptor&>(field) = *SourceFieldDefinition(*c->SourceTable, c->FieldNumber);
      field.OriginName = OriginText(*c);
      field.OriginFieldNo = c->FieldNumber;
      field.OriginDatabase = OriginDatabase(Query, c->SourceTable);
      // The RecordID field keeps its special number, by which it is recognised; other plain fields
      // are numbered by their place in the result.
      if (c->FieldNumber != kRecordIDFieldNo) field.FieldNo = static_cast<SmallInt>(c->ColumnNumber);
    } else {
      SetResultType(field, *c);
      field.NoSpace = true;
      // The field points to the query's own expression node and does not copy it, so the node must
      // outlive the use of this field list.
      field.Expression = c->ExpressionNode;
      field.FieldNo = static_cast<SmallInt>(c->ColumnNumber);
    }
    field.Name = c->OutputName;
    fields.push_back(field);
  }
  Driver.SetFieldDefinitions(static_cast<Integer>(fields.size()), fields.data());
  // The computed values lie behind the table's record: the record buffers the cursor made when it opened grow
  // with the record.
  for (TRecord* r : Driver.RecordBuffers) {
    // Buffers are enlarged but not shrunk, and empty places in the list are passed over.
    if (r != nullptr && r->DataSize() < Driver.RecordSize) r->SetSize(Driver.RecordSize);
  }
}
