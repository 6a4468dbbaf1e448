/*
 * Builds the joins of a statement from its FROM list and JOIN clauses and later looks for a
 * cheaper table to start from. The joins form a tree: each table owns the joins that lead to the
 * tables read below it, and the driver, first in SourceTables, has none leading into it. The list
 * order, the Joins vectors and the Position numbers describe the same tree, so code that moves a
 * table must number the tables again before a condition is checked by position. Tables are first
 * chained by cartesian joins, which the JOIN clauses then replace, and right outer joins are
 * turned into left ones by reversing the chain above them. The ordering step uses the same
 * reversal, tries a smaller driver and puts the former one back when the result is worse.
 */
#include "db/sql/join_setup.h"

#include <algorithm>
#include <utility>

#include "db/cursor/data_cursor.h"
#include "db/expr/exp_tree_ops.h"
#include "db/sql/joins.h"
#include "db/sql/joins_conditions.h"
#include "db/sql/query_execution.h"
#include "db/sql/result_columns.h"
#include "db/sql/source_tables.h"

namespace {

constexpr const char* kJoinOrderError = "Internal error: join optimization error";

[[noreturn]] void RaiseAt(const TDataQuery& Query, Integer Line, Integer Column, const AnsiString& Message) {
  Query.Owner->Verifier->RaiseErrorAt(Line, Column, Message);
}

[[noreturn]] void RaiseOrderError(const TDataQuery& Query) {
  Query.Owner->RaiseExecutionError(kJoinOrderError);
  throw;  // not reached: the owner raises
}

TSourceTable* Driver(const TDataQuery& Query) { return Query.FirstSourceTable(); }

// The range test relies on the comparison operators having adjacent codes from kOpEqual to
// kOpLessEqual; an operator coded outside that range is not seen as a comparison here.
bool IsComparison(const TExpToken* Node) {
  return Node != nullptr && (Node->Kind == kKindBinary || Node->Kind == kKindCompare) &&
         Node->Code >= kOpEqual && Node->Code <= kOpLessEqual;
}

// The table of the first column reference of the tree, resolved on the way; nullptr when none.
TSourceTable* ColumnsTable(TDataQuery& Query, TExpToken* Tree) {
  // Only the first reference decides: for a.x + b.y the answer is a. A column without a name holds
  // a sub-select and belongs to no source table.
  TExpToken* column = FindColumnReference(Tree);
  if (column == nullptr || column->Name.empty()) return nullptr;
  if (!ResolveSourceColumn(Query, column)) return nullptr;
  return dynamic_cast<TSourceTable*>(column->SourceTable);
}

// The table, or one reached from it along inner-join sources, has a source of that kind.
bool IsBelowJoinOfKind(const TDataQuery& Query, const TSourceTable* Table, Byte JoinType) {
  // The step count bounds the climb by the number of tables, so joins that form a circle cannot
  // keep it running; the other climbs in these functions are bounded the same way.
  for (size_t steps = 0; Table != nullptr && steps <= Query.SourceTables.size(); ++steps) {
    if (FindJoinSourceOfKind(Query, Table, JoinType) != nullptr) return true;
    Table = FindJoinSourceOfKind(Query, Table, kJoinInner);
  }
  return false;
}

// The join that leads into the table: a real one before a cartesian one that join setup has not removed
// yet; nullptr for the driver.
TJoin* JoinInto(const TDataQuery& Query, const TSourceTable* Table) {
  // While clauses are being applied a table can have both a cartesian link and a real join leading
  // into it, so a cartesian one is only remembered and the search goes on.
  TJoin* cartesian = nullptr;
  for (TSourceTable* source : Query.SourceTables) {
    for (TJoin* join : source->Joins) {
      if (join->Target != Table) continue;
      if (join->JoinType != kJoinCartesian) return join;
      cartesian = join;
    }
  }
  return cartesian;
}

// The table the joins that the statement makes after a left outer join hang from, when they name a table
// below it: the source of the outermost left outer join above the table (the table itself when none is).
TSourceTable* JoinAnchor(const TDataQuery& Query, TSourceTable* Table) {
  // For a LEFT JOIN b, a table joined on b hangs from a. The climb goes on to the driver and each
  // further left outer join overwrites the anchor, which leaves the outermost one.
  TSourceTable* anchor = Table;
  const TSourceTable* at = Table;
  for (size_t steps = 0; at != nullptr && steps <= Query.SourceTables.size(); ++steps) {
    const TJoin* into = JoinInto(Query, at);
    if (into == nullptr) break;
    if (into->JoinType == kJoinLeftOuter) anchor = into->Source;
    at = into->Source;
  }
  return anchor;
}

// Climbs over joins of every kind, cartesian ones included, whereas FindJoinRoot stops where only
// a cartesian join leads in.
TSourceTable* JoinRoot(const TDataQuery& Query, TSourceTable* Table) {
  for (size_t steps = 0; Table != nullptr && steps <= Query.SourceTables.size(); ++steps) {
    const TJoin* into = JoinInto(Query, Table);
    if (into == nullptr) break;
    Table = into->Source;
  }
  return Table;
}

// Removes the cartesian joins into the table other than Kept (the links of the FROM list that a JOIN clause
// replaces).
void DropCartesianJoinsInto(TDataQuery& Query, const TSourceTable* Table, const TJoin* Kept) {
  for (TSourceTable* source : Query.SourceTables) {
    // Runs backwards so that erasing an entry does not shift those still to be looked at. The join
    // is deleted here, so a caller must not hold a pointer to one it has not passed as Kept.
    for (size_t i = source->Joins.size(); i-- > 0;) {
      TJoin* join = source->Joins[i];
      if (join == Kept || join->Target != Table || join->JoinType != kJoinCartesian) continue;
      source->Joins.erase(source->Joins.begin() + static_cast<std::ptrdiff_t>(i));
      delete join;
    }
  }
}

TJoin* FindJoin(const TSourceTable& Source, const TSourceTable* Target) {
  for (TJoin* join : Source.Joins) {
    if (join->Target == Target) return join;
  }
  return nullptr;
}

void AddColumnTables(const TExpToken* Node, std::vector<const TSourceTable*>& Tables) {
  if (Node == nullptr) return;
  if (Node->Kind == kKindColumn) {
    // A column that is unresolved or not of a source table is entered as nullptr, which ReadsOnly
    // counts as a foreign table.
    Tables.push_back(dynamic_cast<const TSourceTable*>(Node->SourceTable));
    return;
  }
  AddColumnTables(Node->Left, Tables);
  AddColumnTables(Node->Right, Tables);
  for (const TExpToken* argument : Node->Arguments) AddColumnTables(argument, Tables);
}

// Whether every column of the tree belongs to A or B (an unresolved one belongs to neither).
bool ReadsOnly(const TExpToken* Node, const TSourceTable* A, const TSourceTable* B) {
  std::vector<const TSourceTable*> tables;
  AddColumnTables(Node, tables);
  for (const TSourceTable* table : tables) {
    // The null tests keep an unresolved column from matching when A or B is itself null. A tree
    // without columns passes, as it reads no table at all.
    if (table != A || table == nullptr) {
      if (table != B || table == nullptr) return false;
    }
  }
  return true;
}

// Takes the tree over and hands its parts to the caller: (p AND q) AND r becomes p, q and r, and
// both AND nodes are deleted. An OR stays whole, since its sides cannot be tested separately.
void TakeConjuncts(TExpToken* Node, std::vector<TExpToken*>& Parts) {
  if (Node->Kind == kKindBinary && Node->Code == kOpAnd && Node->Left != nullptr && Node->Right != nullptr) {
    TakeConjuncts(Node->Left, Parts);
    TakeConjuncts(Node->Right, Parts);
    // The children live on in Parts, so they are unhooked before their former parent is deleted.
    Node->Left = Node->Right = nullptr;
    delete Node;
    return;
  }
  Node->Parent = nullptr;
  Parts.push_back(Node);
}

// The parts of the join's condition that read a table other than its source and its target (tables below
// the target) become its row condition: its filter is placed before the target's joins settle.
void SplitRowCondition(TJoin& Join) {
  if (Join.Condition == nullptr || ReadsOnly(Join.Condition, Join.Source, Join.Target)) return;
  std::vector<TExpToken*> parts;
  TakeConjuncts(Join.Condition, parts);
  // TakeConjuncts has used up the old tree, so the condition starts empty and is put together
  // again from the parts that belong to it.
  Join.Condition = nullptr;
  for (TExpToken* part : parts) {
    AndExpression(ReadsOnly(part, Join.Source, Join.Target) ? Join.Condition : Join.RowCondition, part);
  }
}

// After a chain turns round, what a join's condition, or its target's own, reads of the tables now below
// the target is tested on the target's joined rows: read at the target's row it would meet none of theirs.
void DeferReadsBelowTargets(TDataQuery& Query) {
  for (TSourceTable* table : Query.SourceTables) {
    TJoin* into = JoinInto(Query, table);
    if (into == nullptr) continue;
    // A part counts as below when it does not resolve at the table's position, so the positions
    // must be up to date; both callers number the tables just before.
    auto below = [&Query, table](TExpToken* Part) { return !JoinConditionResolvable(Query, Part, table->Position); };
    for (TExpToken** condition : {&into->Condition, &table->Condition}) {
      // When nothing reads below, the tree is left untouched; otherwise, with the target at
      // position 2, a part that reads table 3 moves to the join's row condition and the rest
      // stays.
      if (*condition == nullptr || !below(*condition)) continue;
      std::vector<TExpToken*> parts;
      TakeConjuncts(*condition, parts);
      *condition = nullptr;
      for (TExpToken* part : parts) AndExpression(below(part) ? into->RowCondition : *condition, part);
    }
  }
}

[[noreturn]] void RaiseRightJoinInChange(const TDataQuery& Query, const TSourceTable& Joined) {
  RaiseAt(Query, Joined.Line, Joined.Column, Joined.TableName + " table cannot be the target of a RIGHT OUTER JOIN");
}

// A RIGHT OUTER JOIN of Joined to the tables before it: Joined becomes the driver and the tables before it
// the target of its left outer join. When the condition's source is kept by every join above it, the chain
// above it turns round (its index serves the join); otherwise the whole chain hangs below Joined as it
// stands. Either way what the condition asks of the tables below the new target is tested on their joined
// rows.
void ApplyRightJoin(TDataQuery& Query, TSourceTable* Source, TExpToken* Condition, TSourceTable* Joined) {
  const bool select = Query.StatementKind == kStatementSelect;
  // With a joined to b by an inner join and c right-joined on b, the reversal gives c, b, a: c
  // leads to b by a left outer join, and b leads to a by the turned inner join.
  if (!IsNullable(Query, Source)) {
    AddJoin(*Source, kJoinRightOuter, Condition, Joined);
    DropCartesianJoinsInto(Query, Joined, FindJoin(*Source, Joined));
    // A statement that changes rows has to keep its driver first, and the reversal would put
    // Joined in that place.
    if (!select && FindJoinRoot(Query, Joined) == Driver(Query)) RaiseRightJoinInChange(Query, *Joined);
    ReverseJoin(Query, kJoinRightOuter, Joined);
    NumberSourceTables(Query);
    if (TJoin* join = FindJoin(*Joined, Source)) SplitRowCondition(*join);
    DeferReadsBelowTargets(Query);
    return;
  }
  if (!select) RaiseRightJoinInChange(Query, *Joined);
  // No link is kept, because Joined is about to head the chain and nothing may lead into it.
  DropCartesianJoinsInto(Query, Joined, nullptr);
  TSourceTable* root = JoinRoot(Query, Source);
  auto* join = new TJoin(Joined, kJoinLeftOuter, Condition, root);
  Joined->Joins.push_back(join);
  MirrorConditions(*join);
  // For a LEFT JOIN b RIGHT JOIN c ON c.x = b.x the new join runs from c to a. The condition reads
  // b, which is neither of the two, so it becomes the row condition.
  SplitRowCondition(*join);
  MoveSourceTable(Query, Joined, root);
  NumberSourceTables(Query);
}

// The candidate driver table of this ordering run, or nullptr.
TSourceTable* CandidateDriver(TDataQuery& Query, const std::vector<TSourceTable*>& Tried) {
  if (Query.NoJoinOptimize) return nullptr;
  for (const TSourceTable* table : Query.SourceTables) {
    // A single table with a condition of its own rules out another order for the whole statement.
    if (table->Condition != nullptr) return nullptr;
  }
  const bool select = Query.StatementKind == kStatementSelect;
  TSourceTable* best = nullptr;
  Integer best_count = 0;
  for (TSourceTable* table : Query.SourceTables) {
    if (!select && table == Driver(Query)) continue;
    const TSourceTable* source = FindJoinSourceOfKind(Query, table, kJoinInner);
    // Only the target of an inner join can take the lead, and only when no left outer join lies
    // above its source: the reversal would otherwise change which rows get NULLs.
    if (source == nullptr || IsNullable(Query, source)) continue;
    if (!select && FindJoinRoot(Query, table) == Driver(Query)) continue;
    if (std::find(Tried.begin(), Tried.end(), table) != Tried.end()) continue;
    const Integer count = table->Cursor != nullptr ? table->Cursor->GetRecordCount() : 0;
    // The strict comparison lets the earlier table win when two have the same number of rows.
    if (best == nullptr || count < best_count) {
      best = table;
      best_count = count;
    }
  }
  return best;
}

void AddPlanLines(const TDataQuery& Query, std::initializer_list<AnsiString> Lines) {
  for (const AnsiString& line : Lines) AddPlanLine(Query, line);
}

}  // namespace

