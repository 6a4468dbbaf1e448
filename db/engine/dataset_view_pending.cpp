// Plain forms of the dataset's filter, search, key-buffer, range and master-link members: the platform's
// stored values and no cursor filtering or ranges. The full forms replace this file.
#include "db/engine/dataset.h"
#include "db/engine/dataset_cursor.h"
#include "db/engine/table_component.h"
#include "platform/data/data_source.h"

// The class name in front of the call selects the inherited version; without it the method would
// call itself without end. The same holds for the other forwarding members here.
void TROVADADataSet::SetFilterText(const AnsiString& Value) { TDataSet::SetFilterText(Value); }
void TROVADADataSet::SetFilterOptions(TFilterOptions Value) { TDataSet::SetFilterOptions(Value); }
void TROVADADataSet::SetFiltered(bool Value) { TDataSet::SetFiltered(Value); }
void TROVADADataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) { TDataSet::SetOnFilterRecord(Value); }
// The search is the inherited one and does not pass through LocateRecord below, which answers
// false for any key.
bool TROVADADataSet::Locate(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  return TDataSet::Locate(KeyFields, KeyValues, Options);
}
Variant TROVADADataSet::Lookup(const AnsiString& KeyFields, const Variant& KeyValues, const AnsiString& ResultFields) {
  return TDataSet::Lookup(KeyFields, KeyValues, ResultFields);
}
// False tells the caller that no record was found; the current position is not touched.
bool TROVADADataSet::FindRecord(bool /*Restart*/, bool /*GoForward*/) { return false; }
void TROVADADataSet::ActivateFilters() {}
void TROVADADataSet::DeactivateFilters() {}
// Both creators give null, so a caller must be ready for a missing filter.
TFilter* TROVADADataSet::CreateExpressionFilter(const AnsiString&, TFilterOptions) { return nullptr; }
TFilter* TROVADADataSet::CreateCallbackFilter() { return nullptr; }
// The old pointer is overwritten, not released. A slot filled from the two creators above holds
// null, so it has nothing to release.
void TROVADADataSet::ReplaceFilter(TFilter*& Slot, TFilter* NewFilter) { Slot = NewFilter; }
// Text and options go straight to the inherited setters, so this class's own setters are not
// entered on the way.
void TROVADADataSet::UpdateFilter(const AnsiString& Text, TFilterOptions Options) {
  TDataSet::SetFilterText(Text);
  TDataSet::SetFilterOptions(Options);
}
void TROVADADataSet::SetFindFiltering(bool Flag) { FFindFiltering = Flag; }
// True accepts the record whatever its bytes are, so no record is turned away.
bool TROVADADataSet::FilterRecordCallback(void*, Integer, const Byte*, Integer) { return true; }
bool TROVADADataSet::LocateRecord(const AnsiString&, const Variant&, TLocateOptions) { return false; }

void TROVADADataSet::AllocateKeyBuffers() {}
void TROVADADataSet::InitKeyBuffer(Byte*) {}
void TROVADADataSet::FreeKeyBuffers() {}
void TROVADADataSet::SaveKeyBuffers() {}
void TROVADADataSet::RestoreKeyBuffers() {}
void TROVADADataSet::SetKeyBuffer(Integer, bool) {}
void TROVADADataSet::PostKeyBuffer(bool) {}
// Null for any position; test the result before using it.
TField* TROVADADataSet::GetIndexField(Integer) { return nullptr; }
void TROVADADataSet::SetIndexFieldValue(Integer, TField*) {}
void TROVADADataSet::SetLinkRange(const std::vector<TField*>&) {}
// Both answer false because neither changes the cursor.
bool TROVADADataSet::ApplyRangeBuffers() { return false; }
bool TROVADADataSet::ResetRangeBuffers() { return false; }
void TROVADADataSet::SaveViewState() {}
void TROVADADataSet::ResetViewState() {}
void TROVADADataSet::RestoreViewState() {}

// The setter drops its value, so the master source reads as null and the master fields as empty
// even after they were set.
TDataSource* TROVADATable::MasterSource() const { return nullptr; }
void TROVADATable::SetMasterSource(TDataSource*) {}
AnsiString TROVADATable::MasterFields() const { return AnsiString(); }
void TROVADATable::SetMasterFields(const AnsiString&) {}
void TROVADATable::SetRangeStart() {}
void TROVADATable::SetRangeEnd() {}
void TROVADATable::ApplyRange() {}
void TROVADATable::CancelRange() {}
void TROVADATable::GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
  TDataSet::GetDetailLinkFields(MasterFields, DetailFields);
}
void TROVADATable::MasterChanged(TObject*) {}
void TROVADATable::MasterDisabled(TObject*) {}
void TROVADATable::SetMasterLinkRange() {}
void TROVADATable::CheckMasterRange() {}
// Calls the direct parent, not TDataSet, so that anything the classes between them do is kept.
void TROVADATable::DoOnNewRecord() { TROVADADBDataSet::DoOnNewRecord(); }
void TROVADATable::SaveViewState() { TROVADADBDataSet::SaveViewState(); }
void TROVADATable::RestoreViewState() { TROVADADBDataSet::RestoreViewState(); }
