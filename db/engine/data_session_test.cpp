/*
 * Exercises a session of the data engine through its calls: the password list, the open databases,
 * settings, event handlers and the remote path through a channel. The fixture gives a test its own
 * engine, one session made by that engine and a scratch folder; the test then drives the session
 * and reads back its state. The remote tests put in a channel that writes chosen requests into a
 * text, so their order and content are compared as one string. The last test needs no session and
 * pins the byte layout of the trace record.
 */
#include "db/engine/data_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "db/engine/data_engine.h"
#include "db/engine/engine_exception.h"
#include "db/storage/cipher.h"
#include "db/storage/engine_text.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"

namespace {

class DataSessionTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so engine already exists when the
  // initialiser of session calls it. Keep engine declared first.
  DataSessionTest() : session(engine.CreateSession()) {
    // The process id keeps test programs that run side by side apart. Tests within one process
    // share the name, which is why the destructor clears the folder.
    folder = "C:\\session_" + std::to_string(getpid()) + "\\";
    ForceDirectories(folder);
  }
  ~DataSessionTest() override {
    // Sessions go before the folder does, because a test may end with a database still open.
    engine.FreeSessions();
    std::error_code ignored;
    // With an error code a failed removal is reported there instead of thrown; an exception
    // leaving the destructor would end the whole test program.
    std::filesystem::remove_all(HostPath(folder), ignored);
  }
  TDataEngine engine;
  TDataSession* session;
  AnsiString folder;
};

TEST_F(DataSessionTest, APasswordIsKeptOnceAndComesBackAsTheSameObject) {
  session->AddPassword("secret");
  session->AddPassword("secret");
  session->AddPassword("");
  // Three additions leave one entry: the repeated text and the empty text are not stored.
  ASSERT_EQ(1u, session->Passwords().size());
  TDataPassword* first = session->Passwords()[0];
  session->AddPassword("Secret");
  // Texts are compared with their case, so "Secret" is a second password beside "secret".
  EXPECT_EQ(2u, session->Passwords().size());

  session->RemovePassword("secret");
  EXPECT_FALSE(session->PasswordExists("secret"));
  EXPECT_TRUE(session->PasswordExists("Secret"));
  // Removal moves the entry to a second list instead of destroying it, which is what lets the next
  // addition bring it back.
  ASSERT_EQ(1u, session->RemovedPasswords().size());
  // A table opened with it borrows its context, so adding it again must give back the same object.
  session->AddPassword("secret");
  // The pointers are compared, not the texts: an equal password in a new object would fail here.
  EXPECT_EQ(first, session->FindPassword("secret"));
  EXPECT_TRUE(session->RemovedPasswords().empty());

  session->RemoveAllPasswords();
  EXPECT_TRUE(session->Passwords().empty());
  // Both "secret" and "Secret" are held in the removed list now.
  EXPECT_EQ(2u, session->RemovedPasswords().size());
}

TEST_F(DataSessionTest, TheCheckBlockOfATableFindsItsPassword) {
  // The check block a table file stores, made by the storage layer's own cipher.
  TBlowfishContext context;
  BlowfishInitForPassword(context, "表の鍵");
  Byte check[kDigestSize];
  MakePasswordCheckBlock(context, MD5DigestOfText("表の鍵"), check);
  // A copy taken before the searches, so that the last line can show that they leave the caller's
  // block unchanged.
  const std::string before(reinterpret_cast<char*>(check), kDigestSize);

  EXPECT_EQ(nullptr, session->FindPasswordForDigest(check));
  session->AddPassword("wrong");
  // A password in the list is not enough; it must fit the block.
  EXPECT_EQ(nullptr, session->FindPasswordForDigest(check));
  session->AddPassword("表の鍵");
  TDataPassword* found = session->FindPasswordForDigest(check);
  ASSERT_NE(nullptr, found);
  EXPECT_EQ("表の鍵", found->Text());
  // An entry made from a text has its own context and reports its size. The copy in the next test
  // borrows one and reports 0.
  EXPECT_EQ(4184, found->CryptoContextSize());
  EXPECT_EQ(before, std::string(reinterpret_cast<char*>(check), kDigestSize));
}

TEST_F(DataSessionTest, AnAssignedPasswordSharesTheContextWithoutOwningIt) {
  session->AddPassword("pw");
  TDataPassword* own = session->Passwords()[0];
  {
    // The inner block ends the life of the copy before the owner is used again.
    TDataPassword copy(session);
    copy.Assign(*own);
    EXPECT_EQ(own->CryptoContext(), copy.CryptoContext());
    // The same pointer with a size of 0 is how a copy shows that it holds the context without
    // owning it.
    EXPECT_EQ(0, copy.CryptoContextSize());
    EXPECT_EQ(own->Digest(), copy.Digest());
  }
  // The borrower is gone; the owner's context still works.
  TBlowfishContext context;
  BlowfishInitForPassword(context, "pw");
  Byte check[kDigestSize];
  MakePasswordCheckBlock(context, MD5DigestOfText("pw"), check);
  // The block comes from a freshly made context, so a match depends on the owner's context still
  // being intact.
  EXPECT_TRUE(own->MatchesDigest(check));
}

