// The plan text of a statement: what a statement's execution wrote about its work when its caller asked for
// it (the header with the statement's text, the tables it read, what the planner chose, the footer with the
// rows affected and the time taken). Each item of the list is one call of AddLine, wrapped at 80 columns.
#pragma once

#include <functional>

#include "db/sql/sql_model.h"
#include "platform/os/handle.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

constexpr Integer kPlanLineWidth = 80;
// The engine version the plan header names.
extern const char* const kPlanEngineVersionText;  // "4.28 Build 6"

// "UNION", "UNION ALL", "INTERSECT", "INTERSECT ALL", "EXCEPT", "EXCEPT ALL"; empty for kSetNone.
AnsiString SetOperatorText(Byte Operation);

// The statement text as a plan may show it: the string after each ENCRYPTED WITH (outside strings and
// names) becomes '****', so that no table password reaches a plan.
AnsiString MaskTablePasswords(const AnsiString& SqlText);

class TQueryPlan {
 public:
  TQueryPlan() = default;
  TQueryPlan(const TQueryPlan&) = delete;
  TQueryPlan& operator=(const TQueryPlan&) = delete;

  void Clear() { FLines.Clear(); }
  // One item: the text wrapped at blanks, commas, hyphens and line ends past column 80 (CR LF between the
  // lines); an empty text gives an empty line.
  void AddLine(const AnsiString& Text);
  // A line of Count copies of Ch.
  void AddRule(char Ch, Integer Count = kPlanLineWidth);

  // The header of a statement of the caller's text: "=" rules round the engine version, then the text
  // (passwords masked, trailing blanks removed) between empty lines.
  void AddStatementHeader(const AnsiString& SqlText);
  // The header of a sub-query: "-" rules round "Sub-query", then its text.
  void AddSubQueryHeader(const AnsiString& QueryText);
  // The header of a member of a set operation: "-" rules round the operator and " query", then its text.
  void AddSetMemberHeader(Byte Operation, const AnsiString& QueryText);
  // ">>>>> n rows affected in s seconds" between "=" rules (s in the general number format).
  void AddStatementFooter(Integer RowsAffected, double Seconds);
  // A "-" rule and an empty line after a sub-query or a set member.
  void AddMemberFooter();
  // The heading of the source tables: "Tables Involved", its underline and an empty line.
  void AddTablesHeading();
  // "name (correlation) table opened exclusive|shared, has n rows".
  void AddTableLine(const AnsiString& TableName, const AnsiString& CorrelationName, bool Exclusive,
                    Integer RowCount);

  Integer Count() const { return FLines.Count(); }
  const TStringList& Lines() const { return FLines; }
  // Every item followed by CR LF.
  AnsiString Text() const { return FLines.Text(); }

 private:
  void AddQueryText(const AnsiString& Text);

  TStringList FLines;
};

// The tick counter that times statements (the system's millisecond counter); tests put a stub in its place
// and an empty source brings the system's back.
using TStatementTickSource = std::function<DWORD()>;
void SetStatementTickSource(TStatementTickSource Source);
DWORD ReadStatementTicks();
// The seconds between two readings; 0 unless Start lies below Finish (no tick passed, or the counter wrapped).
double StatementSeconds(DWORD Start, DWORD Finish);
