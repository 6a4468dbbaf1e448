// TDataCursor: adding, dropping, activating and deactivating filters, the bitmaps of passing records, the count
// of visible records, the sorted key list of a small filtered set, and the upkeep of all of these when a
// record is added, changed or deleted. The cursor reaches its filters' evaluation as their TFilterHost.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_errors.h"
#include "db/expr/exp_token.h"
#include "db/expr/exp_tree_ops.h"
#include "db/expr/expression_parser.h"
#include "db/expr/expression_prepare.h"
#include "db/expr/expression_stream.h"
#include "db/expr/expression_verifier.h"
#include "db/expr/value_conversion.h"
#include "db/storage/data_file.h"
#include "db/storage/index_page.h"
#include "db/storage/locale_string_list.h"
#include "db/storage/records_bitmap.h"
#include "db/storage/storage_engine.h"
#include "platform/os/system_info.h"
#include "platform/rtl/string_list.h"

namespace {

const char kFilterContext[] = "filter expression";

// Requests of a remote cursor's filters.
constexpr Word kRequestAddExpressionFilter = 720;
constexpr Word kRequestAddCallbackFilter = 730;
constexpr Word kRequestDropFilter = 740;
constexpr Word kRequestActivateFilter = 750;
constexpr Word kRequestDeactivateFilter = 760;
// Servers from this version on send the evaluation time after activating.
constexpr Integer kEvaluationTimeVersion = 40600;

// Makes another index active for a while and puts the cursor's own back, with its filter-active flag (which
// choosing physical order would set).
class TIndexSwitch {
 public:
  TIndexSwitch(TDataCursor& Cursor, Byte Slot) : FCursor(Cursor), FSlot(Cursor.ActiveIndex), FFlag(Cursor.FilterActive) {
    if (Slot != FSlot) FCursor.SelectIndex(Slot);
  }
  ~TIndexSwitch() {
    if (FCursor.ActiveIndex != FSlot) FCursor.SelectIndex(FSlot);
    FCursor.FilterActive = FFlag;
  }
  TIndexSwitch(const TIndexSwitch&) = delete;
  TIndexSwitch& operator=(const TIndexSwitch&) = delete;

 private:
  TDataCursor& FCursor;
  Byte FSlot;
  bool FFlag;
};

class TCursorFilterHost : public TFilterHost {
 public:
  explicit TCursorFilterHost(TDataCursor& Cursor) : FCursor(Cursor) {}
  TDataCursor* FilterCursor() override { return &FCursor; }
  bool IsRemote() const override { return FCursor.IsRemote(); }
  Integer GetPhysicalRecordCount() override { return FCursor.GetPhysicalCount(); }
  Integer GetTableLocaleID() override { return static_cast<Integer>(FCursor.LocaleID); }
  const TFieldDescriptor* FindTableField(SmallInt FieldNo) override {
    return FCursor.FindTableFieldDefinition(FieldNo);
  }
  bool EvaluateFilterRecord(const TFilterCallback& Callback, void* UserData, TExpToken* Expression,
                            Integer PhysicalRecordNo, const Byte* RecordBuffer) override {
    return FCursor.EvaluateFilterRecord(Callback, UserData, Expression, PhysicalRecordNo, RecordBuffer);
  }
  void EvaluateFilterRecords(TRecordsBitmap& Bitmap, const TFilterCallback& Callback, void* UserData,
                             TExpToken* Expression, bool Restricted) override {
    FCursor.EvaluateFilterRecords(Bitmap, Callback, UserData, Expression, Restricted);
  }
  void RemoveDeletedRecords(TRecordsBitmap& Bitmap) override { FCursor.RemoveDeletedRecords(Bitmap); }
  Byte OptimizeFilterExpression(TExpToken* Expression, bool EstimateCosts) override {
    return FCursor.OptimizeFilterExpression(Expression, EstimateCosts);
  }
  bool ReorderAndOperands(TExpToken* Expression, bool EstimateCosts) override {
    return FCursor.ReorderAndOperands(Expression, EstimateCosts);
  }
  Byte GetActiveIndex() override { return FCursor.ActiveIndex; }
  void SetActiveIndex(Byte Slot) override {
    const bool flag = FCursor.FilterActive;
    FCursor.SelectIndex(Slot);
    FCursor.FilterActive = flag;
  }
  bool FindIndexForField(SmallInt FieldNo, bool CaseInsensitive, bool AnyCase) override {
    const bool flag = FCursor.FilterActive;
    const bool found = FCursor.FindIndexForField(FieldNo, CaseInsensitive, AnyCase);
    FCursor.FilterActive = flag;
    return found;
  }
  bool ActiveIndexCaseInsensitive() override { return FCursor.CaseInsensitive; }
  void BuildKeyBounds(Byte Operator, Byte FieldType, bool Exact, bool IsNull, Byte* Low, Byte* High,
                      Integer PrefixLength, Integer ValueSize) override {
    FCursor.BuildKeyBounds(Operator, FieldType, Exact, IsNull, Low, High, PrefixLength, ValueSize);
  }
  void CollectKeyRangeRecords(TRecordsBitmap& Bitmap, const Byte* Low, const Byte* High) override {
    FCursor.CollectKeyRangeRecords(Bitmap, Low, High);
  }
  void SplitTextSearchWords(SmallInt FieldNo, const AnsiString& SearchText, TStrings* Words) override {
    Words->Clear();
    TDataSession* session = FCursor.GetSession();
    const TFieldDescriptor* field = FCursor.FindTableFieldDefinition(FieldNo);
    if (session == nullptr || session->Engine() == nullptr || field == nullptr) return;
    TLocaleStringList list;
    session->Engine()->SplitTextIndexWords(FCursor.TableName(), field->Name, true, false,
                                           FCursor.GetTextIndexIncludeChars(), FCursor.GetTextIndexSpaceChars(),
                                           &list, SearchText);
    for (Integer i = 0; i < list.Count(); ++i) Words->Add(list.Strings(i));
  }
  bool IsTextIndexStopWord(const AnsiString& Word) override {
    TLocaleStringList* stop = FCursor.GetTextIndexStopWords();
    Integer at = 0;
    return stop != nullptr && stop->Find(Word, at);
  }

