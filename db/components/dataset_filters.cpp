// The filtering and searching of the engine datasets: Filter, FilterOptions, Filtered and OnFilterRecord
// become cursor filters (an expression filter the cursor parses and optimizes, placed before a callback
// filter that calls OnFilterRecord), FindFirst/Last/Next/Prior search with them, and Locate / Lookup hand
// all key fields to the cursor in one search. A filter text is only ever parsed as a filter expression.
#include <algorithm>
#include <cstring>

#include "db/components/dataset.h"
#include "db/components/dataset_view_cursor.h"
#include "db/storage/engine_error.h"
#include "platform/data/db_errors.h"
#include "platform/data/field.h"
#include "platform/data/numeric_fields.h"

namespace {

inline constexpr const char* SNoLocateFields = "No fields specified for locate";
inline constexpr const char* STooManyLocateFields = "Too many fields for locate";
inline constexpr const char* SBlobLocateField = "Blob field '%s' not allowed in locate or lookup";
inline constexpr const char* SLocateValueCount = "Too few values for the fields of locate";

constexpr Integer kMaxLocateFields = 128;

// Whether E is the engine's "no current record" error (the record vanished before the resync).
bool IsNoCurrentRecord(const EEngineError& E) { return E.ErrorCode() == kResultNoCurrentRecord; }

// Resync on the cursor's record after a successful search; false when the record has gone meanwhile.
template <typename TResync>
bool ResyncFound(TResync Resync) {
  try {
    Resync();
  } catch (const EEngineError& e) {
    if (!IsNoCurrentRecord(e)) throw;
    return false;
  }
  return true;
}

}  // namespace

// ---- Building filters ----

TFilter* TROVADADataSet::CreateExpressionFilter(const AnsiString& Text, TFilterOptions Options) {
  if (FCursor == nullptr) return nullptr;
  // The cursor parses and verifies the text as a filter expression (10051 when it is not one); nothing of
  // the text reaches anything but the parser.
  return ViewAddExpressionFilter(FCursor, this, Text, Options.Contains(foNoPartialCompare),
                                 Options.Contains(foCaseInsensitive));
}

TFilter* TROVADADataSet::CreateCallbackFilter() {
  if (FCursor == nullptr) return nullptr;
  return ViewAddCallbackFilter(FCursor, this, &TROVADADataSet::FilterRecordCallback);
}

void TROVADADataSet::ReplaceFilter(TFilter*& Slot, TFilter* NewFilter) {
  if (Filtered() || FFindFiltering) {
    CursorPosChanged();
    if (Slot != nullptr && FCursor != nullptr) ViewDropFilter(FCursor, Slot);
    Slot = NewFilter;
    if (NewFilter != nullptr) ViewActivateFilter(FCursor, NewFilter);
  } else {
    if (Slot != nullptr && FCursor != nullptr) ViewDropFilter(FCursor, Slot);
    Slot = NewFilter;
  }
}

void TROVADADataSet::ActivateFilters() {
  if (FCursor == nullptr) return;
  ReplaceFilter(FExpressionFilter, Filter().empty() ? nullptr : CreateExpressionFilter(Filter(), FilterOptions()));
  ReplaceFilter(FCallbackFilter, OnFilterRecord() ? CreateCallbackFilter() : nullptr);
}

void TROVADADataSet::DeactivateFilters() {
  if (FCursor == nullptr) return;
  if (FCallbackFilter != nullptr) ViewDeactivateFilter(FCursor, FCallbackFilter);
  if (FExpressionFilter != nullptr) ViewDeactivateFilter(FCursor, FExpressionFilter);
}

// ---- Property writers ----

void TROVADADataSet::UpdateFilter(const AnsiString& Text, TFilterOptions Options) {
  const bool live = Active() && Filtered();
  if (live) {
    CheckBrowseMode();
    if (Text != Filter() || Options != FilterOptions()) {
      // Built before anything is replaced: a text that fails leaves the previous filter in place.
      TFilter* filter = Text.empty() ? nullptr : CreateExpressionFilter(Text, Options);
      ReplaceFilter(FExpressionFilter, filter);
    }
  }
  TDataSet::SetFilterText(Text);
  TDataSet::SetFilterOptions(Options);
  if (live) First();
}

void TROVADADataSet::SetFilterText(const AnsiString& Value) { UpdateFilter(Value, FilterOptions()); }

