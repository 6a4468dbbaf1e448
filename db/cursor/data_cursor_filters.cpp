// TDataCursor: adding, dropping, activating, deactivating and refreshing filters, locally and on the server of
// a remote cursor, and the column values their expressions read. The cursor reaches its filters' evaluation
// as their TFilterHost; the bitmaps, counts and their upkeep are in data_cursor_filter_bits.cpp.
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

// Given to both the parser and the verifier, so that the two describe a failing filter by the same
// context.
const char kFilterContext[] = "filter expression";

// Requests of a remote cursor's filters.
constexpr Word kRequestAddExpressionFilter = 720;
// The request numbers are part of the protocol: the server must know the same ones.
constexpr Word kRequestAddCallbackFilter = 730;
constexpr Word kRequestDropFilter = 740;
constexpr Word kRequestActivateFilter = 750;
constexpr Word kRequestDeactivateFilter = 760;
// Servers from this version on send the evaluation time after activating.
constexpr Integer kEvaluationTimeVersion = 40600;

// Lets a TFilter reach its cursor through the TFilterHost interface. Most calls are passed
// straight on; the index calls also protect the cursor's FilterActive flag, and the text search
// calls adapt the cursor's word rules. It holds a plain reference, so it must not be used after
// the cursor is gone.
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
  // An evaluation may switch indexes while it looks for one that answers a condition. FilterActive
  // is put back afterwards, so the switch does not alter whether navigation applies the filters.
  void SetActiveIndex(Byte Slot) override {
    const bool flag = FCursor.FilterActive;
    FCursor.SelectIndex(Slot);
    FCursor.FilterActive = flag;
  }
  // The search may change the active index too, hence the same saving of FilterActive.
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
    // Cleared before the checks, so a missing session, engine or field leaves an empty list rather
    // than the words of an earlier call.
    Words->Clear();
    TDataSession* session = FCursor.GetSession();
    const TFieldDescriptor* field = FCursor.FindTableFieldDefinition(FieldNo);
    if (session == nullptr || session->Engine() == nullptr || field == nullptr) return;
    TLocaleStringList list;
    session->Engine()->SplitTextIndexWords(FCursor.TableName(), field->Name, true, false,
                                           FCursor.GetTextIndexIncludeChars(), FCursor.GetTextIndexSpaceChars(),
                                           &list, SearchText);
    // The engine fills a TLocaleStringList; the words are copied in their order into the list the
    // filter passed.
    for (Integer i = 0; i < list.Count(); ++i) Words->Add(list.Strings(i));
  }
  bool IsTextIndexStopWord(const AnsiString& Word) override {
    TLocaleStringList* stop = FCursor.GetTextIndexStopWords();
    Integer at = 0;
    // Without a stop word list no word is a stop word.
    return stop != nullptr && stop->Find(Word, at);
  }

 private:
  TDataCursor& FCursor;
};

}  // namespace

// Made on first use and then shared by the cursor's filters, which are handed the bare pointer;
// the cursor keeps the object alive for them.
TFilterHost* TDataCursor::FilterHost() {
  if (!FFilterHost) FFilterHost = std::make_shared<TCursorFilterHost>(*this);
  return FFilterHost.get();
}

// ---- Column values ----

