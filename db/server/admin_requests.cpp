// The administration port: its handshake and the handlers of the administration requests. Every change goes
// through the configuration, which takes its own lock and saves its file after each successful change; the
// session questions go through the server's registry under its session lock.
#include "db/server/admin_requests.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "db/engine/engine_errors.h"
#include "db/remote/remote_requests.h"
#include "db/server/configuration.h"
#include "db/server/data_server.h"
#include "db/server/log_record.h"
#include "db/server/server_session.h"
#include "db/server/session_requests.h"
#include "db/storage/engine_error.h"
#include "db/storage/engine_text.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace {

// The error codes of procedure and event administration.
constexpr Word ROVADA_REMOTEINVPROC = 11299;
constexpr Word ROVADA_REMOTENOPROC = 11300;
constexpr Word ROVADA_REMOTEDUPPROC = 11301;
constexpr Word ROVADA_REMOTEINVPROCUSER = 11302;
constexpr Word ROVADA_REMOTENOPROCUSER = 11303;
constexpr Word ROVADA_REMOTEDUPPROCUSER = 11304;
constexpr Word ROVADA_REMOTEINVEVENT = 11305;
constexpr Word ROVADA_REMOTENOEVENT = 11306;
constexpr Word ROVADA_REMOTEDUPEVENT = 11307;

// Clients from this version send and read a user's maximum connections.
constexpr Int64 kUserMaxConnectionsVersion = 40900;
// A user's maximum connections when an older client adds or changes the user.
constexpr Word kDefaultUserMaxConnections = 100;
// The shortest ConnectTimeout the server runs with, in seconds.
constexpr Word kMinConnectTimeout = 60;
// Paths are longer than names.
constexpr Integer kMaxPathLength = 1024;

// The cast is unchecked, so a caller must already know that the thread holds an administration
// session. Login and Logout are the users here, and both run on a connection that Connect or
// Reconnect has given a session.
TAdminSession* AdminSession(TAdminThread& Thread) { return static_cast<TAdminSession*>(Thread.Session); }

// ---- Errors ----

struct TErrorNames {
  // An empty field means that the error names no such object. An empty User is the exception:
  // RaiseAdminError then puts in the name of the thread's own user.
  AnsiString User;
  AnsiString Database;
  AnsiString Procedure;
  AnsiString Event;
};

TErrorNames UserNamed(const AnsiString& Name) {
  TErrorNames names;
  names.User = Name;
  return names;
}

TErrorNames DatabaseNamed(const AnsiString& Name) {
  TErrorNames names;
  names.Database = Name;
  return names;
}

TErrorNames ProcedureNamed(const AnsiString& Name) {
  TErrorNames names;
  names.Procedure = Name;
  return names;
}

// Fills in what an engine error tells about its surroundings and raises it; control never comes
// back, so callers need no return after it. The exception ends up in Handshake or Administration,
// which turns it into the error reply.
[[noreturn]] void RaiseAdminError(TAdminThread& Thread, Word Code, const TErrorNames& Names = {}) {
  TEngineErrorInfo info;
  info.Code = Code;
  info.ServerName = Thread.Server().Name();
  // An error about a database, such as one raised with DatabaseNamed, leaves User empty and so
  // carries the name of the administrator who asked. An error about a user carries the name from
  // the request instead.
  info.UserName = Names.User.empty() ? Thread.GetUserName() : Names.User;
  info.DatabaseName = Names.Database;
  info.ProcedureName = Names.Procedure;
  info.EventName = Names.Event;
  RaiseEngineError(info);
}

// These refusals have no engine error code, only a text, so they go out as a plain Exception.
// Administration catches everything and answers them in the same way as the coded errors.
[[noreturn]] void RaiseConfigError(const AnsiString& Message) {
  throw Exception("Invalid configuration value: " + Message);
}

// ---- Items ----

