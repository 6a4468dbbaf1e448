/*
 * Works out which source tables an expression names, reads column values when conditions are
 * evaluated, and ANDs conditions into the query's WHERE, scan and post-join trees. The analysis
 * walks the token tree from the leaves up: a column is bound to its source table, and the table
 * texts of the operands are merged on the way back to the root. The binding is written on the
 * node, and the column reader depends on it, finding the cursor, field number and record buffer
 * through the node alone. Join verification binds columns by the same route, through a resolver
 * handed to the verifier.
 */
#include "db/sql/joins_conditions.h"

#include <algorithm>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/type_sets.h"
#include "db/sql/result_columns.h"
#include "db/sql/source_tables.h"
#include "db/storage/blob_file.h"
#include "platform/rtl/strings.h"

namespace {

// Relies on the operator codes from kOpEqual to kOpLessEqual being contiguous: a new code placed
// between them would count as a comparison.
bool IsComparison(const TExpToken* Node) {
  return Node != nullptr && (Node->Kind == kKindBinary || Node->Kind == kKindCompare) &&
         Node->Code >= kOpEqual && Node->Code <= kOpLessEqual;
}

bool IsInSelect(const TExpToken* Node) {
  return Node->Kind == kKindExtended && (Node->Code == kOpInSelect || Node->Code == kOpNotInSelect);
}

// The table names of a text split at ";", sorted without regard to case.
std::vector<AnsiString> SplitTables(const AnsiString& Text) {
  TSourceAliasStringList list;
  size_t start = 0;
  while (start <= Text.size()) {
    const size_t end = Text.find(';', start);
    const AnsiString part = Text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
    list.Add(part);
    if (end == AnsiString::npos) break;
    start = end + 1;
  }
  list.Sort();
  std::vector<AnsiString> names;
  for (Integer i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  return names;
}

bool Contains(const std::vector<AnsiString>& Set, const std::vector<AnsiString>& Subset) {
  for (const AnsiString& name : Subset) {
    bool found = false;
    for (const AnsiString& other : Set) {
      if (AnsiCompareText(name, other) == 0) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

bool ResolveSourceColumn(TDataQuery& Query, TExpToken* Node) {
  SmallInt number = 0;
  TSourceTable* table = FindSourceColumn(Query, Node->TableName, Node->Name, number, false);
  if (table == nullptr) return false;
  Node->SourceTable = table;
  Node->FieldNumber = number;
  // The correlation name replaces whatever qualifier the column was written with, so that merging
  // compares one spelling per source table.
  Node->TableName = table->CorrelationName;
  if (const TFieldDescriptor* field = SourceFieldDefinition(*table, number)) {
    Node->DataType = field->DataType;
    Node->SubType = field->SubType;
    Node->SetDataSize(field->PhysicalSize);
    Node->Scale = field->PhysicalDecimals;
  }
  return true;
}

namespace {

// A column inside a sub-select is looked up in the query that owns it; a node whose owner is not a
// query falls back to the query given.
TDataQuery* OwningQuery(TDataQuery& Query, const TExpToken* Node) {
  if (auto* owner = dynamic_cast<TDataQuery*>(Node->Owner)) return owner;
  return &Query;
}

}  // namespace

bool MergeExpressionTables(const AnsiString& A, const AnsiString& B, AnsiString& Merged) {
  if (A.empty() || B.empty()) {
    Merged = A.empty() ? B : A;
    return false;
  }
  const bool a_several = A.find(';') != AnsiString::npos;
  const bool b_several = B.find(';') != AnsiString::npos;
  // Two single names need no splitting. Equal names, ignoring case, stay one name; "A" and "B"
  // become "A;B" and count as mixed.
  if (!a_several && !b_several) {
    if (AnsiCompareText(A, B) == 0) {
      Merged = A;
      return false;
    }
    Merged = A + ";" + B;
    return true;
  }
  const std::vector<AnsiString> a = SplitTables(A);
  const std::vector<AnsiString> b = SplitTables(B);
  const bool a_holds_b = Contains(a, b);
  const bool b_holds_a = Contains(b, a);
  if (a_holds_b && b_holds_a) {
    Merged = A;
    return false;
  }
  // The larger set wins: "A;B" with "B" stays "A;B" and is not mixed. Sets that only overlap are
  // joined as they stand, so "A;B" with "B;C" gives "A;B;B;C", mixed; the repeated name does not
  // alter later membership tests.
  if (a_holds_b || b_holds_a) {
    Merged = a_holds_b ? A : B;
    return false;
  }
  Merged = A + ";" + B;
  return true;
}

bool GetExpressionTables(TDataQuery& Query, TExpToken* Node, AnsiString& Tables) {
  Tables.clear();
  if (Node == nullptr) return false;
  switch (Node->Kind) {
    case kKindConstant:
      return false;
    case kKindColumn: {
      if (Node->Name.empty()) return false;  // the holder of a sub-select
      TDataQuery* owner = OwningQuery(Query, Node);
      if (owner != &Query && owner->SubQueryRole == kRoleExpression && owner->LiveResult == 0) return false;
      if (!ResolveSourceColumn(*owner, Node)) return false;
      Tables = Node->TableName;
      return false;
    }
    case kKindUnary:
      return GetExpressionTables(Query, Node->Left, Tables);
    case kKindBinary:
    case kKindCompare: {
      AnsiString left, right;
      // Both sides are walked before any answer is given, because the walk also resolves their
      // columns.
      const bool left_mixed = GetExpressionTables(Query, Node->Left, left);
      const bool right_mixed = GetExpressionTables(Query, Node->Right, right);
      const bool mixed = MergeExpressionTables(left, right, Tables);
      if (left_mixed || right_mixed) return true;
      // A.x = B.y leaves "A;B" in Tables but answers false, whereas A.x + B.y leaves the same text
      // and answers true. Mixing found deeper inside an operand has already been reported above.
      if (IsComparison(Node) && HasColumnReference(Node->Left) && HasColumnReference(Node->Right)) return false;
      return mixed;
    }
    default: {
      // An IN sub-query counts as mixed from the start, whatever its arguments name; they are
      // still walked for their tables.
      bool mixed = IsInSelect(Node);
      for (TExpToken* argument : Node->Arguments) {
        AnsiString text;
        if (GetExpressionTables(Query, argument, text)) mixed = true;
        AnsiString merged;
        if (MergeExpressionTables(Tables, text, merged)) mixed = true;
        Tables = merged;
      }
      return mixed;
    }
  }
}

bool HasCrossTableComparison(TDataQuery& Query, TExpToken* Node) {
  if (Node == nullptr) return false;
  if (Node->Kind == kKindBinary && (Node->Code == kOpAnd || Node->Code == kOpOr)) {
    return HasCrossTableComparison(Query, Node->Left) || HasCrossTableComparison(Query, Node->Right);
  }
  if (Node->Kind == kKindUnary && Node->Code == kOpNot) return HasCrossTableComparison(Query, Node->Left);
  if (!IsComparison(Node) || !HasColumnReference(Node->Left) || !HasColumnReference(Node->Right)) return false;
  AnsiString left, right;
  // Called for the table texts alone; the mixed answers are not needed here.
  GetExpressionTables(Query, Node->Left, left);
  GetExpressionTables(Query, Node->Right, right);
  return !left.empty() && !right.empty() && AnsiCompareText(left, right) != 0;
}

void ReadSourceColumn(void* Context, const Byte* RecordBuffer, TExpToken* Node) {
  (void)Context;
  (void)RecordBuffer;
  auto* table = dynamic_cast<TSourceTable*>(Node->SourceTable);
  const TFieldDescriptor* field = table != nullptr ? SourceFieldDefinition(*table, Node->FieldNumber) : nullptr;
  // A missing table also ends here, since it leaves field null, so the table is not dereferenced
  // below.
  if (field == nullptr || table->RecordBuffer.empty()) {
    Node->IsNull = 1;
    return;
  }
  TDataCursor& cursor = *table->Cursor;
  Byte* record = table->RecordBuffer.data();
  bool is_null = false;
  if (field->DataType == ftBlob) {
    const bool memo = field->SubType == fstMemo;
    // Without a value buffer this call only fetches the null flag; the content is read through the
    // BLOB calls.
    cursor.GetTableField(Node->FieldNumber, record, is_null, nullptr);
    Integer size = 0;
    if (!is_null) {
      cursor.OpenBlob(Node->FieldNumber, record, false, size, false, true, kBlobOpenRead);
      try {
        // The node is sized before Value() is taken as the read target, with one extra byte for a
        // memo's terminator.
        Node->SetDataSize(size + (memo ? 1 : 0));
        Integer count = 0;
        if (size > 0) cursor.GetBlob(Node->FieldNumber, record, true, count, size, Node->Value(), 0);
        size = count;
      } catch (...) {
        // The opened BLOB is released on the failure path too, before the exception travels on.
        cursor.FreeBlob(Node->FieldNumber, record, false, true);
        throw;
      }
      cursor.FreeBlob(Node->FieldNumber, record, false, true);
    }
    // The size now follows the bytes actually read: a memo of 10 bytes gets size 11 and its zero
    // at index 10. A null memo gets size 1 and holds just the zero.
    Node->SetDataSize(size + (memo ? 1 : 0));
    if (memo) Node->Value()[size] = 0;
    Node->IsNull = is_null ? 1 : 0;
    return;
  }
  // The full field size is set again for each record, because a string read earlier has shrunk the
  // node to the length of its text.
  Node->SetDataSize(field->PhysicalSize);
  cursor.GetTableField(Node->FieldNumber, record, is_null, Node->Value());
  if (field->DataType == ftString) {
    const Integer capacity = std::max<Integer>(field->PhysicalSize, 1);
    // A zero forced into the last byte bounds the search below, so length + 1 cannot exceed the
    // capacity. With a physical size of 21, "abc" gives a length of 3 and a data size of 4.
    Node->Value()[capacity - 1] = 0;
    const Byte* text = Node->Value();
    const auto length = static_cast<Integer>(std::find(text, text + capacity, Byte{0}) - text);
    Node->SetDataSize(length + 1);
  }
  Node->IsNull = is_null ? 1 : 0;
}

LongWord QueryLocaleId(const TDataQuery& Query) {
  if (Query.LocaleGiven) return Query.LocaleId;
  const TSourceTable* first = Query.FirstSourceTable();
  // Without a source table or a cursor to ask, the query's own LocaleId value is returned even
  // though none was given.
  if (first == nullptr || first->Cursor == nullptr) return Query.LocaleId;
  return first->Cursor->GetLocaleID();
}

void VerifyJoinExpression(TDataQuery& Query, TExpToken* Node) {
  TExpressionVerifier& verifier = *Query.Owner->Verifier;
  // The resolver must be in place before Verify runs, and the Boolean check comes last, once the
  // tree has been verified.
  verifier.SetColumnResolver(&Query, [&Query](TObject*, TExpToken* Column) {
    return ResolveSourceColumn(*OwningQuery(Query, Column), Column);
  });
  verifier.Verify(Node, false, false);
  verifier.CheckDataType(Node, TTypeCheck{TTypeSet({kTypeBoolean}), TTypeSet({kSubNone})}, false);
}

// The tree and its presence flag change together, here and in the two functions below; a condition
// added to a tree directly would leave the flag unset.
void AddWhereCondition(TDataQuery& Query, TExpToken* Node) {
  AndExpression(Query.WhereExpression, Node);
  Query.WherePresent = 1;
}

void AddScanCondition(TDataQuery& Query, TExpToken* Node) {
  AndExpression(Query.ScanExpression, Node);
  Query.HasScanExpression = 1;
}

void AddPostJoinCondition(TDataQuery& Query, TExpToken* Node) {
  AndExpression(Query.PostJoinScanExpression, Node);
  Query.HasPostJoinScanExpression = 1;
}
