/*
 * Drives a real TDataServer over loopback connections and checks what clients, the registry, the
 * log and the scheduled events show of it. Fixtures make the server with a clock that the tests
 * move by hand, so uptime, sweeps and event checks run at chosen moments instead of by timer. Raw
 * clients connect, log in and drop their connections. The server reacts on its own threads, so a
 * test first waits for a log entry, a closed connection or the end of the event threads and only
 * then reads counts. Whether an event is due is tested as a plain function, and its starts through
 * a hook in the engine.
 */
#include "db/server/data_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/configuration.h"
#include "db/server/server_session.h"
#include "db/server/server_test_support.h"
#include "platform/mailnet/testing/test_server_support.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace server_test;

// Covers trimming, the default name, and an extension that is replaced only when it is .scf in
// some case: "server.SCF" becomes "server.scf", while "server.cfg" keeps its own and becomes
// "server.cfg.scf".
TEST(ServerConfigFileNameTest, TheNameGetsTheConfigurationExtensionOnce) {
  const struct {
    const char* Given;
    const char* Expected;
  } cases[] = {
      {"", "riruve.scf"},        {"   ", "riruve.scf"},          {" server ", "server.scf"},
      {"server.cfg", "server.cfg.scf"}, {"server.SCF", "server.scf"}, {"conf.d/server", "conf.d/server.scf"},
      {"server.scf", "server.scf"},
  };
  for (const auto& c : cases) EXPECT_EQ(ServerConfigFileName(c.Given), c.Expected) << c.Given;
}

// Adds to the shared fixture a way to leave a registered session without a connection and a way to
// read the registry in its order.
class DataServerTest : public ServerFixture {
 protected:
  // A logged-in client whose connection is then dropped; returns its session number once the server has
  // taken the session back.
  LongWord DetachedSession() {
    // Counted before the client exists, so that the wait below needs one more entry and is not
    // satisfied by an earlier connection's.
    const size_t closed = Log.WithMessage("Connection closed").size();
    LongWord id = 0;
    {
      // The inner scope ends the connection: the client's destructor runs before the wait, while
      // the session number outlives it.
      TRawClient c(Engine, Port());
      id = c.Connect();
      EXPECT_EQ(c.Login(), 0);
    }
    EXPECT_TRUE(Log.WaitFor("Connection closed", closed + 1));
    return id;
  }

  // The session numbers in registration order. Positions start at 1, and the first one past the
  // end answers false, which ends the loop; an empty registry gives an empty vector.
  std::vector<LongWord> Registered() {
    std::vector<LongWord> ids;
    TServerSessionInfo info;
    for (Integer n = 1; Server->GetSessionInfo(n, info); ++n) ids.push_back(info.SessionID);
    return ids;
  }
};

TEST_F(DataServerTest, ListenersLogTheirStartAndStopAndUptimeCountsWholeSeconds) {
  MakeServer(false);
  EXPECT_TRUE(Server->Stopped());
  EXPECT_EQ(Server->GetUptime(), -1);
  Server->StartAdminServer();
  Server->StartServer();
  EXPECT_GT(Server->MainListenPort(), 0);
  EXPECT_GT(Server->AdminListenPort(), 0);
  Server->StartServer();  // already running: nothing happens
  // Asked for port 0, each names the port the system gave it.
  const std::string main = std::to_string(Server->MainListenPort());
  // Both ports are read while the listeners run: a stopped listener reports 0, yet the entries for
  // the stop are expected to name the old port.
  const std::string admin = std::to_string(Server->AdminListenPort());
  // Exactly one entry also shows that the second StartServer call logged no start.
  EXPECT_EQ(Log.WithMessage("Starting server on address 127.0.0.1 and port " + main).size(), 1u);
  EXPECT_EQ(Log.WithMessage("Starting admin server on address 127.0.0.1 and port " + admin).size(), 1u);
  // The fraction is there to tell cutting from rounding: 90.6 seconds must give 90, and a day
  // later 86490.6 must give 86490.
  Clock.AddSeconds(90.6);
  EXPECT_EQ(Server->GetUptime(), 90);
  Clock.AddSeconds(86400);
  EXPECT_EQ(Server->GetUptime(), 86490);
  Server->StopServer();
  EXPECT_TRUE(Server->Stopped());
  EXPECT_EQ(Server->GetUptime(), -1);
  EXPECT_EQ(Server->MainListenPort(), 0);
  Server->StopAdminServer();
  std::vector<TLogRecord> stop = Log.WithMessage("Stopping server on address 127.0.0.1 and port " + main);
  ASSERT_EQ(stop.size(), 1u);
  EXPECT_EQ(stop[0].Category, kLogStop);
  EXPECT_EQ(stop[0].EventType, kLogInformation);
  EXPECT_EQ(Log.WithMessage("Stopping admin server on address 127.0.0.1 and port " + admin).size(), 1u);
}