void TDataCursor::GetFilterColumnValue(void* Context, const Byte* Record, TExpToken* Node) {
  // Called back by the expression code for each column it reads. Context must be the cursor, as
  // AddFilter and EvaluateFilterRecord pass it.
  TDataCursor* cursor = static_cast<TDataCursor*>(Context);
  const TFieldDescriptor* f = cursor->FindTableFieldDefinition(Node->FieldNumber);
  if (f == nullptr) {
    // A field the table does not have reads as NULL instead of raising.
    Node->IsNull = 1;
    return;
  }
  bool isNull = false;
  if (f->DataType == ftBlob) {
    // The BLOB's bytes are read whole through a BLOB buffer (a memo gets a 0 byte after them); a NULL BLOB
    // reads as empty. The buffer is opened on a copy of the record, which may be one of the table's own
    // buffers: the open BLOB's handle must not reach it.
    const bool memo = f->SubType == fstMemo;
    // Without a value buffer this asks for the NULL flag only.
    cursor->ReadFieldValue(f, Record, isNull, nullptr);
    Integer size = 0;
    // Prepares the answer for a NULL BLOB: no bytes, or the single 0 byte of an empty memo.
    Node->SetDataSize(memo ? 1 : 0);
    std::memset(Node->Value(), 0, static_cast<size_t>(Node->ValueCapacity()));
    if (!isNull) {
      std::vector<Byte> record(Record, Record + cursor->GetRecordSize());
      cursor->OpenBlob(Node->FieldNumber, record.data(), false, size, false, true, kBlobOpenRead);
      try {
        // The node must have its full size before the read, as GetBlob writes straight into it. A
        // memo of 10 bytes gets 11.
        Node->SetDataSize(size + (memo ? 1 : 0));
        Integer count = 0;
        if (size > 0) cursor->GetBlob(Node->FieldNumber, record.data(), true, count, size, Node->Value(), 0);
        // From here the size is what was really read. Should only 7 of 10 memo bytes arrive, the
        // node shrinks to 8 and byte 7 becomes the closing 0.
        size = count;
      } catch (...) {
        // The BLOB is released on the failing path as well, or it would stay open after the copy
        // of the record is gone.
        cursor->FreeBlob(Node->FieldNumber, record.data(), false, true);
        throw;
      }
      cursor->FreeBlob(Node->FieldNumber, record.data(), false, true);
    }
    Node->SetDataSize(size + (memo ? 1 : 0));
    if (memo) Node->Value()[size] = 0;
  } else {
    Node->SetDataSize(f->PhysicalSize);
    cursor->ReadFieldValue(f, Record, isNull, Node->Value());
    // Closes the string inside its own area: with a PhysicalSize of 6, byte 5 is set to 0.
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
  // The caller's pointer stays null until the filter is in the list, so a call that raises hands
  // nothing back.
  Filter = nullptr;
  if (static_cast<Integer>(Filters.size()) >= kMaxCursorFilters) RaiseCursorError(ROVADA_INTERNALLIMIT);
  auto invalid = [this](const AnsiString& Message) { RaiseInvalidFilter(Message); };
  TExpToken* tree = nullptr;
  bool owns = OwnsTree;
  TFilterCallback callback;
  // Text comes before Tree, and Tree before Callback: when several are given, the first of them
  // decides and the others are ignored.
  if (!Text.empty()) {
    Parser->ErrorCode = ROVADA_INVALIDFILTER;
    Parser->ContextName = kFilterContext;
    Parser->ContextTable = GetDisplayName();
    Parser->ContextDatabase = GetDatabaseName();
    Parser->NodeOwner = this;
    TExpToken* parsed = Parser->ParseFilter(Text);
    try {
      VerifyFilterExpression(parsed);
      // A comparison whose only column is on the right is turned round, so that an index can answer it.
      TExpToken* top = parsed;
      while (top != nullptr && top->Kind == kKindUnary) top = top->Left;
      // For example, 5 < Qty becomes Qty > 5. The test relies on the comparison operators having
      // adjacent codes, from kOpEqual to kOpLessEqual. Only the outermost comparison, below any
      // unary nodes, is looked at; one inside an AND stays as written.
      if (top != nullptr && top->Kind == kKindBinary && top->Code >= kOpEqual && top->Code <= kOpLessEqual &&
          top->Left != nullptr && top->Right != nullptr && !HasColumnReference(top->Left) &&
          HasColumnReference(top->Right)) {
        MirrorComparison(top);
      }
      // Preparation yields a tree of its own, so the parsed one is freed whether this succeeds or
      // raises.
      tree = PrepareExpression(parsed, this, &TDataCursor::GetFilterColumnValue, LocaleID, CaseInsensitive,
                               NoPartialCompare);
    } catch (...) {
      FreeExpressionTree(parsed);
      throw;
    }
    FreeExpressionTree(parsed);
    if (tree == nullptr) invalid("invalid filter specified");
    // The tree was made here, so the filter must own it whatever OwnsTree says.
    owns = true;
  } else if (Tree != nullptr) {
    // A ready tree is taken as it is, neither verified nor prepared here, and OwnsTree decides who
    // frees it.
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
      // The filter is not in the list yet, so DropFilter could not find it to free it.
      delete filter;
      throw;
    }
  }
  // Place-last filters (the callbacks of a dataset) come after all the others.
  auto at = Filters.end();
  // With the list A, B, callback, a new filter C goes in before the callback: A, B, C, callback.
  // EvaluateFilter depends on this order when it narrows a place-last filter to the records that
  // passed the ones before it.
  if (!PlaceLast) {
    at = std::find_if(Filters.begin(), Filters.end(), [](const TFilter* f) { return f->PlaceLast; });
  }
  // Nothing is evaluated here; the visible records stay as they are until ActivateFilter.
  Filters.insert(at, filter);
  Filter = filter;
}

