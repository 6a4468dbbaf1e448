#include "db/sql/spare_results.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_session.h"
#include "db/sql/sql_model.h"
#include "db/storage/blob_file.h"
#include "db/storage/data_directory.h"
#include "db/storage/data_file.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_file.h"
#include "platform/rtl/exceptions.h"

namespace {

struct TSpare {
  TDataCursor* Cursor = nullptr;  // owned, open on its table
  TDataDirectory* Database = nullptr;  // one reference held
  AnsiString Shape;
  AnsiString Fingerprint;
};

// Closes (its temporary files go with it) and frees a spare, and gives its database back.
void FreeSpare(TDataSession& Session, TSpare& Spare) {
  if (Spare.Cursor != nullptr) {
    try {
      Spare.Cursor->CloseCursor(true);
    } catch (const Exception&) {
    }
    delete Spare.Cursor;
    Spare.Cursor = nullptr;
  }
  if (Spare.Database != nullptr) Session.CloseDataDirectory(Spare.Database);
  Spare.Database = nullptr;
}

class TSpareResults : public TSessionKeep {
 public:
  explicit TSpareResults(TDataSession& Session) : FSession(Session) {}
  ~TSpareResults() override {
    for (TSpare& spare : FSpares) FreeSpare(FSession, spare);
  }

  // The spare of the shape on Database, taken out of the list; an empty spare when there is none.
  TSpare Take(TDataDirectory* Database, const AnsiString& Shape) {
    for (size_t i = 0; i < FSpares.size(); ++i) {
      TSpare& spare = FSpares[i];
      if (spare.Database != Database || spare.Shape != Shape) continue;
      if (Database->TransactionActive() || spare.Cursor->IsInTransaction()) continue;
      TSpare taken = std::move(spare);
      FSpares.erase(FSpares.begin() + static_cast<std::ptrdiff_t>(i));
      return taken;
    }
    return TSpare{};
  }

  // Keeps Spare, letting go of the oldest when the list is full.
  void Keep(TSpare Spare) {
    if (FSpares.size() >= kSpareResultTables) {
      TSpare oldest = std::move(FSpares.front());
      FSpares.erase(FSpares.begin());
      FreeSpare(FSession, oldest);
    }
    FSpares.push_back(std::move(Spare));
  }

 private:
  TDataSession& FSession;
  std::vector<TSpare> FSpares;
};

TDataSession* LocalSessionOf(const TDataQuery& Query) {
  if (Query.Owner == nullptr || Query.Owner->IsServerSession()) return nullptr;
  const TDataDirectory* database = Query.GetDatabase();
  if (database == nullptr || database->IsRemote()) return nullptr;
  TDataSession* session = dynamic_cast<TDataSession*>(database->Session());
  return session != nullptr && !session->IsRemote() ? session : nullptr;
}

TSpareResults* SparesOf(TDataSession& Session, bool Make) {
  if (auto* spares = dynamic_cast<TSpareResults*>(Session.StatementKeep())) return spares;
  if (!Make || Session.StatementKeep() != nullptr) return nullptr;
  Session.SetStatementKeep(std::make_unique<TSpareResults>(Session));
  return static_cast<TSpareResults*>(Session.StatementKeep());
}

void AppendBytes(AnsiString& Out, const void* Data, size_t Size) {
  Out.append(static_cast<const char*>(Data), Size);
}

template <typename T>
void AppendValue(AnsiString& Out, const T& Value) {
  AppendBytes(Out, &Value, sizeof Value);
}

// The table's definitions and the cursor's copies of its fields as they stand: what a caller that alters the
// result table or the cursor's fields changes.
AnsiString Fingerprint(TDataCursor& Cursor) {
  const Integer fields = Cursor.GetFieldCount();
  const Integer secondary = Cursor.GetIndexCount();
  AnsiString out;
  // Made in one allocation: two descriptors of 768 bytes a field and one an index, grown a doubling at a time,
  // were copied over and over.
  const size_t perField = 2 * kFieldDescriptorSize + 16;
  out.reserve(Cursor.TableName().size() + 64 + static_cast<size_t>(std::max<Integer>(fields, 0)) * perField +
              static_cast<size_t>(std::max<Integer>(secondary, 0) + 2) * kIndexDescriptorSize);
  out += Cursor.TableName();
  out += '\0';
  Byte raw[kFieldDescriptorSize];
  // The hidden columns of a result follow its visible ones: all of them count.
  const Word visible = Cursor.FieldCount;
  Cursor.FieldCount = static_cast<Word>(fields);
  struct TRestore {
    TDataCursor& C;
    Word Count;
    ~TRestore() { C.FieldCount = Count; }
  } restore{Cursor, visible};
  AppendValue(out, fields);
  AppendValue(out, Cursor.GetRecordSize());
  for (Integer n = 1; n <= fields; ++n) {
    if (const TFieldDescriptor* f = Cursor.GetTableFieldDefinitionByIndex(n)) {
      SaveFieldDescriptor(*f, raw);
      AppendBytes(out, raw, sizeof raw);
    }
    if (const TCursorField* f = Cursor.GetFieldDefinitionByIndex(n)) {
      SaveFieldDescriptor(*f, raw);
      AppendBytes(out, raw, sizeof raw);
      AppendValue(out, f->OriginFieldNo);
      out += f->Expression != nullptr ? 'x' : '-';
    }
  }
  AppendValue(out, secondary);
  for (Integer slot = 0; slot <= secondary; ++slot) {
    AppendBytes(out, Cursor.GetIndexDefinition(slot).Bytes(), kIndexDescriptorSize);
  }
  AppendBytes(out, Cursor.GetIndexDefinition(kTextIndexSlot).Bytes(), kIndexDescriptorSize);
  return out;
}

bool KeptInMemory(const TDataTable& Table) {
  if (!Table.DataFile->KeptInMemory()) return false;
  if (Table.IndexFile->IsOpen() && !Table.IndexFile->KeptInMemory()) return false;
  return !Table.BlobFile->IsOpen() || Table.BlobFile->KeptInMemory();
}

// The cursor as a new open leaves it, on its emptied table.
void ResetCursor(TDataCursor& Cursor) {
  Cursor.SetProgressCallback(nullptr, nullptr);
  Cursor.MaintenanceProgress = {};
  Cursor.MaintenanceLog = {};
  Cursor.DataLost = {};
  Cursor.FreeAllBlobs(true, true);
  Cursor.DropAllFilters();
  if (Cursor.RangeActive) Cursor.ResetRange();
  Cursor.KeepRecordIdentity = false;
  Cursor.FieldCount = static_cast<Word>(Cursor.GetFieldCount());
  Cursor.SetIndexNo(0);
  Cursor.EmptyTable();
}

}  // namespace

