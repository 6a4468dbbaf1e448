// TROVADATable's table file operations: import from and export to a delimited text file, and loading and
// saving the table's records as one record stream (see table_component.h). Each runs on the table's open
// cursor, or on a temporary one that is freed before it returns.
#include <functional>
#include <vector>

#include "db/components/table_component.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

namespace {

TCursorProgress Forwarder(TROVADATable* Table, const TProgressEvent& Event) {
  if (!Event) return nullptr;
  return [Table, &Event](Integer Percent) { Event(Table, static_cast<Word>(Percent)); };
}

}  // namespace

void TROVADATable::RunFileOperation(bool Resynchronise, const std::function<void(TDataCursor*)>& Operation) {
  const bool active = Active();
  if (active) CheckBrowseMode();
  // The records the cursor changed are read again whatever the operation's outcome.
  auto afterwards = [this, active, Resynchronise] {
    if (!active) return;
    CursorPosChanged();
    UpdateCursorPos();
    if (Resynchronise) Resync(TResyncMode{});
  };
  {
    TFlagScope flag(this, kFlagFileOperation);
    TDataCursor* cursor = FCursor != nullptr ? FCursor : OpenTempCursor(true, false);
    try {
      Operation(cursor);
    } catch (...) {
      CloseTempCursor(cursor);
      try {
        afterwards();
      } catch (...) {
      }
      throw;
    }
    CloseTempCursor(cursor);
  }
  afterwards();
}

void TROVADATable::ImportTable(const AnsiString& FileName, char Delimiter, bool ReadHeaders,
                               const AnsiString& FieldsToImport, const AnsiString& DateFormat,
                               const AnsiString& TimeFormat, char DecimalSeparator) {
  const std::vector<AnsiString> names = SplitFieldNames(FieldsToImport);
  RunFileOperation(true, [&](TDataCursor* Cursor) {
    CursorImportTable(Cursor, FileName, Delimiter, names, ReadHeaders, DateFormat, TimeFormat, DecimalSeparator,
                      Forwarder(this, OnImportProgress));
  });
}

void TROVADATable::ExportTable(const AnsiString& FileName, char Delimiter, bool WriteHeaders,
                               const AnsiString& FieldsToExport, const AnsiString& DateFormat,
                               const AnsiString& TimeFormat, char DecimalSeparator) {
  const std::vector<AnsiString> names = SplitFieldNames(FieldsToExport);
  RunFileOperation(false, [&](TDataCursor* Cursor) {
    CursorExportTable(Cursor, FileName, Delimiter, names, WriteHeaders, DateFormat, TimeFormat, DecimalSeparator,
                      Forwarder(this, OnExportProgress));
  });
}

void TROVADATable::LoadFromStream(TStream* Stream) {
  RunFileOperation(true, [&](TDataCursor* Cursor) {
    std::vector<Byte> block(static_cast<size_t>(Stream->Size()));
    Stream->SetPosition(0);
    if (!block.empty()) Stream->ReadBuffer(block.data(), static_cast<Integer>(block.size()));
    CursorLoadFromStream(Cursor, block, Forwarder(this, OnLoadFromStreamProgress));
  });
}

void TROVADATable::SaveToStream(TStream* Stream) {
  RunFileOperation(false, [&](TDataCursor* Cursor) {
    const std::vector<Byte> block = CursorSaveToStream(Cursor, Forwarder(this, OnSaveToStreamProgress));
    // The previous content goes whole, also where the new one is shorter.
    Stream->SetSize(0);
    Stream->SetPosition(0);
    if (!block.empty()) Stream->WriteBuffer(block.data(), static_cast<Integer>(block.size()));
  });
}
