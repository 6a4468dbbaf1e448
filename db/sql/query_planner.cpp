/*
 * Decides where each part of a WHERE clause is tested. ExtractJoinConditions works on the tree
 * first: it makes comparisons between two tables inner joins and moves other conditions across
 * tables to the scan expression. PlaceWhereConditions then gives the rest to the table cursors as
 * filters or to the post-join expression, in a first pass for conditions an index helps and a
 * second for the others, with the costs and placed nodes kept on the query between them.
 * ResetPlannerState clears that state before conditions are placed anew. ExecuteInSubQuery answers
 * an IN condition by filtering the sub-query's result.
 */
#include "db/sql/query_planner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <map>

#include "db/cursor/data_cursor.h"
#include "db/cursor/filter.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_prepare.h"
#include "db/expr/type_sets.h"
#include "db/sql/join_setup.h"
#include "db/sql/joins.h"
#include "db/sql/plan_read_hold.h"
#include "db/sql/query_execution.h"
#include "db/sql/result_columns.h"
#include "db/sql/source_tables.h"
#include "db/storage/blob_file.h"
#include "db/storage/engine_text.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

// Filter room a canned result keeps free on every cursor for the filter a join places on its target.
constexpr Integer kJoinFilterReserve = 1;

bool IsComparisonCode(Byte Code) { return Code >= kOpEqual && Code <= kOpLessEqual; }

bool IsComparison(const TExpToken* Node) {
  return Node != nullptr && (Node->Kind == kKindBinary || Node->Kind == kKindCompare) && IsComparisonCode(Node->Code);
}

bool IsInSelect(const TExpToken* Node) {
  return Node != nullptr && Node->Kind == kKindExtended && (Node->Code == kOpInSelect || Node->Code == kOpNotInSelect);
}

bool IsLogical(const TExpToken* Node, Byte Code) {
  return Node != nullptr && (Node->Kind == kKindUnary || Node->Kind == kKindBinary) && Node->Code == Code;
}

bool SpansTables(TDataQuery& Query, TExpToken* Node) {
  AnsiString tables;
  const bool multi = GetExpressionTables(Query, Node, tables);
  return multi || tables.find(';') != AnsiString::npos;
}

// Detaches Node from the WHERE tree (its parent keeps a null slot that the caller repairs).
TExpToken* Detach(TExpToken* Node) {
  TExpToken* parent = Node->Parent;
  if (parent != nullptr) {
    if (parent->Left == Node) parent->Left = nullptr;
    if (parent->Right == Node) parent->Right = nullptr;
  }
  Node->Parent = nullptr;
  return Node;
}

// Replaces Node's content by Child's (Child's operands and arguments move into Node), and frees Child.
void ReplaceByChild(TExpToken* Node, TExpToken* Child) {
  // The content moves instead of the node, so the parent's slot and Query.WhereExpression keep
  // pointing at a live node. Both operand slots of Node must be empty before this, because Assign
  // overwrites them.
  TExpToken* parent = Node->Parent;
  const Integer line = Node->Line;
  const Integer column = Node->Column;
  Node->Assign(*Child);
  Node->Parent = parent;
  Node->Line = line;
  Node->Column = column;
  if (Node->Left != nullptr) Node->Left->Parent = Node;
  if (Node->Right != nullptr) Node->Right->Parent = Node;
  for (TExpToken* argument : Node->Arguments) {
    if (argument != nullptr) argument->Parent = Node;
  }
  // The operands and arguments now belong to Node, so Child lets go of them before it is freed and
  // none has two owners.
  Child->Left = nullptr;
  Child->Right = nullptr;
  Child->Arguments.clear();
  delete Child;
}

// Whether Target can be reached from Source along joins that are not cartesian.
bool Reachable(const TSourceTable* Source, const TSourceTable* Target, size_t Steps) {
  // Steps bounds the depth, so a ring of joins cannot recurse without end. The caller passes the
  // number of tables, which is enough, since a path that visits no table twice has fewer joins
  // than that.
  if (Source == Target) return true;
  if (Steps == 0) return false;
  for (const TJoin* join : Source->Joins) {
    if (join->JoinType != kJoinCartesian && Reachable(join->Target, Target, Steps - 1)) return true;
  }
  return false;
}