 private:
  TDataCursor& FCursor;
};

// Sizes a bitmap to the physical record count, keeping the bits it has.
void SizeBitmap(TRecordsBitmap& Bitmap, Integer Count) {
  if (Bitmap.Count() != Count) Bitmap.SetCount(Count);
}

void PutBit(TRecordsBitmap& Bitmap, Integer N, bool Value) {
  if (N < 1 || N > Bitmap.Count()) return;
  if (Value) {
    Bitmap.SetBit(N);
  } else {
    Bitmap.ClearBit(N);
  }
}

}  // namespace

TFilterHost* TDataCursor::FilterHost() {
  if (!FFilterHost) FFilterHost = std::make_shared<TCursorFilterHost>(*this);
  return FFilterHost.get();
}

// ---- Column values ----

void TDataCursor::GetFilterColumnValue(void* Context, const Byte* Record, TExpToken* Node) {
  TDataCursor* cursor = static_cast<TDataCursor*>(Context);
  const TFieldDescriptor* f = cursor->FindTableFieldDefinition(Node->FieldNumber);
  if (f == nullptr) {
    Node->IsNull = 1;
    return;
  }
  bool isNull = false;
  if (f->DataType == ftBlob) {
    // BLOB contents are read through the BLOB buffers; here a BLOB reads as empty (a memo as one 0 byte).
    cursor->ReadFieldValue(f, Record, isNull, nullptr);
    Node->SetDataSize(f->SubType == fstMemo ? 1 : 0);
    std::memset(Node->Value(), 0, static_cast<size_t>(Node->ValueCapacity()));
  } else {
    Node->SetDataSize(f->PhysicalSize);
    cursor->ReadFieldValue(f, Record, isNull, Node->Value());
    if (f->DataType == ftString && f->PhysicalSize > 0) Node->Value()[f->PhysicalSize - 1] = 0;
  }
  Node->IsNull = isNull ? 1 : 0;
}

// ---- Adding and dropping ----

