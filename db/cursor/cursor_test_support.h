// Test fixture of the cursor tests: an engine with one local session, a database on a folder of its own
// under the test drive and one on the in-memory database, builders of field and index definitions, and
// cursors opened on those databases. Every test owns its fixture; nothing is shared between tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_engine.h"
#include "db/engine/data_session.h"
#include "db/engine/engine_exception.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_error.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace cursor_test {

// A field definition as a table definition gives it (physical size and offset are the check's to set).
inline TFieldDescriptor Field(SmallInt FieldNo, const AnsiString& Name, Byte DataType, Word Size = 0,
                              Byte SubType = 0) {
  TFieldDescriptor f;
  f.FieldNo = FieldNo;
  f.Name = Name;
  f.DataType = DataType;
  f.Size = Size;
  f.SubType = SubType;
  return f;
}

// An index over the given key field numbers (the list ends at the first 0 after them).
inline TIndexDescriptor Index(const AnsiString& Name, std::initializer_list<SmallInt> FieldNumbers,
                              bool Unique = false) {
  TIndexDescriptor d;
  d.SetName(Name);
  d.SetUnique(Unique);
  Integer i = 0;
  for (SmallInt n : FieldNumbers) d.SetFieldNumber(i++, n);
  return d;
}

// An index as the definition check leaves it: field count and key length set (4 more when not unique).
inline TIndexDescriptor KeyIndex(const AnsiString& Name, std::initializer_list<SmallInt> FieldNumbers,
                                 Word KeySize, bool Unique = false) {
  TIndexDescriptor d = Index(Name, FieldNumbers, Unique);
  d.SetFieldCount(static_cast<Byte>(FieldNumbers.size()));
  d.SetKeyLength(static_cast<Word>(KeySize + (Unique ? 0 : 4)));
  return d;
}

// What a test table is made of: fields, the primary index (empty: on RecordID), secondary indexes and the
// text index's key fields.
struct TTableSpec {
  std::vector<TFieldDescriptor> Fields;
  TIndexDescriptor Primary;
  std::vector<TIndexDescriptor> Secondary;
  TIndexDescriptor TextIndex;
  Integer IndexPageSize = 4096;
  Integer BlobBlockSize = 512;
  LongWord LocaleID = 0;
};

// The engine error code an action raises, 0 when it raises none.
template <typename TAction>
Integer EngineErrorCode(TAction Action) {
  try {
    Action();
  } catch (const EEngineError& e) {
    return e.Info().Code;
  }
  return 0;
}

template <typename TAction>
TEngineErrorInfo EngineErrorInfo(TAction Action) {
  try {
    Action();
  } catch (const EEngineError& e) {
    return e.Info();
  }
  return TEngineErrorInfo();
}

// The integer first field of each record from the cursor's position on, as GetNextRecord shows them.
inline std::vector<Integer> NextIds(TDataCursor* C) {
  std::vector<Integer> ids;
  std::vector<Byte> r(C->RecordSize);
  while (C->GetNextRecord(r.data()) == ROVADA_NONE) {
    Integer id = 0;
    bool isNull = false;
    C->GetField(1, r.data(), isNull, &id);
    ids.push_back(id);
  }
  return ids;
}

// The integer first field of every record the cursor shows, in the order of index Slot.
inline std::vector<Integer> IdsInOrder(TDataCursor* C, Integer Slot) {
  C->SetIndexNo(Slot);
  C->SetToBegin();
  return NextIds(C);
}

// The session half of a server connection for cursor tests: only the server's version (read from the test's
// variable, so that a test can change it) and the handle of an opened database matter.
class TServerVersionChannel : public TRemoteSessionChannel {
 public:
  TServerVersionChannel(const Integer* Version, LongWord DatabaseHandle)
      : FVersion(Version), FDatabaseHandle(DatabaseHandle) {}
  bool Connected() const override { return true; }
  bool LoggedIn() const override { return true; }
  void Connect() override {}
  void Login() override {}
  void Logout() override {}
  void Disconnect() override {}
  void SendSessionParams() override {}
  void AddPassword(const AnsiString&) override {}
  void RemovePassword(const AnsiString&) override {}
  void RemoveAllPasswords() override {}
  void OpenDatabase(const AnsiString&, bool, LongWord& Handle, bool& ReadOnly) override {
    Handle = FDatabaseHandle;
    ReadOnly = false;
  }
  void CloseDatabase(LongWord) override {}
  Integer ServerVersion() const override { return *FVersion; }
  void GetTableNames(LongWord, TStrings*) override {}
  bool TableExists(LongWord, const AnsiString&) override { return false; }
  void StartTransaction(LongWord, const std::vector<AnsiString>&) override {}
  void CommitTransaction(LongWord, bool, bool) override {}
  void RollbackTransaction(LongWord) override {}