TEST_F(DataServerTest, AListenerThatCannotStartIsLoggedAndRaised) {
  MakeServer();
  TEngineServerSettings settings;
  settings.MainAddress = "127.0.0.1";
  settings.MainPort = Port();  // taken by the first server
  // A server loads its configuration when made and saves it when freed, so the second one gets a
  // file name of its own.
  settings.ConfigurationFileName = ConfigFile + "_second";
  TDataServer second(Engine, settings, Options);
  EXPECT_THROW(second.StartServer(), Exception);
  EXPECT_TRUE(second.Stopped());
  // Only the start of the message is compared, since the text in the brackets is the reason of the
  // failure and depends on the system. rfind with position 0 matches at the beginning or not at
  // all.
  bool logged = false;
  for (const TLogRecord& r : Log.Records())
    logged |= r.Message.rfind("Internal error starting server [", 0) == 0 && r.EventType == kLogError;
  EXPECT_TRUE(logged);
  std::remove((ConfigFile + "_second.scf").c_str());
}

// Follows one session through its life: freed without a login, kept after one, released twice,
// taken back by its client and refused to another.
TEST_F(DataServerTest, TheRegistryKeepsLoggedInSessionsOfLostConnectionsAndFreesTheOthers) {
  MakeServer();
  const size_t closed = Log.WithMessage("Connection closed").size();
  {
    TRawClient anonymous(Engine, Port());
    ASSERT_NE(anonymous.Connect(), 0u);
    EXPECT_EQ(Server->GetSessionCount(), 1);
    EXPECT_EQ(Server->GetConnectedCount(), 1);
  }
  ASSERT_TRUE(Log.WaitFor("Connection closed", closed + 1));
  EXPECT_EQ(Server->GetSessionCount(), 0);  // never logged in: freed with its connection

  const LongWord id = DetachedSession();
  EXPECT_EQ(Server->GetSessionCount(), 1);
  EXPECT_EQ(Server->GetConnectedCount(), 0);
  // The user's connection count follows attached sessions, not registered ones: the session is
  // still in the registry, but guest is no longer connected.
  EXPECT_EQ(Server->Configuration().UserConnectionCount("guest"), 0);
  TServerSessionInfo info;
  ASSERT_TRUE(Server->GetSessionInfo(1, info));
  EXPECT_EQ(info.SessionID, id);
  EXPECT_EQ(info.UserName, "guest");
  // A detached session has no current address; the address of its last connection moves to the
  // other field, where the administration can still see it.
  EXPECT_EQ(info.ConnectAddress, "");
  EXPECT_EQ(info.LastConnectAddress, "127.0.0.1");
  EXPECT_FALSE(Server->GetSessionInfo(2, info));

  // Releasing a session that is already detached changes no count.
  EXPECT_TRUE(Server->ReleaseSession(Server->FindSession(id)));
  EXPECT_EQ(Server->GetConnectedCount(), 0);
  EXPECT_EQ(Server->GetSessionCount(), 1);

  // The client comes back: the same session, counted again.
  TRawClient back(Engine, Port());
  ASSERT_EQ(back.Reconnect(id), 0);
  EXPECT_EQ(Server->GetConnectedCount(), 1);
  EXPECT_EQ(Server->Configuration().UserConnectionCount("guest"), 1);
  // The name of the engine session still carries the old number, which shows that the client got
  // its former session back and not a fresh one.
  EXPECT_EQ(Server->FindSession(id)->DataSession()->Name, "guest_" + std::to_string(id));

  // A second client may not take a session its owner still holds.
  TRawClient thief(Engine, Port());
  // The number is right, but the connection of the owner is alive, so the request is refused and
  // the second connection closed.
  EXPECT_EQ(thief.Reconnect(id), ROVADA_REMOTECONNECT);
  EXPECT_TRUE(thief.ClosedByServer());
  EXPECT_EQ(back.Exchange(9999, {}), ROVADA_REMOTEINVREQUEST);  // the owner's connection is still served
}