void TDataCursor::AddFilter(TObject* Owner, const AnsiString& Text, TFilter*& Filter, bool NoPartialCompare,
                            bool CaseInsensitive, bool EstimateCosts, bool PlaceLast,
                            const std::function<bool(void*, Integer, const Byte*, Integer)>& Callback,
                            TObject* UserData, bool OwnsTree, TExpToken* Tree) {
  (void)Owner;
  Filter = nullptr;
  if (static_cast<Integer>(Filters.size()) >= kMaxCursorFilters) RaiseCursorError(ROVADA_INTERNALLIMIT);
  auto invalid = [this](const AnsiString& Message) {
    TEngineErrorInfo info;
    info.Code = ROVADA_INVALIDFILTER;
    info.TableName = GetDisplayName();
    info.DatabaseName = GetDatabaseName();
    info.MessageText = Message;
    RaiseEngineError(info);
  };
  TExpToken* tree = nullptr;
  bool owns = OwnsTree;
  TFilterCallback callback;
  if (!Text.empty()) {
    Parser->ErrorCode = ROVADA_INVALIDFILTER;
    Parser->ContextName = kFilterContext;
    Parser->ContextTable = GetDisplayName();
    Parser->ContextDatabase = GetDatabaseName();
    Parser->NodeOwner = this;
    TExpToken* parsed = Parser->ParseFilter(Text);
    try {
      Verifier->ErrorCode = ROVADA_INVALIDFILTER;
      Verifier->ContextName = kFilterContext;
      Verifier->ContextTable = GetDisplayName();
      Verifier->ContextDatabase = GetDatabaseName();
      Verifier->SetColumnResolver(this, [this](TObject*, TExpToken* Column) {
        const TFieldDescriptor* f = FindTableFieldByName(Column->Name);
        if (f == nullptr) return false;
        Column->FieldNumber = f->FieldNo;
        Column->DataType = f->DataType;
        Column->SubType = f->SubType;
        Column->SetDataSize(f->PhysicalSize);
        Column->Scale = f->PhysicalDecimals;
        // TEXTSEARCH and TEXTOCCURS of a record read reach this cursor's word rules through the column.
        Column->SourceTable = GetExpressionTableLink();
        return true;
      });
      Verifier->Verify(parsed, false, false);
      if (parsed->DataType != kTypeBoolean) invalid("filter expression must be a boolean expression");
      // A comparison whose only column is on the right is turned round, so that an index can answer it.
      TExpToken* top = parsed;
      while (top != nullptr && top->Kind == kKindUnary) top = top->Left;
      if (top != nullptr && top->Kind == kKindBinary && top->Code >= kOpEqual && top->Code <= kOpLessEqual &&
          top->Left != nullptr && top->Right != nullptr && !HasColumnReference(top->Left) &&
          HasColumnReference(top->Right)) {
        MirrorComparison(top);
      }
      tree = PrepareExpression(parsed, this, &TDataCursor::GetFilterColumnValue, LocaleID, CaseInsensitive,
                               NoPartialCompare);
    } catch (...) {
      FreeExpressionTree(parsed);
      throw;
    }
    FreeExpressionTree(parsed);
    if (tree == nullptr) invalid("invalid filter specified");
    owns = true;
  } else if (Tree != nullptr) {
    tree = Tree;
  } else if (Callback) {
    callback = Callback;
  } else {
    invalid("invalid filter specified");
  }
  auto* filter = new TFilter(FilterHost(), callback, UserData, EstimateCosts, PlaceLast, owns, tree, Text);
  if (IsRemote()) {
    // The server keeps and evaluates the filter; it enters the list only once the server has it.
    try {
      AddRemoteFilter(filter);
    } catch (...) {
      delete filter;
      throw;
    }
  }
  // Place-last filters (the callbacks of a dataset) come after all the others.
  auto at = Filters.end();
  if (!PlaceLast) {
    at = std::find_if(Filters.begin(), Filters.end(), [](const TFilter* f) { return f->PlaceLast; });
  }
  Filters.insert(at, filter);
  Filter = filter;
}

