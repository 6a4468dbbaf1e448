// TDataCursor: lifetime, naming, opening and closing, the guards and the table information read with the
// cursor closed.
#include "db/cursor/data_cursor.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <type_traits>

#include "db/cursor/data_table.h"
#include "db/cursor/filter.h"
#include "db/cursor/record_writer.h"
#include "db/cursor/remote_cursor.h"
#include "db/cursor/table_maintenance.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/storage/blob_file.h"
#include "db/storage/data_locale.h"
#include "db/storage/engine_file.h"
#include "db/storage/engine_locale.h"
#include "db/storage/index_page.h"
#include "db/storage/table_header.h"
#include "db/expr/expression_parser.h"
#include "db/expr/expression_verifier.h"
#include "db/storage/data_directory.h"
#include "db/storage/locale_string_list.h"
#include "db/storage/records_bitmap.h"
#include "db/storage/storage_engine.h"
#include "platform/rtl/files.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

// The file-name part of a table name without the data extension, cut to 60 bytes.
AnsiString CursorTableName(const AnsiString& Name) {
  return TableBaseName(ExtractFileName(Trim(Name)), StorageEngine().Settings().TableDataExtension);
}

// Whether CursorTableName cuts the name to its 60 bytes.
bool CutsTableName(const AnsiString& Name) {
  const AnsiString base = Trim(ExtractFileName(Trim(Name)));
  const AnsiString& extension = StorageEngine().Settings().TableDataExtension;
  const bool extended = !extension.empty() && base.size() >= extension.size() &&
                        SameText(base.substr(base.size() - extension.size()), extension);
  // The extension is taken off only when the name ends in it, whatever its case. With a four-byte
  // extension, a 64-byte file name leaves 60 and is kept whole, while one of 65 leaves 61 and
  // counts as cut.
  return base.size() - (extended ? extension.size() : 0) > static_cast<size_t>(kMaxTableNameLength);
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
    // An attaching remote cursor skips this and has no server cursor made for it here.
    try {
      Remote().CreateCursor();
    } catch (...) {
      // No destructor runs for an object whose constructor throws, so the registration made by
      // AddCursor is undone by hand; the database would otherwise keep a pointer to a cursor that
      // no longer exists.
      RemoteHandle = 0;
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
  // Comes after the close, which still needs the database to give the table back.
  Database->RemoveCursor(this);
  // A handle of 0 means there is nothing on the server to free, and a result cursor leaves the
  // server's side alone.
  if (IsRemote() && !ResultCursor && RemoteHandle != 0) {
    try {
      Remote().FreeCursor();
    } catch (...) {
      // The server frees its cursors when the connection goes; a failed free changes nothing here.
    }
  }
  // Needed even after the close above: a remote close leaves the key list as it is, and a cursor
  // that is not open returns from CloseCursor before reaching it.
  FreeFilteredKeyList();
}

void TDataCursor::SetTableName(const AnsiString& Value) {
  CheckClosed();
  // A longer name from a server's client would be cut to another table's name: it is refused as a name that
  // reaches no file of the database's folder is.
  const TDirectorySession* session = Database->Session();
  if (session != nullptr && session->IsServerSession() && CutsTableName(Value))
    RaiseEngineError(kTableAccessCode, "", CursorTableName(Value), Database->GetDisplayName());
  FTableName = CursorTableName(Value);
}

void TDataCursor::SetDisplayName(const AnsiString& Value) { FDisplayName = CursorTableName(Value); }

AnsiString TDataCursor::GetDisplayName() const { return FDisplayName.empty() ? FTableName : FDisplayName; }

AnsiString TDataCursor::GetDatabaseName() const { return Database->GetDisplayName(); }

TDataSession* TDataCursor::LookUpSession() const {
  // A database keeps its session for life: the type test is made once.
  FSession = Database != nullptr ? dynamic_cast<TDataSession*>(Database->Session()) : nullptr;
  FSessionOf = Database;
  return FSession;
}

bool TDataCursor::IsRemote() const { return Database->IsRemote(); }

TRemoteCursor& TDataCursor::Remote() {
  if (FRemote == nullptr) FRemote = std::make_unique<TRemoteCursor>(*this);
  return *FRemote;
}

Integer TDataCursor::GetServerVersion() const { return Database->GetServerVersion(); }

void TDataCursor::RaiseCursorError(Word Code, const AnsiString& Subject, const AnsiString& Subject2) {
  TEngineErrorInfo info;
  info.Code = Code;
  info.TableName = GetDisplayName();
  info.DatabaseName = GetDatabaseName();
  // Subject always travels as the field name and Subject2 as the index name, whatever the caller
  // puts in them, so an index has to be passed second to be reported as one.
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


// ---- Opening and closing ----

void TDataCursor::OpenCursor(bool ReplyReceived, bool TableAssigned) {
  // Opening an open cursor does nothing, so no second table reference is taken.
  if (IsOpen) return;
  FreeFieldDefinitions();
  ActiveIndex = kActiveIndexNotChosen;
  try {
    // With TableAssigned the caller has already put the table into Table; from here on both ways
    // are the same.
    if (!TableAssigned) {
      TTableOpenOptions options;
      options.Exclusive = Exclusive;
      options.Counted = !Uncounted;
      options.VerifyHeaders = !(MaintenanceOpen || FieldsByNumber);
      options.Temporary = Temporary;
      options.ReadOnly = MaintenanceOpen && ReadOnly;
      options.SalvageIndexHeader = MaintenanceOpen;
      Table = dynamic_cast<TDataTable*>(Database->OpenTable(FTableName, FDisplayName, options));
      if (Table == nullptr) RaiseCursorError(kTableMissingCode);
      // Kept apart from Uncounted, so that CloseTable is told how this open was made even if
      // Uncounted changes before the close.
      FTableCounted = !Uncounted;
    }
    Table->AddCursorReference();
    FHoldsCursorReference = true;
    // Set before the steps that can still fail: CloseCursor returns at once on a cursor that is
    // not open, and a failure in Open or OpenLocal would then leave the table and its reference
    // held.
    IsOpen = true;
    if (IsRemote()) {
      Remote().Open(ReplyReceived);
    } else {
      OpenLocal();
    }
  } catch (...) {
    try {
      CloseCursor(true);
    } catch (...) {
      // The opening failure is the one the caller needs to see.
    }
    // The inner handler has ended by now, so this rethrows the opening failure and not one raised
    // by the close.
    throw;
  }
}

void TDataCursor::TakeTableFlags() {
  // ReadOnly is only switched on here, so a cursor that was asked to be read-only stays so on a
  // writable table. MediaReadOnly is copied either way and brings ReadOnly with it.
  if (Table->ReadOnly) ReadOnly = true;
  MediaReadOnly = Table->MediaReadOnly;
  if (MediaReadOnly) ReadOnly = true;
}

void TDataCursor::OpenLocal() {
  TakeTableFlags();
  LocaleID = static_cast<LongWord>(Table->GetLocaleID());
  TDataLocale* locale = StorageEngine().GetLocale(LocaleID);
  // A locale the storage engine does not return leaves the order table null, so users of
  // LocaleOrder must allow for that.
  LocaleOrder = locale != nullptr ? locale->GetCharOrderTable() : nullptr;
  FieldCount = static_cast<Word>(Table->GetFieldCount());
  RecordSize = static_cast<Word>(Table->GetRecordSize());
  UpdateChangeStamps();
  CopyFieldDefinitions();
  // RecordSize has to be set by now, because NewRecordBuffer widens each buffer to it.
  for (TRecord*& r : RecordBuffers) r = NewRecordBuffer();
  // The current page buffer is made by navigation on first use, for the slot it then reads.
  EntryIndex = 1;
  LogicalRecordNo = 1;
  RangeFirst = 1;
  // The range starts as the whole table: 200 records give 1 to 200, and an empty table gives 1 to
  // 0, a range whose last lies before its first.
  RangeLast = Table->GetRecordCount();
  RangeActive = false;
  RangeStartKey.fill(0);
  RangeEndKey.fill(0);
  FilterActive = false;
  FilteredCount = 0;
  FilterKeyPosition = 0;
  BeginCrack = EndCrack = false;
  if (Table->IndexRecreated) {
    // When opening the table meant recreating its index, the indexes are reset first and the
    // bounds are then set again, so they cover the full record count whatever the reset left in
    // them.
    ResetIndexes();
    RangeFirst = 1;
    RangeLast = Table->GetRecordCount();
  }
  // A maintenance open ends without an index selection, a bounds refresh or a position, so its
  // users must not count on a current record.
  if (MaintenanceOpen) return;
  // A source cursor goes through the records in physical order, any other starts on the primary
  // index. The choice precedes the bounds and the positioning because both depend on the active
  // index.
  SelectIndex(SourceCursor ? kPhysicalOrderIndex : kPrimaryIndexSlot);
  RefreshBounds();
  SetToBegin();
}

void TDataCursor::CloseCursor(bool Force) {
  if (!IsOpen) return;
  // The private copy has its own cursor, database and session, and goes before anything of this
  // cursor is taken apart.
  FreePrivateCopy();
  // The cursor lets go of everything it holds even when one step fails; the first failure is raised after.
  std::exception_ptr failure;
  auto step = [&failure](const std::function<void()>& action) {
    try {
      action();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  if (IsRemote()) {
    if (!ResultCursor) {
      try {
        Remote().CloseCursor();
      } catch (...) {
        // The server closes the cursor itself when it is gone; locally the close goes on.
      }
    }
    FreeBlobsAndFilters();
    FilterActive = false;
    RangeActive = false;
  } else {
    FreeBlobsAndFilters();
    FilterActive = false;
    FreeFilteredKeyList();
    RangeActive = false;
    RangeStartKey.fill(0);
    RangeEndKey.fill(0);
    // Done while Table is still set: FreeRecordBuffer gives a buffer back to the table and falls
    // back on a plain delete only when there is none.
    for (TRecord*& r : RecordBuffers) FreeRecordBuffer(r);
    if (CurrentPage != nullptr && Table != nullptr) Table->FreePageBuffer(CurrentPage);
    EntryIndex = LogicalRecordNo = RangeFirst = RangeLast = FilteredCount = 0;
    BeginCrack = EndCrack = false;
    // Runs through step, so a failed write is remembered for the end and the table below is closed
    // all the same.
    if (Table != nullptr) step([this] { WriteTextIndexParamsLocal(); });
  }
  delete TriggerRecord;
  TriggerRecord = nullptr;
  delete OwnedObject;
  OwnedObject = nullptr;
  if (Table != nullptr) {
    // The reference is given back only if this cursor took one, and the flag is cleared so that it
    // cannot be given back twice.
    if (FHoldsCursorReference) Table->ReleaseCursorReference();
    FHoldsCursorReference = false;
    TDataTable* table = Table;
    // Cleared before CloseTable runs, so that a failure there cannot leave the cursor pointing at
    // a table it has given up.
    Table = nullptr;
    const bool counted = FTableCounted;
    // An open with TableAssigned does not set this flag, so after an earlier close such a table is
    // closed as a counted one.
    FTableCounted = true;
    step([&] { Database->CloseTable(table, Force, counted); });
  }
  LocaleID = 0;
  LocaleOrder = nullptr;
  FreeFieldDefinitions();
  FieldCount = 0;
  RecordSize = 0;
  HasConstraints = HasDefaults = HasComputedFields = HasAutoInc = false;
  // These callbacks end with the close, so a cursor that is opened again must be given them anew
  // to report anything. TriggerCallback is not touched.
  MaintenanceProgress = {};
  MaintenanceLog = {};
  Progress = {};
  DataLost = {};
  ParamsLoaded = false;
  ParamsModified = false;
  IsOpen = false;
  // Raised last, with IsOpen already false, so a caller that catches it holds a closed cursor.
  // With Force the stored failure is dropped.
  if (failure && !Force) std::rethrow_exception(failure);
}

void TDataCursor::FreeBlobsAndFilters() {
  // Both lists own their objects through raw pointers; clearing them right after the deletes lets
  // a second call find nothing to free.
  for (TBlobBuffer* b : OpenBlobs) delete b;
  OpenBlobs.clear();
  for (TFilter* f : Filters) delete f;
  Filters.clear();
}

void TDataCursor::FreePrivateCopy() {
  // The order matters: the cursor's destructor still calls its database to unregister, and the
  // database is closed through its session, so each goes before the one it relies on.
  delete PrivateCursor;
  PrivateCursor = nullptr;
  if (PrivateSession != nullptr) {
    if (PrivateDatabase != nullptr) PrivateSession->CloseDataDirectory(PrivateDatabase, true);
    if (TDataEngine* engine = PrivateSession->Engine()) engine->FreeSession(PrivateSession);
  }
  PrivateDatabase = nullptr;
  PrivateSession = nullptr;
}

// ---- Table information ----

void TDataCursor::GetDataHeader(Byte* Header, AnsiString& Password, Integer MaxLength) {
  Password.clear();
  TDataSession* session = GetSession();
  // The header comes from the open table, from the server, or from the file of a closed local
  // table. An open table whose password the session does not know leaves Password empty; only the
  // file way asks for one.
  if (IsOpen && Table != nullptr && !IsRemote()) {
    Table->GetDataHeader(Header);
    if (Header[172] != 0 && session != nullptr) {
      if (TDataPassword* p = session->FindPasswordForDigest(Header + 173)) Password = p->Text();
    }
  } else if (IsRemote()) {
    Remote().GetDataHeader(Header, Password);
  } else {
    ReadDataHeaderFromFile(Header);
    // A header in an older format goes to the upgrade code together with Password, and the
    // password loop below is passed over.
    if (Header[kHeaderFormat] < kTableFormatVersion) {
      TTableUpgrade(*this).ReadOldDataHeader(Header, Password);
    } else if (Header[172] != 0) {
      // Wait for a session password that opens the check block; the handler may add one.
      for (;;) {
        TDataPassword* p = session != nullptr ? session->FindPasswordForDigest(Header + 173) : nullptr;
        if (p != nullptr) {
          Password = p->Text();
          break;
        }
        // A true from DoPassword sends the loop round to search the session's passwords again; a
        // refusal, or having no session to ask, ends it with an error.
        if (session == nullptr || !session->DoPassword()) RaiseCursorError(kPasswordRequiredCode);
      }
    }
  }
  // A negative MaxLength leaves the password whole, and 0 leaves none of it, which is what
  // ReadHeaderValue asks for.
  if (MaxLength >= 0) Password = CutToBytes(Password, static_cast<size_t>(MaxLength));
}

void TDataCursor::ReadDataHeaderFromFile(Byte* Header) {
  TEngineFile file;
  file.FileName = Database->FilePath(FTableName + StorageEngine().Settings().TableDataExtension);
  file.InMemory = Database->IsMemoryDatabase();
  file.Open();
  try {
    {
      // The guard has a block of its own so that it is gone before the file is closed, both on the
      // normal way and when something throws.
      TFileAccessGuard guard(file);
      file.Seek(0, 0);
      // The header of an older version is shorter, and so may be its whole file.
      const Integer got = file.Read(Header, kTableHeaderSize, true);
      // After a read of 150 bytes everything from offset 150 on is zero, so fields beyond the end
      // of a short file read as 0 and not as leftovers in the caller's buffer.
      std::memset(Header + got, 0, static_cast<size_t>(kTableHeaderSize - got));
      // Refused are a file too short to hold the format byte and one of the current format, or a
      // newer one, without a full header. An older format may be shorter and goes on.
      if (got <= kHeaderFormat || (Header[kHeaderFormat] >= kTableFormatVersion && got < kTableHeaderSize))
        RaiseCursorError(kInvalidTableFileCode);
    }
    const Byte version = Header[kHeaderFormat];
    if (!TDataEngine::IsValidTableVersion(version)) RaiseCursorError(kInvalidTableFileCode);
    // The signature is compared for the current format only, and either the engine's digest or the
    // default one will do.
    if (version == kTableFormatVersion) {
      TSignatureDigest digest;
      std::memcpy(digest.data(), Header + kHeaderSignature, digest.size());
      if (digest != StorageEngine().SignatureDigest() && digest != StorageEngine().DefaultSignatureDigest())
        RaiseCursorError(kInvalidTableFileCode);
    }
  } catch (...) {
    // The refusals above are raised inside the try, so the file is closed for them as well.
    file.Close();
    throw;
  }
  file.Close();
}

namespace {

// Serves the getters below while the cursor is closed. It goes through GetDataHeader, so asking
// for one number may open the file, ask for a password or contact the server, and may raise any of
// their errors.
Integer ReadHeaderValue(TDataCursor& Cursor, Integer Offset) {
  Byte header[kTableHeaderSize];
  AnsiString password;
  Cursor.GetDataHeader(header, password, 0);
  return HeaderInt32(header, Offset);
}

}  // namespace

Integer TDataCursor::GetNextAutoIncValue() {
  if (IsOpen) return Table->GetAutoIncValue();
  return ReadHeaderValue(*this, 37);
}

Integer TDataCursor::GetBlobBlockSize() {
  if (IsOpen) return Table->GetBlobBlockSize();
  return ReadHeaderValue(*this, 51);
}

Integer TDataCursor::GetIndexPageSize() {
  if (IsOpen) return Table->GetIndexPageSize();
  return ReadHeaderValue(*this, 59);
}

LongWord TDataCursor::GetLocaleID() {
  if (IsOpen) return static_cast<LongWord>(Table->GetLocaleID());
  return static_cast<LongWord>(ReadHeaderValue(*this, 189));
}

Word TDataCursor::GetUserMajorVersion() {
  if (IsOpen) return Table->GetUserMajorVersion();
  // Four bytes are read for a two-byte value, and the minor version at 195 fills the upper half.
  // Major 2 with minor 5 reads as 0x00050002, and the mask leaves 2.
  return static_cast<Word>(ReadHeaderValue(*this, 193) & 0xFFFF);
}

Word TDataCursor::GetUserMinorVersion() {
  if (IsOpen) return Table->GetUserMinorVersion();
  return static_cast<Word>(ReadHeaderValue(*this, 195) & 0xFFFF);
}

// Unlike the getters above, this one and GetBlobFileHeader have no way for a closed cursor: Table
// must be set.
void TDataCursor::GetIndexFileHeader(Byte* Header) { Table->GetIndexHeader(Header); }

void TDataCursor::GetBlobFileHeader(Byte* Header) { Table->GetBlobHeader(Header); }

Integer TDataCursor::GetBlockDataSize() { return GetBlobBlockSize() - kBlockHeaderSize; }

Integer TDataCursor::GetPageDataSize() { return GetIndexPageSize() - kPageHeaderSize; }

// ---- Change detection ----

void TDataCursor::UpdateChangeStamps() {
  ChangeStamps[0] = Table->GetDataUpdateCounter();
  ChangeStamps[1] = Table->GetIndexUpdateCounter();
  ChangeStamps[2] = Table->GetBlobUpdateCounter();
}

bool TDataCursor::HasTableChanged() {
  // Under exclusive use or on read-only media no other cursor's change is expected, so the
  // counters are not compared.
  if (Exclusive || MediaReadOnly) return false;
  return ChangeStamps[0] != Table->GetDataUpdateCounter() || ChangeStamps[1] != Table->GetIndexUpdateCounter() ||
         ChangeStamps[2] != Table->GetBlobUpdateCounter();
}

void TDataCursor::RefreshIfChanged() {
  if (SuppressChangeCheck || !HasTableChanged()) return;
  // The stamps are taken before the bounds are read: a change arriving in between then differs
  // from them at the next check, while stamps taken afterwards would hide it.
  UpdateChangeStamps();
  RefreshBounds();
  Resync();
}

bool TDataCursor::CheckForChanges() {
  TDataSession* session = GetSession();
  if (session != nullptr && session->StrictChangeDetection()) {
    // The strict check reads the other processes' headers under the table read lock, which stays held
    // until the caller's EndRead.
    BeginRead();
    return true;
  }
  // Nothing stays locked on this way, and false tells the caller not to call EndRead.
  RefreshIfChanged();
  return false;
}

void TDataCursor::ResetToBegin() {
  // Takes the same steps as RefreshIfChanged, but without comparing stamps or heeding
  // SuppressChangeCheck. The position is resynchronised; SetToBegin is not called.
  UpdateChangeStamps();
  RefreshBounds();
  Resync();
}

void TDataCursor::Refresh() {
  if (IsRemote()) return Remote().Refresh();
  // Besides the changes of others that the read bracket takes in, the bounds are taken anew: this cursor's
  // own appends that kept the position moved no stamp it would compare.
  BeginRead();
  try {
    RefreshBounds();
    Resync();
  } catch (...) {
    // The read bracket is closed on the failing way too, or the lock taken by BeginRead would stay
    // held.
    EndRead();
    throw;
  }
  EndRead();
}

// ---- Keys ----

// The order of the active index as its pages hold it (its comparison is built by LoadIndexDescription):
// a string key field of a table with a locale holds its text, compared by that locale.
bool TDataCursor::FindFilteredKey(const Byte* Key, Integer& Position) const {
  // A binary search that needs the list sorted by CompareKeyEntry. On a miss Position is the place
  // where the key would be inserted: with 10, 20, 30 and a search for 25, low moves to 2, high
  // then drops to 1, and Position is 2. An empty list gives 0. Among equal entries it may stop at
  // any of them, not necessarily the first.
  Integer low = 0;
  Integer high = static_cast<Integer>(FilteredKeyList.size()) - 1;
  while (low <= high) {
    const Integer middle = (low + high) / 2;
    const Integer r = CompareKeyEntry(*FilteredKeyList[static_cast<size_t>(middle)], Key);
    if (r == 0) {
      Position = middle;
      return true;
    }
    if (r < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  Position = low;
  return false;
}

void TDataCursor::FreeFilteredKeyList() {
  // Both flags speak of the list being dropped, so they fall with it.
  FKeyListDeferred = false;
  FFirstVisibleKnown = false;
  // A few entries are kept for the next list: a filter set and counted again and again builds one each time.
  for (TKeyListEntry* e : FilteredKeyList) {
    // Up to kSpareKeyEntries entries pass to the spare list, whose smart pointers own them from
    // then on; the rest are deleted.
    if (FSpareKeyEntries.size() < kSpareKeyEntries) {
      FSpareKeyEntries.emplace_back(e);
    } else {
      delete e;
    }
  }
  FilteredKeyList.clear();
}

TKeyListEntry* TDataCursor::NewKeyListEntry() {
  TKeyListEntry* entry = nullptr;
  if (FSpareKeyEntries.empty()) {
    entry = new TKeyListEntry();
  } else {
    entry = FSpareKeyEntries.back().release();
    FSpareKeyEntries.pop_back();
  }
  // A reused entry still holds what its last use left in the other fields, so the caller must fill
  // them. Owner points into this cursor, which must therefore outlive the entry.
  entry->Owner = &FKeyComparison;
  return entry;
}

// ---- Accessors over the table ----

// The class is none: no cast at run time for each record and page the cursor asks for.
static_assert(!std::is_base_of_v<TBufferCursor, TDataCursor>, "BufferCursor would give the cursor itself");
TBufferCursor* TDataCursor::BufferCursor() { return nullptr; }

Integer TDataCursor::GetPathPage() const { return PathPages[PathDepth]; }
void TDataCursor::SetPathPage(Integer Page) { PathPages[PathDepth] = Page; }
Integer TDataCursor::GetPathEntry() const { return PathEntries[PathDepth]; }
void TDataCursor::SetPathEntry(Integer Entry) { PathEntries[PathDepth] = Entry; }
void TDataCursor::ClearPathPages() { PathPages.fill(0); }
void TDataCursor::ClearPathEntries() { PathEntries.fill(0); }

void TDataCursor::PushPathLevel() {
  // A deeper path than the stack holds would write past it; the tree never grows that deep.
  if (PathDepth < kMaxPathDepth) ++PathDepth;
}

void TDataCursor::PopPathLevel() {
  // Level 1 is the lowest a pop can reach, so one pop too many leaves the path at its top level.
  if (PathDepth > 1) --PathDepth;
}

Integer TDataCursor::GetRootPage() { return Table->GetRootPage(ActiveIndex); }
void TDataCursor::SetRootPage(Integer Page) { Table->SetRootPage(ActiveIndex, Page); }
Integer TDataCursor::GetParamsPage() { return Table->GetParamsPage(kTextIndexSlot); }
void TDataCursor::SetParamsPage(Integer Page) { Table->SetParamsPage(kTextIndexSlot, Page); }

bool TDataCursor::GetIndexPage(Integer Number, TPage*& Page) {
  // False means that no page was obtained. A page that was obtained has to go back through
  // ReleaseIndexPage.
  return Table->GetIndexPage(BufferCursor(), ActiveIndex, Page, Number);
}

bool TDataCursor::GetTextIndexPage(Integer Number, TPage*& Page) {
  return Table->GetIndexPage(BufferCursor(), kTextIndexSlot, Page, Number);
}

void TDataCursor::ReleaseIndexPage(TPage* Page) { Table->ReleaseIndexPage(Page); }
Integer TDataCursor::GetFreePageNumber() { return Table->GetFreePageNumber(); }
void TDataCursor::SetFreePageHead(Integer Page) { Table->SetFreePageHead(Page); }

namespace {

// A new page of a slot: the head of the free chain (the chain moving on to the page's next link) or a new
// number past the last page; cleared for the slot and marked for writing.
TPage* TakeNewPage(TDataTable& Table, TBufferCursor* Cursor, Integer Slot) {
  const Integer number = Table.GetFreePageNumber();
  // With 12 pages in the file, a free number of 7 is the head of the chain, while 13 means the
  // chain is empty and the file grows by a page.
  const bool fromChain = number <= Table.GetIndexBufferCount();
  TPage* page = nullptr;
  if (!Table.GetIndexPage(Cursor, Slot, page, number)) return nullptr;
  // The next link has to be read before Clear resets the page, or the rest of the chain would be
  // lost.
  if (fromChain) Table.SetFreePageHead(page->GetNextPage());
  page->Clear(Slot);
  page->SetModified(true);
  return page;
}

}  // namespace

TPage* TDataCursor::NewIndexPage() { return TakeNewPage(*Table, BufferCursor(), ActiveIndex); }

TPage* TDataCursor::NewParamsPage() { return TakeNewPage(*Table, BufferCursor(), kTextIndexSlot); }

void TDataCursor::FreeIndexPage(TPage* Page) {
  const Integer head = Table->GetFreePageNumber();
  // The page becomes the new head and links to the old one: with 7 as head, freeing page 4 makes
  // the chain 4, 7. A head beyond the last page means an empty chain, written as link 0.
  Page->SetNextPage(head > Table->GetIndexBufferCount() ? 0 : head);
  Page->SetEntryCount(0);
  Page->SetModified(true);
  Table->SetFreePageHead(Page->Number());
}

TPage* TDataCursor::GetRootPageBuffer() {
  TPage* page = nullptr;
  if (!GetIndexPage(GetRootPage(), page)) return nullptr;
  // A root must be a node or a leaf with at least one entry. The page is released before the error
  // is raised, since the caller never receives it; on success releasing it is the caller's task.
  if (!(page->IsNode() || page->IsLeaf()) || page->GetEntryCount() == 0) {
    ReleaseIndexPage(page);
    RaiseCursorError(kIndexBuffersCorruptCode);
  }
  return page;
}

TPage* TDataCursor::GetParamsPageBuffer() {
  TPage* page = nullptr;
  if (!GetTextIndexPage(GetParamsPage(), page)) return nullptr;
  if (page->GetPageType() != ptRaw) {
    ReleaseIndexPage(page);
    RaiseCursorError(kIndexBuffersCorruptCode);
  }
  return page;
}

TPage* TDataCursor::NewPageBuffer() { return Table->NewPageBuffer(ActiveIndex); }
void TDataCursor::FreePageBuffer(TPage*& Page) { Table->FreePageBuffer(Page); }

bool TDataCursor::GetRecord(Integer Number, bool Unlink, Integer PinFlags, TRecord*& Record) {
  if (!Table->GetRecord(BufferCursor(), Number, Record, PinFlags, PinFlags != kReadNoDirection)) return false;
  // A record with status 1 keeps its link, because FreeRecord threads the free chain through it.
  // Under ChangeMarking no link is touched.
  if (Unlink && !ChangeMarking && Record->GetStatus() != 1) Record->SetNextFreeNoModify(Number);
  // Buffers are widened to the cursor's record size but not cut, so field offsets within
  // RecordSize stay inside the data.
  if (Record->DataSize() < RecordSize) Record->SetSize(RecordSize);
  return true;
}

void TDataCursor::ReleaseRecord(TRecord* Record) { Table->ReleaseRecord(Record); }

TRecord* TDataCursor::NewRecord() {
  const Integer number = Table->GetFreeRecordNumber();
  const Integer count = Table->GetDataBufferCount();
  // With 50 records in the file, 1 to 50 come from the free chain and 51 appends a record; 0 or 52
  // is refused below.
  const bool fromChain = number <= count;
  // A damaged chain may lead anywhere: only a free record of the file is taken from it, or a live record
  // would be overwritten and the chain lost with it.
  if (number < 1 || number > count + 1) RaiseCursorError(ROVADA_FILECORRUPT);
  TRecord* record = nullptr;
  if (!Table->GetRecord(BufferCursor(), number, record, kReadNoDirection, false)) return nullptr;
  if (fromChain) {
    // The record's status and link are checked before the head moves, so a damaged chain is
    // reported with its head unchanged. A link of 0 ends the chain.
    const Integer link = record->GetNextFree();
    if (record->GetStatus() != kRecordStatusFree || link < 0 || link > count) {
      Table->ReleaseRecord(record);
      RaiseCursorError(ROVADA_FILECORRUPT);
    }
    Table->SetFreeRecordHead(link);
  }
  if (record->DataSize() < RecordSize) record->SetSize(RecordSize);
  return record;
}

void TDataCursor::FreeRecord(TRecord* Record) {
  Record->SetStatus(1);
  // Under ChangeMarking the record is only marked as free and does not join the chain, so
  // NewRecord will not hand it out through this call.
  if (ChangeMarking) return;
  const Integer head = Table->GetFreeRecordNumber();
  // The old head is read and linked before the record takes its place. A head beyond the last
  // record means an empty chain and becomes link 0.
  Record->SetNextFree(head > Table->GetDataBufferCount() ? 0 : head);
  Table->SetFreeRecordHead(Record->Number());
}

Integer TDataCursor::GetFreeRecordNumber() { return Table->GetFreeRecordNumber(); }
void TDataCursor::SetFreeRecordHead(Integer Number) { Table->SetFreeRecordHead(Number); }

TRecord* TDataCursor::NewRecordBuffer() {
  TRecord* record = Table->NewRecordBuffer();
  if (record->DataSize() < RecordSize) record->SetSize(RecordSize);
  return record;
}

void TDataCursor::FreeRecordBuffer(TRecord*& Record) {
  if (Record == nullptr) return;
  if (Table != nullptr) {
    Table->FreeRecordBuffer(Record);
  } else {
    delete Record;
  }
  Record = nullptr;
}

Integer TDataCursor::GetLastRecordID() { return Table->GetLastRecordID(); }
void TDataCursor::SetLastRecordID(Integer Value) { Table->SetLastRecordID(Value); }
Integer TDataCursor::NextRecordID() { return Table->NextRecordID(); }
void TDataCursor::SetNextAutoIncValue(Integer Value) { Table->SetAutoIncValue(Value); }
Integer TDataCursor::NextBlobChangeID() { return Table->NextBlobChangeID(); }

bool TDataCursor::GetBlock(Integer Number, Integer Flags, TBlock*& Block, Integer ReadAhead) {
  (void)Flags;
  // The value is kept in the cursor as given, while the table learns only whether it is above 0.
  BlobReadFlag = ReadAhead;
  return Table->GetBlock(BufferCursor(), Number, Block, ReadAhead > 0);
}

void TDataCursor::ReleaseBlock(TBlock* Block) { Table->ReleaseBlock(Block); }

TBlock* TDataCursor::NewBlock() {
  const Integer number = Table->GetFreeBlockNumber();
  const bool fromChain = number <= Table->GetBlobBufferCount();
  TBlock* block = nullptr;
  if (!Table->GetBlock(BufferCursor(), number, block, false)) return nullptr;
  // The link is read before Clear, as in TakeNewPage, so that the free chain continues with the
  // next block.
  if (fromChain) Table->SetFreeBlockHead(block->GetNextBlock());
  block->Clear(0);
  block->SetModified(true);
  return block;
}

Integer TDataCursor::GetFreeBlockNumber() { return Table->GetFreeBlockNumber(); }
void TDataCursor::SetFreeBlockHead(Integer Number) { Table->SetFreeBlockHead(Number); }

// ---- Record buffer fields ----

Integer TDataCursor::GetRecordLink(const Byte* Record) {
  Integer v;
  // A record buffer has the link in bytes 1 to 4, the record ID in 5 to 8 and a 16-byte hash in 9
  // to 24. The integers start at odd offsets, so they are copied with memcpy and not read through
  // a pointer.
  std::memcpy(&v, Record + 1, 4);
  return v;
}

void TDataCursor::SetRecordLink(Byte* Record, Integer Value) { std::memcpy(Record + 1, &Value, 4); }

Integer TDataCursor::GetRecordID(const Byte* Record) {
  Integer v;
  std::memcpy(&v, Record + 5, 4);
  return v;
}

void TDataCursor::SetRecordID(Byte* Record, Integer Value) { std::memcpy(Record + 5, &Value, 4); }
void TDataCursor::GetRecordHash(const Byte* Record, Byte* Hash) { std::memcpy(Hash, Record + 9, 16); }
void TDataCursor::SetRecordHash(Byte* Record, const Byte* Hash) { std::memcpy(Record + 9, Hash, 16); }

Integer TDataCursor::GetBlobStamp(const Byte* Record, Integer FieldNo, bool ByTable) {
  const TFieldDescriptor* f = ByTable ? GetTableFieldDefinition(FieldNo) : GetFieldDefinition(FieldNo);
  if (f == nullptr) RaiseCursorError(9985, IntToStr(FieldNo));
  Integer v;
  // The stamp takes four bytes starting five into the field: a field at offset 40 has it in bytes
  // 45 to 48. An unknown field number has been refused above, with the number in the error.
  std::memcpy(&v, Record + f->Offset + 5, 4);
  return v;
}

void TDataCursor::SetBlobStamp(Byte* Record, Integer FieldNo, bool ByTable, Integer Stamp) {
  const TFieldDescriptor* f = ByTable ? GetTableFieldDefinition(FieldNo) : GetFieldDefinition(FieldNo);
  if (f == nullptr) RaiseCursorError(9985, IntToStr(FieldNo));
  // Overwrites those four bytes only; the rest of the field stays as it was.
  std::memcpy(Record + f->Offset + 5, &Stamp, 4);
}

// ---- Callbacks ----

void TDataCursor::DoMaintenanceProgress(const AnsiString& Text, Integer Percent) {
  if (MaintenanceProgress) MaintenanceProgress.Proc(MaintenanceProgress.User, Text, Percent);
}

void TDataCursor::DoMaintenanceLog(const AnsiString& Text) {
  if (MaintenanceLog) MaintenanceLog.Proc(MaintenanceLog.User, Text);
}

void TDataCursor::DoProgress(Integer Percent) {
  if (Progress) Progress.Proc(Progress.User, Percent);
}

void TDataCursor::DoDataLost(Byte Cause, const AnsiString& Context, bool& FlagA, bool& FlagB) {
  // Without a handler FlagA and FlagB keep the caller's values, so the caller must set them to the
  // answer it wants by default.
  if (DataLost) DataLost.Proc(DataLost.User, Cause, Context, FlagA, FlagB);
}

void TDataCursor::DoTrigger(Integer Value, Byte* Record, Byte& Action, Byte ByteA, Byte ByteB,
                            const TEngineErrorInfo* Error, Byte* OldRecord) {
  // With no callback set, Action also stays as the caller set it.
  if (!TriggerCallback) return;
  // The callback takes the old record before the new one, the reverse of this method's own
  // parameters.
  TriggerCallback(TriggerThread, Value, RecordSize, Action, ByteA, ByteB, Error, OldRecord, Record);
}

void TDataCursor::SetCallbackThread(TObject* ServerThread) {
  // Only callbacks already set get the new thread, as do callback filters already in the list;
  // whatever is added later needs another call.
  if (MaintenanceProgress) MaintenanceProgress.User = ServerThread;
  if (MaintenanceLog) MaintenanceLog.User = ServerThread;
  if (Progress) Progress.User = ServerThread;
  if (DataLost) DataLost.User = ServerThread;
  for (TFilter* f : Filters) {
    if (f->IsCallback) f->UserData = ServerThread;
  }
}

void TDataCursor::SetTriggerCallback(TTriggerCallback Callback, TObject* ServerThread) {
  TriggerCallback = std::move(Callback);
  TriggerThread = ServerThread;
}

Integer TDataCursor::GetProgressStepPercent() const {
  TDataSession* session = GetSession();
  // Without a session the step is 100 percent.
  return session != nullptr ? session->GetProgressStepPercent() : 100;
}