// A client inside a transaction whose connection the system reports ended, by the end of its stream or by a
// reset, is gone: its session goes at once and takes its transaction along. One without a transaction stays for
// a reconnect, and so does one whose connection this side ended. (The plain protocol leaves a reply unread in
// the socket, so that closing it resets the connection.)
TEST_F(DataServerTest, ASessionInATransactionGoesAtOnceWhenItsClientEndsTheConnection) {
  TEngineServerSettings settings;
  settings.PlainProtocol = true;
  MakeServer(true, settings);
  // The first three ends happen inside a transaction and differ in who ends the connection and
  // how; the last is an end of stream with no transaction open.
  enum TEnd { eEndOfStream, eReset, eThisSide, eNoTransaction };
  const struct {
    TEnd End;
    const char* Name;
    bool Stays;
  } cases[] = {{eEndOfStream, "end of stream", false},
               {eReset, "reset", false},
               {eThisSide, "closed by this side", true},
               {eNoTransaction, "no transaction", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The log is not emptied between the cases, so each one compares with the count at its own
    // start: a session that goes adds 1, one that stays adds 0.
    const size_t removed = Log.WithMessage("Dead session removed").size();
    auto client = std::make_unique<TRawClient>(Engine, Port(), TWire::Plain);
    const LongWord id = client->Connect();
    ASSERT_EQ(client->Login(), 0);
    ASSERT_EQ(client->Exchange(REQUEST_OPENDATADIR, {"Memory", ByteItem(0)}), 0);
    // The reply carries the handle of the opened database, which the SQL and transaction requests
    // below have to name.
    const Integer memory = client->Packet().ReadReplyInteger();
    ASSERT_EQ(client->RunSql(memory, "CREATE TABLE t (Id INTEGER)"), 0);
    if (c.End != eNoTransaction) {
      ASSERT_EQ(client->Exchange(REQUEST_STARTTRANS, {IntegerItem(memory), IntegerItem(0)}), 0);
      ASSERT_EQ(client->RunSql(memory, "INSERT INTO t VALUES (1)"), 0);
    }
    switch (c.End) {
      case eReset:
        client->Send(9999, {});
        // Waiting until the reply has arrived, without reading it, makes sure that data is pending
        // in the socket when it closes; a close with nothing pending would be an ordinary end of
        // stream.
        ASSERT_EQ(client->Socket().WaitReadable(5000), TTcpSocket::srDone);
        client.reset();
        break;
      case eThisSide:
        // The client object stays alive until the end of this pass, so it is the server that ends
        // the connection. That does not count as the client having gone, and the transaction does
        // not cost the session its place.
        ASSERT_TRUE(Server->DisconnectSessionByID(id));
        break;
      default:
        client.reset();
        break;
    }
    ASSERT_TRUE(AllDetached());
    // FindSession is only compared with nullptr here; its pointer must not be followed without the
    // session lock.
    EXPECT_EQ(Server->FindSession(id) != nullptr, c.Stays);
    EXPECT_EQ(Log.WithMessage("Dead session removed").size(), removed + (c.Stays ? 0 : 1));
  }
}

// Two orders of events are possible and both must end alike. Either the server has already
// detached the session, or the old thread still holds it and has to let go first. The counts of 1
// show that the session was neither doubled nor counted twice for its user.
TEST_F(DataServerTest, AReconnectRightAfterTheOldConnectionWentAwayTakesTheSessionOver) {
  MakeServer();
  auto first = std::make_unique<TRawClient>(Engine, Port());
  const LongWord id = first->Connect();
  ASSERT_EQ(first->Login(), 0);
  first.reset();  // whether or not the server has noticed yet, the old peer is gone
  TRawClient second(Engine, Port());
  EXPECT_EQ(second.Reconnect(id), 0);
  EXPECT_EQ(Server->GetSessionCount(), 1);
  EXPECT_EQ(Server->GetConnectedCount(), 1);
  EXPECT_EQ(Server->Configuration().UserConnectionCount("guest"), 1);
}

TEST_F(DataServerTest, RemovingASessionInUseClosesItsConnectionAndItsThreadFreesIt) {
  MakeServer();
  TRawClient c(Engine, Port());
  const LongWord id = c.Connect();
  ASSERT_EQ(c.Login(), 0);
  EXPECT_TRUE(Server->RemoveSession(Server->FindSession(id)));
  EXPECT_TRUE(c.ClosedByServer());
  // RemoveSession answers true as soon as the session is marked and its connection closed. The
  // thread that serves it frees it later, so the counts are only read after this entry.
  ASSERT_TRUE(Log.WaitFor("Connection closed"));
  EXPECT_EQ(Server->GetSessionCount(), 0);
  EXPECT_EQ(Server->GetConnectedCount(), 0);
  EXPECT_EQ(Server->Configuration().UserConnectionCount("guest"), 0);
  EXPECT_FALSE(Server->RemoveSession(nullptr));
}

TEST_F(DataServerTest, TheSweepKeepsTheOldestDetachedSessionsUpToTheLimit) {
  MakeServer();
  SetConfig([](TConfigSettings& S) { S.MaxDeadSessions = 2; });
  const LongWord a = DetachedSession();
  // The steps give the detached sessions different ages: at the sweep a is 20 seconds old, b 10
  // and c 0. With a limit of 2 it is c, the youngest, that goes.
  Clock.AddSeconds(10);
  const LongWord b = DetachedSession();
  Clock.AddSeconds(10);
  const LongWord c = DetachedSession();
  TRawClient live(Engine, Port());
  const LongWord d = live.Connect();
  ASSERT_EQ(live.Login(), 0);
  ASSERT_EQ(Registered(), (std::vector<LongWord>{a, b, c, d}));

  Server->SweepDeadSessions();
  EXPECT_EQ(Registered(), (std::vector<LongWord>{a, b, d}));
  std::vector<TLogRecord> removed = Log.WithMessage("Dead session removed");
  ASSERT_EQ(removed.size(), 1u);
  // The entry describes the freed session, with the user and address it had, although no
  // connection was left to take them from.
  EXPECT_EQ(removed[0].SessionID, c);
  EXPECT_EQ(removed[0].UserName, "guest");
  EXPECT_EQ(removed[0].RemoteAddress, "127.0.0.1");
  EXPECT_EQ(removed[0].EventType, kLogWarning);
  EXPECT_EQ(removed[0].Category, kLogDeadSession);
  // The live one is never swept, however low the limit.
  SetConfig([](TConfigSettings& S) { S.MaxDeadSessions = 0; });
  Server->SweepDeadSessions();
  EXPECT_EQ(Registered(), (std::vector<LongWord>{d}));
}

// Idle time counts in whole seconds and must exceed the limit. Session b starts 1800 seconds after
// a, so each reaches the limit of 3600 in a different step.
TEST_F(DataServerTest, TheSweepFreesSessionsIdleForLongerThanTheExpiration) {
  MakeServer();
  SetConfig([](TConfigSettings& S) { S.DeadSessionExpiration = 3600; });
  const LongWord a = DetachedSession();
  Clock.AddSeconds(1800);
  const LongWord b = DetachedSession();
  const struct {
    double Seconds;  // moved on before the sweep
    std::vector<LongWord> Left;
  } steps[] = {
      {1800.5, {a, b}},  // a idle 3600 whole seconds: not more than the limit
      {1.0, {b}},        // 3601
      {1799.0, {b}},
      {1.0, {}},
  };
  // The steps add up. Session a is idle for 3600.5 seconds at the first sweep and 3601.5 at the
  // second, where it goes. Session b then stands at 1801.5, stays at 3600.5 and goes at 3601.5.
  for (const auto& s : steps) {
    Clock.AddSeconds(s.Seconds);
    Server->SweepDeadSessions();
    EXPECT_EQ(Registered(), s.Left);
  }

  // Without an expiration only the count decides.
  SetConfig([](TConfigSettings& S) { S.DeadSessionExpiration = 0; });
  const LongWord c = DetachedSession();
  Clock.AddSeconds(86400.0 * 30);
  Server->SweepDeadSessions();
  EXPECT_EQ(Registered(), std::vector<LongWord>{c});
}

TEST_F(DataServerTest, SessionNumbersAreNotHandedOutInSequence) {
  MakeServer();
  std::vector<LongWord> ids;
  // The clients are kept so that their connections stay open and the four sessions are registered
  // together; one that never logged in would be freed with its connection.
  std::vector<std::unique_ptr<TRawClient>> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<TRawClient>(Engine, Port()));
    ids.push_back(clients.back()->Connect());
    ASSERT_NE(ids.back(), 0u);
  }
  bool sequential = true;
  // A single pair of neighbouring numbers is allowed by chance; the test fails only when each
  // number is the one before it plus 1.
  for (size_t i = 1; i < ids.size(); ++i) sequential &= ids[i] == ids[i - 1] + 1;
  EXPECT_FALSE(sequential);
}