AnsiString JoinKindText(Byte JoinType) {
  switch (JoinType) {
    case kJoinCartesian: return "CARTESIAN JOIN";
    case kJoinInner: return "INNER JOIN";
    case kJoinLeftOuter: return "LEFT OUTER JOIN";
    default: return "RIGHT OUTER JOIN";
  }
}

// ---- Preparation ----

void LinkCartesianJoins(TDataQuery& Query) {
  NumberSourceTables(Query);
  // Written as i + 1 < size because size - 1 would wrap round for an empty list. Three tables give
  // two links, first to second and second to third.
  for (size_t i = 0; i + 1 < Query.SourceTables.size(); ++i) {
    AddJoin(*Query.SourceTables[i], kJoinCartesian, nullptr, Query.SourceTables[i + 1]);
  }
}

void ApplyJoinClauses(TDataQuery& Query) {
  // The FROM list is read from left to right: each item joins the rows of the items before it. A join whose
  // source lies below a left outer join hangs from the table that join keeps instead, so that it meets
  // every row of that join, the NULL row too, and never decides whether that join finds a match.
  std::vector<TSourceTable*> items(Query.SourceTables);
  // The loops below work on this copy in text order, because a right join moves tables within
  // Query.SourceTables while the clauses are being applied.
  std::stable_sort(items.begin(), items.end(),
                   [](const TSourceTable* A, const TSourceTable* B) { return A->TableNumber < B->TableNumber; });
  // Each clause names tables before its item in the text: checked while the positions are still that order.
  std::vector<std::pair<TJoinExpression*, TSourceTable*>> clauses(items.size(), {nullptr, nullptr});
  // Every clause is checked before a join is changed, since the second pass moves and renumbers
  // tables. The first item has nothing before it and needs no clause.
  for (size_t k = 1; k < items.size(); ++k) {
    TSourceTable* joined = items[k];
    for (TJoinExpression* clause : Query.JoinExpressions) {
      if (clause->JoinedTable != joined || clause->Condition == nullptr) continue;
      TExpToken* condition = clause->Condition;
      VerifyJoinExpression(Query, condition);
      // Finding the source can also turn a comparison round in place, so that the source's side
      // comes first, before the condition is handed to a join.
      TSourceTable* source = FindJoinSource(Query, condition, joined);
      if (source == nullptr) {
        RaiseAt(Query, condition->Line, condition->Column,
                "JOIN clause expression for table " + joined->CorrelationName + " is invalid");
      }
      // The source must stand before the joined table, and the other columns may reach no further
      // than the joined table itself.
      if (source->Position >= joined->Position || !JoinConditionResolvable(Query, condition, joined->Position)) {
        RaiseAt(Query, condition->Line, condition->Column,
                "Table correlation name " + source->CorrelationName + " in JOIN clause expression is invalid");
      }
      clauses[k] = {clause, source};
    }
  }
  for (size_t k = 1; k < items.size(); ++k) {
    TSourceTable* joined = items[k];
    auto [clause, source] = clauses[k];
    if (clause == nullptr) {
      TSourceTable* previous = items[k - 1];
      // In FROM a LEFT JOIN b ON ..., c the link from b to c becomes one from a to c. The join
      // object is kept and only its owner and Source change together.
      TJoin* link = FindJoin(*previous, joined);
      TSourceTable* anchor = JoinAnchor(Query, previous);
      if (link != nullptr && link->JoinType == kJoinCartesian && anchor != previous) {
        previous->Joins.erase(std::find(previous->Joins.begin(), previous->Joins.end(), link));
        link->Source = anchor;
        anchor->Joins.push_back(link);
      }
      continue;
    }
    TExpToken* condition = clause->Condition;
    // The condition now passes to the join, so the clause must let go of it to keep it from having
    // two owners.
    clause->Condition = nullptr;
    if (clause->JoinType == kJoinRightOuter) {
      ApplyRightJoin(Query, source, condition, joined);
      continue;
    }
    // The clause may name a table below a left outer join as its source, but the join is added to
    // the anchor; the condition itself still reads the table it names.
    TSourceTable* anchor = JoinAnchor(Query, source);
    AddJoin(*anchor, clause->JoinType, condition, joined);
    DropCartesianJoinsInto(Query, joined, FindJoin(*anchor, joined));
  }
}