void TDataCursor::AddRemoteFilter(TFilter* Filter) {
  if (Filter->IsCallback) {
    RemoteRequest(
        kRequestAddCallbackFilter, [&] { WriteRequestBool(Filter->PlaceLast); },
        [&] { Filter->RemoteHandle = static_cast<LongWord>(ReadReplyInteger()); });
    return;
  }
  std::vector<Byte> stream;
  if (GetServerVersion() <= kLastOldKindNumberingVersion) {
    // The renumbering is done on a copy: the filter's own tree keeps this engine's kinds.
    TExpToken* copy = CopyExpressionTree(Filter->Expression);
    try {
      ExpressionKindsToOldVersion(copy);
      SaveExpressionTree(copy, stream);
    } catch (...) {
      FreeExpressionTree(copy);
      throw;
    }
    FreeExpressionTree(copy);
  } else {
    SaveExpressionTree(Filter->Expression, stream);
  }
  RemoteRequest(
      kRequestAddExpressionFilter,
      [&] {
        WriteRequestInteger(static_cast<Integer>(stream.size()));
        WriteRequestItem(stream.data(), static_cast<Integer>(stream.size()));
        WriteRequestBool(Filter->OwnsExpression);
        WriteRequestBool(Filter->PlaceLast);
      },
      [&] {
        Filter->OptimizeLevel = ReadReplyByte();
        Filter->RemoteHandle = static_cast<LongWord>(ReadReplyInteger());
      });
}

void TDataCursor::RemoteFilterRequest(Word Code, TFilter* Filter) {
  RemoteRequest(
      Code,
      [&] {
        WriteRequestPosition();
        WriteRequestInteger(static_cast<Integer>(Filter != nullptr ? Filter->RemoteHandle : 0));
      },
      [&] {
        ReadPosition();
        if (Code == kRequestActivateFilter && GetServerVersion() >= kEvaluationTimeVersion) {
          double seconds = 0;
          ReadReplyItem(&seconds, 8);
          EvaluationTime = seconds;
        }
      });
}

bool TDataCursor::FindFilter(const TFilter* Filter) const {
  return std::find(Filters.begin(), Filters.end(), Filter) != Filters.end();
}

void TDataCursor::DropFilter(TFilter* Filter, bool NoRequest) {
  if (Filter != nullptr && !FindFilter(Filter)) {
    UpdateNavigationFilterFlag();
    RaiseCursorError(ROVADA_NOSUCHFILTER);
  }
  // The server is asked first: a filter it still applies stays in the list when the request fails.
  if (IsRemote() && !NoRequest) RemoteFilterRequest(kRequestDropFilter, Filter);
  if (Filter == nullptr) {
    for (TFilter* f : Filters) delete f;
    Filters.clear();
  } else {
    Filters.erase(std::find(Filters.begin(), Filters.end(), Filter));
    delete Filter;
  }
  UpdateNavigationFilterFlag();
  if (IsOpen && !IsRemote()) RefreshFilterState(false, nullptr);
}

void TDataCursor::ActivateFilter(TFilter* Filter) {
  if (Filter != nullptr && !FindFilter(Filter)) {
    UpdateNavigationFilterFlag();
    RaiseCursorError(ROVADA_NOSUCHFILTER);
  }
  if (IsRemote()) RemoteFilterRequest(kRequestActivateFilter, Filter);
  for (TFilter* f : Filters) {
    if (Filter == nullptr || f == Filter) f->Activate();
  }
  UpdateNavigationFilterFlag();
  if (IsOpen && !IsRemote()) RefreshFilterState(true, Filter);
}

void TDataCursor::DeactivateFilter(TFilter* Filter) {
  if (Filter != nullptr && !FindFilter(Filter)) {
    UpdateNavigationFilterFlag();
    RaiseCursorError(ROVADA_NOSUCHFILTER);
  }
  if (IsRemote()) RemoteFilterRequest(kRequestDeactivateFilter, Filter);
  for (TFilter* f : Filters) {
    if (Filter == nullptr || f == Filter) f->Deactivate();
  }
  UpdateNavigationFilterFlag();
  if (IsOpen && !IsRemote()) RefreshFilterState(false, nullptr);
}

void TDataCursor::RefreshFilter(TFilter* Filter, void* Context, const Byte* OuterRecord,
                                void (*ColumnValue)(void*, const Byte*, TExpToken*)) {
  if (Filter == nullptr || !FindFilter(Filter)) {
    UpdateNavigationFilterFlag();
    RaiseCursorError(ROVADA_NOSUCHFILTER);
  }
  if (IsRemote()) {
    // The server holds the remote filter's tree and no request carries new constants for it.
    TEngineErrorInfo info;
    info.Code = ROVADA_INVALIDFILTER;
    info.TableName = GetDisplayName();
    info.DatabaseName = GetDatabaseName();
    info.MessageText = "invalid filter specified";
    RaiseEngineError(info);
  }
  Filter->ReevaluateConstants(Context, OuterRecord, ColumnValue);
  if (!IsOpen) return;
  BeginNavigationRead();
  try {
    RefreshFilterState(true, Filter);
    MoveToFirst();
    LoadCurrentRecord(kReadForward);
    SettleOnVisibleRecord(kReadForward);
  } catch (...) {
    EndNavigationRead();
    throw;
  }
  EndNavigationRead();
}