void RenumberPositions(TDataQuery& Query) {
  Word position = 0;
  for (TSourceTable* table : Query.SourceTables) table->Position = ++position;
}

// A comparison between columns of the tables L and R (left side on L, right side on R): an inner join from
// the table earlier in the join order, or a scan condition when no join can hold it.
bool ExtractJoinComparison(TDataQuery& Query, TExpToken* Node, TSourceTable* L, TSourceTable* R) {
  // From here on L is the table that comes earlier. With b before a in the order, a.x > b.y turns
  // into b.y < a.x, so the left side still belongs to L.
  if (R->Position < L->Position) {
    MirrorComparison(Node);
    std::swap(L, R);
  }
  auto toScan = [&] {
    AddScanCondition(Query, Detach(Node));
    return true;
  };
  auto exchange = [&] {
    MirrorComparison(Node);
    std::swap(L, R);
  };
  // A comparison that reads a table a left outer join may hold as NULL columns tests the joined rows: as a
  // join it would decide whether that join finds a match.
  if (IsNullable(Query, L) || IsNullable(Query, R)) return toScan();
  if (HasJoinTo(*L, kJoinInner, R)) {
    // joined already: the comparison joins the existing condition
  } else if (HasJoinTo(*R, kJoinInner, L)) {
    // The existing join runs from R to L, so the comparison is turned round to fit its direction
    // and ends up in the same join.
    exchange();
  } else if (FindJoinSourceOfKind(Query, R, kJoinInner) != nullptr) {
    // R is already the target of an inner join and gets no second source, so L would have to
    // become the target instead. That is ruled out when L has a source too, and it would close a
    // ring when L already leads to R; the comparison then tests the joined rows.
    if (Reachable(L, R, Query.SourceTables.size()) || FindJoinSourceOfKind(Query, L, kJoinInner) != nullptr) {
      return toScan();
    }
    const bool change = Query.StatementKind == kStatementUpdate || Query.StatementKind == kStatementDelete;
    // In an UPDATE or DELETE the first table is not made a target here: the join that leads to R
    // is reversed and L stays the source. The tables are numbered again afterwards, to match their
    // order in the list.
    if (change && L->Position == 1) {
      ReverseJoin(Query, kJoinInner, R);
      RenumberPositions(Query);
    } else {
      exchange();
      // After the exchange R is the new target and has to come later than its source: with the
      // source at position 3 it moves to 4.
      R->Position = static_cast<Word>(L->Position + 1);
      SetJoinLevels(*R);
    }
  }
  if (Node->Right != nullptr && Node->Right->Kind != kKindConstant && HasConstantValue(Node->Right)) return toScan();
  AddJoin(*L, kJoinInner, Detach(Node), R);
  Query.JoinsPresent = 1;
  return true;
}