void ReverseRightOuterJoins(TDataQuery& Query) {
  // A reversal reorders SourceTables, which the inner loop is walking, so the loop is left at once
  // and started afresh. It comes to an end because each round turns at least one right outer join
  // into a left one.
  for (bool changed = true; changed;) {
    changed = false;
    for (TSourceTable* table : Query.SourceTables) {
      if (!IsBelowJoinOfKind(Query, table, kJoinRightOuter)) continue;
      if (Query.StatementKind != kStatementSelect && FindJoinRoot(Query, table) == Driver(Query)) {
        RaiseAt(Query, table->Line, table->Column,
                table->TableName + " table cannot be the target of a RIGHT OUTER JOIN");
      }
      ReverseJoin(Query, kJoinRightOuter, table);
      NumberSourceTables(Query);
      DeferReadsBelowTargets(Query);
      changed = true;
      break;
    }
  }
}

void SortSourceTables(TDataQuery& Query) {
  std::stable_sort(Query.SourceTables.begin(), Query.SourceTables.end(),
                   [](const TSourceTable* A, const TSourceTable* B) { return A->Position < B->Position; });
}

void NumberSourceTables(TDataQuery& Query) {
  // Positions count from 1, so the driver has position 1, which CheckJoinTargets relies on.
  Word position = 0;
  for (TSourceTable* table : Query.SourceTables) table->Position = ++position;
}

