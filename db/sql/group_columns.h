// The columns of a grouped row worked at their bytes in the result's record: the value a candidate row
// contributes to each column, and its merge into the row of its group, for plain columns and for COUNT, SUM,
// RUNSUM, AVG, MIN and MAX over whole numbers and floats. Each gives the bytes the field calls of
// FillResultRow and MergeGroupRow would leave; where any column of the row needs more than that (a text, a
// BCD value, STDDEV, LIST, an expression, a computed field of the result), the plan does not apply and the rows
// take those calls. Made for one execution of one query, on the statement's thread.
#pragma once

#include <vector>

#include "db/sql/sql_model.h"

class TGroupColumns {
 public:
  // REQUIRES: the result cursor open with its definitions and the source tables open with their record
  // buffers, as when the rows begin.
  explicit TGroupColumns(TDataQuery& Query);

  bool Applies() const { return FApplies; }
  // The current joined row's columns into Row, which InitRecord has cleared. REQUIRES: Applies().
  void Fill(Byte* Row) const;
  // The row's aggregate values added into the group's row; 11950 for a SUM, RUNSUM or AVG that leaves the range
  // of its type, as MergeGroupRow raises. REQUIRES: Applies().
  void Merge(const Byte* NewRow, Byte* GroupRow) const;

 private:
  enum class TRoad : Byte { Copy, Count, Sum, MinMax };
  struct TColumn {
    TRoad Road = TRoad::Copy;
    Byte Kind = 0;
    Byte SourceType = 0;
    Byte ResultType = 0;
    bool CountStar = false;
    const TSourceTable* Source = nullptr;
    Integer From = 0;   // the source field's flag byte in its record
    Integer To = 0;     // the column's flag byte in the result row
    Integer Size = 0;   // the value bytes after the source's flag
    Integer Count = -1; // AVG's count column's flag byte in the result row, or -1
    const TResultField* Field = nullptr;
  };

  bool Plan(const TResultField& Column, TColumn& Planned) const;

  TDataQuery& FQuery;
  std::vector<TColumn> FColumns;
  bool FApplies = false;
};