// ---- Scheduled events ----

TDateTime At(Word Year, Word Month, Word Day, Word Hour, Word Minute = 0) {
  // A TDateTime counts days and holds the time of day as the fraction, so the two parts can be
  // added: 09:00 adds 0.375.
  return EncodeDate(Year, Month, Day) + EncodeTime(Hour, Minute, 0, 0);
}

// An event whose windows are wide open for the dates used here: 2025 and 2026, 08:00 to 18:00, all
// days and months flagged. A case then changes only the field it is about.
TConfigEvent Event(Byte RunType) {
  TConfigEvent e;
  e.RunType = RunType;
  e.StartDate = EncodeDate(2025, 1, 1);
  e.EndDate = EncodeDate(2026, 12, 31);
  e.StartTime = EncodeTime(8, 0, 0, 0);
  e.EndTime = EncodeTime(18, 0, 0, 0);
  e.Interval = 1;
  for (Byte& d : e.Days) d = 1;
  for (Byte& m : e.Months) m = 1;
  return e;
}

TEST(ScheduledEventTest, WhetherAnEventIsDueFollowsItsRunTypeAndWindows) {
  // 2025-12-10 is a Wednesday; 2025-12-26 the last Friday of December.
  const TDateTime wednesday = At(2025, 12, 10, 9);
  struct TCase {
    const char* Name;
    TConfigEvent Event;
    TDateTime Now;
    bool Due;
  };
  std::vector<TCase> cases;
  cases.push_back({"once, never run", Event(kEventOnce), wednesday, true});
  {
    TConfigEvent e = Event(kEventOnce);
    // One unit is one day, so this is the same time on the day before; the hourly cases below
    // divide by 24 to go back by hours.
    e.LastRun = wednesday - 1;
    cases.push_back({"once, run before", e, wednesday, false});
  }
  cases.push_back({"before the time window", Event(kEventOnce), At(2025, 12, 10, 7, 59), false});
  cases.push_back({"after the time window", Event(kEventOnce), At(2025, 12, 10, 18, 1), false});
  cases.push_back({"after the date window", Event(kEventOnce), At(2027, 1, 1, 9), false});
  {
    TConfigEvent e = Event(kEventHourly);
    e.Interval = 2;
    e.LastRun = wednesday - 1.5 / 24;
    // The row takes a copy of the event, so changing e afterwards leaves the rows already added as
    // they were.
    cases.push_back({"hourly, 1 of 2 hours", e, wednesday, false});
    // 2.0 / 24 has no exact binary value, so the difference may miss two hours by a hair; it must
    // still count as two.
    e.LastRun = wednesday - 2.0 / 24;
    cases.push_back({"hourly, 2 of 2 hours", e, wednesday, true});
  }
  {
    TConfigEvent e = Event(kEventDaily);
    e.LastRun = wednesday - 0.9;
    cases.push_back({"daily, less than a day", e, wednesday, false});
    e.LastRun = wednesday - 1;
    cases.push_back({"daily, a day", e, wednesday, true});
  }
  {
    TConfigEvent e = Event(kEventWeekly);
    e.LastRun = wednesday - 6;
    cases.push_back({"weekly, six days", e, wednesday, false});
    e.LastRun = wednesday - 7;
    cases.push_back({"weekly, seven days", e, wednesday, true});
    // Days begins with Sunday at index 0, whereas DayOfWeek below begins with Sunday as 1, which
    // makes Friday 6.
    e.Days[3] = 0;  // Wednesday
    cases.push_back({"weekly, seven days, today not flagged", e, wednesday, false});
  }
  {
    TConfigEvent e = Event(kEventMonthly);
    // Values past 31 choose an occurrence of DayOfWeek instead of a date: 36 is the last in the
    // month, 33 the second. The 26th is the last Friday because 26 + 7 is past the 31st; after the
    // 19th another one follows.
    e.DayOfMonth = 36;
    e.DayOfWeek = 6;  // Friday
    cases.push_back({"last Friday", e, At(2025, 12, 26, 9), true});
    cases.push_back({"a Friday, not the last", e, At(2025, 12, 19, 9), false});
    cases.push_back({"last Friday, outside the time window", e, At(2025, 12, 26, 19), false});
    // Months is indexed from 0, so 11 is December. The flag is set again below, since the
    // remaining rows build on the same event.
    e.Months[11] = 0;
    cases.push_back({"last Friday of a month not flagged", e, At(2025, 12, 26, 9), false});
    e.Months[11] = 1;
    e.DayOfMonth = 33;  // the second
    // The second occurrence of a weekday falls on the 8th to the 14th, so the 12th matches and the
    // 5th does not.
    cases.push_back({"second Friday", e, At(2025, 12, 12, 9), true});
    cases.push_back({"first Friday as the second", e, At(2025, 12, 5, 9), false});
    e.DayOfMonth = 10;
    cases.push_back({"the tenth", e, wednesday, true});
    cases.push_back({"the eleventh", e, wednesday + 1, false});
    // 0 and 37 lie just outside the accepted values, and such an event is never due instead of
    // falling back to some other day.
    e.DayOfMonth = 0;
    cases.push_back({"day 0", e, wednesday, false});
    e.DayOfMonth = 37;
    cases.push_back({"day 37", e, wednesday, false});
  }
  for (const TCase& c : cases) EXPECT_EQ(TDataServer::EventIsDue(c.Event, c.Now), c.Due) << c.Name;
}

