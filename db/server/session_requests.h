// The main port's session requests: connect, reconnect, login, logout and the session settings, and the
// database rights the other requests check.
#pragma once

#include <vector>

#include "db/server/log_record.h"
#include "db/server/server_thread.h"

// A connection whose logins are refused this many times is closed after the last refusal.
constexpr Integer kMaxRefusedLogins = 3;

// The login block holds two short strings, padded to whole cipher blocks.
constexpr Integer kMaxLoginBlockSize = 520;

// ---- What the handshakes of both ports share ----
// A refusal: logged as a warning (with Context when given, else with the thread's), answered with its code
// and no items; false.
bool RefuseRequest(TBaseThread& Thread, Word Code, Byte Category, const AnsiString& Message,
                   const TLogContext* Context = nullptr);
// The client's items of a connect or reconnect (the reconnect's session number between the version and the
// encryption flag), stored in the thread. False when the connection has a session already (a second
// connect would orphan it): answered as an invalid request.
bool ReadConnectItems(TBaseThread& Thread, LongWord* SessionID);
// The user and password of a login block, deciphered with the connection's cipher (inside TLS the block is
// plain). False when the block does not hold two short strings.
bool ReadLoginBlock(TBaseThread& Thread, std::vector<Byte>& Block, AnsiString& User, AnsiString& Password);
// The user and password of a login request. False when the request is malformed, or the connection has no
// session or a logged-in one: answered as an invalid request.
bool ReadLoginRequest(TBaseThread& Thread, AnsiString& User, AnsiString& Password);
// How a login's password check ended: passed, refused, or not looked at because refused logins of the
// user from the connection's address hold it up (TLoginBrake, which the check keeps up to date).
enum TLoginCheck { lcPassed, lcRefused, lcDelayed };
TLoginCheck CheckLoginPassword(TBaseThread& Thread, const AnsiString& User, const AnsiString& Password);
// A reattach asks no password, only a session's number and its client's id and thread: failed ones count as
// refused logins of the connection's address (TLoginBrake). ReattachAllowed is false, the try refused with
// DelayedMessage as a held-up login is, while the address is held up; CountRefusedReattach counts a failed one.
bool ReattachAllowed(TBaseThread& Thread, const AnsiString& DelayedMessage);
void CountRefusedReattach(TBaseThread& Thread);
// After a reattach, the connection is counted against the session's user, if it has one. False when the
// user has no connection left: refused.
bool CountReattachedUser(TBaseThread& Thread);
// The reply of an accepted connect: the session number, the server's version, for newer clients one more
// value, and the edition text.
void ReplyConnectAccepted(TBaseThread& Thread, LongWord SessionID);
// A success reply without items.
void ReplyEmpty(TBaseThread& Thread);

// Puts the session requests' handlers into the main port's table.
void InstallSessionRequests(TRequestTable& Table);

class TServerSession;

// The folder of the session's own in-memory database, named by the server's session number.
AnsiString MemoryDirectoryName(const TServerSession& Session);

// The right (0 to 10) a main-port request needs on the database of its cursor or statement; -1 for a request
// that needs none.
Integer RequestRight(Word RequestCode);
// Raises 11288 with the user's and the database's names when the request needs a right the session's user
// lacks on Database; does nothing for a request that needs none.
void CheckRequestRight(TServerThread& Thread, Word RequestCode, TDataDirectory* Database);