void TROVADADataSet::SetFilterOptions(TFilterOptions Value) { UpdateFilter(Filter(), Value); }

void TROVADADataSet::SetFiltered(bool Value) {
  if (!Active()) {
    TDataSet::SetFiltered(Value);
    return;
  }
  CheckBrowseMode();
  if (Value != Filtered()) {
    TDataSet::SetFiltered(Value);
    if (Value) {
      ActivateFilters();
    } else {
      DeactivateFilters();
    }
  }
  First();
}

void TROVADADataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) {
  if (!Active() || !Filtered()) {
    TDataSet::SetOnFilterRecord(Value);
    return;
  }
  CheckBrowseMode();
  TDataSet::SetOnFilterRecord(Value);
  ReplaceFilter(FCallbackFilter, Value ? CreateCallbackFilter() : nullptr);
  First();
}

// ---- The filter callback ----

bool TROVADADataSet::FilterRecordCallback(void* UserData, Integer RecordSize, const Byte* Record,
                                          Integer /*PhysicalRecordNo*/) {
  auto* self = static_cast<TROVADADataSet*>(static_cast<TObject*>(UserData));
  // The handler works on a copy: a field it writes in dsFilter must not reach the cursor's own record.
  self->FFilterRecordCopy.assign(reinterpret_cast<const char*>(Record),
                                 reinterpret_cast<const char*>(Record) + RecordSize);
  self->FFilterRecordCopy.resize(std::max<size_t>(self->FFilterRecordCopy.size(), self->FBufferSize));
  const TDataSetState previous = self->SetTempState(dsFilter);
  TRecordBuffer savedBuffer = self->FFilterBuffer;
  self->FFilterBuffer = self->FFilterRecordCopy.data();
  bool accept = true;
  // An exception in the handler stops the operation with that error: letting the record through unseen
  // would show a record the handler never judged.
  try {
    if (self->OnFilterRecord()) self->OnFilterRecord()(self, accept);
  } catch (...) {
    self->FFilterBuffer = savedBuffer;
    self->RestoreState(previous);
    throw;
  }
  self->FFilterBuffer = savedBuffer;
  self->RestoreState(previous);
  return accept;
}

// ---- Find ----

void TROVADADataSet::SetFindFiltering(bool Flag) {
  if (!Active()) return;
  CheckBrowseMode();
  if (Flag == FFindFiltering) return;
  FFindFiltering = Flag;
  if (Flag) {
    ActivateFilters();
  } else {
    DeactivateFilters();
  }
}

bool TROVADADataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  CursorPosChanged();
  UpdateCursorPos();
  const bool searchOnly = !Filtered();
  Word code = 0;
  try {
    if (searchOnly) SetFindFiltering(true);
    if (GoForward) {
      if (Restart) ViewSetToBegin(FCursor);
      code = ViewGetNext(FCursor);
    } else {
      if (Restart) ViewSetToEnd(FCursor);
      code = ViewGetPrior(FCursor);
    }
  } catch (...) {
    if (searchOnly) SetFindFiltering(false);
    throw;
  }
  if (searchOnly) SetFindFiltering(false);
  bool found = false;
  if (code == 0) found = ResyncFound([this] { Resync(TResyncMode{rmExact, rmCenter}); });
  SetFound(found);
  if (found) DoAfterScroll();
  return found;
}

// ---- Locate and Lookup ----

