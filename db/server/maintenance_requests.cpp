// The table maintenance requests of the main port. The items are those the remote branch of each cursor
// operation writes and reads, in its order. Counts from the wire are checked against their place before a
// buffer is sized from them; file names are plain names inside the database's folder.
#include "db/server/maintenance_requests.h"

#include <exception>
#include <memory>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/cursor_request_items.h"
#include "db/server/database_requests.h"
#include "db/server/request_guards.h"
#include "db/storage/data_directory.h"
#include "db/storage/data_file.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_text.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

using namespace cursor_items;

// Clients from this version send the stream's mode and, with a load, whether they answer record errors.
constexpr Int64 kStreamModeVersion = 41700;
// Clients from this version send whether they answer the data-lost question of an index build.
constexpr Int64 kIndexDataLostVersion = 42500;
// Clients from this version read the second byte of a record-error call-back.
constexpr Int64 kRecordErrorByteVersion = 41900;
// The stream mode whose record errors go to the client.
constexpr Byte kChangeStreamMode = 2;

// ---- Call-backs ----

// Points the cursor's call-backs at the connection for one operation and takes them away again after it,
// whatever happens.
class TRequestCallbacks {
 public:
  TRequestCallbacks(TServerThread& Thread, TDataCursor& Cursor) : FThread(Thread), FCursor(Cursor) {}
  ~TRequestCallbacks() {
    FCursor.SetProgressCallback(nullptr, nullptr);
    FCursor.SetMaintenanceProgressCallback(nullptr, nullptr);
    FCursor.SetMaintenanceLogCallback(nullptr, nullptr);
    FCursor.SetDataLostCallback(nullptr, nullptr);
    FCursor.SetTriggerCallback(nullptr, nullptr);
  }
  TRequestCallbacks(const TRequestCallbacks&) = delete;
  TRequestCallbacks& operator=(const TRequestCallbacks&) = delete;

  // Percent of the operation (kind 2).
  void Progress(bool Wanted) {
    if (!Wanted) return;
    TServerThread& thread = FThread;
    FCursor.SetProgressCallback(
        [&thread](TObject*, Integer Percent) { thread.ProgressCallback(static_cast<Word>(Percent)); }, nullptr);
  }

  // Status and percent (kind 4) and log lines (kind 5) of a table's maintenance.
  void Maintenance(bool ProgressWanted, bool LogWanted) {
    TServerThread& thread = FThread;
    if (ProgressWanted) {
      FCursor.SetMaintenanceProgressCallback(
          [&thread](TObject*, const AnsiString& Text, Integer Percent) {
            thread.StatusProgressCallback(Text, static_cast<Word>(Percent));
          },
          nullptr);
    }
    if (LogWanted) {
      FCursor.SetMaintenanceLogCallback([&thread](TObject*, const AnsiString& Text) { thread.LogMessageCallback(Text); },
                                        nullptr);
    }
  }

  // The question whether to go on when data would be lost (kind 6). The client takes the first flag for
  // stop-asking and the second for go-on, and answers in the same order. Without an answer the operation
  // stops.
  void DataLost(bool Wanted) {
    if (!Wanted) return;
    TServerThread& thread = FThread;
    FCursor.SetDataLostCallback(
        [&thread](TObject*, Byte Cause, const AnsiString& Context, bool& GoOn, bool& StopAsking) {
          if (thread.Terminated()) {
            GoOn = false;
            return;
          }
          const bool answered = thread.Callback(
              kCallbackDataLoss,
              [&] {
                thread.WriteReplyByte(Cause);
                thread.WriteReplyText(Context);
                thread.WriteReplyBoolean(StopAsking);
                thread.WriteReplyBoolean(GoOn);
              },
              true,
              [&] {
                StopAsking = thread.ReadRequestBoolean();
                GoOn = thread.ReadRequestBoolean();
              });
          if (!answered) GoOn = false;
        },
        nullptr);
  }

