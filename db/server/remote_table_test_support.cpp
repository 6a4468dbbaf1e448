/*
 * Sets up a server, a folder and a database for tests that compare local and remote cursors, and
 * turns records and blobs into values that are easy to compare. The constructor prepares the
 * folder and the server before it opens the local session's database, through which tables are
 * then created. Remote databases are opened over a logged-in connection and tied to an entry in
 * the server session's handle table. The destructor takes it all down again, cursors first and the
 * folder last.
 */
#include "db/server/remote_table_test_support.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "db/cursor/data_table.h"
#include "db/engine/data_session.h"
#include "db/remote/remote_session.h"
#include "db/server/server_session.h"
#include "db/storage/blob_file.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace server_test {

RemoteTableFixture::RemoteTableFixture(const std::string& Prefix) {
  Folder = "C:\\" + Prefix + "_" + std::to_string(getpid()) + "\\";
  ForceDirectories(Folder);
  InstallDataTableFactory();
  InstallRemoteChannels();
  MakeServer();
  bool failed = false;
  Server->Configuration().AddDatabase("data", "", Folder, failed);
  Server->Configuration().AddDatabaseUser("data", "*", TConfiguration::GetAllRights());
  Local = Engine.CreateSession();
  LocalDatabase = Local->OpenDataDirectory("data", Folder);
}

// Cursors go first, while the sessions and databases they were opened on still exist, and the
// folder goes last, once server and sessions are gone. The error_code form of remove_all reports a
// failure without throwing, as an exception out of a destructor would end the process.
RemoteTableFixture::~RemoteTableFixture() {
  for (TDataCursor* c : Cursors) delete c;
  Server.reset();
  Engine.FreeSessions();
  std::error_code ignored;
  std::filesystem::remove_all(HostPath(Folder), ignored);
}

void RemoteTableFixture::CreateTable(const AnsiString& Name, std::vector<TFieldDescriptor> Fields,
                                     std::vector<TIndexDescriptor> Descriptors, Integer SecondaryCount) {
  TDataCursor checker(LocalDatabase);
  checker.SetTableName(Name);
  // The check has to come before the two moves below, which leave Fields and Descriptors without
  // their contents. Its 512 and 4096 are the blob block and index page sizes set in the definition
  // and must agree with them.
  checker.ValidateTableDefinition(0, false, "", Descriptors.data(), SecondaryCount, Fields.data(),
                                  static_cast<Integer>(Fields.size()), 512, 4096);
  TTableDefinition definition;
  definition.FieldDefinitions = std::move(Fields);
  definition.IndexDescriptors = std::move(Descriptors);
  definition.SecondaryIndexCount = SecondaryCount;
  definition.IndexPageSize = 4096;
  definition.BlobBlockSize = 512;
  TDataTable table(LocalDatabase, Name, Name);
  table.CreateTable(definition);
}

LongWord RemoteTableFixture::ServerDatabase(LongWord SessionID, LongWord Rights) {
  TServerSession* session = Server->FindSession(SessionID);
  EXPECT_NE(nullptr, session);
  TDataDirectory* database = session->DataSession()->OpenDataDirectory("data", Folder);
  // Replaces the rights the directory got when it was opened, so a test can try a set of rights
  // without changing the configuration.
  database->Rights = Rights;
  return session->AddObject(okDatabase, database);
}

TDataDirectory* RemoteTableFixture::RemoteDatabase(LongWord Rights) {
  TDataSession* remote = Engine.CreateSession();
  remote->SetRemote(true);
  PointAt(*remote);
  remote->RemoteUser = "guest";
  remote->RemotePassword = "secret";
  remote->Connect();
  remote->Login();
  TDataDirectory* database = remote->OpenDataDirectory("data", "", false, true);
  // The client's directory is pointed by hand at the entry ServerDatabase adds. The session number
  // that finds the server's side is asked for after Connect and Login.
  database->RemoteHandle = ServerDatabase(RemoteConnectionOf(*remote)->ServerSessionNumber(), Rights);
  return database;
}