void TDataCursor::RefreshFilterState(bool Evaluate, TFilter* Filter) {
  BeginNavigationRead();
  try {
    ComputeRangeBounds();
    if (Evaluate) {
      const LongWord start = static_cast<LongWord>(GetTickCount());
      try {
        if (Filter != nullptr) {
          if (RangeActive) FillRangeBitmap();
          EvaluateFilter(Filter);
        } else {
          EvaluateFilters();
        }
      } catch (...) {
        // A filter that could not be evaluated shows nothing it never checked: it is switched off again.
        for (TFilter* f : Filters) {
          if (Filter == nullptr || f == Filter) {
            f->Deactivate();
            if (f->Result) f->Result->ClearAll();
          }
        }
        UpdateNavigationFilterFlag();
        FreeFilteredKeyList();
        if (FilterActive) CountFilteredRecords();
        Resync();
        throw;
      }
      const LongWord elapsed = static_cast<LongWord>(GetTickCount()) - start;
      EvaluationTime = elapsed == 0 ? 0 : elapsed / 1000.0;
    }
    if (FilterActive) {
      CountFilteredRecords();
      BuildFilteredKeyList();
    } else {
      FreeFilteredKeyList();
    }
    Resync();
  } catch (...) {
    EndNavigationRead();
    throw;
  }
  EndNavigationRead();
}

// ---- Evaluation ----

void TDataCursor::FillRangeBitmap() {
  const Integer count = GetPhysicalCount();
  SizeBitmap(*RangeBitmap, count);
  RangeBitmap->ClearAll();
  FRangeBitmapIndex = ActiveIndex;
  if (IsPhysicalOrder() || count == 0) return;
  CollectKeyRangeRecords(*RangeBitmap, RangeStartKey.data(), RangeEndKey.data());
}

void TDataCursor::EvaluateFilter(TFilter* Filter) {
  if (!Filter->Active || !Filter->Result) return;
  const Integer count = GetPhysicalCount();
  if (count == 0) return;
  SizeBitmap(*FilterResult, count);
  TRecordsBitmap& result = *Filter->Result;
  const bool range = RangeActive && !IsPhysicalOrder();
  if (range) {
    result.Assign(*RangeBitmap);
  } else {
    result.SetCount(count);
    result.SetAll();
  }
  bool restricted = range;
  if (Filter->OptimizeLevel != kFilterFullyOptimized && Filter->PlaceLast) {
    // A place-last filter visits only the records that passed the filters before it.
    for (TFilter* f : Filters) {
      if (f == Filter) break;
      if (!f->Active || !f->Result) continue;
      if (restricted) {
        result.AndWith(*f->Result);
      } else {
        result.Assign(*f->Result);
      }
      restricted = true;
    }
  }
  if (restricted) {
    Filter->Evaluate(true);
  } else {
    Filter->Evaluate(false);
  }
}

void TDataCursor::EvaluateFilters() {
  if (RangeActive && !IsPhysicalOrder()) FillRangeBitmap();
  for (TFilter* f : Filters) EvaluateFilter(f);
}

