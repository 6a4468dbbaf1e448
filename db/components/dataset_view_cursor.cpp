// The cursor side of dataset_view_cursor.h.
#include "db/components/dataset_view_cursor.h"

#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/filter.h"

// AddFilter hands the new filter back through its third argument, which is why a local pointer is
// passed and then returned. The empty callback marks the difference from ViewAddCallbackFilter.
TFilter* ViewAddExpressionFilter(TDataCursor* Cursor, TObject* Owner, const AnsiString& Text, bool NoPartialCompare,
                                 bool CaseInsensitive) {
  TFilter* filter = nullptr;
  Cursor->AddFilter(Owner, Text, filter, NoPartialCompare, CaseInsensitive, true, false, {}, nullptr, false, nullptr);
  return filter;
}

// Here the callback decides about each record, so both comparison flags are false. Owner is passed
// twice, once as the filter's owner and once next to the callback.
TFilter* ViewAddCallbackFilter(TDataCursor* Cursor, TObject* Owner, const TViewFilterCallback& Callback) {
  TFilter* filter = nullptr;
  Cursor->AddFilter(Owner, "", filter, false, false, true, true, Callback, Owner, false, nullptr);
  return filter;
}

void ViewDropFilter(TDataCursor* Cursor, TFilter* Filter) { Cursor->DropFilter(Filter); }
void ViewActivateFilter(TDataCursor* Cursor, TFilter* Filter) { Cursor->ActivateFilter(Filter); }
void ViewDeactivateFilter(TDataCursor* Cursor, TFilter* Filter) { Cursor->DeactivateFilter(Filter); }

void ViewSetToBegin(TDataCursor* Cursor) { Cursor->SetToBegin(); }
void ViewSetToEnd(TDataCursor* Cursor) { Cursor->SetToEnd(); }
// No buffer is passed, here or in ViewGetPrior, so the caller gets only the returned Word and has
// to read the record separately.
Word ViewGetNext(TDataCursor* Cursor) { return Cursor->GetNextRecord(nullptr); }
Word ViewGetPrior(TDataCursor* Cursor) { return Cursor->GetPriorRecord(nullptr); }

// FieldNo is written only on success; after false it still holds whatever the caller had in it.
bool ViewOriginFieldNo(TDataCursor* Cursor, const AnsiString& Name, SmallInt& FieldNo) {
  const TFieldDescriptor* origin = Cursor->GetOriginFieldDefinition(Name);
  if (origin == nullptr) return false;
  FieldNo = origin->FieldNo;
  return true;
}

// Record serves as both buffers of Locate, so a caller must not count on its contents surviving
// the call.
bool ViewLocate(TDataCursor* Cursor, Integer FieldCount, const SmallInt* FieldNumbers, Byte* Record,
                Word PartialLength, bool CaseInsensitive) {
  return Cursor->Locate(FieldCount, FieldNumbers, Record, Record, PartialLength, CaseInsensitive);
}

void ViewClearRecord(TDataCursor* Cursor, Byte* Record) { Cursor->ClearRecordBuffer(Record); }

AnsiString ViewTableFieldName(TDataCursor* Cursor, Integer FieldNo) {
  const TFieldDescriptor* definition = Cursor->FindTableFieldDefinition(FieldNo);
  return definition != nullptr ? definition->Name : AnsiString();
}

// Turns each given record into a key of the active index; a null record becomes a null key, which
// leaves that side open. With a start record and no end record, for example, the range runs from
// the start key to the end of the index.
void ViewSetRange(TDataCursor* Cursor, const Byte* StartRecord, Integer StartCount, const Byte* EndRecord,
                  Integer EndCount) {
  std::vector<Byte> start(static_cast<size_t>(kMaxKeyLength) + 4);
  std::vector<Byte> end(static_cast<size_t>(kMaxKeyLength) + 4);
  if (StartRecord != nullptr) Cursor->BuildKey(StartRecord, start.data());
  if (EndRecord != nullptr) Cursor->BuildKey(EndRecord, end.data());
  Cursor->SetRange(true, StartRecord != nullptr ? start.data() : nullptr, StartCount,
                   EndRecord != nullptr ? end.data() : nullptr, EndCount);
}

// Passes no result buffer, so a hit only positions the cursor.
bool ViewFindKey(TDataCursor* Cursor, const Byte* Record, Integer FieldCount, bool Nearest) {
  return Cursor->Find(false, Record, nullptr, 0, Nearest, FieldCount);
}

bool ViewFindKey(TDataCursor* Cursor, const Byte* Record, Integer FieldCount, bool Nearest, Byte* Result,
                 bool& Checked) {
  // An exact search of a whole unique key finds one record, and reads it alone: the records after it in the
  // index are other keys, read by a walk's own read-ahead if one follows.
  const bool whole = FieldCount <= 0 || FieldCount >= Cursor->KeyFieldCount;
  // Read-ahead is left out only for an exact search of a whole key in a unique index. With a
  // two-field key, a FieldCount of 0 or 2 is whole, while 1 is partial and may match several
  // neighbouring records.
  const bool readAhead = Nearest || !Cursor->Unique || !whole;
  const bool found = Cursor->Find(false, Record, Result, 0, Nearest, FieldCount, readAhead);
  // Asked right after Find, because it describes that search. Checked is set whether or not a
  // record was found.
  Checked = Cursor->FoundRecordChecked();
  return found;
}

Integer ViewRecordSize(TDataCursor* Cursor) { return Cursor->RecordSize; }

// Fills the keys by hand, so it needs no record. Two null records in ViewSetRange would do the
// opposite and leave both sides open.
void ViewSetEmptyRange(TDataCursor* Cursor) {
  // Start above every key and end below every key.
  std::vector<Byte> high(static_cast<size_t>(kMaxKeyLength) + 4, 0xFF);
  std::vector<Byte> low(static_cast<size_t>(kMaxKeyLength) + 4, 0x00);
  // With the start after the end, no key can satisfy both bounds.
  Cursor->SetRange(true, high.data(), 0, low.data(), 0);
}

bool ViewRangeActive(TDataCursor* Cursor) { return Cursor->RangeActive; }
void ViewResetRange(TDataCursor* Cursor) { Cursor->ResetRange(); }
