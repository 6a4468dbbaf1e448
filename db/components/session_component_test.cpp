/*
 * Checks the session component against a live engine: when settings take effect, who may have
 * which name, how databases are opened, shared and let go, and what a failing activation or
 * deactivation leaves behind. Tests of the shared behaviour use the default session that Session()
 * returns, and those that need a name, an owner or a remote type of their own build further
 * sessions. Refusals are compared by their exact text through ErrorOf, and effects are read from
 * the core session or the database components. Steps within a test build on each other, so their
 * order matters.
 */
#include "db/components/session_component.h"

#include <gtest/gtest.h>

#include <vector>

#include "db/components/component_test_fixture.h"
#include "db/components/database_component.h"
#include "db/engine/engine_exception.h"
#include "platform/data/db_errors.h"

namespace {

using SessionComponentTest = ComponentTest;

TEST_F(SessionComponentTest, PasswordsNeedAnActiveSessionAndThenReachItsCore) {
  EXPECT_EQ("Cannot perform this operation on an inactive session", ErrorOf([] { Session()->AddPassword("9462"); }));
  EXPECT_EQ("Cannot perform this operation on an inactive session", ErrorOf([] { Session()->RemoveAllPasswords(); }));
  // A dataset opening its database activates the session.
  Session()->OpenDatabase("Memory");
  Session()->AddPassword("9462");
  // The core session is asked, not the component, so this proves the password was handed on.
  EXPECT_TRUE(Session()->Core()->PasswordExists("9462"));
  // A password cut to the engine's length could open a table under another one: refused.
  EXPECT_EQ("Password cannot be longer than 255 characters",
            ErrorOf([] { Session()->AddPassword(AnsiString(256, 'p')); }));
  Session()->RemovePassword("9462");
  EXPECT_FALSE(Session()->Core()->PasswordExists("9462"));
}

TEST_F(SessionComponentTest, ValueRulesOfTheSettingsAndLiveSettingsReachTheCore) {
  TROVADASession session(nullptr);
  session.SetSessionName("Work");
  session.SetRemoteTimeout(10);
  EXPECT_EQ(60, session.RemoteTimeout());
  session.SetRemotePingInterval(0);
  EXPECT_EQ(30, session.RemotePingInterval());
  // Out of range is treated in two ways: the timeouts are raised to their minimum (10 becomes 60,
  // 0 becomes 30), while 101 steps are ignored and the default 20 stays.
  session.SetProgressSteps(101);
  EXPECT_EQ(20, session.ProgressSteps());
  // Set while there is no core session yet; the check after activation shows that the stored value
  // is handed over then.
  session.SetLockRetryCount(3);
  // The channel is TLS unless asked otherwise, and the plain protocol has no built-in key.
  EXPECT_FALSE(session.RemotePlainProtocol());
  EXPECT_EQ("", session.RemoteEncryptionPassword());

  session.SetActive(true);
  ASSERT_NE(nullptr, session.Core());
  EXPECT_EQ(3, session.Core()->LockRetryCount());
  // Position 0 means the core's name starts with the session name and an underscore; what follows
  // is left open.
  EXPECT_EQ(0u, session.Core()->Name.find("Work_"));
  EXPECT_TRUE(Session()->Active()) << "activating a session activates the default one";
  // From here on the core session exists, so a changed setting has to show in it without another
  // activation.
  session.SetProgressSteps(50);
  EXPECT_EQ(50, session.Core()->ProgressSteps());
  session.SetLockProtocol(lpOptimistic);
  EXPECT_EQ(lpOptimistic, session.Core()->LockProtocol());
  EXPECT_EQ("Cannot perform this operation on an active session", ErrorOf([&] { session.SetRemoteHost("db"); }));
  EXPECT_EQ("Cannot perform this operation on an active session", ErrorOf([&] { session.SetRemoteCAFile("ca.pem"); }));
  EXPECT_EQ("Cannot perform this operation on an active session",
            ErrorOf([&] { session.SetRemotePlainProtocol(true); }));
  EXPECT_EQ("Cannot perform this operation on an active session", ErrorOf([&] { session.SetSessionName("X"); }));
}

TEST_F(SessionComponentTest, TwoSessionsCannotShareANameInAnyLetterCase) {
  TROVADASession a(nullptr), b(nullptr);
  a.SetSessionName("a");
  // Names are compared without case. The refusal comes before the name is taken, so b stays
  // nameless and its activation fails for that reason.
  EXPECT_EQ("Session name 'A' already exists", ErrorOf([&] { b.SetSessionName("A"); }));
  EXPECT_EQ("", b.SessionName());
  EXPECT_EQ("Session name is missing", ErrorOf([&] { b.SetActive(true); }));
  EXPECT_FALSE(b.Active());
}

TEST_F(SessionComponentTest, AnAutomaticNameFollowsTheComponentNameAndBindsTheOwnersDatabases) {
  TComponent module(nullptr);
  auto* session = new TROVADASession(&module);
  session->SetName("Session1");
  // Made before the session turns automatic, so it starts on the default session and must be moved
  // over by the switch.
  auto* early = new TROVADADatabase(&module);
  EXPECT_EQ("Default", early->SessionName());
  session->SetAutoSessionName(true);
  EXPECT_EQ("Session1_1", session->SessionName());
  EXPECT_FALSE(session->IsSessionNameStored());
  EXPECT_EQ("Session1_1", early->SessionName());
  EXPECT_EQ(session, early->Session());
  // Renaming the component rebuilds the name but keeps the number 1, and the databases bound to
  // the old name have to follow.
  session->SetName("Main");
  EXPECT_EQ("Main_1", session->SessionName());
  EXPECT_EQ("Main_1", early->SessionName());
  // A database made after the switch finds the owner's automatic session by itself, with no name
  // set.
  auto* late = new TROVADADatabase(&module);
  EXPECT_EQ(session, late->Session());
  EXPECT_EQ("Cannot perform this operation on the active auto-session",
            ErrorOf([&] { session->SetSessionName("Mine"); }));
  EXPECT_EQ("This auto-session already exists", ErrorOf([&] { new TROVADASession(&module); }));

  // The rule from the other side: with two ordinary sessions under one owner, neither may become
  // automatic.
  TComponent other(nullptr);
  new TROVADASession(&other);
  auto* second = new TROVADASession(&other);
  EXPECT_EQ("The active auto-session can be the only active session",
            ErrorOf([&] { second->SetAutoSessionName(true); }));
}

TEST_F(SessionComponentTest, ADatabaseNamedByAPathGetsATemporaryDatabaseThatGoesAtItsLastClose) {
  TROVADASession* session = Session();
  // Must come before the open: the session copies the value into the temporary database when it
  // makes it, and with the default the database would outlive its last close.
  session->SetKeepConnections(false);
  TROVADADatabase* database = session->OpenDatabase(folder);
  EXPECT_TRUE(database->Temporary());
  EXPECT_EQ(folder, database->DatabaseName());
  EXPECT_EQ(folder, database->Directory());
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(folder + "\\", database->DataDirectory()->DirectoryPath());
  // A second dataset of the same database shares it.
  EXPECT_EQ(database, session->OpenDatabase(folder));
  // Two opens counted two uses. This close takes the count from 2 to 1, so the database is still
  // found; the next one reaches 0 and frees it.
  session->CloseDatabase(database);
  EXPECT_EQ(database, session->FindDatabase(folder));
  session->CloseDatabase(database);
  EXPECT_EQ(nullptr, session->FindDatabase(folder));
  EXPECT_EQ(0, session->DatabaseCount());
}

TEST_F(SessionComponentTest, TheInMemoryDatabaseHasNoFolder) {
  TROVADADatabase* database = Session()->OpenDatabase("Memory");
  EXPECT_EQ("", database->Directory());
  EXPECT_TRUE(database->DataDirectory()->IsMemoryDatabase());
  // KeepConnections is on by default: the database stays after its last use.
  Session()->CloseDatabase(database);
  EXPECT_TRUE(database->Connected());
}

TEST_F(SessionComponentTest, AFailedOpenLeavesNoTemporaryDatabaseBehind) {
  // A name the engine cannot keep fails after the temporary database was made for it.
  const AnsiString tooLong = "C:\\" + AnsiString(300, 'n');
  // The name has 3 + 300 = 303 characters, over the limit of 255.
  EXPECT_EQ("DatabaseName cannot be longer than 255 characters", ErrorOf([&] { Session()->OpenDatabase(tooLong); }));
  EXPECT_EQ(0, Session()->DatabaseCount());
  // The list of databases and the list of owned components are separate, so the temporary one must
  // be gone from both.
  EXPECT_EQ(0, Session()->ComponentCount());
}

TEST_F(SessionComponentTest, DeactivationClosesApplicationDatabasesFreesTemporaryOnesThenShutsDown) {
  // No session name is set, so it belongs to the default session although that session does not
  // own it.
  TROVADADatabase own(nullptr);
  own.SetDatabaseName("Own");
  own.SetDirectory(folder);
  own.SetConnected(true);
  TROVADADatabase* temporary = Session()->OpenDatabase("Memory");
  ASSERT_TRUE(temporary->Temporary());
  std::vector<AnsiString> log;
  // The handler records what it sees at the moment of the call, so the log proves that both
  // databases were dealt with before OnShutdown.
  Session()->OnShutdown = [&](TObject*) {
    log.push_back(own.Connected() ? "shutdown before close" : "shutdown");
    log.push_back(Session()->FindDatabase("Memory") == nullptr ? "temporary gone" : "temporary kept");
  };
  Session()->SetActive(false);
  EXPECT_EQ(log, (std::vector<AnsiString>{"shutdown", "temporary gone"}));
  // An application database is closed but not detached, so it can connect again through the same
  // session.
  EXPECT_EQ(Session(), own.Session());
}

TEST_F(SessionComponentTest, AFailingDisconnectStillClosesTheOtherDatabasesOfTheDeactivatingSession) {
  // Databases close last to first, so the second one's handler raises before the first is reached.
  TROVADADatabase first(nullptr);
  first.SetDatabaseName("First");
  first.SetDirectory(folder);
  TROVADADatabase second(nullptr);
  second.SetDatabaseName("Second");
  second.SetDirectory(folder);
  first.SetConnected(true);
  second.SetConnected(true);
  struct TCase {
    const char* Name;
    bool RaiseBefore;         // BeforeDisconnect raises: the database stays connected
    bool SessionStaysActive;  // its core session must then stay alive
  };
  // Raising after the disconnect leaves the second database closed and lets the session go down;
  // raising before it keeps the database connected, and with it the core session it still uses.
  for (const TCase& c : {TCase{"after the disconnect", false, false}, TCase{"refusing it", true, true}}) {
    SCOPED_TRACE(c.Name);
    Session()->SetActive(true);
    first.SetConnected(true);
    second.SetConnected(true);
    bool raise = true;
    // The flag is captured by reference, so clearing it later disarms the handler without taking
    // it off.
    auto fail = [&](TObject*) {
      if (raise) throw EDatabaseError("disconnect failed");
    };
    // Both events are assigned in each round, so the handler of the first case cannot fire in the
    // second.
    second.BeforeDisconnect = c.RaiseBefore ? TNotifyEvent(fail) : TNotifyEvent();
    second.AfterDisconnect = c.RaiseBefore ? TNotifyEvent() : TNotifyEvent(fail);
    EXPECT_THROW(Session()->SetActive(false), EDatabaseError);
    EXPECT_FALSE(first.Connected());
    EXPECT_EQ(second.Connected(), c.RaiseBefore);
    EXPECT_EQ(Session()->Active(), c.SessionStaysActive);
    // With the handler disarmed, a second try has to finish what the first could not.
    raise = false;
    Session()->SetActive(false);
    EXPECT_FALSE(Session()->Active());
    EXPECT_FALSE(second.Connected());
  }
}

TEST_F(SessionComponentTest, ARemoteSessionStartsNeitherInAServerEngineNorWithoutAServer) {
  TROVADASession remote(nullptr);
  remote.SetSessionName("Remote");
  remote.SetSessionType(stRemote);
  Engine()->SetEngineType(etServer);
  EXPECT_EQ("Cannot activate a remote session with the server engine", ErrorOf([&] { remote.SetActive(true); }));
  Engine()->SetEngineType(etClient);
  // Counted while the default session is still down, which is why one more is expected at the end.
  const Integer coreSessions = Engine()->Core()->SessionCount();
  try {
    remote.SetActive(true);
    // FAIL returns from the test instead of throwing, so the catch below cannot swallow it.
    FAIL() << "nothing raised";
  } catch (const EROVADAEngineError& e) {
    EXPECT_EQ(11280, e.ErrorCode());
  }
  EXPECT_FALSE(remote.Active());
  // The default session came up on the way; the remote one's core session is gone again.
  EXPECT_EQ(coreSessions + 1, Engine()->Core()->SessionCount());
}

TEST_F(SessionComponentTest, APasswordRequestGoesToOnPasswordAndWithoutItStopsAsking) {
  TROVADASession* session = Session();
  session->SetActive(true);
  // With no handler the answer is false, which tells the core to stop asking.
  EXPECT_FALSE(session->Core()->DoPassword());
  int asked = 0;
  // The sender is the component, not the core session. Setting carryOn makes DoPassword return
  // true once the password has been added.
  session->OnPassword = [&](TObject* sender, bool& carryOn) {
    ++asked;
    static_cast<TROVADASession*>(sender)->AddPassword("9462");
    carryOn = true;
  };
  EXPECT_TRUE(session->Core()->DoPassword());
  EXPECT_EQ(1, asked);
  EXPECT_TRUE(session->Core()->PasswordExists("9462"));
}

}  // namespace