  // A record of a change stream that failed (kind 8): both images, the record's number, the two bytes of
  // the failure and its error; the client's action comes back (0, fail, without an answer).
  void RecordErrors(bool Wanted) {
    if (!Wanted) return;
    TServerThread& thread = FThread;
    FCursor.SetTriggerCallback(
        [&thread](TObject*, Integer Value, Integer RecordSize, Byte& Action, Byte ByteA, Byte ByteB,
                  const TEngineErrorInfo* Error, Byte* OldRecord, Byte* Record) {
          if (thread.Terminated()) return;
          const std::exception_ptr error =
              std::make_exception_ptr(EEngineError(Error != nullptr ? *Error : TEngineErrorInfo()));
          thread.Callback(
              kCallbackRecordError,
              [&] {
                thread.WriteReplyItem(Record, RecordSize);
                thread.WriteReplyItem(OldRecord, RecordSize);
                thread.WriteReplyInteger(Value);
                thread.WriteReplyByte(ByteA);
                if (thread.ClientVersion >= kRecordErrorByteVersion) thread.WriteReplyByte(ByteB);
                thread.WriteErrorItems(error);
              },
              true, [&] { Action = thread.ReadRequestByte(); });
        },
        nullptr);
  }

 private:
  TServerThread& FThread;
  TDataCursor& FCursor;
};

// ---- Items ----

// A closed cursor named after the request's table, ready for an operation that needs the table to itself.
TDataCursor& ReadMaintenanceCursor(TServerThread& Thread) {
  TDataCursor& cursor = ReadCursor(Thread);
  const AnsiString name = ReadBareName(Thread);
  if (cursor.IsOpen) RaiseInvalidRequest();
  cursor.SetTableName(name);
  cursor.Exclusive = true;
  cursor.ReadOnly = false;
  return cursor;
}

TFieldDescriptor ReadFieldDefinition(TServerThread& Thread) {
  Byte raw[kFieldDescriptorSize];
  ReadExact(Thread, raw, kFieldDescriptorSize);
  TFieldDescriptor field;
  LoadFieldDescriptor(raw, field);
  return field;
}

TIndexDescriptor ReadIndexDefinition(TServerThread& Thread) {
  TIndexDescriptor descriptor;
  ReadExact(Thread, descriptor.Bytes(), kIndexDescriptorSize);
  return descriptor;
}

// A field count (2 bytes) and that many definitions; the count within a table's fields.
std::vector<TFieldDescriptor> ReadFieldDefinitions(TServerThread& Thread) {
  const Word count = Thread.ReadRequestWord();
  if (count > kMaxFieldCount) RaiseInvalidRequest();
  std::vector<TFieldDescriptor> fields;
  fields.reserve(count);
  for (Word i = 0; i < count; ++i) fields.push_back(ReadFieldDefinition(Thread));
  return fields;
}

// What create and alter send of a table.
struct TTableItems {
  LongWord LocaleID = 0;
  Word UserMajorVersion = 0;
  Word UserMinorVersion = 0;
  bool Encrypted = false;
  AnsiString Password;
  AnsiString Description;
  Integer IndexPageSize = 0;
  Integer BlobBlockSize = 0;
  Integer AutoIncValue = 0;
  // Null: the engine's (create) or the table's (alter) stop words.
  std::unique_ptr<TStringList> StopWords;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
  std::vector<TFieldDescriptor> Fields;
  std::vector<TIndexDescriptor> Descriptors = std::vector<TIndexDescriptor>(kIndexSlotCount);
  Integer SecondaryCount = 0;
};