void TDataCursor::CountFilteredRecords() {
  if (!FilterActive) return;
  const Integer count = GetPhysicalCount();
  SizeBitmap(*FilterResult, count);
  if (GetTableRecordCount() == 0 || count == 0) {
    FilterResult->ClearAll();
    FilteredCount = 0;
    return;
  }
  bool any = false;
  for (const TFilter* f : Filters) any = any || (f->Active && f->Result);
  const bool range = RangeActive && !IsPhysicalOrder();
  if (range) {
    SizeBitmap(*RangeBitmap, count);
    FilterResult->Assign(*RangeBitmap);
  } else if (any) {
    FilterResult->SetAll();
  } else {
    // Without an active filter the visible records are the live ones (physical order walks this set).
    FilterResult->ClearAll();
    Integer visited = 0;
    for (Integer n = 1; n <= count; ++n) {
      TRecord* record = nullptr;
      if (!Table->GetRecord(nullptr, n, record, kReadForward, true)) continue;
      if (record->GetStatus() != kRecordStatusFree) FilterResult->SetBit(n);
      Table->ReleaseRecord(record);
      ReleaseReadLockPeriodically(visited, count);
    }
  }
  for (TFilter* f : Filters) {
    if (!f->Active || !f->Result) continue;
    SizeBitmap(*f->Result, count);
    FilterResult->AndWith(*f->Result);
  }
  FilteredCount = std::min(FilterResult->CountSet(), GetTableRecordCount());
}

void TDataCursor::BuildFilteredKeyList() {
  if (!FilterActive) return;
  FreeFilteredKeyList();
  const Integer physical = GetPhysicalCount();
  if (IsPhysicalOrder() || RangeActive || FilteredCount == 0 || physical == 0) return;
  const Integer threshold = std::min<Integer>(100, StorageEngine().Settings().TableFilterIndexThreshhold);
  if (static_cast<double>(FilteredCount) / physical * 100.0 > threshold) return;
  FilterKeyIndex = ActiveIndex;
  Integer n = 0;
  while (FilterResult->FindNext(n)) {
    TRecord* record = nullptr;
    if (!Table->GetRecord(nullptr, n, record, kReadNoDirection, false) &&
        !Table->GetRecord(nullptr, n, record, kReadNoDirection, false)) {
      continue;
    }
    auto* entry = new TKeyListEntry();
    entry->Owner = &FKeyComparison;
    BuildKey(record->Data(), entry->Key.data());
    Table->ReleaseRecord(record);
    FilteredKeyList.push_back(entry);
  }
  std::sort(FilteredKeyList.begin(), FilteredKeyList.end(),
            [](const TKeyListEntry* a, const TKeyListEntry* b) { return CompareKeyEntry(*a, b->Key.data()) < 0; });
}

// ---- Records ----

bool TDataCursor::EvaluateFilterRecord(const std::function<bool(void*, Integer, const Byte*, Integer)>& Callback,
                                       void* UserData, TExpToken* Expression, Integer PhysicalRecordNo,
                                       const Byte* RecordBuffer) {
  if (Callback) return Callback(UserData, RecordSize, RecordBuffer, PhysicalRecordNo);
  if (Expression == nullptr) return true;
  EvaluateExpression(Expression, RecordBuffer, this, &TDataCursor::GetFilterColumnValue, LocaleID);
  if (Expression->IsNull != 0) return false;
  Word value = 0;
  std::memcpy(&value, Expression->Value(), sizeof(value));
  return NormalizeBoolean(value) != 0;
}

void TDataCursor::EvaluateFilterRecords(TRecordsBitmap& Bitmap,
                                        const std::function<bool(void*, Integer, const Byte*, Integer)>& Callback,
                                        void* UserData, TExpToken* Expression, bool Restricted) {
  const Integer count = GetPhysicalCount();
  if (!Restricted) {
    SizeBitmap(Bitmap, count);
    Bitmap.SetAll();
  }
  const Integer total = Restricted ? Bitmap.CountSet() : Bitmap.Count();
  Integer visited = 0;
  Integer n = 0;
  while (Bitmap.FindNext(n)) {
    if (n > count) {
      Bitmap.ClearBit(n);
      continue;
    }
    TRecord* record = nullptr;
    if (!Table->GetRecord(nullptr, n, record, kReadForward, true) &&
        !Table->GetRecord(nullptr, n, record, kReadForward, true)) {
      // A record that cannot be read is not shown as passing.
      Bitmap.ClearBit(n);
      continue;
    }
    std::vector<Byte> copy(record->Data(), record->Data() + record->DataSize());
    Table->ReleaseRecord(record);
    if (copy.empty() || copy[0] == kRecordStatusFree) {
      Bitmap.ClearBit(n);
    } else {
      std::memcpy(copy.data() + kRecordNextFree, &n, 4);
      bool passes = false;
      try {
        passes = EvaluateFilterRecord(Callback, UserData, Expression, n, copy.data());
      } catch (const EEngineError& e) {
        // A record another user changed under the scan is left out; anything else ends the evaluation.
        if (e.Info().Code != ROVADA_KEYORRECDELETED) throw;
      }
      if (!passes) Bitmap.ClearBit(n);
    }
    ReleaseReadLockPeriodically(visited, total);
  }
}