void CheckJoinTargets(TDataQuery& Query) {
  auto other_real_join_into = [&Query](const TJoin* Join) {
    for (const TSourceTable* table : Query.SourceTables) {
      for (const TJoin* other : table->Joins) {
        if (other != Join && other->Target == Join->Target && other->JoinType != kJoinCartesian) return true;
      }
    }
    return false;
  };
  for (TSourceTable* table : Query.SourceTables) {
    for (size_t i = table->Joins.size(); i-- > 0;) {
      TJoin* join = table->Joins[i];
      const bool into_driver = join->Target != nullptr && join->Target->Position == 1;
      if (join->JoinType == kJoinCartesian) {
        // A cartesian join has no condition to lose, so it is dropped when it leads into the
        // driver or when a real join already reaches its target.
        if (into_driver || other_real_join_into(join)) {
          table->Joins.erase(table->Joins.begin() + static_cast<std::ptrdiff_t>(i));
          delete join;
        }
      } else if (other_real_join_into(join)) {
        const TExpToken* at = join->Condition;
        // Two real joins into one table are an error, since a table's rows can be read under only
        // one source. The place reported is the condition's, or the table's when the join has no
        // condition.
        RaiseAt(Query, at != nullptr ? at->Line : join->Target->Line, at != nullptr ? at->Column : join->Target->Column,
                "Table correlation name " + join->Target->CorrelationName +
                    " is the target of multiple join conditions in the WHERE or JOIN clause");
      }
    }
  }
}