// Callers count on this not returning: AddFilter would otherwise go on to build a filter with
// neither tree nor callback.
void TDataCursor::RaiseInvalidFilter(const AnsiString& Message) {
  TEngineErrorInfo info;
  info.Code = ROVADA_INVALIDFILTER;
  info.TableName = GetDisplayName();
  info.DatabaseName = GetDatabaseName();
  info.MessageText = Message;
  RaiseEngineError(info);
}

void TDataCursor::VerifyFilterExpression(TExpToken* Tree) {
  Verifier->ErrorCode = ROVADA_INVALIDFILTER;
  Verifier->ContextName = kFilterContext;
  Verifier->ContextTable = GetDisplayName();
  Verifier->ContextDatabase = GetDatabaseName();
  // Ties each column name to its field. The number stored here is the one GetFilterColumnValue
  // later looks up to read the value.
  Verifier->SetColumnResolver(this, [this](TObject*, TExpToken* Column) {
    // This lookup also knows the system fields, so RecordID resolves, to field number -1.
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
  if (Tree == nullptr) RaiseInvalidFilter("invalid filter specified");
  Verifier->Verify(Tree, false, false);
  // Required because EvaluateFilterRecord reads the result as a Boolean Word; a number or a string
  // there would be misread.
  if (Tree->DataType != kTypeBoolean) RaiseInvalidFilter("filter expression must be a boolean expression");
}

// Registers the filter with the server and keeps the handle it returns, by which
// RemoteFilterRequest names the filter from then on.
void TDataCursor::AddRemoteFilter(TFilter* Filter) {
  if (Filter->IsCallback) {
    // The callback itself is not sent, only its place in the order.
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
        // The length goes ahead of the tree's bytes so that the server knows where they end.
        WriteRequestInteger(static_cast<Integer>(stream.size()));
        WriteRequestItem(stream.data(), static_cast<Integer>(stream.size()));
        WriteRequestBool(Filter->OwnsExpression);
        WriteRequestBool(Filter->PlaceLast);
      },
      [&] {
        // The reply must be read in this order, level before handle. The level is the server's,
        // since it does the evaluating.
        Filter->OptimizeLevel = ReadReplyByte();
        Filter->RemoteHandle = static_cast<LongWord>(ReadReplyInteger());
      });
}

// Drops, activates or deactivates on the server. A null Filter is sent as handle 0 and means all
// filters. The position travels both ways, so the local cursor takes over wherever the server
// stands after the change.
void TDataCursor::RemoteFilterRequest(Word Code, TFilter* Filter) {
  RemoteRequest(
      Code,
      [&] {
        WriteRequestPosition();
        WriteRequestInteger(static_cast<Integer>(Filter != nullptr ? Filter->RemoteHandle : 0));
      },
      [&] {
        ReadPosition();
        // Read only when the server sends it; an older server's reply has no such item to take.
        if (Code == kRequestActivateFilter && GetServerVersion() >= kEvaluationTimeVersion) {
          double seconds = 0;
          ReadReplyItem(&seconds, 8);
          EvaluationTime = seconds;
        }
      });
}

bool TDataCursor::FindFilter(const TFilter* Filter) const {
  // Compares addresses without looking into Filter, so the callers can refuse an unknown pointer
  // before they use it.
  return std::find(Filters.begin(), Filters.end(), Filter) != Filters.end();
}

// A null Filter drops all of them. NoRequest leaves the server out and changes only the local
// list.
void TDataCursor::DropFilter(TFilter* Filter, bool NoRequest) {
  if (Filter != nullptr && !FindFilter(Filter)) {
    // The flag is brought in line with the list before the error leaves.
    UpdateNavigationFilterFlag();
    RaiseCursorError(ROVADA_NOSUCHFILTER);
  }
  // The server is asked first: a filter it still applies stays in the list when the request fails.
  if (IsRemote() && !NoRequest) RemoteFilterRequest(kRequestDropFilter, Filter);
  // Dropping filters that take no part leaves the visible records, their count and the position as they are.
  bool wasActive = false;
  // Must be worked out before the deletes below, which take the Active flags with them.
  for (const TFilter* f : Filters) wasActive = wasActive || ((Filter == nullptr || f == Filter) && f->Active);
  if (Filter == nullptr) {
    for (TFilter* f : Filters) delete f;
    Filters.clear();
  } else {
    Filters.erase(std::find(Filters.begin(), Filters.end(), Filter));
    delete Filter;
  }
  // RefreshFilterState branches on FilterActive, so the flag has to reflect the shorter list
  // first.
  UpdateNavigationFilterFlag();
  // No evaluation is needed: the remaining filters keep their bitmaps, which are only combined
  // anew. With A and B active, dropping B leaves A's result alone.
  if (IsOpen && !IsRemote() && wasActive) RefreshFilterState(false, nullptr);
}

// A null Filter activates all of them.
void TDataCursor::ActivateFilter(TFilter* Filter) {
  if (Filter != nullptr && !FindFilter(Filter)) {
    UpdateNavigationFilterFlag();
    RaiseCursorError(ROVADA_NOSUCHFILTER);
  }
  // Asked first, so that a failed request leaves the local filters as they were.
  if (IsRemote()) RemoteFilterRequest(kRequestActivateFilter, Filter);
  for (TFilter* f : Filters) {
    if (Filter == nullptr || f == Filter) f->Activate();
  }
  UpdateNavigationFilterFlag();
  // Evaluates only the filter named, as the others still hold their results; a null Filter
  // evaluates every active one.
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
  // As after a drop, the results still held are combined again without reading records for an
  // evaluation.
  if (IsOpen && !IsRemote()) RefreshFilterState(false, nullptr);
}

// Gives the filter's constants new values, taken from OuterRecord through ColumnValue, and
// evaluates it again. Unlike ActivateFilter it then goes to the first visible record instead of
// keeping the position.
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
  // Done before the check for an open cursor, so a closed one has the new constants as well.
  Filter->ReevaluateConstants(Context, OuterRecord, ColumnValue);
  if (!IsOpen) return;
  // This read spans both the evaluation and the move; the one RefreshFilterState begins is nested
  // in it.
  BeginNavigationRead();
  try {
    // EvaluateFilter passes over an inactive filter, so for such a one only the constants change.
    RefreshFilterState(true, Filter);
    MoveToFirst();
    LoadCurrentRecord(kReadForward);
    // The first record may not pass the filters; this moves forward from it to one that does.
    SettleOnVisibleRecord(kReadForward);
  } catch (...) {
    EndNavigationRead(false);
    throw;
  }
  EndNavigationRead();
}

