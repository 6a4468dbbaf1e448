// TDataCursor: lifetime, naming, opening and closing, the guards and the table information read with the
// cursor closed.
#include "db/cursor/data_cursor.h"

#include "db/engine/data_session.h"
#include "db/expr/expression_parser.h"
#include "db/expr/expression_verifier.h"
#include "db/storage/data_directory.h"
#include "db/storage/locale_string_list.h"
#include "db/storage/records_bitmap.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/files.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

// The file-name part of a table name without the data extension, cut to 60 bytes.
AnsiString CursorTableName(const AnsiString& Name) {
  return TableBaseName(ExtractFileName(Trim(Name)), StorageEngine().Settings().TableDataExtension);
}

}  // namespace

TDataCursor::TDataCursor(TDataDirectory* Database_, bool Attach) : Database(Database_) {
  Database->AddCursor(this);
  Parser = std::make_unique<TExpressionParser>(this);
  Verifier = std::make_unique<TExpressionVerifier>(this);
  StopWords = std::make_unique<TLocaleStringList>();
  if (!IsRemote()) {
    FilterResult = std::make_unique<TRecordsBitmap>();
    RangeBitmap = std::make_unique<TRecordsBitmap>();
    ChangeStamps.fill(0);
  } else if (!Attach) {
    try {
      RemoteRequest(
          kRequestCreateCursor, {}, [this] { RemoteHandle = static_cast<LongWord>(ReadReplyInteger()); });
    } catch (...) {
      Database->RemoveCursor(this);
      throw;
    }
  }
}

TDataCursor::~TDataCursor() {
  try {
    CloseCursor(true);
  } catch (...) {
    // A destructor must not throw; a forced close has already let go of everything it could.
  }
  Database->RemoveCursor(this);
  if (IsRemote() && !ResultCursor && RemoteHandle != 0) {
    try {
      RemoteRequest(kRequestFreeCursor);
    } catch (...) {
      // The server frees its cursors when the connection goes; a failed free changes nothing here.
    }
  }
  FreeFilteredKeyList();
}

void TDataCursor::SetTableName(const AnsiString& Value) {
  CheckClosed();
  FTableName = CursorTableName(Value);
}

void TDataCursor::SetDisplayName(const AnsiString& Value) { FDisplayName = CursorTableName(Value); }

AnsiString TDataCursor::GetDisplayName() const { return FDisplayName.empty() ? FTableName : FDisplayName; }

AnsiString TDataCursor::GetDatabaseName() const { return Database->GetDisplayName(); }

TDataSession* TDataCursor::GetSession() const { return dynamic_cast<TDataSession*>(Database->Session()); }

bool TDataCursor::IsRemote() const { return Database->IsRemote(); }

Integer TDataCursor::GetServerVersion() const { return Database->GetServerVersion(); }

void TDataCursor::RaiseCursorError(Word Code, const AnsiString& Subject, const AnsiString& Subject2) {
  TEngineErrorInfo info;
  info.Code = Code;
  info.TableName = GetDisplayName();
  info.DatabaseName = GetDatabaseName();
  info.FieldName = Subject;
  info.IndexName = Subject2;
  RaiseEngineError(info);
}

void TDataCursor::CheckClosed() {
  if (IsOpen) RaiseCursorError(10031);
}

void TDataCursor::CheckExclusive() {
  if (!Exclusive) RaiseCursorError(10253);
}

void TDataCursor::CheckWritable() {
  if (ReadOnly) RaiseCursorError(kTableAccessCode);
}

void TDataCursor::CommitPendingTransaction() {
  if (ResultCursor && !SourceCursor) return;
  Database->CommitPendingTransaction();
}

void TDataCursor::OpenCursor(bool, bool) {}
void TDataCursor::CloseCursor(bool) {}
void TDataCursor::FreeFilteredKeyList() {
  for (TKeyListEntry* e : FilteredKeyList) delete e;
  FilteredKeyList.clear();
}