// Runs scheduled events for real, each on its own thread, with a hook in place of their work. The
// hook notes the name, raises for the event called "failing" and otherwise reports what Complete
// says.
class ScheduledEventRunTest : public ServerFixture {
 protected:
  void SetUp() override {
    Clock.Set(At(2025, 12, 10, 9));
    Engine.SetServerScheduledEventHook([this](TObject*, const AnsiString& Name, bool& Completed) {
      {
        // Events started by one check can run at the same time, so the list needs a lock. It is
        // released before the hook may raise.
        std::lock_guard<std::mutex> guard(RunsLock);
        Runs.push_back(Name);
      }
      if (Name == "failing") throw Exception("disk full");
      Completed = Complete;
    });
    // The listeners stay off, as event checks need none. The clock and the hook are set
    // beforehand, so the server finds both in place.
    MakeServer(false);
  }
  // One check of the timer, waiting until what it started has ended; the events it ran, sorted.
  std::vector<AnsiString> Check() {
    // No lock is needed here or below: the previous check waited for its threads, and this one
    // reads the list after its own have ended.
    Runs.clear();
    Server->CheckScheduledEvents();
    Server->WaitForScheduledEvents();
    // The threads may finish in any order; sorting makes the result comparable with a fixed list.
    std::sort(Runs.begin(), Runs.end());
    return Runs;
  }