// The options up to the text-index parameters, which both requests send alike.
void ReadTableOptions(TServerThread& Thread, TTableItems& Items) {
  Items.LocaleID = Thread.ReadRequestLongWord();
  Items.UserMajorVersion = Thread.ReadRequestWord();
  Items.UserMinorVersion = Thread.ReadRequestWord();
  Items.Encrypted = Thread.ReadRequestBoolean();
  Items.Password = Thread.ReadRequestText();
  Items.Description = Thread.ReadRequestText();
  Items.IndexPageSize = Thread.ReadRequestInteger();
  Items.BlobBlockSize = Thread.ReadRequestInteger();
  Items.AutoIncValue = Thread.ReadRequestInteger();
  // The words are taken as they arrive: a count larger than the request holds fails on the first missing
  // word, without room made for the rest.
  const Integer words = Thread.ReadRequestInteger();
  if (words < -1) RaiseInvalidRequest();
  if (words >= 0) {
    Items.StopWords = std::make_unique<TStringList>();
    for (Integer i = 0; i < words; ++i) Items.StopWords->Add(Thread.ReadRequestText());
  }
  Items.SpaceChars = CharSetOfText(Thread.ReadRequestText());
  Items.IncludeChars = CharSetOfText(Thread.ReadRequestText());
}

// The fields, the indexes 0 to the secondary count and the text index.
void ReadTableDefinition(TServerThread& Thread, TTableItems& Items) {
  Items.Fields = ReadFieldDefinitions(Thread);
  const Byte secondary = Thread.ReadRequestByte();
  if (secondary >= kTextIndexSlot) RaiseInvalidRequest();
  Items.SecondaryCount = secondary;
  for (Integer slot = 0; slot <= secondary; ++slot)
    Items.Descriptors[static_cast<size_t>(slot)] = ReadIndexDefinition(Thread);
  Items.Descriptors[kTextIndexSlot] = ReadIndexDefinition(Thread);
}

// ---- Tables by name ----

bool CreateTable(TServerThread& Thread) {
  TDataCursor& cursor = ReadMaintenanceCursor(Thread);
  cursor.Temporary = Thread.ReadRequestBoolean();
  TTableItems table;
  ReadTableOptions(Thread, table);
  const bool overwrite = Thread.ReadRequestBoolean();
  ReadTableDefinition(Thread, table);
  cursor.CreateTable(table.LocaleID, table.UserMajorVersion, false, table.Descriptors.data(), table.SecondaryCount,
                     table.Fields.data(), static_cast<Integer>(table.Fields.size()), overwrite, table.IncludeChars,
                     table.SpaceChars, table.StopWords.get(), table.AutoIncValue, table.BlobBlockSize,
                     table.IndexPageSize, table.Description, table.Password, table.Encrypted,
                     table.UserMinorVersion);
  ReplyNone(Thread);
  return true;
}

bool AlterTable(TServerThread& Thread) {
  TDataCursor& cursor = ReadMaintenanceCursor(Thread);
  TTableItems table;
  ReadTableOptions(Thread, table);
  const bool noBackup = Thread.ReadRequestBoolean();
  const bool progressWanted = Thread.ReadRequestBoolean();
  const bool dataLostWanted = Thread.ReadRequestBoolean();
  ReadTableDefinition(Thread, table);
  TRequestCallbacks callbacks(Thread, cursor);
  callbacks.Progress(progressWanted);
  callbacks.DataLost(dataLostWanted);
  cursor.AlterTable(table.LocaleID, table.UserMajorVersion, table.UserMinorVersion, table.Encrypted, table.Password,
                    table.Description, table.IndexPageSize, table.BlobBlockSize, table.AutoIncValue,
                    table.Fields.data(), static_cast<Integer>(table.Fields.size()), table.Descriptors.data(),
                    table.SecondaryCount, table.StopWords.get(), table.SpaceChars, table.IncludeChars, noBackup,
                    progressWanted, dataLostWanted);
  ReplyNone(Thread);
  return true;
}

bool RepairTable(TServerThread& Thread) {
  TDataCursor& cursor = ReadMaintenanceCursor(Thread);
  const bool verifyOnly = Thread.ReadRequestBoolean();
  const bool acceptBlobStamps = Thread.ReadRequestBoolean();
  const bool progressWanted = Thread.ReadRequestBoolean();
  const bool logWanted = Thread.ReadRequestBoolean();
  const bool rebuildIndexes = Thread.ReadRequestBoolean();
  TRequestCallbacks callbacks(Thread, cursor);
  callbacks.Maintenance(progressWanted, logWanted);
  const bool sound = cursor.RepairTable(verifyOnly, acceptBlobStamps, false, rebuildIndexes, 0, 0);
  BeginReply(Thread);
  Thread.WriteReplyBoolean(sound);
  Thread.FinishReply();
  return true;
}

