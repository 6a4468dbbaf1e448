// TROVADATable's table file operations: import from and export to a delimited text file, and loading and
// saving the table's records as one record stream (see table_component.h). Each runs on the table's open
// cursor, or on a temporary one that is freed before it returns.
#include <functional>
#include <vector>

#include "db/components/table_component.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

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
                      ComponentProgress(this, OnImportProgress));
  });
}

void TROVADATable::ExportTable(const AnsiString& FileName, char Delimiter, bool WriteHeaders,
                               const AnsiString& FieldsToExport, const AnsiString& DateFormat,
                               const AnsiString& TimeFormat, char DecimalSeparator) {
  const std::vector<AnsiString> names = SplitFieldNames(FieldsToExport);
  RunFileOperation(false, [&](TDataCursor* Cursor) {
    CursorExportTable(Cursor, FileName, Delimiter, names, WriteHeaders, DateFormat, TimeFormat, DecimalSeparator,
                      ComponentProgress(this, OnExportProgress));
  });
}

void TROVADATable::LoadFromStream(TStream* Stream) {
  RunFileOperation(true, [&](TDataCursor* Cursor) {
    CursorLoadFromStream(Cursor, Stream, ComponentProgress(this, OnLoadFromStreamProgress));
  });
}

void TROVADATable::SaveToStream(TStream* Stream) {
  RunFileOperation(false, [&](TDataCursor* Cursor) {
    CursorSaveToStream(Cursor, Stream, ComponentProgress(this, OnSaveToStreamProgress));
  });
}
