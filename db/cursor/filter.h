// TFilter: one condition of a cursor, a boolean expression of the engine's expression language or a record
// callback, and the set of physical records that pass it. The filter answers what it can from the indexes
// (key ranges of the cursor's active index) and scans records only for the rest. It reaches the cursor only
// through TFilterHost, which the cursor hands it; the cursor owns its filters and uses them on its own thread.
#pragma once

#include <functional>
#include <memory>

#include "db/expr/expression_evaluator.h"
#include "db/storage/records_bitmap.h"
#include "platform/rtl/sys_types.h"

class TDataCursor;
class TExpToken;
class TStrings;
struct TFieldDescriptor;

// A callback filter: user object, record size, record buffer, physical record number → passes.
using TFilterCallback = std::function<bool(void* UserData, Integer RecordSize, const Byte* RecordBuffer,
                                           Integer PhysicalRecordNo)>;

// Optimization levels.
constexpr Byte kFilterNotOptimized = 0;
constexpr Byte kFilterPartlyOptimized = 1;
constexpr Byte kFilterFullyOptimized = 2;

// Key bounds are buffers of this many bytes in the index key form.
constexpr Integer kKeyBoundSize = 4106;
// Key length of a text-index word key: flag byte, field number, word.
constexpr Integer kTextIndexWordKeyLength = 63;

// The column a condition compares: the operand itself, or, for a case-insensitive condition, the column an
// UPPER or LOWER call wraps. Null when it is neither.
const TExpToken* ConditionColumn(const TExpToken* Operand, bool CaseInsensitive);

// The cursor as its filters see it.
class TFilterHost {
 public:
  virtual ~TFilterHost() = default;
  virtual TDataCursor* FilterCursor() = 0;
  virtual bool IsRemote() const = 0;
  virtual Integer GetPhysicalRecordCount() = 0;
  // The table's locale (0: byte order).
  virtual Integer GetTableLocaleID() = 0;
  // The table's field definition of a field number, or null.
  virtual const TFieldDescriptor* FindTableField(SmallInt FieldNo) = 0;
  // One record through the callback or the expression.
  virtual bool EvaluateFilterRecord(const TFilterCallback& Callback, void* UserData, TExpToken* Expression,
                                    Integer PhysicalRecordNo, const Byte* RecordBuffer) = 0;
  // Scans the records (only those set when Restricted) and clears the bits of those that fail or are
  // deleted; without Restricted every bit is set first.
  virtual void EvaluateFilterRecords(TRecordsBitmap& Bitmap, const TFilterCallback& Callback, void* UserData,
                                     TExpToken* Expression, bool Restricted) = 0;
  virtual void RemoveDeletedRecords(TRecordsBitmap& Bitmap) = 0;
  virtual Byte OptimizeFilterExpression(TExpToken* Expression, bool EstimateCosts) = 0;
  virtual bool ReorderAndOperands(TExpToken* Expression, bool EstimateCosts) = 0;
  // The active index, and making an index active again (255: physical order, 31: the text index).
  virtual Byte GetActiveIndex() = 0;
  virtual void SetActiveIndex(Byte Slot) = 0;
  // Makes the best index on the field active; false when there is none.
  virtual bool FindIndexForField(SmallInt FieldNo, bool CaseInsensitive, bool AnyCase) = 0;
  // The case-insensitive byte of the active index.
  virtual bool ActiveIndexCaseInsensitive() = 0;
  // Low and High (kKeyBoundSize bytes each) start as the value key.
  virtual void BuildKeyBounds(Byte Operator, Byte FieldType, bool Exact, bool IsNull, Byte* Low, Byte* High,
                              Integer PrefixLength, Integer ValueSize) = 0;
  // Clears the bitmap, then sets exactly the records whose key in the active index lies in [Low, High].
  virtual void CollectKeyRangeRecords(TRecordsBitmap& Bitmap, const Byte* Low, const Byte* High) = 0;
  // The search words of a text (wildcards kept), sorted and without duplicates in the table locale.
  virtual void SplitTextSearchWords(SmallInt FieldNo, const AnsiString& SearchText, TStrings* Words) = 0;
  virtual bool IsTextIndexStopWord(const AnsiString& Word) = 0;
};

class TFilter : public TObject {
 public:
  // A callback filter when Callback is set (no expression, level 0); else an expression filter, optimized
  // and its AND operands reordered on a local cursor. REQUIRES: Host outlives the filter.
  TFilter(TFilterHost* Host, TFilterCallback Callback, void* UserData, bool EstimateCosts, bool PlaceLast,
          bool OwnsExpression, TExpToken* Expression, const AnsiString& ExpressionText);
  // Frees the tree when owned.
  ~TFilter() override;
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  void Activate() { Active = true; }
  void Deactivate() { Active = false; }
  // Fills Result; Restricted: only the records already set are candidates.
  void Evaluate(bool Restricted);
  // Re-evaluates one record into Result (sized to the physical record count first); whether it passes.
  // UpdateRecord does the same for a record just written.
  bool EvaluateRecord(Integer PhysicalRecordNo, const Byte* RecordBuffer);
  bool UpdateRecord(Integer PhysicalRecordNo, const Byte* RecordBuffer);
  void ExcludeRecord(Integer PhysicalRecordNo);
  // Gives each constant that carries a sub-expression the value of that sub-expression evaluated anew in the
  // given context (the outer query's current row), so that a correlated sub-query sees new outer values.
  void ReevaluateConstants(void* Context, const Byte* RecordBuffer, TColumnValueCallback Callback);

  // The set of records passing Node within Bitmap; Parent is the calling node's operator (0 at the top,
  // where it stands for the restricted flag).
  void BuildResultSet(TRecordsBitmap& Bitmap, TExpToken* Node, Byte Parent);

  TFilterHost* Host() const { return FHost; }

  TDataCursor* Cursor;
  bool OwnsExpression = false;
  AnsiString ExpressionText;
  TExpToken* Expression = nullptr;
  void* UserData = nullptr;
  TFilterCallback Callback;
  std::unique_ptr<TRecordsBitmap> Result;
  bool Active = false;
  bool IsCallback = false;
  Byte OptimizeLevel = kFilterNotOptimized;
  bool PlaceLast = false;
  LongWord RemoteHandle = 0;
  bool Reordered = false;

 private:
  void BuildComparisonSet(TRecordsBitmap& Bitmap, const TFieldDescriptor& Field, Byte Operator,
                          const TExpToken* Constant, Integer PartialLength);
  void BuildBetweenSet(TRecordsBitmap& Bitmap, const TFieldDescriptor& Field, bool NotBetween,
                       const TExpToken* Low, const TExpToken* High);
  void BuildTextSearchSet(TRecordsBitmap& Bitmap, SmallInt FieldNo, const AnsiString& SearchText);
  void BuildIndexedSet(TRecordsBitmap& Bitmap, TExpToken* Node);
  void BuildIndexedSetOnActiveIndex(TRecordsBitmap& Bitmap, TExpToken* Node);
  void ReevaluateNode(TExpToken* Node, void* Context, const Byte* RecordBuffer, TColumnValueCallback Callback);

  TFilterHost* FHost;
};
