#include "db/sql/join_setup.h"

#include <algorithm>

#include "db/sql/joins.h"

// The bodies follow in the next step.

AnsiString JoinKindText(Byte JoinType) {
  switch (JoinType) {
    case kJoinCartesian: return "CARTESIAN JOIN";
    case kJoinInner: return "INNER JOIN";
    case kJoinLeftOuter: return "LEFT OUTER JOIN";
    default: return "RIGHT OUTER JOIN";
  }
}

void LinkCartesianJoins(TDataQuery& Query) {
  for (size_t i = 0; i + 1 < Query.SourceTables.size(); ++i) {
    AddJoin(*Query.SourceTables[i], kJoinCartesian, nullptr, Query.SourceTables[i + 1]);
  }
}

void ApplyJoinClauses(TDataQuery& Query) {
  (void)Query;
}

void ReverseRightOuterJoins(TDataQuery& Query) {
  (void)Query;
}

void SortSourceTables(TDataQuery& Query) {
  std::stable_sort(Query.SourceTables.begin(), Query.SourceTables.end(),
                   [](const TSourceTable* A, const TSourceTable* B) { return A->Position < B->Position; });
}

void NumberSourceTables(TDataQuery& Query) {
  Word position = 0;
  for (TSourceTable* table : Query.SourceTables) table->Position = ++position;
}

void CheckJoinTargets(TDataQuery& Query) {
  (void)Query;
}

void PrepareSourceTables(TDataQuery& Query) {
  (void)Query;
}

void VerifyJoins(TDataQuery& Query, bool Flag) {
  (void)Query;
  (void)Flag;
}

void PrepareJoins(TDataQuery& Query) {
  (void)Query;
}

TSourceTable* FindJoinSourceOfKind(const TDataQuery& Query, const TSourceTable* Table, Byte JoinType) {
  (void)Query;
  (void)Table;
  (void)JoinType;
  return {};
}

TSourceTable* FindJoinRoot(const TDataQuery& Query, TSourceTable* Table) {
  (void)Query;
  (void)Table;
  return {};
}

TSourceTable* FindJoinSource(TDataQuery& Query, TExpToken* Condition, const TSourceTable* Target) {
  (void)Query;
  (void)Condition;
  (void)Target;
  return {};
}

bool JoinConditionResolvable(TDataQuery& Query, TExpToken* Condition, Integer Position) {
  (void)Query;
  (void)Condition;
  (void)Position;
  return {};
}

void ReverseJoin(TDataQuery& Query, Byte JoinType, TSourceTable* Table) {
  (void)Query;
  (void)JoinType;
  (void)Table;
}

void MoveSourceTable(TDataQuery& Query, TSourceTable* Table, TSourceTable* Before) {
  (void)Query;
  (void)Table;
  (void)Before;
}

Byte GetJoinOptimizeLevel(TDataQuery& Query) {
  (void)Query;
  return {};
}

bool CanReorderJoins(TDataQuery& Query) {
  (void)Query;
  return {};
}

TSourceTable* ChooseDriverTable(TDataQuery& Query) {
  (void)Query;
  return {};
}

void RestoreDriverTable(TDataQuery& Query, TSourceTable* FormerDriver) {
  (void)Query;
  (void)FormerDriver;
}

bool JoinConditionsValid(TDataQuery& Query) {
  (void)Query;
  return {};
}

AnsiString DescribeJoins(const TDataQuery& Query) {
  (void)Query;
  return {};
}

void OptimizeJoinOrder(TDataQuery& Query) {
  (void)Query;
}