// One step of the extraction; true when Node was taken out of the tree (it then belongs elsewhere).
bool ExtractNode(TDataQuery& Query, TExpToken* Node) {
  if (Node == nullptr) return false;
  if (IsLogical(Node, kOpNot)) {
    // A comparison under NOT holds only in its negated form, so it cannot be lifted out as a join;
    // the NOT goes to the scan expression whole.
    if (SpansTables(Query, Node->Left) || HasCrossTableComparison(Query, Node->Left)) {
      AddScanCondition(Query, Detach(Node));
      return true;
    }
    ExtractNode(Query, Node->Left);
    return false;
  }
  if (IsLogical(Node, kOpAnd) || IsLogical(Node, kOpOr)) {
    // Neither side of an OR has to hold by itself. In a.x = b.x OR a.y = 1 a join on the first
    // half would lose the rows that only the second lets through, so the OR stays in one piece.
    if (Node->Code == kOpOr && (SpansTables(Query, Node) || HasCrossTableComparison(Query, Node))) {
      AddScanCondition(Query, Detach(Node));
      return true;
    }
    TExpToken* left = Node->Left;
    TExpToken* right = Node->Right;
    const bool leftOut = ExtractNode(Query, left);
    const bool rightOut = ExtractNode(Query, right);
    // Both operands have gone to joins or to the scan expression, so the operator is an empty
    // shell: it is freed, and true tells the caller that this slot is empty as well.
    if (leftOut && rightOut) {
      Detach(Node);
      Node->Left = Node->Right = nullptr;
      delete Node;
      return true;
    }
    // The operand that stayed takes the place of the operator: a.id = b.id AND a.n > 5 leaves a.n
    // > 5 in the tree.
    if (leftOut) ReplaceByChild(Node, Detach(right));
    if (rightOut) ReplaceByChild(Node, Detach(left));
    return false;
  }
  if (IsComparison(Node) && HasColumnReference(Node->Left) && HasColumnReference(Node->Right)) {
    AnsiString tables;
    if (GetExpressionTables(Query, Node, tables)) {
      AddScanCondition(Query, Detach(Node));
      return true;
    }
    AnsiString left;
    AnsiString right;
    GetExpressionTables(Query, Node->Left, left);
    GetExpressionTables(Query, Node->Right, right);
    if (AnsiSameText(left, right)) return false;
    TSourceTable* a = FindSourceTable(Query, left);
    TSourceTable* b = FindSourceTable(Query, right);
    if (a == nullptr || b == nullptr) {
      Query.Owner->Verifier->RaiseErrorAt(Node->Line, Node->Column,
                                          "Internal error: cannot validate table correlation names involved in join");
    }
    return ExtractJoinComparison(Query, Node, a, b);
  }
  if (IsComparison(Node) && !HasColumnReference(Node->Left) && HasColumnReference(Node->Right)) {
    // The column is brought to the left side, so 5 < t.a becomes t.a > 5.
    MirrorComparison(Node);
  }
  if (SpansTables(Query, Node)) {
    AddScanCondition(Query, Detach(Node));
    return true;
  }
  return false;
}

AnsiString TableLabel(const TSourceTable& Table) {
  return Table.TableName + " table (" + Table.CorrelationName + ")";
}

void WriteExpressionBlock(TDataQuery& Query, const TExpToken* Node) {
  // The block is the first half of a sentence: the caller's next line goes on with "is ..." or
  // "will be applied ...", so each caller has to write one.
  AddPlanLine(Query, "The expression:");
  AddPlanLine(Query, "");
  AddPlanLine(Query, ExpressionToText(Node));
  AddPlanLine(Query, "");
}

void WriteFilterPlan(TDataQuery& Query, const TSourceTable& Table, const TFilter* Filter, const TExpToken* Node) {
  if (!Query.IsPlanWanted()) return;
  WriteExpressionBlock(Query, Node);
  const TExpToken* tree = Filter->Expression;
  const AnsiString figures = OptimizationLevelText(Filter->OptimizeLevel) + ", covers " +
                             IntToStr(tree != nullptr ? tree->EstimatedRecords : 0) + " rows or index keys, costs " +
                             IntToStr(static_cast<std::uint64_t>(tree != nullptr ? tree->EstimatedCost : 0)) +
                             " bytes, and will be applied to the " + TableLabel(Table) + " before any joins";
  AddPlanLine(Query, (Filter->Reordered ? "has been rewritten and is " : "is ") + figures);
  AddPlanLine(Query, "");
}

void WritePostJoinPlan(TDataQuery& Query, const TSourceTable& Table, const TExpToken* Node, bool Outer) {
  if (!Query.IsPlanWanted()) return;
  WriteExpressionBlock(Query, Node);
  if (Outer) {
    AddPlanLine(Query, "will be applied to each candidate row in the result set as the result set is generated due "
                       "to the " + TableLabel(Table) + " being the target of an OUTER join");
  } else {
    AddPlanLine(Query, "is UN-OPTIMIZED and will be applied to each candidate row in the " + TableLabel(Table) +
                           " as the result set is generated");
  }
  AddPlanLine(Query, "");
}

TExpToken* PrepareCondition(TDataQuery& Query, TExpToken* Node) {
  return PrepareExpression(Node, &Query, &ReadSourceColumn, Query.LocaleId, false, true);
}