TDateTime ReadDateTime(TAdminThread& Thread) {
  // The integer only carries the bit pattern of the date. Copying the bytes restores the value
  // exactly, while a numeric conversion of the integer would give a different date.
  const Int64 bits = Thread.ReadRequestInt64();
  TDateTime value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The counterpart of ReadDateTime: the bytes of the value go out as they lie in memory, with no
// conversion to text or to whole units.
void WriteDateTime(TAdminThread& Thread, TDateTime Value) { Thread.WriteReplyItem(&Value, sizeof Value); }

// A block item of exactly Size bytes into Target; 11308 for any other length.
void ReadFixedBytes(TAdminThread& Thread, Byte* Target, Integer Size) {
  const std::vector<Byte> bytes = Thread.ReadRequestBytes(Size);
  // The length is checked before the copy because Target has room for Size bytes and no more, and
  // a shorter block would leave its tail unset.
  if (static_cast<Integer>(bytes.size()) != Size) RaiseEngineError(ROVADA_REMOTEINVREQUEST);
  std::memcpy(Target, bytes.data(), bytes.size());
}

// A count and that many names. Each name must be in the request, so a large count takes no memory ahead.
std::vector<AnsiString> ReadNameList(TAdminThread& Thread) {
  const Integer count = Thread.ReadRequestInteger();
  // A negative count would otherwise skip the loop and pass for an empty list. A count of 0 is
  // valid and gives an empty list.
  if (count < 0) RaiseEngineError(ROVADA_REMOTEINVREQUEST);
  std::vector<AnsiString> names;
  // Names are kept in the order sent, with duplicates and empty names included; the list is not
  // tidied here.
  for (Integer i = 0; i < count; ++i) names.push_back(Thread.ReadRequestText());
  return names;
}

// Writes the form that ReadNameList reads: the two names A and B go out as the integer 2 followed
// by two texts, and an empty list as the integer 0 alone.
void WriteNameList(TAdminThread& Thread, const std::vector<AnsiString>& Names) {
  Thread.WriteReplyInteger(static_cast<Integer>(Names.size()));
  for (const AnsiString& name : Names) Thread.WriteReplyText(name);
}

void WriteNameList(TAdminThread& Thread, const TStrings& Names) {
  Thread.WriteReplyInteger(Names.Count());
  for (Integer i = 0; i < Names.Count(); ++i) Thread.WriteReplyText(Names[i]);
}

// A reply of the items that Write adds.
template <typename TWrite>
void Reply(TAdminThread& Thread, TWrite Write) {
  // The four steps must stay in this order, with the items between begin and finish. Handlers
  // fetch their values before calling this, so a failed lookup raises while no reply has been
  // started; an exception out of Write would skip FinishReply.
  Thread.SetReplyCode(0);
  Thread.BeginReply();
  Write();
  Thread.FinishReply();
}

// The lambda holds references to the arguments, which is enough because Reply runs it before
// returning.
void ReplyNames(TAdminThread& Thread, const TStrings& Names) {
  Reply(Thread, [&] { WriteNameList(Thread, Names); });
}

// ---- Handshake ----

bool Connect(TAdminThread& Thread) {
  // A connect has no earlier session to name, so null goes where Reconnect passes the address of
  // its session ID.
  if (!ReadConnectItems(Thread, nullptr)) return false;
  // The whole-number division leaves the major version: 40900 gives 4 and passes, 39999 gives 3
  // and 50000 gives 5, and both of those are refused. The accepted range is therefore 40000 to
  // 49999.
  if (Thread.ClientVersion / 10000 != 4) {
    return RefuseRequest(Thread, ROVADA_REMOTEVERSION, kLogMaxConnections,
                         "Connection rejected, incorrect client version");
  }
  // Passwords travel on this port: it is enciphered whatever the server's setting for the main port.
  if (!Thread.IsEncrypted) {
    return RefuseRequest(Thread, ROVADA_REMOTEENCRYPTREQ, kLogMaxConnections,
                         "Admin connection rejected, encrypted connection required");
  }
  // Both ways onto the port, Connect and Reconnect, ask this of the configuration at the time of
  // the request, so a changed address list also applies to a client that comes back to an old
  // session.
  if (!Thread.Server().Configuration().IsAddressAllowed(Thread.RemoteAddress)) {
    return RefuseRequest(Thread, ROVADA_REMOTEADDRESSBLOCK, kLogAddressBlocked,
                         "Admin connection rejected, address is blocked");
  }
  // The session is created only after every check has passed, so a refused connection leaves
  // nothing in the registry to remove.
  TAdminSession* session = Thread.Server().AddAdminSession(Thread);
  Thread.WriteLog(kLogInformation, kLogConnect, "Admin connection accepted");
  // The reply carries the session ID because the client must send it back if it later wants to
  // reconnect to this session.
  ReplyConnectAccepted(Thread, session->SessionID());
  return true;
}

// Joins a new connection to a session that already exists. The checks run from the connection
// itself to the session and then to its user, and the first that fails ends the attempt.
bool Reconnect(TAdminThread& Thread) {
  LongWord sessionID = 0;
  if (!ReadConnectItems(Thread, &sessionID)) return false;
  if (!Thread.IsEncrypted) {
    return RefuseRequest(Thread, ROVADA_REMOTEENCRYPTREQ, kLogMaxConnections,
                         "Admin re-connection rejected, encrypted connection required");
  }
  TDataServer& server = Thread.Server();
  if (!server.Configuration().IsAddressAllowed(Thread.RemoteAddress)) {
    return RefuseRequest(Thread, ROVADA_REMOTEADDRESSBLOCK, kLogAddressBlocked,
                         "Admin re-connection rejected, address is blocked");
  }
  // This comes before the session is looked up, so a connection that is being held back does not
  // learn whether the session ID it sent exists.
  if (!ReattachAllowed(Thread, "Admin login delayed after refused logins")) return false;
  // Any result other than raAttached gets the same answer, so the client cannot tell the reasons
  // apart. The failure is counted before the refusal is sent.
  if (server.ReattachAdminSession(Thread, sessionID) != raAttached) {
    CountRefusedReattach(Thread);
    return RefuseRequest(Thread, ROVADA_REMOTECONNECT, kLogSessionNotFound,
                         "Admin re-connection rejected, session not found");
  }
  // This needs the session's user, so it can only follow the reattachment. When it returns false
  // the function ends at once, with neither the log entry nor the empty reply below.
  if (!CountReattachedUser(Thread)) return false;
  Thread.WriteLog(kLogInformation, kLogReconnect, "Admin re-connection accepted");
  // Unlike Connect, this sends no session ID, since the client supplied it.
  ReplyEmpty(Thread);
  return true;
}

// Turns a connected session into one with a user. The order is password, administrator right,
// connection count and then the session's user, so a login refused at an earlier step has not used
// up one of the user's connections.
bool Login(TAdminThread& Thread) {
  AnsiString user, password;
  // A request that cannot be read ends here before any password is checked. The result is true,
  // where Connect and Reconnect return false for the same case.
  if (!ReadLoginRequest(Thread, user, password)) return true;
  TAdminSession* session = AdminSession(Thread);
  TDataServer& server = Thread.Server();
  TConfiguration& config = server.Configuration();
  TLogContext context = Thread.LogContext();
  // The session has no user until the login succeeds, so the name that was tried is put into this
  // local context; without it the refusals below would be logged without that name.
  context.UserName = user;
  // The delayed and the refused case send the client the same error code and differ only in the
  // log text.
  switch (CheckLoginPassword(Thread, user, password)) {
    case lcDelayed:
      return RefuseRequest(Thread, ROVADA_REMOTEINVLOGIN, kLogInvalidLogin, "Admin login delayed after refused logins",
                           &context);
    case lcRefused:
      return RefuseRequest(Thread, ROVADA_REMOTEINVLOGIN, kLogInvalidLogin, "Invalid admin login", &context);
    case lcPassed:
      break;
  }
  // Asked only once the password has passed, so someone without the password is not told whether
  // the user is an administrator.
  if (!config.IsAdministrator(user)) {
    return RefuseRequest(Thread, ROVADA_REMOTENOTADMIN, kLogInvalidLogin, "Invalid admin login", &context);
  }
  // Testing the limit and taking the connection are one call. With a separate test, two logins at
  // the same moment could both see the last free place.
  if (!config.AddUserConnection(user)) {
    return RefuseRequest(Thread, ROVADA_REMOTEMAXCONNECT, kLogMaxConnections,
                         "Connection rejected, max user connections reached", &context);
  }
  // Set directly after the count was raised, before any later step can throw, so that the session
  // records that it holds one of the user's connections.
  session->UserCounted = true;
  // Must come before the log entry: that entry passes no context of its own, unlike the refusals
  // above, and so relies on the user that the thread now has.
  server.SetAdminSessionUser(*session, user);
  Thread.WriteLog(kLogInformation, kLogLogin, "Admin login");
  ReplyEmpty(Thread);
  return true;
}

bool Logout(TAdminThread& Thread) {
  // The pointer is fetched and the log entry written while the session still exists. After
  // RemoveAdminSession the pointer must not be used again.
  TAdminSession* session = AdminSession(Thread);
  Thread.WriteLog(kLogInformation, kLogLogout, "Logout");
  // The removal lowers the user's count and closes the connection: the client waits for no reply.
  Thread.Server().RemoveAdminSession(session);
  Thread.CloseConnection();
  return true;
}

// Accepts the request without reading any items from it; the client only gets its acknowledgement.
bool SessionParams(TAdminThread& Thread) {
  ReplyEmpty(Thread);
  return true;
}

// ---- Users ----

void GetUserNames(TAdminThread& Thread) {
  TStringList names;
  Thread.Server().Configuration().GetUserNames(&names);
  ReplyNames(Thread, names);
}

// An older client does not send this item, so reading it would run past the end of its request. A
// client at 40899 gets 100 and one at 40900 gets the number it sent.
Word ReadUserMaxConnections(TAdminThread& Thread) {
  return Thread.ClientVersion >= kUserMaxConnectionsVersion ? Thread.ReadRequestWord() : kDefaultUserMaxConnections;
}

// Serves both requests because their items are the same. The items are read in the order the
// client wrote them, with the version-dependent one last, before anything is checked or changed.
void AddOrModifyUser(TAdminThread& Thread, bool Adding) {
  const AnsiString name = Thread.ReadRequestText();
  const AnsiString password = Thread.ReadRequestText();
  const AnsiString description = Thread.ReadRequestText();
  const bool administrator = Thread.ReadRequestBoolean();
  const Word maxConnections = ReadUserMaxConnections(Thread);
  TConfiguration& config = Thread.Server().Configuration();
  if (Adding) {
    // Only adding needs this test, since modifying looks up an existing user and fails with the
    // unknown-user error. Trim serves the test alone; the configuration gets the name as it was
    // sent.
    if (Trim(name).empty()) RaiseAdminError(Thread, ROVADA_REMOTEINVUSER);
    if (!config.AddUser(name, password, description, administrator, maxConnections))
      RaiseAdminError(Thread, ROVADA_REMOTEDUPUSER, UserNamed(name));
  } else if (!config.ModifyUser(name, password, description, administrator, maxConnections)) {
    RaiseAdminError(Thread, ROVADA_REMOTENOUSER, UserNamed(name));
  }
  ReplyEmpty(Thread);
}

void DeleteUser(TAdminThread& Thread) {
  const AnsiString name = Thread.ReadRequestText();
  // The configuration reports a missing user by returning false, which becomes an error here
  // rather than a silent success, so deleting the same user twice fails the second time.
  if (!Thread.Server().Configuration().DeleteUser(name)) RaiseAdminError(Thread, ROVADA_REMOTENOUSER, UserNamed(name));
  ReplyEmpty(Thread);
}

void GetUser(TAdminThread& Thread) {
  const AnsiString name = Thread.ReadRequestText();
  AnsiString password, description;
  bool administrator = false;
  Word maxConnections = 0;
  // The lookup fills all four values or fails. It stands before Reply so that an unknown user
  // gives a pure error reply with no items in it.
  if (!Thread.Server().Configuration().GetUser(name, password, description, administrator, maxConnections))
    RaiseAdminError(Thread, ROVADA_REMOTENOUSER, UserNamed(name));
  Reply(Thread, [&] {
    Thread.WriteReplyText(password);
    Thread.WriteReplyText(description);
    Thread.WriteReplyBoolean(administrator);
    // Uses the same version limit as ReadUserMaxConnections, and both must change together. The
    // item comes last, so the reply to an older client simply ends after the administrator flag.
    if (Thread.ClientVersion >= kUserMaxConnectionsVersion) Thread.WriteReplyWord(maxConnections);
  });
}

// ---- Databases ----

// Names that stand for the session's own databases and are never configured.
bool IsReservedDatabaseName(const AnsiString& Name) {
  // Blank names count as reserved too. The comparison ignores case and surrounding spaces, so a
  // name sent as " remote_query " is refused as well.
  return Trim(Name).empty() || IsMemoryDatabaseName(Name) || CompareText(Trim(Name), "Remote_Query") == 0;
}

void GetDatabaseNames(TAdminThread& Thread) {
  TStringList names;
  // The list is asked for on behalf of the requesting user, as in GetProcedureNames, whereas the
  // user and event lists are fetched without naming a user.
  Thread.Server().Configuration().GetUserDatabaseNames(Thread.GetUserName(), false, &names);
  ReplyNames(Thread, names);
}

void AddOrModifyDatabase(TAdminThread& Thread, bool Adding) {
  const AnsiString name = Thread.ReadRequestText();
  // Raised before the remaining items are read, which does no harm as the request ends here.
  // Modifying skips the test: a reserved name is never configured and so fails below as unknown.
  if (Adding && IsReservedDatabaseName(name)) RaiseAdminError(Thread, ROVADA_REMOTEINVDB);
  const AnsiString description = Thread.ReadRequestText();
  // The larger limit is passed explicitly because a directory may be longer than the default
  // allows for names.
  const AnsiString directory = Thread.ReadRequestText(kMaxPathLength);
  TConfiguration& config = Thread.Server().Configuration();
  // The configuration returns false for two different reasons, and this flag tells them apart.
  bool directoryFailed = false;
  const bool done = Adding ? config.AddDatabase(name, description, directory, directoryFailed)
                           : config.ModifyDatabase(name, description, directory, directoryFailed);
  if (!done) {
    // Must be tested first. Otherwise a directory that failed would be reported as a duplicate
    // name when adding, or as an unknown database when modifying.
    if (directoryFailed) RaiseAdminError(Thread, ROVADA_REMOTEINVDB);
    RaiseAdminError(Thread, Adding ? ROVADA_REMOTEDUPDB : ROVADA_REMOTENODB, DatabaseNamed(name));
  }
  ReplyEmpty(Thread);
}

void DeleteDatabase(TAdminThread& Thread) {
  const AnsiString name = Thread.ReadRequestText();
  if (!Thread.Server().Configuration().DeleteDatabase(name)) RaiseAdminError(Thread, ROVADA_REMOTENODB, DatabaseNamed(name));
  ReplyEmpty(Thread);
}

void GetDatabase(TAdminThread& Thread) {
  const AnsiString name = Thread.ReadRequestText();
  AnsiString description, directory;
  if (!Thread.Server().Configuration().GetDatabase(name, description, directory))
    RaiseAdminError(Thread, ROVADA_REMOTENODB, DatabaseNamed(name));
  Reply(Thread, [&] {
    Thread.WriteReplyText(description);
    Thread.WriteReplyText(directory);
  });
}

// ---- Procedures ----

void GetProcedureNames(TAdminThread& Thread) {
  TStringList names;
  Thread.Server().Configuration().GetUserProcedureNames(Thread.GetUserName(), true, &names);
  ReplyNames(Thread, names);
}

void AddOrModifyProcedure(TAdminThread& Thread, bool Adding) {
  const AnsiString name = Thread.ReadRequestText();
  const AnsiString description = Thread.ReadRequestText();
  TConfiguration& config = Thread.Server().Configuration();
  if (Adding) {
    // A blank name gets its own code, so the client can tell it from a name that is already taken.
    // As with users, the test applies only to adding.
    if (Trim(name).empty()) RaiseAdminError(Thread, ROVADA_REMOTEINVPROC);
    if (!config.AddProcedure(name, description)) RaiseAdminError(Thread, ROVADA_REMOTEDUPPROC, ProcedureNamed(name));
  } else if (!config.ModifyProcedure(name, description)) {
    RaiseAdminError(Thread, ROVADA_REMOTENOPROC, ProcedureNamed(name));
  }
  ReplyEmpty(Thread);
}

void DeleteProcedure(TAdminThread& Thread) {
  const AnsiString name = Thread.ReadRequestText();
  if (!Thread.Server().Configuration().DeleteProcedure(name))
    RaiseAdminError(Thread, ROVADA_REMOTENOPROC, ProcedureNamed(name));
  ReplyEmpty(Thread);
}

void GetProcedure(TAdminThread& Thread) {
  const AnsiString name = Thread.ReadRequestText();
  AnsiString description;
  if (!Thread.Server().Configuration().GetProcedure(name, description))
    RaiseAdminError(Thread, ROVADA_REMOTENOPROC, ProcedureNamed(name));
  Reply(Thread, [&] { Thread.WriteReplyText(description); });
}

// ---- Users of databases and procedures ----

// What tells the user lists of databases and of procedures apart: the object's error names and codes and
// the configuration's routines.
struct TUserListKind {
  // Chooses which field of the error names receives the object's name; everything else that
  // differs is held in the codes and routines below.
  bool Procedure;
  Word Unknown;      // no such database or procedure
  Word InvalidUser;  // empty user name
  Word DuplicateUser;
  Word UnknownUser;
  // The routine that lists the object's users also serves as the test for existence: it returns
  // false for an unknown object, so no separate lookup is needed.
  bool (TConfiguration::*Exists)(const AnsiString&, TStrings*) const;
  // The routines of databases and of procedures must keep the same signatures, or they can no
  // longer share this table. The first text is the object, the second the user, and the number
  // holds the rights.
  bool (TConfiguration::*Add)(const AnsiString&, const AnsiString&, LongWord);
  bool (TConfiguration::*Modify)(const AnsiString&, const AnsiString&, LongWord);
  bool (TConfiguration::*Delete)(const AnsiString&, const AnsiString&);
  bool (TConfiguration::*Get)(const AnsiString&, const AnsiString&, LongWord&) const;
};

// The values are matched to the fields by position. The four codes have the same type, as have Add
// and Modify, so swapping two of them would still compile and would give wrong errors or wrong
// changes.
const TUserListKind kDatabaseUsers = {false,
                                      ROVADA_REMOTENODB,
                                      ROVADA_REMOTEINVDBUSER,
                                      ROVADA_REMOTEDUPDBUSER,
                                      ROVADA_REMOTENODBUSER,
                                      &TConfiguration::GetDatabaseUsers,
                                      &TConfiguration::AddDatabaseUser,
                                      &TConfiguration::ModifyDatabaseUser,
                                      &TConfiguration::DeleteDatabaseUser,
                                      &TConfiguration::GetDatabaseUser};
const TUserListKind kProcedureUsers = {true,
                                       ROVADA_REMOTENOPROC,
                                       ROVADA_REMOTEINVPROCUSER,
                                       ROVADA_REMOTEDUPPROCUSER,
                                       ROVADA_REMOTENOPROCUSER,
                                       &TConfiguration::GetProcedureUsers,
                                       &TConfiguration::AddProcedureUser,
                                       &TConfiguration::ModifyProcedureUser,
                                       &TConfiguration::DeleteProcedureUser,
                                       &TConfiguration::GetProcedureUser};

// Without a user the field stays empty, and RaiseAdminError then names the requesting
// administrator, as happens when the object itself is unknown.
TErrorNames ObjectNames(const TUserListKind& Kind, const AnsiString& Object, const AnsiString& User = "") {
  TErrorNames names;
  names.User = User;
  (Kind.Procedure ? names.Procedure : names.Database) = Object;
  return names;
}

// Raises the kind's error for an unknown object; the user list goes to Users when given.
void CheckObject(TAdminThread& Thread, const TUserListKind& Kind, const AnsiString& Object,
                 TStrings* Users = nullptr) {
  // The lookup needs a list to fill even when the caller only wants the check; this one receives
  // the names and is then dropped.
  TStringList scratch;
  if (!(Thread.Server().Configuration().*Kind.Exists)(Object, Users != nullptr ? Users : &scratch))
    RaiseAdminError(Thread, Kind.Unknown, ObjectNames(Kind, Object));
}

void GetObjectUserNames(TAdminThread& Thread, const TUserListKind& Kind) {
  const AnsiString object = Thread.ReadRequestText();
  TStringList users;
  CheckObject(Thread, Kind, object, &users);
  ReplyNames(Thread, users);
}

enum TUserChange { ucAdd, ucModify, ucDelete };

// One body serves six requests: add, modify and delete, each for databases and for procedures.
// Kind supplies the routines and codes, Change the operation.
void ChangeObjectUser(TAdminThread& Thread, const TUserListKind& Kind, TUserChange Change) {
  const AnsiString object = Thread.ReadRequestText();
  const AnsiString user = Thread.ReadRequestText();
  // A delete request carries no rights, so nothing may be read for it.
  const LongWord rights = Change == ucDelete ? 0 : Thread.ReadRequestLongWord();
  if (Change == ucAdd && Trim(user).empty()) RaiseAdminError(Thread, Kind.InvalidUser);
  // Checked separately because the routines below return a single bool. With the object known to
  // exist, their false can be reported as a problem with the user.
  CheckObject(Thread, Kind, object);
  TConfiguration& config = Thread.Server().Configuration();
  bool done = false;
  switch (Change) {
    case ucAdd:
      done = (config.*Kind.Add)(object, user, rights);
      break;
    case ucModify:
      done = (config.*Kind.Modify)(object, user, rights);
      break;
    case ucDelete:
      done = (config.*Kind.Delete)(object, user);
      break;
  }
  // A failed add means that the user is already in the list, while a failed modify or delete means
  // that the user is not.
  if (!done)
    RaiseAdminError(Thread, Change == ucAdd ? Kind.DuplicateUser : Kind.UnknownUser, ObjectNames(Kind, object, user));
  ReplyEmpty(Thread);
}

void GetObjectUser(TAdminThread& Thread, const TUserListKind& Kind) {
  const AnsiString object = Thread.ReadRequestText();
  const AnsiString user = Thread.ReadRequestText();
  // As in ChangeObjectUser, this comes first so that an unknown object and an unknown user give
  // different errors.
  CheckObject(Thread, Kind, object);
  LongWord rights = 0;
  if (!(Thread.Server().Configuration().*Kind.Get)(object, user, rights))
    RaiseAdminError(Thread, Kind.UnknownUser, ObjectNames(Kind, object, user));
  // The cast changes only the sign, not the bits: rights with all 32 bits set travel as -1, and
  // reading them back as an unsigned number restores them.
  Reply(Thread, [&] { Thread.WriteReplyInteger(static_cast<Integer>(rights)); });
}

// ---- Events ----

TConfigEvent ReadEvent(TAdminThread& Thread) {
  // The order of the reads is the format of the request, and WriteEvent writes the same fields in
  // the same order, so a new field has to be added to both at the same place.
  TConfigEvent event;
  event.Description = Thread.ReadRequestText();
  event.RunType = Thread.ReadRequestByte();
  event.StartDate = ReadDateTime(Thread);
  event.EndDate = ReadDateTime(Thread);
  event.StartTime = ReadDateTime(Thread);
  event.EndTime = ReadDateTime(Thread);
  event.Interval = Thread.ReadRequestWord();
  // The length comes from the array itself, so changing its declared size also changes what
  // clients must send; any other length is refused.
  ReadFixedBytes(Thread, event.Days, sizeof event.Days);
  event.DayOfMonth = Thread.ReadRequestByte();
  event.DayOfWeek = Thread.ReadRequestByte();
  ReadFixedBytes(Thread, event.Months, sizeof event.Months);
  return event;
}

void WriteEvent(TAdminThread& Thread, const TConfigEvent& Event) {
  Thread.WriteReplyText(Event.Description);
  Thread.WriteReplyByte(Event.RunType);
  WriteDateTime(Thread, Event.StartDate);
  WriteDateTime(Thread, Event.EndDate);
  WriteDateTime(Thread, Event.StartTime);
  WriteDateTime(Thread, Event.EndTime);
  Thread.WriteReplyWord(Event.Interval);
  Thread.WriteReplyItem(Event.Days, sizeof Event.Days);
  Thread.WriteReplyByte(Event.DayOfMonth);
  Thread.WriteReplyByte(Event.DayOfWeek);
  Thread.WriteReplyItem(Event.Months, sizeof Event.Months);
}

void GetEventNames(TAdminThread& Thread) {
  TStringList names;
  Thread.Server().Configuration().GetEventNames(&names);
  ReplyNames(Thread, names);
}

void AddOrModifyEvent(TAdminThread& Thread, bool Adding) {
  const AnsiString name = Thread.ReadRequestText();
  // The whole event is read before the name is tested, so malformed items are reported ahead of a
  // blank or duplicate name.
  const TConfigEvent event = ReadEvent(Thread);
  TConfiguration& config = Thread.Server().Configuration();
  TErrorNames names;
  names.Event = name;
  if (Adding) {
    if (Trim(name).empty()) RaiseAdminError(Thread, ROVADA_REMOTEINVEVENT);
    if (!config.AddEvent(name, event)) RaiseAdminError(Thread, ROVADA_REMOTEDUPEVENT, names);
  } else if (!config.ModifyEvent(name, event)) {
    RaiseAdminError(Thread, ROVADA_REMOTENOEVENT, names);
  }
  ReplyEmpty(Thread);
}

void DeleteEvent(TAdminThread& Thread) {
  TErrorNames names;
  // The name is read straight into the error names, so the same value serves for the deletion and
  // for the message when it fails.
  names.Event = Thread.ReadRequestText();
  if (!Thread.Server().Configuration().DeleteEvent(names.Event)) RaiseAdminError(Thread, ROVADA_REMOTENOEVENT, names);
  ReplyEmpty(Thread);
}

void GetEvent(TAdminThread& Thread) {
  TErrorNames names;
  names.Event = Thread.ReadRequestText();
  TConfigEvent event;
  if (!Thread.Server().Configuration().GetEvent(names.Event, event))
    RaiseAdminError(Thread, ROVADA_REMOTENOEVENT, names);
  Reply(Thread, [&] {
    WriteEvent(Thread, event);
    // The last run follows the fields that WriteEvent shares with the request. ReadEvent does not
    // read it, so a client can see it but cannot set it by adding or changing an event.
    WriteDateTime(Thread, event.LastRun);
  });
}

// ---- Configuration ----

void ModifyConfig(TAdminThread& Thread) {
  // The fields must be read in the order in which GetConfig writes them, so that a client can
  // fetch the settings, change one and send them all back.
  TConfigSettings settings;
  settings.DenyLogins = Thread.ReadRequestByte();
  settings.MaxConnections = Thread.ReadRequestWord();
  settings.ConnectTimeout = Thread.ReadRequestWord();
  settings.DeadSessionInterval = Thread.ReadRequestWord();
  settings.DeadSessionExpiration = Thread.ReadRequestWord();
  settings.MaxDeadSessions = Thread.ReadRequestWord();
  settings.TempDirectory = Thread.ReadRequestText(kMaxPathLength);
  settings.AuthorizedAddresses = ReadNameList(Thread);
  settings.BlockedAddresses = ReadNameList(Thread);

  // Nothing is stored unless every value can be run with.
  if (settings.MaxConnections < 1) RaiseConfigError("MaxConnections must be at least 1");
  if (settings.DeadSessionInterval < 1) RaiseConfigError("DeadSessionInterval must be at least 1 second");
  const AnsiString temp = Trim(settings.TempDirectory);
  // This check can create the directory, which is why it follows the plain number checks: a
  // request refused for a bad number leaves nothing on the disk. ForceDirectories is tried only
  // when the directory is missing.
  if (temp.empty() || (!DirectoryExists(temp) && !ForceDirectories(temp)))
    RaiseConfigError("the TempDirectory '" + settings.TempDirectory + "' does not exist and cannot be created");
  // A short timeout is raised rather than refused: 30 becomes 60, while 90 stays as it is. It must
  // happen before SetConfig so that the raised value is the one stored.
  if (settings.ConnectTimeout < kMinConnectTimeout) settings.ConnectTimeout = kMinConnectTimeout;

  TDataServer& server = Thread.Server();
  server.Configuration().SetConfig(settings);
  // The running server is told of the new interval separately, and only after the settings were
  // stored; if storing them throws, it keeps the old interval.
  server.SetDeadSessionInterval(settings.DeadSessionInterval);
  ReplyEmpty(Thread);
}

void GetConfig(TAdminThread& Thread) {
  // All settings are taken in one call, so the reply shows one state of the configuration even if
  // another administrator changes it while the items are written.
  const TConfigSettings settings = Thread.Server().Configuration().GetConfig();
  Reply(Thread, [&] {
    Thread.WriteReplyByte(settings.DenyLogins);
    Thread.WriteReplyWord(settings.MaxConnections);
    Thread.WriteReplyWord(settings.ConnectTimeout);
    Thread.WriteReplyWord(settings.DeadSessionInterval);
    Thread.WriteReplyWord(settings.DeadSessionExpiration);
    Thread.WriteReplyWord(settings.MaxDeadSessions);
    Thread.WriteReplyText(settings.TempDirectory);
    WriteNameList(Thread, settings.AuthorizedAddresses);
    WriteNameList(Thread, settings.BlockedAddresses);
  });
}

// ---- Log ----

void GetLogCount(TAdminThread& Thread) {
  const Integer count = Thread.Server().GetLogCount();
  Reply(Thread, [&] { Thread.WriteReplyInteger(count); });
}

void GetLogRecord(TAdminThread& Thread) {
  const Integer number = Thread.ReadRequestInteger();
  TServerLogRecord record;
  // Fetched before the reply begins, so that a number for which this raises is answered with an
  // error and not with a half-written reply.
  Thread.Server().GetLogRecord(number, record);
  Reply(Thread, [&] { Thread.WriteReplyItem(record.data(), static_cast<Integer>(record.size())); });
}

// ---- The server ----

TDateTime UtcNow() {
  const std::time_t now = std::time(nullptr);
  // gmtime_r fills a structure of the caller's own. The plain gmtime shares one between all
  // threads, and requests may be served by several threads at once.
  std::tm utc{};
  gmtime_r(&now, &utc);
  // The C library counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2 and
  // becomes 2024 and 3. The clock is read in whole seconds, hence the 0 for milliseconds.
  return EncodeDateTime(static_cast<Word>(utc.tm_year + 1900), static_cast<Word>(utc.tm_mon + 1),
                        static_cast<Word>(utc.tm_mday), static_cast<Word>(utc.tm_hour),
                        static_cast<Word>(utc.tm_min), static_cast<Word>(utc.tm_sec), 0);
}

// The port listened on while the listener is active (the system's choice for a configured 0), else the
// configured one.
Integer PortOf(Integer Listening, Integer Configured) { return Listening != 0 ? Listening : Configured; }

// The text is worked out by the caller before this runs, so a failure in getting it comes before
// any reply is started. The same holds for the two helpers below.
void ReplyText(TAdminThread& Thread, const AnsiString& Text) {
  Reply(Thread, [&] { Thread.WriteReplyText(Text); });
}

void ReplyInteger(TAdminThread& Thread, Integer Value) {
  Reply(Thread, [&] { Thread.WriteReplyInteger(Value); });
}

void ReplyDateTime(TAdminThread& Thread, TDateTime Value) {
  Reply(Thread, [&] { WriteDateTime(Thread, Value); });
}

// ---- Sessions ----

void GetSessionInfo(TAdminThread& Thread) {
  const Integer position = Thread.ReadRequestInteger();
  TServerSessionInfo info;
  // Sessions can come and go between a client's question for their number and this one, so a
  // position without a session is an ordinary answer and not an error.
  const bool found = Thread.Server().GetSessionInfo(position, info);
  Reply(Thread, [&] {
    Thread.WriteReplyBoolean(found);
    // The flag is always sent, and the other items only after a true one. A client has to read it
    // first to know whether anything follows.
    if (!found) return;
    Thread.WriteReplyInteger(static_cast<Integer>(info.SessionID));
    WriteDateTime(Thread, info.CreatedAt);
    WriteDateTime(Thread, info.LastActivity);
    Thread.WriteReplyText(info.UserName);
    Thread.WriteReplyText(info.ConnectAddress);
    Thread.WriteReplyBoolean(info.IsEncrypted);
    Thread.WriteReplyText(info.LastConnectAddress);
  });
}

// A disconnect or removal only marks a session that its own thread is serving: that thread lets it go once
// its request is done.
void EndSession(TAdminThread& Thread, bool Remove) {
  const LongWord id = Thread.ReadRequestLongWord();
  TDataServer& server = Thread.Server();
  const bool found = Remove ? server.RemoveSessionByID(id) : server.DisconnectSessionByID(id);
  // An unknown ID gives false and raises nothing, since the session may have ended on its own
  // before the request arrived.
  Reply(Thread, [&] { Thread.WriteReplyBoolean(found); });
}

// ---- Dispatch ----

using TAdminHandler = void (*)(TAdminThread&);

// Runs a handshake handler: whatever it raises becomes the error reply and, for connect and reconnect, a
// refusal.
bool Handshake(TAdminThread& Thread, bool (*Handler)(TAdminThread&)) {
  try {
    return Handler(Thread);
  } catch (...) {
    // The exception has to be taken inside the catch block, where it is still the current one.
    // Catching everything here keeps it from leaving the request's handler.
    Thread.ReplyError(std::current_exception());
    return false;
  }
}

// An administration request: its session's user must still be an administrator (the user may have been
// changed or deleted since the login, or the session reattached since).
bool Administration(TAdminThread& Thread, const std::function<void(TAdminThread&)>& Handler) {
  try {
    // Runs before the handler has read a single item, so a user who has lost the right changes
    // nothing and learns nothing from the request. The right is looked up anew for each request
    // rather than remembered from the login.
    if (!Thread.Server().Configuration().IsAdministrator(Thread.GetUserName()))
      RaiseAdminError(Thread, ROVADA_REMOTENOTADMIN);
    Handler(Thread);
  } catch (...) {
    Thread.ReplyError(std::current_exception());
  }
  // Returned after an error as well, unlike in Handshake: a failed administration request is
  // answered and does not count as a refusal.
  return true;
}

}  // namespace

