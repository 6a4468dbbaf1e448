/*
 * Runs a real server and talks to its administration port as a raw client, checking reply codes,
 * reply items and the configuration left behind. A fixture starts the administration listener with
 * one administrator, "boss", and its helpers log clients in and read typed items from the last
 * reply. Requests go out as lists of encoded items, and a reply is a sequence, so the tests must
 * read its items in the order the server wrote them. Later requests in a test build on what
 * earlier ones stored. A derived fixture adds a blocking request to the main port, so that a
 * session can be ended while its thread is busy.
 */
#include "db/server/admin_requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>

#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/server/server_session.h"
#include "db/server/server_test_support.h"
#include "db/server/session_requests.h"
#include "db/storage/engine_text.h"
#include "platform/rtl/files.h"

using namespace server_test;

namespace {

// Encodes the value as its raw bytes in memory, which gives an item of sizeof(double) bytes.
// ReadDouble takes such an item apart in the same way.
std::string DoubleItem(double Value) { return std::string(reinterpret_cast<const char*>(&Value), sizeof Value); }

// Appends the count first and then one item per name, the layout ReadNames expects in replies. The
// two names "127.*" and "10.*" thus become three items: the integer 2 and two texts.
void NameListItems(const std::vector<std::string>& Names, TItems& Items) {
  Items.push_back(IntegerItem(static_cast<Integer>(Names.size())));
  for (const std::string& n : Names) Items.push_back(n);
}

// Supplies a running server with an administration listener, and clients that are already logged
// in on either port. The static readers consume the client's current reply, so a call to one of
// them moves on to the next item.
class AdminTest : public ServerFixture {
 protected:
  void SetUp() override {
    MakeServer();
    // The account has to exist before Admin() can log in with its defaults. The flag makes it an
    // administrator and 100 is its maximum number of connections.
    Server->Configuration().AddUser("boss", "pw", "the administrator", true, 100);
    Server->StartAdminServer();
  }
  void TearDown() override {
    // A test may register a folder that the server never got to create, so this list can name
    // directories that do not exist.
    for (const AnsiString& dir : FDirs) RemoveDir(dir);
  }

  // A folder for the test, removed at its end.
  AnsiString Folder(const char* Suffix) {
    // Only a path is built here, next to the configuration file and unlike that of other suffixes.
    // Creating the directory is left to the request that names it.
    AnsiString dir = ConfigFile + "_" + Suffix;
    FDirs.push_back(dir);
    return dir;
  }

  // Connects with encryption requested, which the administration port needs in the plain protocol.
  // The checks are EXPECT and not ASSERT because ASSERT returns without a value and so cannot be
  // used in a function that returns one. A failed login therefore still hands back a client.
  std::unique_ptr<TRawClient> Admin(const AnsiString& User = "boss", const AnsiString& Password = "pw") {
    auto c = std::make_unique<TRawClient>(Engine, Server->AdminListenPort());
    EXPECT_NE(c->Connect(true), 0u);
    EXPECT_EQ(c->Login(User, Password), 0);
    return c;
  }

  static std::vector<AnsiString> ReadNames(TRawClient& C) {
    // The leading count sizes the vector, and exactly that many texts are then read. The reply is
    // left at the item after the list, so two lists can be read one after the other.
    std::vector<AnsiString> names(static_cast<size_t>(C.Packet().ReadReplyInteger()));
    for (AnsiString& n : names) n = C.Packet().ReadReplyText();
    return names;
  }
  // A fixed-width item of the reply.
  template <typename T>
  static T ReadRaw(TRawClient& C) {
    // The length must match the type exactly: reading a Word where the reply holds a Byte gives 1
    // instead of 2 and fails the test. The value starts zeroed, so a short item leaves no
    // undefined bytes in it.
    T value{};
    EXPECT_EQ(C.Packet().ReadReplyItem(&value, sizeof value), static_cast<Integer>(sizeof value));
    return value;
  }
  static Word ReadWord(TRawClient& C) { return ReadRaw<Word>(C); }
  static Byte ReadByte(TRawClient& C) { return ReadRaw<Byte>(C); }
  static double ReadDouble(TRawClient& C) { return ReadRaw<double>(C); }
  static Int64 ReadInt64(TRawClient& C) { return ReadRaw<Int64>(C); }

  // Logs in on the main port, not the administration port, with the default user of the test
  // client. That session is the one the administration requests later list or end.
  std::unique_ptr<TRawClient> LoggedInGuest() {
    auto c = std::make_unique<TRawClient>(Engine, Port());
    EXPECT_NE(c->Connect(), 0u);
    EXPECT_EQ(c->Login(), 0);
    return c;
  }