bool TROVADADataSet::LocateRecord(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<TField*> fields;
  GetFieldList(fields, KeyFields);
  if (fields.empty()) DatabaseError(SNoLocateFields, this);
  if (static_cast<Integer>(fields.size()) > kMaxLocateFields) DatabaseError(STooManyLocateFields, this);
  const bool several = KeyValues.IsArray();
  if (several && KeyValues.ElementCount() < static_cast<Integer>(fields.size())) {
    DatabaseError(SLocateValueCount, this);
  }
  TRecordBuffer record = TempBuffer();
  const TDataSetState previous = SetTempState(dsFilter);
  TRecordBuffer savedBuffer = FFilterBuffer;
  FFilterBuffer = record;
  bool found = false;
  try {
    ViewClearRecord(FCursor, reinterpret_cast<Byte*>(record));
    const size_t assigned = several ? fields.size() : 1;
    for (size_t i = 0; i < assigned; ++i) {
      TField* field = fields[i];
      if (field->IsBlob()) DatabaseErrorFmt(SBlobLocateField, {field->FieldName()}, this);
      const Variant& value = several ? KeyValues[static_cast<Integer>(i)] : KeyValues;
      if (value.IsNull()) {
        field->Clear();
      } else if (auto* large = dynamic_cast<TLargeintField*>(field)) {
        large->SetAsLargeInt(value.AsInt64());
      } else {
        field->SetValue(value);
      }
    }
    Word partialLength = 0;
    TField* last = fields.back();
    if (Options.Contains(loPartialKey) && last->DataType() == ftString) {
      partialLength = static_cast<Word>(last->AsString().size());
      // The field cut a longer text to its size; no value the field holds starts with the whole text, and the
      // cursor is told the text's own length so that it finds none.
      if (assigned == fields.size()) {
        const Variant& value = several ? KeyValues[static_cast<Integer>(fields.size() - 1)] : KeyValues;
        const size_t length = value.IsNull() ? 0 : value.AsString().size();
        if (length > static_cast<size_t>(last->Size())) {
          partialLength = static_cast<Word>(std::min<size_t>(length, 0xFFFF));
        }
      }
    }
    std::vector<SmallInt> numbers(kMaxLocateFields, 0);
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!ViewOriginFieldNo(FCursor, fields[i]->FieldName(), numbers[i])) {
        DatabaseErrorFmt(db_msg::SFieldNotFound, {fields[i]->FieldName()}, this);
      }
    }
    found = ViewLocate(FCursor, static_cast<Integer>(fields.size()), numbers.data(), reinterpret_cast<Byte*>(record),
                       partialLength, Options.Contains(loCaseInsensitive));
  } catch (...) {
    FFilterBuffer = savedBuffer;
    RestoreState(previous);
    throw;
  }
  FFilterBuffer = savedBuffer;
  RestoreState(previous);
  return found;
}

bool TROVADADataSet::Locate(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  DoBeforeScroll();
  if (!LocateRecord(KeyFields, KeyValues, Options)) return false;
  const bool found = ResyncFound([this] { Resync(TResyncMode{rmExact, rmCenter}); });
  DoAfterScroll();
  return found;
}

Variant TROVADADataSet::Lookup(const AnsiString& KeyFields, const Variant& KeyValues, const AnsiString& ResultFields) {
  Variant result = Variant::Null();
  if (!LocateRecord(KeyFields, KeyValues, TLocateOptions())) return result;
  const TDataSetState previous = SetTempState(dsCalcFields);
  try {
    CalculateFields(TempBuffer());
    result = FieldValues(ResultFields);
  } catch (...) {
    RestoreState(previous);
    throw;
  }
  RestoreState(previous);
  return result;
}

// ---- View state ----

void TROVADADataSet::SaveViewState() {
  FSavedView.Filtered = Filtered();
  FSavedView.FindFiltering = FFindFiltering;
  FSavedView.FilterText = Filter();
  FSavedView.FilterOptions = FilterOptions();
  FSavedView.ExpressionFilter = FExpressionFilter;
  FSavedView.CallbackFilter = FCallbackFilter;
  FExpressionFilter = nullptr;
  FCallbackFilter = nullptr;
  FFindFiltering = false;
  TDataSet::SetFiltered(false);
  TDataSet::SetFilterText("");
  TDataSet::SetFilterOptions(TFilterOptions());
  SaveKeyBuffers();
}

void TROVADADataSet::ResetViewState() {
  SetFiltered(false);
  SetFindFiltering(false);
  SetOnFilterRecord(TFilterRecordEvent());
  SetFilterText("");
  SetFilterOptions(TFilterOptions());
  ResetRangeBuffers();
}

void TROVADADataSet::RestoreViewState() {
  FExpressionFilter = FSavedView.ExpressionFilter;
  FCallbackFilter = FSavedView.CallbackFilter;
  FFindFiltering = FSavedView.FindFiltering;
  TDataSet::SetFilterText(FSavedView.FilterText);
  TDataSet::SetFilterOptions(FSavedView.FilterOptions);
  TDataSet::SetFiltered(FSavedView.Filtered);
  RestoreKeyBuffers();
  ApplyRangeBuffers();
}