void TDataCursor::RemoveDeletedRecords(TRecordsBitmap& Bitmap) {
  const Integer count = GetPhysicalCount();
  Integer n = 0;
  while (Bitmap.FindNext(n)) {
    TRecord* record = nullptr;
    if (n > count || !Table->GetRecord(nullptr, n, record, kReadForward, true)) {
      Bitmap.ClearBit(n);
      continue;
    }
    const bool deleted = record->GetStatus() == kRecordStatusFree;
    Table->ReleaseRecord(record);
    if (deleted) Bitmap.ClearBit(n);
  }
}

void TDataCursor::CollectKeyRangeRecords(TRecordsBitmap& Bitmap, const Byte* Low, const Byte* High) {
  Bitmap.ClearAll();
  if (IsPhysicalOrder() || KeySize == 0) return;
  if (CompareKeys(Low, High, KeySize) > 0) return;
  const Integer root = Table->GetRootPage(ActiveIndex);
  if (root == 0) return;
  Integer number = root;
  for (Integer depth = 1;; ++depth) {
    if (depth > kMaxPathDepth) RaiseCursorError(ROVADA_INDEXCORRUPT);
    TPage* page = nullptr;
    if (!ReadIndexPage(number, page)) {
      // The table changed under the descent: start again from the root.
      number = Table->GetRootPage(ActiveIndex);
      depth = 0;
      if (number == 0) return;
      continue;
    }
    const Integer count = page->GetEntryCount();
    if (page->IsLeaf()) {
      Integer entry = 1;
      while (entry <= count && CompareKeys(page->GetEntry(entry), Low, KeySize) < 0) ++entry;
      Table->ReleaseIndexPage(page);
      if (entry > count) {
        // Every key of this leaf lies below the range: the next leaf starts it.
        TPage* leaf = nullptr;
        if (!ReadIndexPage(number, leaf)) return CollectKeyRangeRecords(Bitmap, Low, High);
        const Integer next = leaf->GetNextPage();
        Table->ReleaseIndexPage(leaf);
        if (next == 0) return;
        MarkKeysUpTo(next, 1, &Bitmap, High);
      } else {
        MarkKeysUpTo(number, entry, &Bitmap, High);
      }
      return;
    }
    // The last child whose first key is not above the low bound holds the first key of the range.
    Integer chosen = 1;
    for (Integer i = 2; i <= count; ++i) {
      if (CompareKeys(page->GetEntry(i), Low, KeySize) <= 0) {
        chosen = i;
      } else {
        break;
      }
    }
    number = page->GetEntryPointer(chosen);
    Table->ReleaseIndexPage(page);
  }
}

// ---- Upkeep ----

bool TDataCursor::RecordInRange(const Byte* Record) {
  std::array<Byte, kMaxKeyLength> key{};
  BuildKey(Record, key.data());
  return CompareKeys(key.data(), RangeStartKey.data(), KeySize) >= 0 &&
         CompareKeys(key.data(), RangeEndKey.data(), KeySize) <= 0;
}

bool TDataCursor::RecordPassesFilters(Integer PhysicalRecordNo, const Byte* Record) {
  if (GetPhysicalCount() == 0) return false;
  if (IsPhysicalOrder()) return true;
  const bool deleted = GetRecordFlags(Record) == kRecordStatusFree;
  if (!FilterActive) return !deleted && (!RangeActive || RecordInRange(Record));
  const Integer count = GetPhysicalCount();
  SizeBitmap(*FilterResult, count);
  if (deleted) {
    ClearRecordFilterBits(PhysicalRecordNo);
    return false;
  }
  bool result = true;
  if (RangeActive) {
    SizeBitmap(*RangeBitmap, count);
    result = RecordInRange(Record);
    PutBit(*RangeBitmap, PhysicalRecordNo, result);
  }
  for (TFilter* f : Filters) {
    if (!f->Active) continue;
    if (!result && f->PlaceLast && f->OptimizeLevel != kFilterFullyOptimized) {
      // A place-last filter (a callback) is asked only about the records that passed the filters before it.
      f->ExcludeRecord(PhysicalRecordNo);
      continue;
    }
    // Every other filter takes the record's answer into its bitmap, also after an earlier one refused it.
    if (!f->EvaluateRecord(PhysicalRecordNo, Record)) result = false;
  }
  PutBit(*FilterResult, PhysicalRecordNo, result);
  return result;
}