 private:
  std::vector<AnsiString> FDirs;
};

// ---- Handshake ----

TEST_F(AdminTest, TheHandshakeTakesOnlyEncipheredConnectionsAndAdministrators) {
  struct Case {
    const char* Name;
    bool Encrypted;
    Int64 Version;
    const char* User;
    const char* Password;
    // The expected reply to the connect. When it is not 0 the connection ends there and the Login
    // value is not looked at.
    Word Connect;
    Word Login;
  };
  // The server does not insist on encryption for its main port; this port always does. Inside TLS every
  // connection is enciphered, whatever its connect asks for; in the plain protocol it must ask.
  ASSERT_FALSE(Server->EncryptedOnly());
  // TLS comes first because SetUp has already made that server; the plain round replaces it.
  for (TWire wire : {TWire::Tls, TWire::Plain}) {
    const bool plain = wire == TWire::Plain;
    SCOPED_TRACE(plain ? "plain" : "TLS");
    if (plain) {
      // The old server is gone before the new one is made. "boss" is not added again, although the
      // plain round expects his login to work, so the new server must find the users stored
      // earlier.
      Server.reset();
      TEngineServerSettings settings;
      settings.PlainProtocol = true;
      MakeServer(true, settings);
      Server->StartAdminServer();
    }
    // The first case changes with the protocol. In plain the connect is refused for lack of
    // encryption; in TLS it is accepted and the login that follows succeeds with 0.
    const Case cases[] = {
        {"not enciphered", false, 42800, "boss", "pw", plain ? ROVADA_REMOTEENCRYPTREQ : Word(0), 0},
        {"old client", true, 30000, "", "", ROVADA_REMOTEVERSION, 0},
        {"wrong password", true, 42800, "boss", "guess", 0, ROVADA_REMOTEINVLOGIN},
        {"not an administrator", true, 42800, "guest", "secret", 0, ROVADA_REMOTENOTADMIN},
        // No ServerAdminPassword is set, so the default administrator has none that could match.
        {"default administrator without password", true, 42800, "Admin", "", 0, ROVADA_REMOTEINVLOGIN},
        {"administrator", true, 42800, "boss", "pw", 0, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name);
      TRawClient client(Engine, Server->AdminListenPort(), wire);
      const LongWord id = client.Connect(c.Encrypted, c.Version);
      EXPECT_EQ(client.LastReply, c.Connect);
      if (c.Connect != 0) {
        // A refused connect yields no session number and the server closes the connection, so
        // there is nothing to log in to.
        EXPECT_EQ(id, 0u);
        EXPECT_TRUE(client.ClosedByServer());
        continue;
      }
      EXPECT_EQ(client.Login(c.User, c.Password), c.Login);
      // The refused logins' delays are over before the next case.
      Clock.AddSeconds(120);
    }
    const auto refused = Log.WithMessage("Invalid admin login");
    // Three cases in a round fail at the login: the wrong password, the user who is no
    // administrator and the default administrator. The log is kept across both rounds, so it holds
    // 3 entries after TLS and 6 after plain. Entry 1 is the second of them, "guest".
    ASSERT_EQ(refused.size(), plain ? 6u : 3u);
    EXPECT_EQ(refused[1].UserName, "guest");
    EXPECT_EQ(refused[1].Category, kLogInvalidLogin);
    // Admin sessions are not main-port connections.
    EXPECT_EQ(Server->GetSessionCount(), 0);
  }
  // Just the first case of the plain round is refused for this reason, hence one entry for both
  // rounds together.
  EXPECT_EQ(Log.WithMessage("Admin connection rejected, encrypted connection required").size(), 1u);
}

TEST_F(AdminTest, AnAdministratorsConnectionIsCountedUntilLogoutOrItsEnd) {
  auto a = Admin();
  EXPECT_EQ(Server->Configuration().UserConnectionCount("boss"), 1);
  a->Send(REQUEST_LOGOUT, {});
  EXPECT_TRUE(a->ClosedByServer());
  // The server's own thread finishes the connection after the client has seen it close. Waiting
  // for the log entry keeps the counts below from being read too early.
  ASSERT_TRUE(Log.WaitFor("Admin connection closed"));
  EXPECT_EQ(Server->Configuration().UserConnectionCount("boss"), 0);
  // A logout gives up the session itself, in contrast to the broken connection below, which leaves
  // one session behind.
  EXPECT_EQ(Server->GetAdminSessionCount(), 0);

  // A connection that ends keeps its logged-in session for a reconnect, which counts the user again.
  a = Admin();
  // The number must be saved before the client is destroyed, since the reconnects below name the
  // session by it.
  const LongWord id = a->SessionID;
  a.reset();
  // The logout above wrote the first such entry, so this waits for the second.
  ASSERT_TRUE(Log.WaitFor("Admin connection closed", 2));
  EXPECT_EQ(Server->Configuration().UserConnectionCount("boss"), 0);
  EXPECT_EQ(Server->GetAdminSessionCount(), 1);
  TRawClient stranger(Engine, Server->AdminListenPort());
  // The attempt differs from the accepted one below in its third argument alone, and knowing the
  // session number is not enough. The refusal must also leave the session in place, because the
  // next client takes it over.
  EXPECT_EQ(stranger.Reconnect(id, true, "elsewhere"), ROVADA_REMOTECONNECT);
  TRawClient back(Engine, Server->AdminListenPort());
  ASSERT_EQ(back.Reconnect(id, true), 0);
  EXPECT_EQ(Server->Configuration().UserConnectionCount("boss"), 1);
  // The resumed session answers an administration request without another login.
  EXPECT_EQ(back.Exchange(REQUEST_GETSERVERNAME, {}), 0);
}

TEST_F(AdminTest, AUserNoLongerAnAdministratorIsRefusedAndUnknownCodesAreInvalid) {
  auto a = Admin();
  // These codes have no meaning on this port. The reply is an error and not a disconnect: the same
  // connection goes on to send further requests.
  EXPECT_EQ(a->Exchange(REQUEST_GETMAINTHREADCACHESIZE, {}), ROVADA_REMOTEINVREQUEST);
  EXPECT_EQ(a->Exchange(REQUEST_OPENCURSOR, {}), ROVADA_REMOTEINVREQUEST);
  // The right is withdrawn in the configuration while the session stays open. The next request is
  // refused, which shows that the right is checked again after the login.
  ASSERT_TRUE(Server->Configuration().ModifyUser("boss", "pw", "", false, 100));
  EXPECT_EQ(a->Exchange(REQUEST_GETUSERNAMES, {}), ROVADA_REMOTENOTADMIN);
}

// ---- Configuration ----

TEST_F(AdminTest, TheConfigurationRoundTripsWithItsTimeoutRaisedToTheMinimum) {
  auto a = Admin();
  const AnsiString temp = Folder("temp");
  // Builds the whole configuration as one request and returns the reply code. The items stand in
  // the order in which REQUEST_GETCONFIG gives them back: the fixed values, the temporary folder,
  // then the two name lists.
  auto modify = [&](Word MaxConnections, Word Timeout, Word Interval, const AnsiString& Temp) {
    TItems items = {ByteItem(1),         WordItem(MaxConnections), WordItem(Timeout), WordItem(Interval),
                    WordItem(600),       WordItem(8),              Temp};
    NameListItems({"127.*", "10.*"}, items);
    NameListItems({"10.0.0.9"}, items);
    return a->Exchange(REQUEST_MODIFYCONFIG, items);
  };
  ASSERT_EQ(modify(7, 30, 15, temp), 0);
  EXPECT_TRUE(DirectoryExists(temp));

  ASSERT_EQ(a->Exchange(REQUEST_GETCONFIG, {}), 0);
  EXPECT_EQ(ReadByte(*a), 1);
  EXPECT_EQ(ReadWord(*a), 7);
  // The request carried a timeout of 30, below the minimum, and it was stored as 60 without an
  // error. The other values come back as sent.
  EXPECT_EQ(ReadWord(*a), 60);
  EXPECT_EQ(ReadWord(*a), 15);
  EXPECT_EQ(ReadWord(*a), 600);
  EXPECT_EQ(ReadWord(*a), 8);
  EXPECT_EQ(a->Packet().ReadReplyText(), temp);
  EXPECT_EQ(ReadNames(*a), (std::vector<AnsiString>{"127.*", "10.*"}));
  EXPECT_EQ(ReadNames(*a), (std::vector<AnsiString>{"10.0.0.9"}));

  // A value the server cannot run with is refused and nothing of the request is stored.
  const AnsiString underAFile = ConfigFile + ".scf/temp";
  struct Case {
    const char* Name;
    Word MaxConnections;
    Word Interval;
    AnsiString Temp;
  };
  const Case bad[] = {
      {"no connections", 0, 15, temp},
      {"no sweep interval", 7, 0, temp},
      {"temp folder that cannot be made", 7, 15, underAFile},
      {"no temp folder", 7, 15, ""},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.Name);
    // These requests carry a timeout of 300, which would be acceptable by itself. Finding 60
    // afterwards shows that a bad value elsewhere keeps the good ones from being stored too.
    EXPECT_EQ(modify(c.MaxConnections, 300, c.Interval, c.Temp), ROVADA_REMOTEUNKNOWN);
    const TConfigSettings now = Server->Configuration().GetConfig();
    EXPECT_EQ(now.MaxConnections, 7);
    EXPECT_EQ(now.ConnectTimeout, 60);
    EXPECT_EQ(now.TempDirectory, temp);
  }
}