 private:
  const Integer* FVersion;
  LongWord FDatabaseHandle;
};

// A request channel that records every request the cursor sends and answers from a script: each reply is a
// code, a call-back kind and its items. Faults can be put on the sends.
class TFakeRequestChannel : public TRemoteRequestChannel {
 public:
  struct TRequest {
    Word Code = 0;
    std::vector<std::string> Items;
  };
  struct TReply {
    Word Code = 0;
    Byte Kind = 0;
    std::vector<std::string> Items;
  };

  static std::string IntegerItem(Integer Value) { return std::string(reinterpret_cast<char*>(&Value), 4); }
  static std::string WordItem(Word Value) { return std::string(reinterpret_cast<char*>(&Value), 2); }
  static std::string ByteItem(Byte Value) { return std::string(1, static_cast<char>(Value)); }
  static std::string DoubleItem(double Value) { return std::string(reinterpret_cast<char*>(&Value), 8); }

  void CheckConnection() override {}
  void BeginRequest(Word Code) override {
    Requests.push_back(TRequest());
    Requests.back().Code = Code;
  }
  void WriteRequestItem(const void* Data, Integer Length) override {
    Requests.back().Items.emplace_back(static_cast<const char*>(Data), static_cast<size_t>(Length));
  }
  void FinishRequest() override {}
  void GetRequestHeader(Byte* Header) const override {
    std::memset(Header, 0, kRequestHeaderSize);
    Header[21] = static_cast<Byte>(Requests.back().Code & 0xFF);
    Header[22] = static_cast<Byte>(Requests.back().Code >> 8);
  }
  void SendRequest() override {
    ++Sends;
    if (FailingSends > 0) {
      --FailingSends;
      throw Exception("connection lost");
    }
  }
  Word WaitForReply(Byte& CallbackKind) override {
    if (Replies.empty()) throw Exception("no reply");
    Current = Replies.front();
    Replies.erase(Replies.begin());
    Position = 0;
    CallbackKind = Current.Kind;
    return Current.Code;
  }
  Integer NextReplyItemLength() override {
    return Position < Current.Items.size() ? static_cast<Integer>(Current.Items[Position].size()) : -1;
  }
  void ReadReplyItem(void* Destination) override {
    const std::string& item = Current.Items[Position++];
    if (!item.empty()) std::memcpy(Destination, item.data(), item.size());
  }
  void GetReply(std::vector<Byte>& Reply) const override {
    Reply.assign(kRequestHeaderSize, 0);
    for (const std::string& item : Current.Items) {
      const Integer length = static_cast<Integer>(item.size());
      Reply.insert(Reply.end(), reinterpret_cast<const Byte*>(&length), reinterpret_cast<const Byte*>(&length) + 4);
      Reply.insert(Reply.end(), item.begin(), item.end());
    }
  }
  void Reconnect() override {
    ++Reconnects;
    if (RefuseReconnect) throw Exception("server gone");
  }

  std::vector<TRequest> Requests;
  std::vector<TReply> Replies;
  TReply Current;
  size_t Position = 0;
  Integer Sends = 0;
  Integer FailingSends = 0;
  Integer Reconnects = 0;
  bool RefuseReconnect = false;
};

// Fails the file step numbered FailAt (1-based) once and counts every step it sees; the hook goes with it.
class TFailingDisk {
 public:
  explicit TFailingDisk(Integer FailAt) : FFailAt(FailAt) {
    SetTableFileStepHook([this](const AnsiString& Step) {
      ++Steps;
      if (Steps == FFailAt) {
        FailedStep = Step;
        throw Exception("disk failure at " + Step);
      }
    });
  }
  ~TFailingDisk() { SetTableFileStepHook({}); }
  TFailingDisk(const TFailingDisk&) = delete;
  TFailingDisk& operator=(const TFailingDisk&) = delete;

  Integer Steps = 0;
  AnsiString FailedStep;

 private:
  Integer FFailAt;
};