// Adds the prepared copy as a filter of the table's cursor and returns it (inactive); the filter owns it.
TFilter* AddTableFilter(TDataQuery& Query, TSourceTable& Table, TExpToken* Copy) {
  TFilter* filter = nullptr;
  // The filter takes over Copy once AddFilter returns; if the call raises, the tree still belongs
  // to this function and is freed here.
  try {
    Table.Cursor->AddFilter(&Query, "", filter, true, false, true, false, {}, nullptr, true, Copy);
  } catch (...) {
    FreeExpressionTree(Copy);
    throw;
  }
  return filter;
}

void ActivatePlaced(TDataQuery& Query, TSourceTable& Table, TFilter* Filter, const TExpToken* Node) {
  Query.FilterCostSum = static_cast<Int64>(static_cast<std::uint64_t>(Query.FilterCostSum) +
                                           static_cast<std::uint64_t>(Filter->Expression ? Filter->Expression->EstimatedCost : 0));
  Query.FiltersPlaced = 1;
  WriteFilterPlan(Query, Table, Filter, Node);
  Table.Cursor->ActivateFilter(Filter);
}

Integer FilterRoom(const TSourceTable& Table, bool Live) {
  const Integer used = static_cast<Integer>(Table.Cursor->Filters.size());
  return kMaxCursorFilters - (Live ? 0 : kJoinFilterReserve) - used;
}

// What one placement pass collects: the conditions of a live result that found no filter room of their own,
// ANDed into one last filter per table.
using TOverflow = std::map<TSourceTable*, TExpToken*>;

void PlaceCondition(TDataQuery& Query, TSourceTable& Table, TExpToken* Node, bool FirstPass, TOverflow& Overflow) {
  // What the first pass placed, the second would only optimize again to find it is not its own.
  if (!FirstPass && std::find(Query.FirstPassPlaced.begin(), Query.FirstPassPlaced.end(), Node) !=
                        Query.FirstPassPlaced.end()) {
    return;
  }
  TExpToken* copy = PrepareCondition(Query, Node);
  if (copy == nullptr) return;
  // A live or aggregate-shortcut result places its conditions as filters in whichever pass it is
  // given and does not note them in FirstPassPlaced, so a second pass would place them twice.
  const bool live = Query.LiveResult || Query.AggregateShortcut;
  if (live) {
    // The last free place is kept for the overflow filter: with two places left this condition
    // takes one, and the next one finds a single place and is ANDed into Overflow, which
    // PlaceWhereConditions adds at the end.
    if (FilterRoom(Table, true) <= 1) {
      AndExpression(Overflow[&Table], copy);
      return;
    }
    ActivatePlaced(Query, Table, AddTableFilter(Query, Table, copy), Node);
    return;
  }
  const Byte level = Table.Cursor->OptimizeFilterExpression(copy, true);
  // The estimate is made: the lock the refresh kept for it goes before the filter is evaluated, but for a
  // condition that its index answers whole with one record, whose evaluation reads that key and that record
  // only (a keyed SELECT): that record is read under it, which spares the read its own check.
  if (level != kFilterFullyOptimized || copy->EstimatedRecords != 1 || HasTextSearch(copy)) TPlanReadHold::End();
  const bool joins = Query.JoinsPresent != 0 || Query.SourceTables.size() > 1;
  const bool outer = joins && IsNullable(Query, &Table);
  const bool optimized = level >= kFilterPartlyOptimized;
  // Conditions that an index answers at least in part belong to the first pass, the others to the
  // second. That way the summed cost of the optimized filters is known when an un-optimized one is
  // weighed against it.
  if (optimized != FirstPass) {
    FreeExpressionTree(copy);  // the other pass places it
    return;
  }
  if (FirstPass) Query.FirstPassPlaced.push_back(Node);
  // A table that an outer join may fill with NULL columns cannot be filtered before the join: a
  // row removed too early could come back as a NULL row instead of being rejected. A single table
  // without index help is tested row by row too.
  if (outer || (!joins && !optimized)) {
    AddPostJoinCondition(Query, copy);
    WritePostJoinPlan(Query, Table, Node, outer);
    return;
  }
  if (FilterRoom(Table, false) <= 0) {
    // No filter room left on this cursor: the condition is tested on every candidate row instead.
    AddPostJoinCondition(Query, copy);
    WritePostJoinPlan(Query, Table, Node, false);
    return;
  }
  TFilter* filter = AddTableFilter(Query, Table, copy);
  if (!optimized && Query.FiltersPlaced) {
    // An un-optimized filter is accepted only up to the summed cost of the filters already placed:
    // against a sum of 4,000 bytes, one of 900,000 is dropped and its condition tests the
    // candidate rows instead.
    const std::uint64_t cost = static_cast<std::uint64_t>(filter->Expression ? filter->Expression->EstimatedCost : 0);
    if (cost > static_cast<std::uint64_t>(Query.FilterCostSum)) {
      Table.Cursor->DropFilter(filter);
      // The filter owns its tree, so copy is gone with it and the condition is prepared again from
      // Node.
      AddPostJoinCondition(Query, PrepareCondition(Query, Node));
      WritePostJoinPlan(Query, Table, Node, false);
      return;
    }
  }
  ActivatePlaced(Query, Table, filter, Node);
}