void TDataCursor::UpdateRecordFilterBits(Integer PhysicalRecordNo, const Byte* Record) {
  const Integer count = GetPhysicalCount();
  if (count == 0) return;
  SizeBitmap(*FilterResult, count);
  if (RangeActive && !IsPhysicalOrder()) {
    SizeBitmap(*RangeBitmap, count);
    // The range belongs to the index it was set on, whichever index the write has active now.
    TIndexSwitch use(*this, FRangeBitmapIndex == kActiveIndexNotChosen ? ActiveIndex : FRangeBitmapIndex);
    PutBit(*RangeBitmap, PhysicalRecordNo, RecordInRange(Record));
  }
  bool passed = true;
  for (TFilter* f : Filters) {
    if (!f->Active) continue;
    if (!passed && f->PlaceLast && f->OptimizeLevel != kFilterFullyOptimized) {
      f->ExcludeRecord(PhysicalRecordNo);
      continue;
    }
    if (!f->UpdateRecord(PhysicalRecordNo, Record)) passed = false;
  }
}

void TDataCursor::ClearRecordFilterBits(Integer PhysicalRecordNo) {
  PutBit(*RangeBitmap, PhysicalRecordNo, false);
  PutBit(*FilterResult, PhysicalRecordNo, false);
  for (TFilter* f : Filters) {
    if (f->Active) f->ExcludeRecord(PhysicalRecordNo);
  }
}

void TDataCursor::UpdateFilteredKey(Integer PhysicalRecordNo, const Byte* New, const Byte* Old) {
  if (FilteredKeyList.empty()) return;
  TIndexSwitch use(*this, static_cast<Byte>(FilterKeyIndex));
  if (Old != nullptr) RemoveFilteredKey(Old);
  if (New == nullptr || GetTableRecordCount() == 0 || FilteredCount == 0) return;
  if (PhysicalRecordNo < 1 || PhysicalRecordNo > FilterResult->Count() || !FilterResult->GetBit(PhysicalRecordNo)) {
    return;
  }
  auto* entry = new TKeyListEntry();
  entry->Owner = &FKeyComparison;
  BuildKey(New, entry->Key.data());
  auto at = std::lower_bound(FilteredKeyList.begin(), FilteredKeyList.end(), entry,
                             [](const TKeyListEntry* a, const TKeyListEntry* b) {
                               return CompareKeyEntry(*a, b->Key.data()) < 0;
                             });
  FilteredKeyList.insert(at, entry);
}

void TDataCursor::RemoveFilteredKey(const Byte* Record) {
  if (FilteredKeyList.empty() || Record == nullptr) return;
  TIndexSwitch use(*this, static_cast<Byte>(FilterKeyIndex));
  std::array<Byte, kMaxKeyLength> key{};
  BuildKey(Record, key.data());
  auto at = std::lower_bound(FilteredKeyList.begin(), FilteredKeyList.end(), key.data(),
                             [](const TKeyListEntry* e, const Byte* k) { return CompareKeyEntry(*e, k) < 0; });
  if (at != FilteredKeyList.end() && CompareKeyEntry(**at, key.data()) == 0) {
    delete *at;
    FilteredKeyList.erase(at);
  }
}

void TDataCursor::UpdateFilterBitsAfterWrite(Integer PhysicalRecordNo, const Byte* Old, const Byte* New) {
  if (!FilterActive || IsRemote()) return;
  if (New != nullptr) {
    UpdateRecordFilterBits(PhysicalRecordNo, New);
    CountFilteredRecords();
    UpdateFilteredKey(PhysicalRecordNo, New, Old);
  } else {
    ClearRecordFilterBits(PhysicalRecordNo);
    CountFilteredRecords();
    RemoveFilteredKey(Old);
  }
}