  std::mutex RunsLock;
  std::vector<AnsiString> Runs;  // written by the event threads, read after they ended
  bool Complete = true;
};

TEST_F(ScheduledEventRunTest, DailyEventsStartOncePerDayAndOnceEventsUntilTheyComplete) {
  TConfigEvent daily = Event(kEventDaily);
  // With 0 days asked for between runs, it is the remembered start day that has to hold back a
  // second start on the same day.
  daily.Interval = 0;
  ASSERT_TRUE(Server->Configuration().AddEvent("daily", daily));
  ASSERT_TRUE(Server->Configuration().AddEvent("once", Event(kEventOnce)));
  Complete = false;
  EXPECT_EQ(Check(), (std::vector<AnsiString>{"daily", "once"}));
  Clock.AddSeconds(60);
  EXPECT_EQ(Check(), std::vector<AnsiString>{"once"});  // not completed: it tries again
  // One entry for the run at 09:00 and one for the repeat at 09:01. The daily event did not
  // complete either, yet it was not started again, because its start already used up the day.
  EXPECT_EQ(Log.WithMessage("Scheduled event once did not complete").size(), 2u);
  Complete = true;
  Clock.AddSeconds(60);
  EXPECT_EQ(Check(), std::vector<AnsiString>{"once"});
  EXPECT_EQ(Log.WithMessage("Scheduled event once completed").size(), 1u);
  Clock.AddSeconds(60);
  EXPECT_TRUE(Check().empty());
  Clock.AddSeconds(86400);
  // A day later only the daily event is due; the other one has completed and does not come back.
  EXPECT_EQ(Check(), std::vector<AnsiString>{"daily"});
  Clock.AddSeconds(60);
  EXPECT_TRUE(Check().empty());
  TConfigEvent read;
  ASSERT_TRUE(Server->Configuration().GetEvent("daily", read));
  // The run took place at 09:03, but LastRun holds the start of the time window, 08:00 on that
  // day.
  EXPECT_EQ(read.LastRun, At(2025, 12, 11, 8));  // the scheduled time of the run
  EXPECT_EQ(read.Running, 0);
}