void PlaceNode(TDataQuery& Query, TExpToken* Node, bool FirstPass, TOverflow& Overflow) {
  if (Node == nullptr) return;
  AnsiString tables;
  const bool multi = GetExpressionTables(Query, Node, tables);
  const bool spans = multi || tables.find(';') != AnsiString::npos;
  // A tree that concerns one table is placed whole as one condition, AND and OR included; it is
  // split only where its parts concern different tables.
  if (spans) {
    if (IsLogical(Node, kOpNot)) {
      PlaceNode(Query, Node->Left, FirstPass, Overflow);
      return;
    }
    if (IsLogical(Node, kOpAnd) || IsLogical(Node, kOpOr)) {
      PlaceNode(Query, Node->Left, FirstPass, Overflow);
      PlaceNode(Query, Node->Right, FirstPass, Overflow);
      return;
    }
    if (Node->Kind == kKindExtended || Node->Kind == kKindFunction) {
      Query.Owner->RaiseExecutionError("Internal error: table filter error");
    }
  }
  TSourceTable* table = FindSourceTable(Query, tables);
  if (table == nullptr || table->Cursor == nullptr) {
    Query.Owner->RaiseExecutionError("Internal error: table correlation name " + tables +
                              " referenced in WHERE clause is not defined in the FROM clause");
  }
  PlaceCondition(Query, *table, Node, FirstPass, Overflow);
}

void FetchFirstVisible(TDataCursor& Cursor, std::vector<Byte>& Buffer, bool& Found) {
  Buffer.assign(static_cast<size_t>(Cursor.GetRecordSize()), 0);
  Cursor.SetToBegin();
  Found = Cursor.GetNextRecord(Buffer.data()) == 0;
}

bool ConditionHolds(TDataQuery& Query, TExpToken* Tree) {
  EvaluateExpression(Tree, nullptr, &Query, &ReadSourceColumn, Query.LocaleId);
  // A condition that comes out NULL, as a comparison with a NULL column does, rejects the row like
  // false.
  if (Tree->IsNull) return false;
  Word truth = 0;
  std::memcpy(&truth, Tree->Value(), sizeof truth);
  return truth != 0;
}

// The IN node as a condition on the sub-query's result: a comparison, its sides exchanged and the outer side
// made a constant that keeps its expression for later refreshes.
TExpToken* RewriteNode(TDataQuery& Sub, const TExpToken* Node, const Byte* Record, void* Context,
                       TColumnValueCallback Callback, LongWord Locale);

// The outer value as a constant of the type of Typed; the copy of its expression that a refresh evaluates
// again belongs to the sub-query.
TExpToken* OuterConstant(TDataQuery& Sub, const TExpToken& Typed, const TExpToken* Outer, const Byte* Record,
                         void* Context, TColumnValueCallback Callback, LongWord Locale) {
  TExpToken* source = CopyExpressionTree(Outer);
  // The sub-query takes the copy over before it is evaluated, so it is not lost when the
  // evaluation raises.
  Sub.OuterValueSources.push_back(source);
  TExpToken* constant = EvaluateToConstant(Typed, source, Record, Context, Callback, Locale);
  constant->SourceExpression = source;
  return constant;
}