TDataCursor* RemoteTableFixture::Open(TDataDirectory* Database, const AnsiString& Table) {
  // The cursor is listed before it is opened, so if OpenCursor throws the destructor still deletes
  // it.
  Cursors.push_back(new TDataCursor(Database));
  Cursors.back()->SetTableName(Table);
  Cursors.back()->OpenCursor();
  return Cursors.back();
}

Integer FieldOf(TDataCursor* C, const Byte* Record, Integer Field) {
  bool isNull = false;
  Integer value = 0;
  C->GetField(Field, Record, isNull, &value);
  // A null reads as -1, so a stored -1 looks the same to the caller.
  return isNull ? -1 : value;
}

std::string BlobText(TDataCursor* C, std::vector<Byte> Record, Integer Field) {
  // The byte at a field's Offset is its flag, with 0 for null; the blob is then not opened at all.
  if (Record[static_cast<size_t>(C->GetFieldDefinition(Field)->Offset)] == 0) return "null";
  Integer size = 0;
  C->OpenBlob(Field, Record.data(), false, size, false, false, kBlobOpenRead);
  std::string value(static_cast<size_t>(size), '\0');
  Integer count = 0;
  Integer reported = 0;
  try {
    C->GetBlob(Field, Record.data(), false, count, size, &value[0], 0);
    C->GetBlobSize(Field, Record.data(), false, reported);
  } catch (...) {
    // The blob is freed on this path too before the exception goes on to the caller.
    C->FreeBlob(Field, Record.data(), true, false);
    throw;
  }
  C->FreeBlob(Field, Record.data(), true, false);
  value.resize(static_cast<size_t>(count));
  // A size that differs from the bytes read becomes part of the text, so a comparison fails on it:
  // 3 bytes read and 5 reported give "abc (size 5)".
  return reported == count ? value : value + " (size " + std::to_string(reported) + ")";
}

// Lays the field values one after another, each behind a flag byte. FImage starts as zeros, so an
// entry that is skipped keeps the flag 0. An integer field of 4 bytes fills 0 to 4, and a blob
// after it 5 to 13.
TFieldValues::TFieldValues(TDataCursor* C, const std::vector<Integer>& Integers, const std::string& Text)
    : FImage(static_cast<size_t>(C->GetFieldBlockSize())),
      FText(Text),
      FContents(FText.data(), static_cast<Integer>(FText.size())) {
  Byte* at = FImage.data();
  size_t next = 0;
  bool firstBlob = true;
  for (Integer n = 1; n <= C->GetFieldCount(); ++n) {
    const TCursorField* f = C->GetFieldDefinition(n);
    if (f->DataType != ftBlob) {
      // Integers are handed out in field order, blobs not counted; when they run out the field
      // gets 0 with its flag set, not null. Four bytes are copied whatever the type, so the field
      // must be at least that wide.
      const Integer value = next < Integers.size() ? Integers[next++] : 0;
      at[0] = 1;
      std::memcpy(at + 1, &value, 4);
      at += 1 + f->PhysicalSize;
      continue;
    }
    // A blob entry is 9 bytes: the flag, the length at 1 and the handle at 5. Text goes to the
    // first blob field; later ones, and the first when Text is empty, stay zero.
    if (firstBlob && !FText.empty()) {
      const Integer length = static_cast<Integer>(FText.size());
      const LongWord handle = FContents.Handle();
      at[0] = 1;
      std::memcpy(at + 1, &length, 4);
      std::memcpy(at + 5, &handle, 4);
    }
    firstBlob = false;
    at += 9;
  }
}

TFieldDescriptor MakeField(Integer FieldNo, const AnsiString& Name, Byte DataType, Byte SubType, Word Size) {
  TFieldDescriptor f;
  f.FieldNo = static_cast<SmallInt>(FieldNo);
  f.Name = Name;
  f.DataType = DataType;
  f.SubType = SubType;
  f.Size = Size;
  return f;
}

}  // namespace server_test