// Brings everything that depends on the filters up to date: range bounds, bitmaps, count, key list
// and position, in that order, as each step uses the ones before it. Evaluate tells whether
// filters are run again or their present results only recombined.
void TDataCursor::RefreshFilterState(bool Evaluate, TFilter* Filter) {
  BeginNavigationRead();
  try {
    // The range bitmap is collected between these bounds, so they come first.
    ComputeRangeBounds();
    if (Evaluate) {
      const LongWord start = static_cast<LongWord>(GetTickCount());
      try {
        if (Filter != nullptr) {
          // EvaluateFilter only copies the range bitmap, so it is filled here; EvaluateFilters
          // does this for itself.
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
        // The filters that are still active are combined and the position is settled on them, so
        // the cursor is consistent before the error goes on to the caller.
        if (FilterActive) CountFilteredRecords();
        Resync();
        throw;
      }
      // The unsigned difference stays right when the tick counter wraps: from 4294967290 to 4
      // gives 10 ms, stored as 0.01 seconds.
      const LongWord elapsed = static_cast<LongWord>(GetTickCount()) - start;
      EvaluationTime = elapsed == 0 ? 0 : elapsed / 1000.0;
    }
    if (FilterActive) {
      // Counting comes first, because FilteredCount decides whether a sorted key list is worth
      // keeping.
      CountFilteredRecords();
      DeferFilteredKeyList();
    } else {
      FreeFilteredKeyList();
    }
    // Last, when the set of visible records is final, so that the position is judged against the
    // new set.
    Resync();
  } catch (...) {
    EndNavigationRead(false);
    throw;
  }
  EndNavigationRead();
}