// Fills the table in two groups. The handshake requests must work before a user is logged in and
// so go straight into the table; all others go through add, which puts the administrator check in
// front of them.
void InstallAdminRequests(TAdminRequestTable& Table) {
  Table.Add(REQUEST_CONNECTPARAMS, [](TAdminThread& T) { return Handshake(T, Connect); });
  Table.Add(REQUEST_RECONNECT, [](TAdminThread& T) { return Handshake(T, Reconnect); });
  Table.Add(REQUEST_LOGIN, [](TAdminThread& T) { return Handshake(T, Login); });
  Table.Add(REQUEST_LOGOUT, [](TAdminThread& T) { return Handshake(T, Logout); });
  Table.Add(REQUEST_SESSIONPARAMS, [](TAdminThread& T) { return Handshake(T, SessionParams); });

  // A new administration request has to be registered through this, because a handler put into the
  // table directly would run without the administrator check.
  auto add = [&Table](Word Code, std::function<void(TAdminThread&)> Handler) {
    // The handler is moved into the stored function, which then owns it. Nothing local is held by
    // reference there, so the entry stays valid after this function returns.
    Table.Add(Code, [Handler = std::move(Handler)](TAdminThread& T) { return Administration(T, Handler); });
  };
  add(REQUEST_GETUSERNAMES, GetUserNames);
  add(REQUEST_ADDUSER, [](TAdminThread& T) { AddOrModifyUser(T, true); });
  add(REQUEST_MODIFYUSER, [](TAdminThread& T) { AddOrModifyUser(T, false); });
  add(REQUEST_DELETEUSER, DeleteUser);
  add(REQUEST_GETUSER, GetUser);

  add(REQUEST_GETDBNAMES, GetDatabaseNames);
  add(REQUEST_ADDDB, [](TAdminThread& T) { AddOrModifyDatabase(T, true); });
  add(REQUEST_MODIFYDB, [](TAdminThread& T) { AddOrModifyDatabase(T, false); });
  add(REQUEST_DELETEDB, DeleteDatabase);
  add(REQUEST_GETDB, GetDatabase);
  add(REQUEST_GETDBUSERNAMES, [](TAdminThread& T) { GetObjectUserNames(T, kDatabaseUsers); });
  add(REQUEST_ADDDBUSER, [](TAdminThread& T) { ChangeObjectUser(T, kDatabaseUsers, ucAdd); });
  add(REQUEST_MODIFYDBUSER, [](TAdminThread& T) { ChangeObjectUser(T, kDatabaseUsers, ucModify); });
  add(REQUEST_DELETEDBUSER, [](TAdminThread& T) { ChangeObjectUser(T, kDatabaseUsers, ucDelete); });
  add(REQUEST_GETDBUSER, [](TAdminThread& T) { GetObjectUser(T, kDatabaseUsers); });

  add(REQUEST_GETPROCNAMES, GetProcedureNames);
  add(REQUEST_ADDPROC, [](TAdminThread& T) { AddOrModifyProcedure(T, true); });
  add(REQUEST_MODIFYPROC, [](TAdminThread& T) { AddOrModifyProcedure(T, false); });
  add(REQUEST_DELETEPROC, DeleteProcedure);
  add(REQUEST_GETPROC, GetProcedure);
  add(REQUEST_GETPROCUSERNAMES, [](TAdminThread& T) { GetObjectUserNames(T, kProcedureUsers); });
  add(REQUEST_ADDPROCUSER, [](TAdminThread& T) { ChangeObjectUser(T, kProcedureUsers, ucAdd); });
  add(REQUEST_MODIFYPROCUSER, [](TAdminThread& T) { ChangeObjectUser(T, kProcedureUsers, ucModify); });
  add(REQUEST_DELETEPROCUSER, [](TAdminThread& T) { ChangeObjectUser(T, kProcedureUsers, ucDelete); });
  add(REQUEST_GETPROCUSER, [](TAdminThread& T) { GetObjectUser(T, kProcedureUsers); });

  add(REQUEST_GETEVENTNAMES, GetEventNames);
  add(REQUEST_ADDEVENT, [](TAdminThread& T) { AddOrModifyEvent(T, true); });
  add(REQUEST_MODIFYEVENT, [](TAdminThread& T) { AddOrModifyEvent(T, false); });
  add(REQUEST_DELETEEVENT, DeleteEvent);
  add(REQUEST_GETEVENT, GetEvent);

  add(REQUEST_MODIFYCONFIG, ModifyConfig);
  add(REQUEST_GETCONFIG, GetConfig);
  add(REQUEST_GETLOGCOUNT, GetLogCount);
  add(REQUEST_GETLOGRECORD, GetLogRecord);

  add(REQUEST_GETSERVERNAME, [](TAdminThread& T) { ReplyText(T, T.Server().Name()); });
  add(REQUEST_GETSERVERDESC, [](TAdminThread& T) { ReplyText(T, T.Server().Description()); });
  add(REQUEST_STARTSERVER, [](TAdminThread& T) {
    // Starting a server that already runs does nothing and is still answered as a success, so a
    // client may repeat the request.
    if (T.Server().Stopped()) T.Server().StartServer();
    ReplyEmpty(T);
  });
  add(REQUEST_STOPSERVER, [](TAdminThread& T) {
    // The reply follows the stop, so it reaches the client only after StopServer has returned, and
    // an exception from it is answered as an error instead.
    T.Server().StopServer();
    ReplyEmpty(T);
  });
  add(REQUEST_GETUPTIME, [](TAdminThread& T) {
    // Read before the reply is begun, as in the other handlers, so the lambda only writes a
    // finished value.
    const Int64 uptime = T.Server().GetUptime();
    Reply(T, [&] { T.WriteReplyInt64(uptime); });
  });
  add(REQUEST_GETMEMORYUSAGE, [](TAdminThread& T) {
    const double usage = 0;
    Reply(T, [&] { T.WriteReplyItem(&usage, sizeof usage); });
  });
  add(REQUEST_GETMAINPORT, [](TAdminThread& T) {
    ReplyInteger(T, PortOf(T.Server().MainListenPort(), T.Server().Settings().MainPort));
  });
  add(REQUEST_GETADMINPORT, [](TAdminThread& T) {
    ReplyInteger(T, PortOf(T.Server().AdminListenPort(), T.Server().Settings().AdminPort));
  });
  add(REQUEST_GETMAINADDRESS, [](TAdminThread& T) { ReplyText(T, T.Server().Settings().MainAddress); });
  add(REQUEST_GETADMINADDRESS, [](TAdminThread& T) { ReplyText(T, T.Server().Settings().AdminAddress); });

  add(REQUEST_GETSESSIONS, [](TAdminThread& T) { ReplyInteger(T, T.Server().GetSessionCount()); });
  add(REQUEST_GETCONNECTEDSESSIONS, [](TAdminThread& T) { ReplyInteger(T, T.Server().GetConnectedCount()); });
  add(REQUEST_GETSESSIONINFO, GetSessionInfo);
  add(REQUEST_DISCONNECTSESSION, [](TAdminThread& T) { EndSession(T, false); });
  add(REQUEST_REMOVESESSION, [](TAdminThread& T) { EndSession(T, true); });
  add(REQUEST_GETDATETIME, [](TAdminThread& T) { ReplyDateTime(T, T.Server().Now()); });
  add(REQUEST_GETUTCDATETIME, [](TAdminThread& T) { ReplyDateTime(T, UtcNow()); });
}