bool TakeSpareResultTable(TDataQuery& Query, const TResultShape& Shape) {
  TDataSession* session = LocalSessionOf(Query);
  if (session == nullptr || Query.ResultDatabase == nullptr || Query.ResultCursor == nullptr) return false;
  TSpareResults* spares = SparesOf(*session, false);
  if (spares == nullptr) return false;
  if (Query.ResultDatabase == Query.GetDatabase()) return false;
  TSpare spare = spares->Take(Query.ResultDatabase, Shape.Bytes);
  if (spare.Cursor == nullptr) return false;
  delete Query.ResultCursor;
  Query.ResultCursor = spare.Cursor;
  Query.EmptiedResult = spare.Cursor;  // ResetCursor emptied it when it was kept
  // The query holds a reference to the folder already.
  session->CloseDataDirectory(spare.Database);
  Query.ResultShape = std::move(spare.Shape);
  Query.ResultFingerprint = std::move(spare.Fingerprint);
  // The columns' origins are the new statement's.
  const Integer fields = spare.Cursor->GetFieldCount();
  for (Integer n = 1; n <= fields; ++n) {
    if (TCursorField* f = spare.Cursor->GetFieldDefinitionByIndex(n)) {
      f->OriginName.clear();
      f->OriginDatabase.clear();
    }
  }
  return true;
}

void NoteSpareResultShape(TDataQuery& Query, const TResultShape& Shape) {
  Query.ResultShape.clear();
  Query.ResultFingerprint.clear();
  if (LocalSessionOf(Query) == nullptr || Query.ResultCursor == nullptr || !Query.ResultCursor->IsOpen) return;
  try {
    Query.ResultFingerprint = Fingerprint(*Query.ResultCursor);
    Query.ResultShape = Shape.Bytes;
  } catch (const Exception&) {
    Query.ResultFingerprint.clear();
  }
}

bool KeepSpareResultTable(TDataQuery& Query) {
  TDataCursor* cursor = Query.ResultCursor;
  if (cursor == nullptr || Query.SourceCursor || Query.LiveResult || Query.ResultShape.empty()) return false;
  if (!Query.TargetTableName.empty() || !cursor->IsOpen || !cursor->Temporary || !cursor->Exclusive) return false;
  if (cursor->Database != Query.ResultDatabase || cursor->IsRemote() || cursor->Table == nullptr) return false;
  // A folder the statement itself works in may see transactions over every table open there.
  if (Query.ResultDatabase == Query.GetDatabase() || Query.ResultDatabase->TransactionActive()) return false;
  TDataSession* session = LocalSessionOf(Query);
  if (session == nullptr) return false;
  try {
    if (cursor->Table->UseCount != 1 || cursor->IsInTransaction() || !KeptInMemory(*cursor->Table)) return false;
    if (Fingerprint(*cursor) != Query.ResultFingerprint) return false;
    ResetCursor(*cursor);
  } catch (const Exception&) {
    return false;
  }
  TSpareResults* spares = SparesOf(*session, true);
  if (spares == nullptr) return false;
  spares->Keep(TSpare{cursor, Query.ResultDatabase, std::move(Query.ResultShape), std::move(Query.ResultFingerprint)});
  Query.ResultCursor = nullptr;
  Query.ResultDatabase = nullptr;
  Query.EmptiedResult = nullptr;
  Query.ResultShape.clear();
  Query.ResultFingerprint.clear();
  return true;
}
