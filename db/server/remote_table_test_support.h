// A server with one database "data" in a folder of its own, a local session on the same folder and remote
// sessions that reach it over loopback as the guest, so that a test can run one operation on a local cursor
// and on a remote one and compare. Cursors opened through Open are the fixture's and go with it; the test's
// thread owns the sessions.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/server/server_test_support.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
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

// Runs an action and writes what it did under its name: the engine code it raised, else its own text.
template <typename TAction>
void Step(std::ostringstream& Out, const char* Name, TAction Action) {
  Out << Name << ":";
  try {
    Action();
  } catch (const EEngineError& e) {
    Out << " error " << e.Info().Code;
  }
  Out << "\n";
}

// An integer field of a record; -1 for NULL.
Integer FieldOf(TDataCursor* C, const Byte* Record, Integer Field);
// A BLOB field's value as the cursor reads it through an open, a read and a free; "null" for a NULL field.
std::string BlobText(TDataCursor* C, std::vector<Byte> Record, Integer Field);

// The field-values image of a block write for a table of integer fields and BLOBs: the integers in field
// order, the first BLOB holding Text (NULL when it is empty), any other BLOB NULL. The image names the
// text's copy here by handle, so it lives as long as this.
class TFieldValues {
 public:
  TFieldValues(TDataCursor* C, const std::vector<Integer>& Integers, const std::string& Text);
  TFieldValues(const TFieldValues&) = delete;
  TFieldValues& operator=(const TFieldValues&) = delete;
  const Byte* Image() const { return FImage.data(); }

 private:
  std::vector<Byte> FImage;
  std::string FText;
  TFieldBlockBlob FContents;
};

// A field definition of the given number, name and type.
TFieldDescriptor MakeField(Integer FieldNo, const AnsiString& Name, Byte DataType, Byte SubType = 0, Word Size = 0);

}  // namespace server_test