TExpToken* ResultColumnReference(TDataQuery& Sub) {
  const TResultField* first = Sub.ResultColumns.front();
  auto* column = new TExpToken();
  column->Kind = kKindColumn;
  column->Name = first->OutputName;
  column->Text = first->OutputName;
  // A live result keeps the column's number in its source table; otherwise the column is number 1,
  // the first of the result.
  column->FieldNumber = Sub.LiveResult ? first->FieldNumber : static_cast<SmallInt>(1);
  column->DataType = first->ResultDataType;
  column->SubType = first->ResultSubType;
  column->SetDataSize(first->ResultSize);
  column->Scale = first->ResultScale;
  return column;
}

TExpToken* RewriteNode(TDataQuery& Sub, const TExpToken* Node, const Byte* Record, void* Context,
                       TColumnValueCallback Callback, LongWord Locale) {
  if (Node == nullptr) return nullptr;
  if (IsInSelect(Node)) {
    // With an outer value of 7, x IN (SELECT id FROM u) becomes id = 7 on the sub-query's result.
    // NOT IN gives the same comparison: the answer is only whether a matching row exists, and the
    // negation is not applied here.
    auto* compare = new TExpToken();
    compare->Kind = kKindBinary;
    compare->Code = kOpEqual;
    compare->Text = "=";
    compare->DataType = kTypeBoolean;
    compare->SetDataSize(2);
    compare->Left = ResultColumnReference(Sub);
    compare->Left->Parent = compare;
    compare->Right = OuterConstant(Sub, *compare->Left, Node->GetArgument(0), Record, Context, Callback, Locale);
    compare->Right->Parent = compare;
    return compare;
  }
  auto* copy = new TExpToken();
  copy->Assign(*Node);
  // The copy must not share operands with the statement's tree, which is read again for later
  // filters; each one is built anew below.
  copy->Left = copy->Right = nullptr;
  copy->Arguments.clear();
  if (IsComparison(Node)) {
    // The right side is rewritten and becomes the left one, and the outer value becomes the
    // constant on the right. Since the sides are exchanged by hand, only the operator is mirrored
    // afterwards: < becomes >.
    copy->Left = RewriteNode(Sub, Node->Right, Record, Context, Callback, Locale);
    copy->Right = OuterConstant(Sub, *Node->Right, Node->Left, Record, Context, Callback, Locale);
    MirrorOperator(copy);
    // The uppercase or lowercase of a column compared with the same of a value compares without case.
    const TExpToken* a = Node->Left;
    const TExpToken* b = Node->Right;
    if (a != nullptr && b != nullptr && a->Kind == kKindFunction && b->Kind == kKindFunction && a->Code == b->Code &&
        (a->Code == kFnUpper || a->Code == kFnLower) && a->GetArgument(0) != nullptr &&
        a->GetArgument(0)->Kind == kKindColumn) {
      copy->CaseInsensitive = 1;
    }
  } else {
    copy->Left = RewriteNode(Sub, Node->Left, Record, Context, Callback, Locale);
    copy->Right = RewriteNode(Sub, Node->Right, Record, Context, Callback, Locale);
    for (Integer i = 0; i < Node->ArgumentCount(); ++i) {
      const TExpToken* argument = Node->GetArgument(i);
      copy->SetArgument(i, argument == nullptr            ? nullptr
                           : HasColumnReference(argument) ? RewriteNode(Sub, argument, Record, Context, Callback, Locale)
                                                          : OuterConstant(Sub, *argument, argument, Record,
                                                                          Context, Callback, Locale));
    }
  }
  if (copy->Left != nullptr) copy->Left->Parent = copy;
  if (copy->Right != nullptr) copy->Right->Parent = copy;
  for (TExpToken* argument : copy->Arguments) {
    if (argument != nullptr) argument->Parent = copy;
  }
  return copy;
}

}  // namespace

AnsiString OptimizationLevelText(Byte Level) {
  switch (Level) {
    case kFilterFullyOptimized: return "OPTIMIZED";
    case kFilterPartlyOptimized: return "PARTIALLY-OPTIMIZED";
    default: return "UN-OPTIMIZED";
  }
}