class CursorTest : public ::testing::Test {
 protected:
  CursorTest() : Session((InstallDataTableFactory(), Engine.CreateSession())) {
    Folder = "C:\\cursor_" + std::to_string(getpid()) + "_" + std::to_string(++Counter()) + "\\";
    ForceDirectories(Folder);
    FolderDatabase = Session->OpenDataDirectory("Shop", Folder);
    MemoryDatabase = Session->OpenDataDirectory("Memory", "");
  }
  ~CursorTest() override {
    Cursors.clear();
    Engine.FreeSessions();
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(Folder), ignored);
  }

  // A new cursor on the database (the folder's by default) with its table name set; the fixture frees it.
  TDataCursor* NewCursor(const AnsiString& TableName, TDataDirectory* Database = nullptr) {
    Cursors.push_back(std::make_unique<TDataCursor>(Database != nullptr ? Database : FolderDatabase));
    TDataCursor* c = Cursors.back().get();
    if (!TableName.empty()) c->SetTableName(TableName);
    return c;
  }

  // Checks the definition as table creation does and makes the table's files; the table is closed after.
  void MakeTable(const AnsiString& Name, TTableSpec Spec, TDataDirectory* Database = nullptr) {
    if (Database == nullptr) Database = FolderDatabase;
    TDataCursor checker(Database);
    checker.SetTableName(Name);
    std::vector<TIndexDescriptor> descriptors(kIndexSlotCount);
    descriptors[0] = Spec.Primary;
    for (size_t i = 0; i < Spec.Secondary.size(); ++i) descriptors[i + 1] = Spec.Secondary[i];
    descriptors[kTextIndexSlot] = Spec.TextIndex;
    const Integer secondary = static_cast<Integer>(Spec.Secondary.size());
    checker.ValidateTableDefinition(Spec.LocaleID, false, "", descriptors.data(), secondary, Spec.Fields.data(),
                                    static_cast<Integer>(Spec.Fields.size()), Spec.BlobBlockSize,
                                    Spec.IndexPageSize);
    TTableDefinition definition;
    definition.LocaleID = static_cast<Integer>(Spec.LocaleID);
    definition.FieldDefinitions = Spec.Fields;
    definition.IndexDescriptors = descriptors;
    definition.SecondaryIndexCount = secondary;
    definition.IndexPageSize = Spec.IndexPageSize;
    definition.BlobBlockSize = Spec.BlobBlockSize;
    TDataTable table(Database, Name, Name);
    table.CreateTable(definition);
  }

  // A cursor opened on a table made with MakeTable.
  TDataCursor* OpenCursor(const AnsiString& Name, TDataDirectory* Database = nullptr) {
    TDataCursor* c = NewCursor(Name, Database);
    c->OpenCursor();
    return c;
  }

  static int& Counter() {
    static int counter = 0;
    return counter;
  }

  TDataEngine Engine;
  TDataSession* Session;
  AnsiString Folder;
  TDataDirectory* FolderDatabase = nullptr;
  TDataDirectory* MemoryDatabase = nullptr;
  std::vector<std::unique_ptr<TDataCursor>> Cursors;
};


// A cursor of a remote session whose requests go to a scripted channel: the database has server handle 77,
// the cursor server handle 5, and the server the version in ServerVersion. The requests made while setting
// up are cleared.
class RemoteTest : public CursorTest {
 protected:
  using F = TFakeRequestChannel;
  RemoteTest() : Remote(Engine.CreateSession()) {
    Remote->SetRemote(true);
    Remote->RemoteHost = "dbhost";
    Remote->SetRemoteChannel(std::make_unique<TServerVersionChannel>(&ServerVersion, 77));
    auto channel = std::make_unique<F>();
    Channel = channel.get();
    Remote->SetRequestChannel(std::move(channel));
    Database = std::make_unique<TDataDirectory>(Remote, nullptr, "", "Shop");
    Database->RemoteHandle = 77;
    Channel->Replies.push_back({0, 0, {F::IntegerItem(5)}});
    Cursor = std::make_unique<TDataCursor>(Database.get());
    Channel->Requests.clear();
  }
  ~RemoteTest() override {
    Cursor->Table = nullptr;
    Channel->Replies.clear();
    Channel->Replies.push_back({0, 0, {}});
    Cursor.reset();
  }

  // The reply items of a position (ReadPosition), before the first record, with a key of KeySize bytes.
  static std::vector<std::string> PositionItems(Integer KeySize = 4) {
    const double lastUpdated = 0;
    return {F::IntegerItem(0), F::IntegerItem(0), F::IntegerItem(0), F::IntegerItem(0), F::IntegerItem(0),
            std::string(reinterpret_cast<const char*>(&lastUpdated), 8), F::IntegerItem(0),
            std::string(static_cast<size_t>(KeySize), '\0'), F::ByteItem(1), F::ByteItem(0)};
  }

  Integer ServerVersion = 42800;
  TDataSession* Remote;
  F* Channel;
  std::unique_ptr<TDataDirectory> Database;
  std::unique_ptr<TDataCursor> Cursor;
};

}  // namespace cursor_test