// ---- Per-table steps ----

void PrepareSourceTables(TDataQuery& Query) {
  for (TSourceTable* table : Query.SourceTables) AllocRecordBuffer(*table);
}

void VerifyJoins(TDataQuery& Query, bool Flag) {
  for (TSourceTable* table : Query.SourceTables) VerifyJoinConditions(*table, Flag);
}

void PrepareJoins(TDataQuery& Query) {
  for (TSourceTable* table : Query.SourceTables) DistributeJoinConditions(*table);
}

// ---- Shared ----

TSourceTable* FindJoinSourceOfKind(const TDataQuery& Query, const TSourceTable* Table, Byte JoinType) {
  for (TSourceTable* source : Query.SourceTables) {
    for (const TJoin* join : source->Joins) {
      if (join->Target == Table && join->JoinType == JoinType) return source;
    }
  }
  return nullptr;
}

bool IsNullable(const TDataQuery& Query, const TSourceTable* Table) {
  // A left outer join anywhere above is enough: with b left-joined to a and c inner-joined to b, c
  // is nullable too, since a row of a without a match has neither.
  for (size_t steps = 0; Table != nullptr && steps <= Query.SourceTables.size(); ++steps) {
    const TJoin* into = JoinInto(Query, Table);
    if (into == nullptr) return false;
    if (into->JoinType == kJoinLeftOuter) return true;
    Table = into->Source;
  }
  return false;
}