TEST_F(ScheduledEventRunTest, MonthlyEventsStartOnceOnTheirDay) {
  TConfigEvent monthly = Event(kEventMonthly);
  monthly.DayOfMonth = 10;
  ASSERT_TRUE(Server->Configuration().AddEvent("monthly", monthly));
  Complete = false;  // even without a completed run it is not started again that day
  EXPECT_EQ(Check(), std::vector<AnsiString>{"monthly"});
  Clock.AddSeconds(3600);
  EXPECT_TRUE(Check().empty());
  // The next matching day, across the turn of the year and inside the time window, makes the event
  // due again.
  Clock.Set(At(2026, 1, 10, 8, 30));
  EXPECT_EQ(Check(), std::vector<AnsiString>{"monthly"});
}

TEST_F(ScheduledEventRunTest, AnEventThatRaisesIsLoggedAndTheOthersStillRun) {
  ASSERT_TRUE(Server->Configuration().AddEvent("failing", Event(kEventOnce)));
  ASSERT_TRUE(Server->Configuration().AddEvent("next", Event(kEventOnce)));
  EXPECT_EQ(Check(), (std::vector<AnsiString>{"failing", "next"}));
  std::vector<TLogRecord> error = Log.WithMessage("Scheduled event failing error [disk full]");
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0].EventType, kLogError);
  EXPECT_EQ(error[0].Category, kLogScheduledEvent);
  EXPECT_EQ(Log.WithMessage("Scheduled event next started").size(), 1u);
  TConfigEvent read;
  ASSERT_TRUE(Server->Configuration().GetEvent("failing", read));
  EXPECT_EQ(read.Running, 0);
  // A run that raised leaves no trace of a last run, and the running flag above is cleared, so the
  // failure does not block a later start.
  EXPECT_EQ(read.LastRun, 0);
}

TEST_F(ScheduledEventRunTest, ARunningEventIsNotStartedAgain) {
  ASSERT_TRUE(Server->Configuration().AddEvent("hourly", Event(kEventHourly)));
  // The flag is set by hand, with no thread behind it, to show that the mark in the configuration
  // alone prevents a start. Once it is cleared the same event starts at the same clock time, so it
  // was due all along.
  ASSERT_TRUE(Server->Configuration().SetEventRunning("hourly", true));
  EXPECT_TRUE(Check().empty());
  ASSERT_TRUE(Server->Configuration().SetEventRunning("hourly", false));
  EXPECT_EQ(Check(), std::vector<AnsiString>{"hourly"});
}

// ---- The engine's factory ----

TEST_F(DataServerTest, TheEngineMakesItsServerThroughTheInstalledFactory) {
  InstallDataServerFactory();
  TEngineServerSettings settings;
  settings.MainAddress = "127.0.0.1";
  settings.MainPort = 0;
  settings.AdminAddress = "127.0.0.1";
  settings.AdminPort = 0;
  settings.ConfigurationFileName = ConfigFile;
  // Without the plain protocol the first listener to start makes the TLS context, which needs a
  // certificate and its key.
  const auto certificate = TestServerCertificate("localhost");
  settings.CertificateFile = certificate.first;
  settings.PrivateKeyFile = certificate.second;
  Engine.Start("", settings);
  // The engine hands out its server as the base type; the cast shows that the factory really built
  // a TDataServer.
  auto* server = dynamic_cast<TDataServer*>(Engine.Server());
  ASSERT_NE(server, nullptr);
  Engine.StartAdminServer();
  Engine.StartServer();
  EXPECT_FALSE(server->Stopped());
  EXPECT_EQ(server->ConfigFileName(), ConfigFile + ".scf");
  Engine.Stop();
  // Stopping frees the server, so the pointer taken above must not be used from here on.
  EXPECT_EQ(Engine.Server(), nullptr);
  // The factory belongs to the engine class, not to one engine, and would otherwise stay installed
  // for the tests that follow.
  TDataEngine::SetServerFactory(nullptr);
}

}  // namespace