TEST_F(DataSessionTest, AFolderIsOneDatabaseCountedByReference) {
  TDataDirectory* a = session->OpenDataDirectory("Revir", folder);
  // The folder is written differently here, with spaces around it and no closing backslash, and
  // under another name, yet it must lead to the same object.
  TDataDirectory* b = session->OpenDataDirectory("Other", "  " + folder.substr(0, folder.size() - 1) + " ");
  EXPECT_EQ(a, b);
  EXPECT_EQ(folder, a->DirectoryPath());
  // Two opens need two closes: the first brings the count to 1 and leaves the database listed, the
  // second removes it.
  EXPECT_EQ(2, a->OpenCount());
  EXPECT_FALSE(a->IsMemoryDatabase());
  // With the name to match, the other name is a database of its own.
  TDataDirectory* c = session->OpenDataDirectory("Other", folder, false, false, true);
  EXPECT_NE(a, c);
  session->CloseDataDirectory(c);
  session->CloseDataDirectory(a);
  // Closing c took away its only reference, and a is still open once, so one database is left.
  ASSERT_EQ(1u, session->Databases().size());
  session->CloseDataDirectory(a);
  EXPECT_TRUE(session->Databases().empty());
}

TEST_F(DataSessionTest, DatabasePaths) {
  // A database without a folder is the current one; its lock file goes there, so the test's folder is it.
  const AnsiString saved = GetCurrentDir();
  // An assertion rather than an expectation: without the change of folder the test must stop
  // before it opens a database somewhere else.
  ASSERT_TRUE(SetCurrentDir(folder));
  struct TCase {
    const char* name;
    AnsiString directory;
    AnsiString path;
    bool memory;
  };
  // Built after the change of folder, because the last row asks for the current folder to form its
  // expected path. The name "memory" in either case gives an empty path; another name without a
  // folder gives the current one.
  const TCase cases[] = {
      {"memory", "", "", true},
      {"MEMORY", "", "", true},
      {"Local", "", AddTrailingBackslash(Trim(GetCurrentFolder())), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDataDirectory* d = session->OpenDataDirectory(c.name, c.directory);
    EXPECT_EQ(c.path, d->DirectoryPath());
    EXPECT_EQ(c.memory, d->IsMemoryDatabase());
    session->CloseDataDirectory(d);
    // The close drops the only reference, so the next row starts with no open database.
    EXPECT_TRUE(session->Databases().empty());
  }
  // The current folder belongs to the whole process; without this, later tests would start in the
  // folder the destructor removes.
  SetCurrentDir(saved);
}

TEST_F(DataSessionTest, WithoutATablesModuleNoTableOpens) {
  TDataDirectory* d = session->OpenDataDirectory("Memory", "");
  try {
    // Opening the database succeeds; it is the table that raises, with its name carried in the
    // error.
    d->OpenTable("Customer", "Customer", false);
    FAIL() << "nothing raised";
  } catch (const EROVADAEngineError& e) {
    EXPECT_EQ(ROVADA_OSENOENT, e.ErrorCode());
    EXPECT_EQ("Customer", e.ErrorTableName());
  }
}

TEST_F(DataSessionTest, SettingsAndTheirDefaults) {
  EXPECT_EQ(5, session->GetProgressStepPercent());
  session->SetProgressSteps(0);
  // The step is 100 divided by the number of steps, so 3 gives 33. Zero steps gives 100 instead of
  // a division by zero.
  EXPECT_EQ(100, session->GetProgressStepPercent());
  session->SetProgressSteps(3);
  EXPECT_EQ(33, session->GetProgressStepPercent());
  EXPECT_EQ(15, session->LockRetryCount());
  EXPECT_EQ(100, session->LockWaitTime());
  EXPECT_EQ(lpPessimistic, session->LockProtocol());
  EXPECT_EQ(12005, session->RemotePort);
  EXPECT_EQ("127.0.0.1", session->RemoteAddress);
  EXPECT_EQ(300, session->RemoteTimeout);

  session->SetPrivateDir("  C:\\work ");
  // Spaces around the folder are cut and the closing backslash is added. A text of spaces alone
  // counts as no folder and falls back to the current one.
  EXPECT_EQ("C:\\work\\", session->GetPrivateDir());
  session->SetPrivateDir("   ");
  EXPECT_EQ(AddTrailingBackslash(Trim(GetCurrentFolder())), session->GetPrivateDir());
}

TEST_F(DataSessionTest, ThePasswordHandlerSetInsideAHandlerGoesWithIt) {
  int outer = 0, inner = 0;
  session->SetPasswordHandler([&](bool& c) {
    ++outer;
    c = true;
  });
  session->SetInsideHandler(true);
  // Set while the session is marked as inside a handler, this one stands in for the outer handler
  // only until the mark is taken off.
  session->SetPasswordHandler([&](bool&) { ++inner; });
  // The inner handler leaves its flag alone and the answer is false, so the flag starts out false.
  EXPECT_FALSE(session->DoPassword());
  session->SetInsideHandler(false);
  // The outer handler is back without being set again, and its flag becomes the answer.
  EXPECT_TRUE(session->DoPassword());
  EXPECT_EQ(1, outer);
  EXPECT_EQ(1, inner);
}

TEST_F(DataSessionTest, OnlyAnUnmarkedSessionOfAServerEngineIsAServerSession) {
  EXPECT_FALSE(session->IsServerSession());
  engine.SetEngineType(etServer);
  // The answer follows the engine's present type, so a session made before the change becomes a
  // server session too.
  EXPECT_TRUE(session->IsServerSession());
  session->SetInsideHandler(true);
  EXPECT_FALSE(session->IsServerSession());
}

TEST_F(DataSessionTest, TheServersDatabaseAnswersGoThroughItsHandlers) {
  // Without handlers: no folder, no rights, and nothing to check outside a server.
  EXPECT_EQ("", session->DoResolveDatabase("Sales"));
  EXPECT_EQ(0u, session->DoGetDatabaseRights("Sales"));
  EXPECT_NO_THROW(session->DoCheckDatabaseRight(nullptr, 4));
  // A server session that was given no right check refuses instead of letting everything through.
  engine.SetEngineType(etServer);
  try {
    // Even right 0 is refused while no handler is set.
    session->DoCheckDatabaseRight(nullptr, 0);
    ADD_FAILURE() << "no refusal";
  } catch (const EROVADAEngineError& e) {
    EXPECT_EQ(ROVADA_REMOTENOTAUTH, e.ErrorCode());
  }

  session->SetResolveDatabaseHandler([](const AnsiString& Name, AnsiString& Directory) {
    Directory = Name == "Sales" ? "C:\\data\\" + AnsiString(300, 'x') + "表" : "";
  });
  session->SetDatabaseRightsHandler([](const AnsiString& Name, LongWord& Rights) { Rights = Name == "Sales" ? 5 : 0; });
  std::vector<Integer> asked;
  session->SetCheckDatabaseRightHandler([&](TDataDirectory*, Integer Right) {
    asked.push_back(Right);
    // A handler refuses by raising. The right is recorded first, so the refused 6 still appears in
    // the list.
    if (Right == 6) engine.Errors().RaiseError(ROVADA_REMOTENOTAUTH);
  });
  const AnsiString directory = session->DoResolveDatabase("Sales");
  // The handler's text has 8 + 300 bytes before the last character, so the cut to 255 falls among
  // the x's and that character is lost whole.
  EXPECT_EQ(255u, directory.size());
  EXPECT_EQ("C:\\data\\xx", directory.substr(0, 10));
  EXPECT_EQ(5u, session->DoGetDatabaseRights("Sales"));
  EXPECT_NO_THROW(session->DoCheckDatabaseRight(nullptr, 1));
  EXPECT_THROW(session->DoCheckDatabaseRight(nullptr, 6), EROVADAEngineError);
  EXPECT_EQ((std::vector<Integer>{1, 6}), asked);
}

// The remote half as a recorder of what the session asks of it.
class TRecordingChannel : public TRemoteSessionChannel {
 public:
  // The text belongs to the test, because the session takes over the channel. Methods that write
  // to it may run only while the test body does.
  explicit TRecordingChannel(AnsiString* log) : FLog(log) {}
  bool Connected() const override { return FConnected; }
  bool LoggedIn() const override { return FConnected; }
  void Connect() override { FConnected = true; }
  void Login() override {}
  // Raises so that the last step of the channel test can show that the session does not pass the
  // failure on.
  void Logout() override { throw Exception("line down"); }
  void Disconnect() override { FConnected = false; }
  void SendSessionParams() override { *FLog += "params;"; }
  void AddPassword(const AnsiString& t) override { *FLog += "add " + t + ";"; }
  void RemovePassword(const AnsiString&) override {}
  void RemoveAllPasswords() override {}
  void OpenDatabase(const AnsiString& name, bool, LongWord& handle, bool& readOnly) override {
    *FLog += "open " + name + ";";
    // One fixed handle for every database, so both closes appear in the log as 77.
    handle = 77;
    readOnly = name == "Archive";
  }
  void CloseDatabase(LongWord handle) override { *FLog += "close " + std::to_string(handle) + ";"; }
  Integer ServerVersion() const override { return 42800; }
  void GetTableNames(LongWord, TStrings*) override {}
  bool TableExists(LongWord, const AnsiString&) override { return false; }
  void StartTransaction(LongWord, const std::vector<AnsiString>&) override {}
  void CommitTransaction(LongWord, bool, bool) override {}
  void RollbackTransaction(LongWord) override {}

 private:
  AnsiString* FLog;
  bool FConnected = false;
};

TEST_F(DataSessionTest, ARemoteSessionWithoutItsChannelCannotConnect) {
  session->SetRemote(true);
  session->RemoteHost = "server1";
  try {
    session->Connect();
    FAIL() << "nothing raised";
  } catch (const EROVADAEngineError& e) {
    EXPECT_EQ(ROVADA_REMOTECONNECT, e.ErrorCode());
    EXPECT_EQ("server1", e.ErrorServerName());
  }
  // A remote session sends its passwords through the channel, so adding one fails without it as
  // well.
  EXPECT_THROW(session->AddPassword("x"), EROVADAEngineError);
}

TEST_F(DataSessionTest, ARemoteSessionHandsItsWorkToTheChannel) {
  AnsiString log;
  session->SetRemote(true);
  // The plain protocol's key has no built-in value.
  EXPECT_EQ("", session->RemoteEncryptionPassword());
  session->SetRemoteEncryptionPassword("the key");
  session->SetRemoteChannel(std::make_unique<TRecordingChannel>(&log));
  session->Connect();
  // Connection settings stay while connected.
  session->SetRemote(false);
  // Neither this nor the call before it raises; while connected both are simply ignored.
  session->SetRemoteEncryptionPassword("changed");
  EXPECT_TRUE(session->IsRemote());
  EXPECT_EQ("the key", session->RemoteEncryptionPassword());

  session->AddPassword("pw");
  // Changing one setting while connected sends the session's parameters, which is the "params;" in
  // the log.
  session->SetLockRetryCount(3);
  TDataDirectory* d = session->OpenDataDirectory("Revir", "");
  // The handle the channel gave is kept on the database and handed back at the close.
  EXPECT_EQ(77u, d->RemoteHandle);
  EXPECT_FALSE(d->ReadOnly());
  EXPECT_EQ(42800, session->GetServerVersion());
  session->CloseDataDirectory(d);
  // The server decides whether a database may be changed.
  TDataDirectory* archive = session->OpenDataDirectory("Archive", "");
  EXPECT_TRUE(archive->ReadOnly());
  session->CloseDataDirectory(archive);
  // The text starts with the password, so connecting alone sends neither passwords nor parameters.
  EXPECT_EQ("add pw;params;open Revir;close 77;open Archive;close 77;", log);
  // The password went to the channel only; the session keeps no copy in its own list.
  EXPECT_TRUE(session->Passwords().empty());
  session->Logout();  // the channel's failure is swallowed
}

// The expected offsets are plain numbers, so a field added, resized or padded before a listed one
// fails here under that field's name.
TEST(TraceRecordTest, TheFieldsSitAtTheirOffsets) {
  const struct {
    const char* name;
    size_t offset;
    size_t expected;
  } cases[] = {
      {"EventKind", offsetof(TTraceRecord, EventKind), 8},
      {"EventDuration", offsetof(TTraceRecord, EventDuration), 9},
      {"RemoteHost", offsetof(TTraceRecord, RemoteHost), 15},
      {"RemotePort", offsetof(TTraceRecord, RemotePort), 527},
      {"RemoteUser", offsetof(TTraceRecord, RemoteUser), 787},
      {"RequestCode", offsetof(TTraceRecord, RequestCode), 1043},
      {"RequestSize", offsetof(TTraceRecord, RequestSize), 1301},
      {"ReplyName", offsetof(TTraceRecord, ReplyName), 1307},
      {"ReplySize", offsetof(TTraceRecord, ReplySize), 1563},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.offset);
  }
  TTraceRecord r{};
  PutShortString(r.RemoteHost, AnsiString(300, 'h'));
  // The first byte holds the length and cannot go above 255, so 300 characters are cut to 255.
  EXPECT_EQ(255, r.RemoteHost[0]);
  PutShortString(r.RemoteUser, "利用者");
  EXPECT_EQ("利用者", GetShortString(r.RemoteUser));
}

}  // namespace