TSourceTable* FindJoinRoot(const TDataQuery& Query, TSourceTable* Table) {
  // Cartesian joins are not followed, so the answer is the top of the tables tied together by real
  // joins, which may differ from the driver.
  for (size_t steps = 0; Table != nullptr && steps <= Query.SourceTables.size(); ++steps) {
    TSourceTable* source = nullptr;
    for (Byte kind : {kJoinInner, kJoinLeftOuter, kJoinRightOuter}) {
      source = FindJoinSourceOfKind(Query, Table, kind);
      if (source != nullptr) break;
    }
    if (source == nullptr) return Table;
    Table = source;
  }
  return Table;
}

TSourceTable* FindJoinSource(TDataQuery& Query, TExpToken* Condition, const TSourceTable* Target) {
  if (Condition == nullptr) return nullptr;
  if (Condition->Kind == kKindUnary && Condition->Code == kOpNot) return FindJoinSource(Query, Condition->Left, Target);
  if (Condition->Kind == kKindBinary && (Condition->Code == kOpAnd || Condition->Code == kOpOr)) {
    TSourceTable* left = FindJoinSource(Query, Condition->Left, Target);
    TSourceTable* right = FindJoinSource(Query, Condition->Right, Target);
    // The later of the two sources is taken because its row is the last to become available: for
    // c.x = a.x AND c.y = b.y with the order a, b, c the source is b.
    if (left != nullptr && right != nullptr) return left->Position > right->Position ? left : right;
    return left != nullptr ? left : right;
  }
  if (IsComparison(Condition)) {
    // A comparison with a constant, as in c.x = 5, ties the target to no other table and names no
    // source.
    if (!HasColumnReference(Condition->Left) || !HasColumnReference(Condition->Right)) return nullptr;
    TSourceTable* left = ColumnsTable(Query, Condition->Left);
    TSourceTable* right = ColumnsTable(Query, Condition->Right);
    if (left != nullptr && left != Target) return left;
    if (right == nullptr || right == Target) return nullptr;
    // Target columns on the left are moved to the other side, so c.x < b.x turns into b.x > c.x.
    // This changes the caller's tree, and code that uses the condition afterwards finds the source
    // on the left.
    if (left == Target) {
      MirrorComparison(Condition);
      return right;
    }
    return nullptr;
  }
  if (Condition->Kind == kKindExtended || Condition->Kind == kKindFunction) {
    for (TExpToken* argument : Condition->Arguments) {
      TSourceTable* table = ColumnsTable(Query, argument);
      if (table != nullptr && table != Target) return table;
    }
  }
  return nullptr;
}

bool JoinConditionResolvable(TDataQuery& Query, TExpToken* Node, Integer Position) {
  if (Node == nullptr) return true;
  switch (Node->Kind) {
    case kKindUnary:
      return JoinConditionResolvable(Query, Node->Left, Position);
    case kKindBinary:
    case kKindCompare:
      return JoinConditionResolvable(Query, Node->Left, Position) &&
             JoinConditionResolvable(Query, Node->Right, Position);
    case kKindExtended:
    case kKindFunction:
      for (TExpToken* argument : Node->Arguments) {
        if (!JoinConditionResolvable(Query, argument, Position)) return false;
      }
      return true;
    case kKindColumn: {
      if (Node->Name.empty()) return true;  // the holder of a sub-select
      auto* owner = dynamic_cast<TDataQuery*>(Node->Owner);
      // A column that belongs to another query whose LiveResult is 0 is accepted without looking
      // at this statement's tables.
      if (owner != nullptr && owner != &Query && owner->LiveResult == 0) return true;
      if (!ResolveSourceColumn(Query, Node)) return false;
      const auto* table = dynamic_cast<const TSourceTable*>(Node->SourceTable);
      // Tables are read in order of position, so at position 2 only columns of tables 1 and 2 have
      // a row to read.
      return table != nullptr && table->Position <= Position;
    }
    default:
      return true;
  }
}