bool UpgradeTable(TServerThread& Thread) {
  TDataCursor& cursor = ReadMaintenanceCursor(Thread);
  const bool progressWanted = Thread.ReadRequestBoolean();
  const bool logWanted = Thread.ReadRequestBoolean();
  TRequestCallbacks callbacks(Thread, cursor);
  callbacks.Maintenance(progressWanted, logWanted);
  cursor.UpgradeTable(0, 0);
  ReplyNone(Thread);
  return true;
}

bool OptimizeTable(TServerThread& Thread) {
  TDataCursor& cursor = ReadMaintenanceCursor(Thread);
  const AnsiString indexName = Thread.ReadRequestText();
  const bool noBackup = Thread.ReadRequestBoolean();
  const bool progressWanted = Thread.ReadRequestBoolean();
  TRequestCallbacks callbacks(Thread, cursor);
  callbacks.Progress(progressWanted);
  cursor.OptimizeTable(indexName, noBackup, 0);
  ReplyNone(Thread);
  return true;
}

// A copy goes into the cursor's own database or the session's in-memory one: a folder from the wire could
// name any place on the server's disks.
bool CopyTable(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  const AnsiString target = Thread.ReadRequestText();
  const AnsiString newName = ReadBareName(Thread);
  const bool copyIndexes = Thread.ReadRequestBoolean();
  const bool progressWanted = Thread.ReadRequestBoolean();
  if (!Trim(target).empty() && !IsMemoryDatabaseName(target)) RaiseInvalidRequest();
  TRequestCallbacks callbacks(Thread, cursor);
  callbacks.Progress(progressWanted);
  cursor.CopyTable(target, newName, 0, copyIndexes);
  ReplyState(Thread, cursor);
  return true;
}

// ---- Indexes ----

bool AddIndex(TServerThread& Thread, bool Primary) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  TIndexDescriptor descriptor = ReadIndexDefinition(Thread);
  const bool progressWanted = Thread.ReadRequestBoolean();
  const bool dataLostWanted = Thread.ClientVersion >= kIndexDataLostVersion && Thread.ReadRequestBoolean();
  TRequestCallbacks callbacks(Thread, cursor);
  callbacks.Progress(progressWanted);
  callbacks.DataLost(dataLostWanted);
  if (Primary) {
    cursor.AddPrimaryIndex(descriptor, false, progressWanted, dataLostWanted);
  } else {
    cursor.AddSecondaryIndex(descriptor, false, progressWanted, dataLostWanted);
  }
  ReplyState(Thread, cursor);
  return true;
}

bool DeleteIndex(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  cursor.DeleteIndex(Thread.ReadRequestText());
  ReplyState(Thread, cursor);
  return true;
}

bool DeleteAllIndexes(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  cursor.DeleteAllIndexes();
  ReplyState(Thread, cursor);
  return true;
}

// ---- Text files ----

// Import and export send the same items and get the same reply: the number of records and the state.
bool TransferTable(TServerThread& Thread, bool Import) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  const AnsiString fileName = Thread.ReadRequestText();
  const char delimiter = static_cast<char>(Thread.ReadRequestByte());
  const std::vector<TFieldDescriptor> fields = ReadFieldDefinitions(Thread);
  const AnsiString dateFormat = Thread.ReadRequestText();
  const AnsiString timeFormat = Thread.ReadRequestText();
  const char decimalSeparator = static_cast<char>(Thread.ReadRequestByte());
  const bool headers = Thread.ReadRequestBoolean();
  const bool progressWanted = Thread.ReadRequestBoolean();
  // The file lies in the database's own folder; an in-memory database has none.
  if (!IsBareFileName(fileName) || cursor.Database->IsMemoryDatabase()) RaiseInvalidRequest();
  const AnsiString path = cursor.Database->DirectoryPath() + fileName;
  TRequestCallbacks callbacks(Thread, cursor);
  callbacks.Progress(progressWanted);
  const Integer count = static_cast<Integer>(fields.size());
  const Integer result =
      Import ? cursor.ImportTable(path, delimiter, fields.data(), count, dateFormat, timeFormat, decimalSeparator,
                                  headers, progressWanted)
             : cursor.ExportTable(path, delimiter, fields.data(), count, dateFormat, timeFormat, decimalSeparator,
                                  headers, progressWanted);
  BeginReply(Thread);
  Thread.WriteReplyInteger(result);
  WriteState(Thread, cursor);
  Thread.FinishReply();
  return true;
}

