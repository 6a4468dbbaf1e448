#include "db/sql/joins.h"

#include "db/cursor/data_cursor.h"
#include "db/expr/exp_tree_ops.h"
#include "db/sql/joins_conditions.h"

// ---- Building the joins ----

void AddJoinCondition(TJoin& Join, Byte JoinType, TExpToken* Condition) {
  if (Condition == nullptr) return;
  Join.JoinType = JoinType;
  AndExpression(Join.Condition, Condition);
}

void AddJoin(TSourceTable& Source, Byte JoinType, TExpToken* Condition, TSourceTable* Target) {
  for (TJoin* join : Source.Joins) {
    if (join->Target == Target && (join->JoinType == JoinType || join->JoinType == kJoinCartesian)) {
      AddJoinCondition(*join, JoinType, Condition);
      return;
    }
  }
  Source.Joins.push_back(new TJoin(&Source, JoinType, Condition, Target));
}

bool HasJoinTo(const TSourceTable& Table, Byte JoinType, const TSourceTable* Target) {
  for (const TJoin* join : Table.Joins) {
    if (join->JoinType == JoinType && join->Target == Target) return true;
  }
  return false;
}

void SetJoinLevels(TSourceTable& Table) {
  for (TJoin* join : Table.Joins) {
    if (join->JoinType == kJoinCartesian || join->Target == nullptr) continue;
    join->Target->Position = static_cast<Word>(Table.Position + 1);
    SetJoinLevels(*join->Target);
  }
}

void AddTableCondition(TSourceTable& Table, TExpToken* Node) { AndExpression(Table.Condition, Node); }

// The bodies below follow in the next step.

void MirrorConditions(TJoin& Join) { (void)Join; }

bool JoinReferences(const TJoin& Join, const TSourceTable* Table) {
  (void)Join;
  (void)Table;
  return false;
}

Integer LastJoinReferencedBy(const TSourceTable& Table, const TJoin& Join) {
  (void)Table;
  (void)Join;
  return 0;
}

void VerifyJoinConditions(TSourceTable& Table, bool Flag) {
  (void)Flag;
  for (TJoin* join : Table.Joins) {
    if (join->Condition != nullptr) VerifyJoinExpression(*Table.Owner, join->Condition);
  }
}

void DistributeJoinConditions(TSourceTable& Table) { (void)Table; }
void DistributeCondition(TJoin& Join) { (void)Join; }

TExpToken* BuildFilterExpression(TJoin& Join) {
  Join.Source->Owner->Owner->RaiseExecutionError("Join filters are not available yet");
  return nullptr;
}

void ApplyJoinFilter(TJoin& Join) { (void)Join; }
void DropJoinFilter(TJoin& Join) { (void)Join; }

bool ApplyJoin(TJoin& Join) {
  Join.Source->Owner->Owner->RaiseExecutionError("Joins are not available yet");
  return false;
}

bool FirstJoined(TSourceTable& Table) {
  Table.Owner->Owner->RaiseExecutionError("Joins are not available yet");
  return false;
}
bool LastJoined(TSourceTable& Table) {
  Table.Owner->Owner->RaiseExecutionError("Joins are not available yet");
  return false;
}
bool NextJoined(TSourceTable& Table) {
  Table.Owner->Owner->RaiseExecutionError("Joins are not available yet");
  return false;
}
bool PriorJoined(TSourceTable& Table) {
  Table.Owner->Owner->RaiseExecutionError("Joins are not available yet");
  return false;
}
bool NextFromCurrent(TSourceTable& Table) {
  Table.Owner->Owner->RaiseExecutionError("Joins are not available yet");
  return false;
}