void ReverseJoin(TDataQuery& Query, Byte JoinType, TSourceTable* Table) {
  // A right outer reversal also climbs inner joins, and both kinds climb cartesian ones, but left
  // outer joins are not crossed. Where none of these leads in, the chain ends and nothing is
  // changed.
  TSourceTable* source = FindJoinSourceOfKind(Query, Table, JoinType);
  if (source == nullptr && JoinType == kJoinRightOuter) source = FindJoinSourceOfKind(Query, Table, kJoinInner);
  if (source == nullptr) source = FindJoinSourceOfKind(Query, Table, kJoinCartesian);
  if (source == nullptr) return;
  // The part above is reversed first, so that the source already heads its own chain when this
  // join is turned and no join leads into it any more.
  ReverseJoin(Query, JoinType, source);
  auto at = std::find_if(source->Joins.begin(), source->Joins.end(),
                         [Table](const TJoin* Join) { return Join->Target == Table; });
  if (at == source->Joins.end()) RaiseOrderError(Query);
  // Counted before the join is taken out: if the source has other targets, they must stay behind
  // it in the list.
  const bool several = source->Joins.size() > 1;
  TJoin* join = *at;
  source->Joins.erase(at);
  join->Source = Table;
  join->Target = source;
  MirrorConditions(*join);
  // The kept table of a right outer join is its target, which has just become the source, so the
  // same rows are kept by a left outer join.
  if (join->JoinType == kJoinRightOuter) join->JoinType = kJoinLeftOuter;
  const Integer after = LastJoinReferencedBy(*Table, *join);
  Table->Joins.insert(Table->Joins.begin() + after, join);
  if (several) {
    // With further targets a plain swap would put the source after tables that depend on it, so
    // the table is moved in front of it; otherwise the two change places and a, b becomes b, a.
    MoveSourceTable(Query, Table, source);
  } else {
    auto& list = Query.SourceTables;
    auto a = std::find(list.begin(), list.end(), Table);
    auto b = std::find(list.begin(), list.end(), source);
    if (a == list.end() || b == list.end()) RaiseOrderError(Query);
    std::iter_swap(a, b);
  }
}

void MoveSourceTable(TDataQuery& Query, TSourceTable* Table, TSourceTable* Before) {
  auto& list = Query.SourceTables;
  auto take_out_and_insert = [&](TSourceTable* Moved) {
    auto from = std::find(list.begin(), list.end(), Moved);
    if (from == list.end()) RaiseOrderError(Query);
    // Erasing invalidates the iterators, so the place of Before is looked up only afterwards.
    list.erase(from);
    auto to = std::find(list.begin(), list.end(), Before);
    if (to == list.end()) RaiseOrderError(Query);
    list.insert(to, Moved);
  };
  take_out_and_insert(Table);
  // The direct targets follow the table, each put right before Before and so in the order of the
  // joins: with c leading to a and d, moving c before a turns a, b, c, d into c, d, a, b. Before
  // itself is passed over, because once taken out it could not be found as the place to insert.
  for (const TJoin* join : Table->Joins) {
    if (join->Target != Before) take_out_and_insert(join->Target);
  }
}

// ---- Execution ----

Byte GetJoinOptimizeLevel(TDataQuery& Query) {
  // Starts from 2, the highest level, and joins without a condition are skipped, so a statement
  // with no join conditions stays at 2.
  Byte level = 2;
  for (TSourceTable* table : Query.SourceTables) {
    for (TJoin* join : table->Joins) {
      if (join->Condition == nullptr || join->Target->Cursor == nullptr) continue;
      // The tree is built only for the estimate and belongs to this loop, so it is freed on the
      // normal path and also when the estimate throws.
      TExpToken* tree = BuildFilterExpression(*join);
      Byte join_level = 0;
      try {
        join_level = join->Target->Cursor->OptimizeFilterExpression(tree, Query.JoinOptimizeCosts != 0);
      } catch (...) {
        FreeExpressionTree(tree);
        throw;
      }
      FreeExpressionTree(tree);
      level = TDataCursor::CombineOptimizeLevels(level, join_level);
    }
  }
  return level;
}

bool CanReorderJoins(TDataQuery& Query, const std::vector<TSourceTable*>& Tried) {
  TSourceTable* candidate = CandidateDriver(Query, Tried);
  TSourceTable* driver = Driver(Query);
  if (candidate == nullptr || candidate == driver || driver == nullptr) return false;
  // The candidate must have strictly fewer rows than the driver; with equal counts the declared
  // order stays.
  return candidate->Cursor->GetRecordCount() < driver->Cursor->GetRecordCount();
}

TSourceTable* ChooseDriverTable(TDataQuery& Query, const std::vector<TSourceTable*>& Tried) {
  TSourceTable* candidate = CandidateDriver(Query, Tried);
  if (candidate == nullptr) return nullptr;
  // The driver is noted before the reversal, since RestoreDriverTable needs it to undo the step.
  TSourceTable* former = Driver(Query);
  ReverseJoin(Query, kJoinInner, candidate);
  NumberSourceTables(Query);
  return former;
}