void VerifyCondition(TDataQuery& Query, TExpToken* Node) {
  if (Node == nullptr) return;
  TExpressionVerifier& verifier = *Query.Owner->Verifier;
  verifier.SetColumnResolver(&Query, [&Query](TObject*, TExpToken* Column) { return ResolveColumnNode(Query, Column); });
  verifier.Verify(Node, true, true);
  verifier.CheckDataType(Node, TTypeCheck{TTypeSet{kTypeBoolean}, TTypeSet{0}}, false);
}

void VerifyWhereExpression(TDataQuery& Query) { VerifyCondition(Query, Query.WhereExpression); }
void VerifyScanExpression(TDataQuery& Query) { VerifyCondition(Query, Query.ScanExpression); }

void ExtractJoinConditions(TDataQuery& Query) {
  if (Query.WhereExpression == nullptr) return;
  if (ExtractNode(Query, Query.WhereExpression)) {
    // The tree was freed or handed over as a whole, so the pointer is only cleared here and must
    // not be freed.
    Query.WhereExpression = nullptr;
    Query.WherePresent = 0;
  }
}

void ResetPlannerState(TDataQuery& Query) {
  Query.FiltersPlaced = 0;
  Query.FilterCostSum = 0;
  // The joins let go of their filters before the cursors drop theirs below, so no join is left
  // with a pointer to a filter that is gone.
  for (TSourceTable* table : Query.SourceTables) {
    for (TJoin* join : table->Joins) {
      DropJoinFilter(*join);
      join->ResidualPlanWritten = 0;
      FreeExpressionTree(join->PreparedRowCondition);
      join->PreparedRowCondition = nullptr;
    }
    FreeExpressionTree(table->PreparedCondition);
    table->PreparedCondition = nullptr;
  }
  for (TSourceTable* table : Query.SourceTables) {
    if (table->Cursor != nullptr && table->Cursor->IsOpen) table->Cursor->DropAllFilters();
    table->EndReached = 0;
  }
  FreeExpressionTree(Query.PostJoinScanExpression);
  Query.HasPostJoinScanExpression = 0;
  FreeExpressionTree(Query.PreparedScanExpression);
  // The null pointer makes ExecuteInSubQuery build its filter anew at the next call instead of
  // refreshing one.
  Query.ResultFilter = nullptr;
  Query.SubQueryPlanWritten = 0;
}

void WriteWherePlanHeader(TDataQuery& Query) {
  if (!Query.IsPlanWanted()) return;
  AddPlanLine(Query, "WHERE Clause Execution");
  AddPlanLine(Query, AnsiString(22, '-'));
  AddPlanLine(Query, "");
  if (HasTextSearch(Query.WhereExpression)) {
    AddPlanLine(Query, "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for any "
                       "I/O costs");
    AddPlanLine(Query, "");
  }
  if (HasNotOperator(Query.WhereExpression)) {
    AddPlanLine(Query, "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized due to "
                       "the need for an additional record scan to remove deleted records");
    AddPlanLine(Query, "");
  }
}

void PlaceWhereConditions(TDataQuery& Query, bool FirstPass) {
  TOverflow overflow;
  // The second pass still needs the list of the first, so it is emptied at the start of the first
  // pass and after the second, or when placing a node raises. Its nodes are only compared, not
  // owned.
  if (FirstPass) Query.FirstPassPlaced.clear();
  try {
    PlaceNode(Query, Query.WhereExpression, FirstPass, overflow);
  } catch (...) {
    Query.FirstPassPlaced.clear();
    for (auto& [table, tree] : overflow) FreeExpressionTree(tree);
    throw;
  }
  if (!FirstPass) Query.FirstPassPlaced.clear();
  for (auto it = overflow.begin(); it != overflow.end(); ++it) {
    TSourceTable* table = it->first;
    TExpToken* tree = it->second;
    // The entry is emptied before the tree is handed on, because AddTableFilter frees it itself on
    // failure; the handler then frees only trees that are still waiting.
    it->second = nullptr;
    try {
      ActivatePlaced(Query, *table, AddTableFilter(Query, *table, tree), tree);
    } catch (...) {
      for (auto& [other, rest] : overflow) FreeExpressionTree(rest);
      throw;
    }
  }
}