// ---- Databases ----

TEST_F(AdminTest, AddingADatabaseRefusesReservedAndUnusableNames) {
  auto a = Admin();
  const AnsiString shop = Folder("shop");
  const AnsiString underAFile = ConfigFile + ".scf/db";
  struct Case {
    const char* Name;
    AnsiString Directory;
    Word Reply;
  };
  // The order matters: "Shop" has to be added before "shop" can be refused as its duplicate.
  // Reserved names and duplicates are matched without regard to case.
  const Case cases[] = {
      {"", shop, ROVADA_REMOTEINVDB},
      {"Memory", shop, ROVADA_REMOTEINVDB},
      {"MEMORY", shop, ROVADA_REMOTEINVDB},
      {"remote_query", shop, ROVADA_REMOTEINVDB},
      {"Remote_Query", shop, ROVADA_REMOTEINVDB},
      {"Broken", underAFile, ROVADA_REMOTEINVDB},
      {"Shop", shop, 0},
      {"shop", shop, ROVADA_REMOTEDUPDB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(a->Exchange(REQUEST_ADDDB, {c.Name, "the shop", c.Directory}), c.Reply);
  }
  // A reserved name is refused before the rest of the request is read.
  EXPECT_EQ(a->Exchange(REQUEST_ADDDB, {"Memory"}), ROVADA_REMOTEINVDB);

  ASSERT_EQ(a->Exchange(REQUEST_GETDBNAMES, {}), 0);
  // One name in the list means that none of the refused requests above left an entry behind.
  EXPECT_EQ(ReadNames(*a), std::vector<AnsiString>{"Shop"});
  ASSERT_EQ(a->Exchange(REQUEST_GETDB, {"Shop"}), 0);
  EXPECT_EQ(a->Packet().ReadReplyText(), "the shop");
  // The folder is kept with backslashes, as the engine writes paths.
  EXPECT_EQ(a->Packet().ReadReplyText(), SlashesToBackslashes(shop));
  EXPECT_EQ(a->Exchange(REQUEST_MODIFYDB, {"Shop", "renamed", shop}), 0);
  EXPECT_EQ(a->Exchange(REQUEST_MODIFYDB, {"Stock", "", shop}), ROVADA_REMOTENODB);
  EXPECT_EQ(a->Exchange(REQUEST_MODIFYDB, {"Shop", "", underAFile}), ROVADA_REMOTEINVDB);

  // Its users and their rights.
  EXPECT_EQ(a->Exchange(REQUEST_ADDDBUSER, {"Shop", "", IntegerItem(1)}), ROVADA_REMOTEINVDBUSER);
  EXPECT_EQ(a->Exchange(REQUEST_ADDDBUSER, {"Stock", "guest", IntegerItem(1)}), ROVADA_REMOTENODB);
  EXPECT_EQ(a->Exchange(REQUEST_ADDDBUSER, {"Shop", "guest", IntegerItem(0x13)}), 0);
  EXPECT_EQ(a->Exchange(REQUEST_ADDDBUSER, {"Shop", "guest", IntegerItem(1)}), ROVADA_REMOTEDUPDBUSER);
  ASSERT_EQ(a->Exchange(REQUEST_GETDBUSERNAMES, {"Shop"}), 0);
  const auto users = ReadNames(*a);
  // The test looks for "guest" in the list and does not compare the whole list, so other users may
  // be present.
  EXPECT_NE(std::find(users.begin(), users.end(), "guest"), users.end());
  // The new rights replace the old ones and are not merged with them: 0x13 combined with 0x7 would
  // read back as 0x17, while 0x7 is expected.
  EXPECT_EQ(a->Exchange(REQUEST_MODIFYDBUSER, {"Shop", "guest", IntegerItem(0x7)}), 0);
  ASSERT_EQ(a->Exchange(REQUEST_GETDBUSER, {"Shop", "guest"}), 0);
  EXPECT_EQ(a->Packet().ReadReplyInteger(), 0x7);
  EXPECT_EQ(Server->Configuration().GetDatabaseRights("guest", "Shop"), 0x7u);
  EXPECT_EQ(a->Exchange(REQUEST_DELETEDBUSER, {"Shop", "guest"}), 0);
  EXPECT_EQ(a->Exchange(REQUEST_GETDBUSER, {"Shop", "guest"}), ROVADA_REMOTENODBUSER);
  EXPECT_EQ(a->Exchange(REQUEST_MODIFYDBUSER, {"Shop", "guest", IntegerItem(1)}), ROVADA_REMOTENODBUSER);

  EXPECT_EQ(a->Exchange(REQUEST_DELETEDB, {"Shop"}), 0);
  EXPECT_EQ(a->Exchange(REQUEST_GETDB, {"Shop"}), ROVADA_REMOTENODB);
  // Deleting a database that is already gone is an error, not a silent success.
  EXPECT_EQ(a->Exchange(REQUEST_DELETEDB, {"Shop"}), ROVADA_REMOTENODB);
}

// ---- Users, procedures, events ----

TEST_F(AdminTest, UsersAreAddedListedChangedAndRemoved) {
  auto a = Admin();
  EXPECT_EQ(a->Exchange(REQUEST_ADDUSER, {"", "x", "", ByteItem(0), WordItem(3)}), ROVADA_REMOTEINVUSER);
  EXPECT_EQ(a->Exchange(REQUEST_ADDUSER, {"clerk", "x", "counter", ByteItem(0), WordItem(3)}), 0);
  // User names are compared without regard to case, so "Clerk" collides with the "clerk" just
  // added.
  EXPECT_EQ(a->Exchange(REQUEST_ADDUSER, {"Clerk", "y", "", ByteItem(0), WordItem(3)}), ROVADA_REMOTEDUPUSER);
  ASSERT_EQ(a->Exchange(REQUEST_GETUSERNAMES, {}), 0);
  const auto names = ReadNames(*a);
  EXPECT_NE(std::find(names.begin(), names.end(), "clerk"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "guest"), names.end());

  EXPECT_EQ(a->Exchange(REQUEST_MODIFYUSER, {"clerk", "z", "desk", ByteItem(1), WordItem(4)}), 0);
  EXPECT_EQ(a->Exchange(REQUEST_MODIFYUSER, {"nobody", "z", "", ByteItem(0), WordItem(4)}), ROVADA_REMOTENOUSER);
  ASSERT_EQ(a->Exchange(REQUEST_GETUSER, {"clerk"}), 0);
  // The reply leaves out the name that was asked for and starts with the password. All four values
  // are those of the modify request, none from the original add.
  EXPECT_EQ(a->Packet().ReadReplyText(), "z");
  EXPECT_EQ(a->Packet().ReadReplyText(), "desk");
  EXPECT_EQ(ReadByte(*a), 1);
  EXPECT_EQ(ReadWord(*a), 4);

  EXPECT_EQ(a->Exchange(REQUEST_DELETEUSER, {"clerk"}), 0);
  EXPECT_EQ(a->Exchange(REQUEST_GETUSER, {"clerk"}), ROVADA_REMOTENOUSER);
  EXPECT_EQ(a->Exchange(REQUEST_DELETEUSER, {"clerk"}), ROVADA_REMOTENOUSER);

  // Older clients send no maximum connections: the user gets 100.
  TRawClient old(Engine, Server->AdminListenPort());
  // The lower version given at connect is what lets the server accept the shorter request below,
  // which ends after the administrator flag.
  ASSERT_NE(old.Connect(true, 40800), 0u);
  ASSERT_EQ(old.Login("boss", "pw"), 0);
  EXPECT_EQ(old.Exchange(REQUEST_ADDUSER, {"temp", "t", "", ByteItem(0)}), 0);
  AnsiString password, description;
  // Both variables start with the opposite of what is expected, so a lookup that did not fill them
  // in would fail the checks.
  bool administrator = true;
  Word maxConnections = 0;
  ASSERT_TRUE(Server->Configuration().GetUser("temp", password, description, administrator, maxConnections));
  EXPECT_EQ(maxConnections, 100);
  EXPECT_FALSE(administrator);
}

TEST_F(AdminTest, ProceduresAndTheirUsersAreAddedListedAndRemoved) {
  auto a = Admin();
  // The replies are told apart by number: 11299 for an empty procedure name, 11300 for an unknown
  // procedure and 11301 for a duplicate. For a procedure's users, 11302 answers an empty name,
  // 11303 an unknown user and 11304 a duplicate.
  EXPECT_EQ(a->Exchange(REQUEST_ADDPROC, {"", ""}), 11299);
  EXPECT_EQ(a->Exchange(REQUEST_ADDPROC, {"Reindex", "nightly"}), 0);
  EXPECT_EQ(a->Exchange(REQUEST_ADDPROC, {"reindex", ""}), 11301);
  ASSERT_EQ(a->Exchange(REQUEST_GETPROCNAMES, {}), 0);
  EXPECT_EQ(ReadNames(*a), std::vector<AnsiString>{"Reindex"});
  EXPECT_EQ(a->Exchange(REQUEST_MODIFYPROC, {"Reindex", "weekly"}), 0);
  EXPECT_EQ(a->Exchange(REQUEST_MODIFYPROC, {"Vacuum", ""}), 11300);
  ASSERT_EQ(a->Exchange(REQUEST_GETPROC, {"Reindex"}), 0);
  EXPECT_EQ(a->Packet().ReadReplyText(), "weekly");

  EXPECT_EQ(a->Exchange(REQUEST_ADDPROCUSER, {"Reindex", "", IntegerItem(1)}), 11302);
  EXPECT_EQ(a->Exchange(REQUEST_ADDPROCUSER, {"Vacuum", "guest", IntegerItem(1)}), 11300);
  EXPECT_EQ(a->Exchange(REQUEST_ADDPROCUSER, {"Reindex", "guest", IntegerItem(1)}), 0);
  EXPECT_EQ(a->Exchange(REQUEST_ADDPROCUSER, {"Reindex", "guest", IntegerItem(1)}), 11304);
  EXPECT_TRUE(Server->Configuration().CanExecuteProcedure("guest", "Reindex"));
  ASSERT_EQ(a->Exchange(REQUEST_GETPROCUSERNAMES, {"Reindex"}), 0);
  const auto users = ReadNames(*a);
  EXPECT_NE(std::find(users.begin(), users.end(), "guest"), users.end());
  // Rights of 0 do not remove the user: the lookup below still succeeds and returns 0. It takes
  // the delete request to get 11303.
  EXPECT_EQ(a->Exchange(REQUEST_MODIFYPROCUSER, {"Reindex", "guest", IntegerItem(0)}), 0);
  ASSERT_EQ(a->Exchange(REQUEST_GETPROCUSER, {"Reindex", "guest"}), 0);
  EXPECT_EQ(a->Packet().ReadReplyInteger(), 0);
  EXPECT_EQ(a->Exchange(REQUEST_DELETEPROCUSER, {"Reindex", "guest"}), 0);
  EXPECT_EQ(a->Exchange(REQUEST_GETPROCUSER, {"Reindex", "guest"}), 11303);

  EXPECT_EQ(a->Exchange(REQUEST_DELETEPROC, {"Reindex"}), 0);
  EXPECT_EQ(a->Exchange(REQUEST_GETPROC, {"Reindex"}), 11300);
}

TEST_F(AdminTest, EventsRoundTripTheirDefinitionAndAreRemoved) {
  auto a = Admin();
  // The lengths are given explicitly because the lists contain zero bytes. Built from the literal
  // alone, the string would stop at the first zero and hold one byte instead of seven.
  const std::string days("\1\0\0\1\0\0\0", 7);
  const std::string months("\1\1\1\1\1\1\0\0\0\0\0\1", 12);
  // Holds the items after the event's name, in the order in which REQUEST_GETEVENT returns them.
  auto definition = [&](const char* Description) {
    return TItems{Description,      ByteItem(kEventWeekly), DoubleItem(46000), DoubleItem(46400),
                  DoubleItem(0.25), DoubleItem(0.5),        WordItem(2),       days,
                  ByteItem(33),     ByteItem(2),            months};
  };
  auto request = [&](const char* Name, const char* Description) {
    TItems items = {Name};
    for (const std::string& item : definition(Description)) items.push_back(item);
    return items;
  };
  EXPECT_EQ(a->Exchange(REQUEST_ADDEVENT, request("", "x")), 11305);
  EXPECT_EQ(a->Exchange(REQUEST_ADDEVENT, request("Backup", "the backup")), 0);
  EXPECT_EQ(a->Exchange(REQUEST_ADDEVENT, request("backup", "again")), 11307);
  EXPECT_EQ(a->Exchange(REQUEST_MODIFYEVENT, request("Restore", "x")), 11306);
  EXPECT_EQ(a->Exchange(REQUEST_MODIFYEVENT, request("Backup", "changed")), 0);
  // A day list of the wrong length is an invalid request.
  TItems shortDays = request("Backup", "x");
  // Index 8 is the day list: the name takes index 0, and the list is the eighth item of the
  // definition that follows it.
  shortDays[8] = std::string("\1\1", 2);
  EXPECT_EQ(a->Exchange(REQUEST_MODIFYEVENT, shortDays), ROVADA_REMOTEINVREQUEST);

  ASSERT_EQ(a->Exchange(REQUEST_GETEVENTNAMES, {}), 0);
  EXPECT_EQ(ReadNames(*a), std::vector<AnsiString>{"Backup"});
  ASSERT_EQ(a->Exchange(REQUEST_GETEVENT, {"Backup"}), 0);
  // The description is still that of the last accepted change. The request with the short day list
  // carried "x", so it stored nothing.
  EXPECT_EQ(a->Packet().ReadReplyText(), "changed");
  EXPECT_EQ(ReadByte(*a), kEventWeekly);
  EXPECT_EQ(ReadDouble(*a), 46000);
  EXPECT_EQ(ReadDouble(*a), 46400);
  EXPECT_EQ(ReadDouble(*a), 0.25);
  EXPECT_EQ(ReadDouble(*a), 0.5);
  EXPECT_EQ(ReadWord(*a), 2);
  // The string is given its full size first because the item is copied straight into its memory.
  std::string got(7, '\0');
  EXPECT_EQ(a->Packet().ReadReplyItem(&got[0], 7), 7);
  EXPECT_EQ(got, days);
  EXPECT_EQ(ReadByte(*a), 33);
  EXPECT_EQ(ReadByte(*a), 2);
  got.assign(12, '\0');
  EXPECT_EQ(a->Packet().ReadReplyItem(&got[0], 12), 12);
  EXPECT_EQ(got, months);
  EXPECT_EQ(ReadDouble(*a), 0);  // never run

  EXPECT_EQ(a->Exchange(REQUEST_DELETEEVENT, {"Backup"}), 0);
  EXPECT_EQ(a->Exchange(REQUEST_GETEVENT, {"Backup"}), 11306);
  EXPECT_EQ(a->Exchange(REQUEST_DELETEEVENT, {"Backup"}), 11306);
}

// ---- The server and its sessions ----

TEST_F(AdminTest, TheServerAnswersForItsListenerSessionsAndLog) {
  auto a = Admin();
  auto guest = LoggedInGuest();

  ASSERT_EQ(a->Exchange(REQUEST_GETSESSIONS, {}), 0);
  // The administrator's own session is not counted here, just the guest's.
  EXPECT_EQ(a->Packet().ReadReplyInteger(), 1);
  // Positions start at 1. With one session, 0 lies before the list and 2 after it, and both get a
  // normal reply whose flag is 0.
  for (Integer position : {0, 2}) {
    ASSERT_EQ(a->Exchange(REQUEST_GETSESSIONINFO, {IntegerItem(position)}), 0);
    EXPECT_EQ(ReadByte(*a), 0);
    EXPECT_EQ(a->Packet().NextReplyItemLength(), -1) << "only the flag for position " << position;
  }
  ASSERT_EQ(a->Exchange(REQUEST_GETSESSIONINFO, {IntegerItem(1)}), 0);
  EXPECT_EQ(ReadByte(*a), 1);
  EXPECT_EQ(static_cast<LongWord>(a->Packet().ReadReplyInteger()), guest->SessionID);
  // The two values are read without a check, to reach the user name and address behind them.
  ReadDouble(*a);
  ReadDouble(*a);
  EXPECT_EQ(a->Packet().ReadReplyText(), "guest");
  EXPECT_EQ(a->Packet().ReadReplyText(), "127.0.0.1");

  ASSERT_EQ(a->Exchange(REQUEST_GETMAINPORT, {}), 0);
  EXPECT_EQ(a->Packet().ReadReplyInteger(), Port());
  ASSERT_EQ(a->Exchange(REQUEST_GETUPTIME, {}), 0);
  EXPECT_GE(ReadInt64(*a), 0);
  // This stops the main port alone: the administration connection that asked for it keeps
  // answering. Until the restart the uptime is -1 and no session is connected.
  ASSERT_EQ(a->Exchange(REQUEST_STOPSERVER, {}), 0);
  ASSERT_EQ(a->Exchange(REQUEST_GETUPTIME, {}), 0);
  EXPECT_EQ(ReadInt64(*a), -1);
  ASSERT_EQ(a->Exchange(REQUEST_GETCONNECTEDSESSIONS, {}), 0);
  EXPECT_EQ(a->Packet().ReadReplyInteger(), 0);
  ASSERT_EQ(a->Exchange(REQUEST_STARTSERVER, {}), 0);
  EXPECT_FALSE(Server->Stopped());

  ASSERT_EQ(a->Exchange(REQUEST_GETMEMORYUSAGE, {}), 0);
  EXPECT_EQ(ReadDouble(*a), 0);
  ASSERT_EQ(a->Exchange(REQUEST_GETDATETIME, {}), 0);
  // The server takes its time from the test's clock, which stands still unless moved, so the
  // values can be compared for equality.
  EXPECT_EQ(ReadDouble(*a), Clock.Now());
  ASSERT_EQ(a->Exchange(REQUEST_GETLOGCOUNT, {}), 0);
  a->Packet().ReadReplyInteger();
  ASSERT_EQ(a->Exchange(REQUEST_GETLOGRECORD, {IntegerItem(1)}), 0);
  TServerLogRecord record;
  // The literal pins the size of the record on the wire, independently of the size of the type it
  // is read into.
  EXPECT_EQ(a->Packet().ReadReplyItem(record.data(), static_cast<Integer>(record.size())), 416);
}

// A main-port request that holds its thread until the test lets it go, then uses its session.
class AdminSessionEndTest : public AdminTest {
 protected:
  // The code has no handler until SetUp registers one for it.
  static constexpr Word kHoldRequest = 9990;
  void SetUp() override {
    // The base goes first because it creates the server whose request table is extended here.
    AdminTest::SetUp();
    Server->MainRequests().Add(kHoldRequest, [this](TServerThread& Thread) {
      // This runs on the server's thread for the guest. Reporting the entry before waiting lets
      // the test act while the request is in progress. A promise can be fulfilled once, so one
      // pair of promises serves one request.
      Entered.set_value();
      Release.get_future().wait();
      TServerSession* session = Thread.ServerSession();
      // Looked at after the test has ended the session from outside: the session, its data session
      // and its user name must all still be usable by the running request.
      SessionKept = session != nullptr && session->DataSession() != nullptr && session->UserName == "guest";
      ReplyEmpty(Thread);
      return true;
    });
  }
  std::promise<void> Entered;
  std::promise<void> Release;
  // Atomic because the server's thread writes it and the test's thread reads it.
  std::atomic<bool> SessionKept{false};
};

TEST_F(AdminSessionEndTest, ASessionEndedDuringALongRequestIsLetGoByItsOwnThreadAfterIt) {
  struct Case {
    const char* Name;
    Word Code;
    Integer SessionsAfter;  // a disconnected session with a user stays for a reconnect
  };
  const Case cases[] = {{"remove", REQUEST_REMOVESESSION, 0}, {"disconnect", REQUEST_DISCONNECTSESSION, 1}};
  size_t closed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The promises of the previous case are used up, and setting or waiting on them again would
    // throw, so each case gets new ones.
    Entered = {};
    Release = {};
    SessionKept = false;
    // Whatever the last case left registered goes first.
    while (Server->GetSessionCount() > 0) {
      TServerSessionInfo info;
      // The first position is asked for every time, since the next session moves up once one is
      // removed.
      ASSERT_TRUE(Server->GetSessionInfo(1, info));
      Server->RemoveSessionByID(info.SessionID);
    }
    auto admin = Admin();
    auto guest = LoggedInGuest();
    // Sent without waiting for a reply, which cannot come before Release is set; an exchange would
    // block the test for good.
    guest->Send(kHoldRequest, {});
    // Without this wait the session might be ended before its request had begun, and the case
    // would test nothing.
    Entered.get_future().wait();

    ASSERT_EQ(admin->Exchange(c.Code, {IntegerItem(static_cast<Integer>(guest->SessionID))}), 0);
    // The flag says that the session was found. The administrator gets this answer at once, while
    // the guest's thread is still held.
    EXPECT_EQ(ReadByte(*admin), 1);
    // Still registered while its request runs.
    EXPECT_EQ(Server->GetSessionCount(), 1);
    Release.set_value();
    EXPECT_TRUE(guest->ClosedByServer());
    // Each case closes one main-port connection, so the first waits for one entry and the second
    // for two. After it the guest's thread is done and the results below are settled.
    ASSERT_TRUE(Log.WaitFor("Connection closed", ++closed));
    EXPECT_TRUE(SessionKept);
    // Removal leaves 0 sessions and disconnection 1, but in both cases nobody is connected and the
    // user's connection count is back to 0.
    EXPECT_EQ(Server->GetSessionCount(), c.SessionsAfter);
    EXPECT_EQ(Server->GetConnectedCount(), 0);
    EXPECT_EQ(Server->Configuration().UserConnectionCount("guest"), 0);

    // An unknown session number is no error: the reply code is 0 and the flag says that nothing
    // was found.
    ASSERT_EQ(admin->Exchange(c.Code, {IntegerItem(12345)}), 0);
    EXPECT_EQ(ReadByte(*admin), 0);
  }
}

}  // namespace