void RestoreDriverTable(TDataQuery& Query, TSourceTable* FormerDriver) {
  // The former driver now lies below the new one along the turned inner joins, so reversing
  // towards it brings it back to the front.
  ReverseJoin(Query, kJoinInner, FormerDriver);
  NumberSourceTables(Query);
}

bool JoinConditionsValid(TDataQuery& Query) {
  for (TSourceTable* table : Query.SourceTables) {
    for (TJoin* join : table->Joins) {
      // A new order can place a table after a join whose condition reads it, and such an order
      // must be rejected even when its level is good.
      if (join->Condition != nullptr && !JoinConditionResolvable(Query, join->Condition, join->Target->Position)) {
        return false;
      }
    }
  }
  return true;
}

AnsiString DescribeJoins(const TDataQuery& Query) {
  const TSourceTable* driver = Driver(Query);
  if (driver == nullptr) return "";
  auto name = [](const TSourceTable* Table) {
    return "The " + Table->TableName + " table (" + Table->CorrelationName + ")";
  };
  AnsiString text = "The driver table is the " + driver->TableName + " table (" + driver->CorrelationName + ")";
  for (const TSourceTable* table : Query.SourceTables) {
    for (const TJoin* join : table->Joins) {
      const TSourceTable* target = join->Target;
      text += "\r\n\r\n" + name(table) + " is joined to the " + target->TableName + " table (" +
              target->CorrelationName + ") with ";
      if (join->JoinType == kJoinCartesian) {
        text += "a CARTESIAN JOIN";
        continue;
      }
      text += "the " + JoinKindText(join->JoinType) + " expression:\r\n\r\n";
      AnsiString condition;
      // The join's condition, the target's own and the row condition are printed as one AND, as
      // they stand after setup, so the text can differ in order from the statement.
      for (const TExpToken* part : {static_cast<const TExpToken*>(join->Condition),
                                    static_cast<const TExpToken*>(target->Condition),
                                    static_cast<const TExpToken*>(join->RowCondition)}) {
        if (part != nullptr) condition += (condition.empty() ? "" : " AND ") + ExpressionToText(part);
      }
      text += condition;
    }
  }
  return text;
}

void OptimizeJoinOrder(TDataQuery& Query) {
  const bool plan = Query.IsPlanWanted();
  const Byte before = GetJoinOptimizeLevel(Query);
  if (plan) {
    AddPlanLines(Query, {"Join Ordering", AnsiString(13, '-'), "", DescribeJoins(Query), ""});
    if (!Query.NoJoinOptimize) {
      AddPlanLines(Query, {"Optimizer will attempt to re-order the joins to a more optimal order",
                           "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer "
                           "to leave the joins in their declared order",
                           ""});
    }
  }
  std::vector<TSourceTable*> tried;
  bool attempted = false;
  bool accepted = false;
  // The smallest candidate comes first: with a driver of 1000 rows and tables of 50 and 10, the
  // one with 10 is tried before the one with 50. The first order accepted ends the search.
  for (size_t i = 0; i < Query.SourceTables.size() && CanReorderJoins(Query, tried); ++i) {
    TSourceTable* former = ChooseDriverTable(Query, tried);
    // After the choice the driver is the candidate just tried; noting it here keeps
    // CandidateDriver from offering it again after a rejection.
    tried.push_back(Driver(Query));
    attempted = true;
    const Byte after = GetJoinOptimizeLevel(Query);
    // The level may not fall: from 2 only 2 is accepted, from 1 either 1 or 2, and from 0 any
    // level will do.
    const bool not_worse = before == 2 ? after == 2 : before == 1 ? after >= 1 : true;
    if (not_worse && JoinConditionsValid(Query)) {
      accepted = true;
      break;
    }
    // A rejected order is undone before the next try, so that each candidate is compared with the
    // original driver.
    RestoreDriverTable(Query, former);
  }
  if (!plan) return;
  if (accepted) {
    // Without an accepted order, the last message is reserved for NOJOINOPTIMIZE; a search that
    // found no candidate reports the order as already optimal.
    AddPlanLines(Query, {"Optimized Join Ordering", AnsiString(23, '-'), "", DescribeJoins(Query), ""});
  } else if (attempted || !Query.NoJoinOptimize) {
    AddPlanLines(Query, {"The joins are already in optimal order and cannot be optimized any further", ""});
  } else {
    AddPlanLines(Query,
                 {"The joins have not been attempted to be optimized due to the inclusion of the NOJOINOPTIMIZE "
                  "clause",
                  ""});
  }
}