// ---- Record streams ----

bool LoadFromStream(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  const Integer length = Thread.ReadRequestInteger();
  if (length < 0) RaiseInvalidRequest();
  // The stream is the request's own item: its announced length must be the item's.
  const std::vector<Byte> stream = Thread.ReadRequestBytes(length);
  if (static_cast<Integer>(stream.size()) != length) RaiseInvalidRequest();
  const bool modeSent = Thread.ClientVersion >= kStreamModeVersion;
  const Byte mode = modeSent ? Thread.ReadRequestByte() : 0;
  const bool progressWanted = Thread.ReadRequestBoolean();
  const bool errorsWanted = modeSent && Thread.ReadRequestBoolean();
  TRequestCallbacks callbacks(Thread, cursor);
  callbacks.Progress(progressWanted);
  callbacks.RecordErrors(errorsWanted && mode == kChangeStreamMode);
  cursor.LoadFromStream(stream.data(), length, errorsWanted ? 1 : 0, progressWanted ? 1 : 0, mode);
  ReplyState(Thread, cursor);
  return true;
}

bool SaveToStream(TServerThread& Thread) {
  TDataCursor& cursor = ReadOpenCursor(Thread);
  ReadPosition(Thread, cursor);
  const Byte mode = Thread.ClientVersion >= kStreamModeVersion ? Thread.ReadRequestByte() : 0;
  const bool progressWanted = Thread.ReadRequestBoolean();
  TRequestCallbacks callbacks(Thread, cursor);
  callbacks.Progress(progressWanted);
  Byte* block = nullptr;
  Integer length = 0;
  cursor.SaveToStream(block, length, progressWanted ? 1 : 0, mode);
  const std::unique_ptr<Byte[]> owned(block);
  BeginReply(Thread);
  Thread.WriteReplyInteger(length);
  // The client reads the bytes only when there are some.
  if (length > 0) Thread.WriteReplyItem(owned.get(), length);
  WriteState(Thread, cursor);
  Thread.FinishReply();
  return true;
}

}  // namespace

void InstallMaintenanceRequests(TRequestTable& Table) {
  Table.Add(REQUEST_CREATETABLE, CreateTable);
  Table.Add(REQUEST_ALTERTABLE, AlterTable);
  Table.Add(REQUEST_REPAIRTABLE, RepairTable);
  Table.Add(REQUEST_UPGRADETABLE, UpgradeTable);
  Table.Add(REQUEST_OPTIMIZETABLE, OptimizeTable);
  Table.Add(REQUEST_COPYTABLE, CopyTable);
  Table.Add(REQUEST_ADDPRIMARYINDEX, [](TServerThread& Thread) { return AddIndex(Thread, true); });
  Table.Add(REQUEST_ADDSECONDARYINDEX, [](TServerThread& Thread) { return AddIndex(Thread, false); });
  Table.Add(REQUEST_DELETEINDEX, DeleteIndex);
  Table.Add(REQUEST_DELETEALLINDEXES, DeleteAllIndexes);
  Table.Add(REQUEST_IMPORTTABLE, [](TServerThread& Thread) { return TransferTable(Thread, true); });
  Table.Add(REQUEST_EXPORTTABLE, [](TServerThread& Thread) { return TransferTable(Thread, false); });
  Table.Add(REQUEST_LOADFROMSTREAM, LoadFromStream);
  Table.Add(REQUEST_SAVETOSTREAM, SaveToStream);
}