void WriteScanPlan(TDataQuery& Query) {
  if (!Query.HasScanExpression || Query.ScanExpression == nullptr || !Query.IsPlanWanted()) return;
  AddPlanLine(Query, "Scan Expression Execution");
  AddPlanLine(Query, AnsiString(25, '-'));
  AddPlanLine(Query, "");
  WriteExpressionBlock(Query, Query.ScanExpression);
  AddPlanLine(Query, "is UN-OPTIMIZED and will be applied to each candidate row in the result set as the result set "
                     "is generated");
  AddPlanLine(Query, "");
}

bool ScanExpressionPasses(TDataQuery& Query) {
  if (!Query.HasScanExpression || Query.ScanExpression == nullptr) return true;
  // The tree is prepared for the first row and kept for the following ones until ResetPlannerState
  // frees it.
  if (Query.PreparedScanExpression == nullptr) Query.PreparedScanExpression = PrepareCondition(Query, Query.ScanExpression);
  return ConditionHolds(Query, Query.PreparedScanExpression);
}

bool PostJoinExpressionPasses(TDataQuery& Query) {
  if (!Query.HasPostJoinScanExpression || Query.PostJoinScanExpression == nullptr) return true;
  return ConditionHolds(Query, Query.PostJoinScanExpression);
}

bool ConstantConditionsPass(TDataQuery& Query) {
  // A condition without columns has one answer for all rows, so a false one, such as 1 = 0,
  // settles that no row can pass. Conditions with a column reference are passed over, since they
  // need a current row.
  if (Query.HasScanExpression && Query.ScanExpression != nullptr && !HasColumnReference(Query.ScanExpression) &&
      !ScanExpressionPasses(Query)) {
    return false;
  }
  if (Query.HasPostJoinScanExpression && Query.PostJoinScanExpression != nullptr &&
      !HasColumnReference(Query.PostJoinScanExpression) && !PostJoinExpressionPasses(Query)) {
    return false;
  }
  return true;
}

bool TDataQuery::ExecuteInSubQuery(TExpToken* Node, const Byte* RecordBuffer, void* Context,
                                   TColumnValueCallback Callback, LongWord LocaleID) {
  TDataCursor* cursor = ResultCursor;
  if (cursor == nullptr || ResultColumns.empty()) Owner->RaiseExecutionError("The sub-query has no result");
  // ResultFilter tells a first call from a later one. The first rewrites the condition for this
  // sub-query's result and builds the filter; later calls keep that filter and only renew the
  // outer values in it.
  if (ResultFilter == nullptr) {
    TExpToken* condition = RewriteNode(*this, Node, RecordBuffer, Context, Callback, LocaleID);
    TFilter* filter = nullptr;
    try {
      cursor->AddFilter(this, "", filter, true, false, true, false, {}, nullptr, true, condition);
    } catch (...) {
      FreeExpressionTree(condition);
      throw;
    }
    ResultFilter = filter;
    if (IsPlanWanted() && !SubQueryPlanWritten) {
      SubQueryPlanWritten = 1;
      AddPlanLine(*this, "Sub-Query Execution");
      AddPlanLine(*this, AnsiString(19, '-'));
      AddPlanLine(*this, "");
      WriteExpressionBlock(*this, Node);
      const LongWord cost = static_cast<LongWord>(filter->Expression ? filter->Expression->EstimatedCost : 0);
      AddPlanLine(*this, AnsiString(filter->Reordered ? "has been rewritten and is " : "is ") +
                             OptimizationLevelText(filter->OptimizeLevel) + " and is estimated to cost " +
                             IntToStr(cost) + " bytes per candidate row");
      AddPlanLine(*this, "");
    }
    cursor->ActivateFilter(filter);
  } else {
    // The outer values come again from the expressions kept in SourceExpression: with 7 in the
    // last outer row and 9 in this one, id = 7 becomes id = 9.
    cursor->RefreshFilter(ResultFilter, Context, RecordBuffer, Callback);
  }
  std::vector<Byte> buffer;
  bool found = false;
  FetchFirstVisible(*cursor, buffer, found);
  return found;
}
