// A server with one database "data" in a folder of its own, a local session on the same folder and remote
// sessions that reach it over loopback as the guest, so that a test can run one operation on a local cursor
// and on a remote one and compare. Cursors opened through Open are the fixture's and go with it; the test's
// thread owns the sessions.
#pragma once

#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/server/server_test_support.h"
#include "db/storage/data_directory.h"
#include "db/storage/index_descriptor.h"

namespace server_test {

class RemoteTableFixture : public ServerFixture {
 protected:
  // The folder's name starts with Prefix and ends with the process number.
  explicit RemoteTableFixture(const std::string& Prefix);
  ~RemoteTableFixture() override;

  // Creates a table in the folder; the descriptors hold one slot per index (kIndexSlotCount of them).
  void CreateTable(const AnsiString& Name, std::vector<TFieldDescriptor> Fields,
                   std::vector<TIndexDescriptor> Descriptors, Integer SecondaryCount);
  // The server-side database of a client session, listed in its handle table as the open request lists
  // it, with the given rights.
  LongWord ServerDatabase(LongWord SessionID, LongWord Rights);
  // A logged-in remote session with the database "data" of the server.
  TDataDirectory* RemoteDatabase(LongWord Rights = TConfiguration::GetAllRights());
  // A cursor open on the table.
  TDataCursor* Open(TDataDirectory* Database, const AnsiString& Table);

  AnsiString Folder;
  TDataSession* Local = nullptr;
  TDataDirectory* LocalDatabase = nullptr;
  std::vector<TDataCursor*> Cursors;
};

// A field definition of the given number, name and type.
TFieldDescriptor MakeField(Integer FieldNo, const AnsiString& Name, Byte DataType, Byte SubType = 0,
                           Word Size = 0);

}  // namespace server_test
