// The SELECT results of the main port's statement requests. A prepared SELECT hands its client the server's
// result cursor: the client reads it through the cursor requests by the cursor's handle, as it reads any
// table. The result belongs to the statement, so its cursor and database are lent to the session's handle
// table (no request may close or free them) and the cursor is taken off it when the statement goes. Used
// by the thread that serves the statement's session.
#pragma once

#include "db/server/server_thread.h"

class TQueryStatement;
class TServerSession;

// Refuses a SELECT whose result the client could not follow (a SELECT INTO makes its table only when it
// runs, after the reply that must describe it).
void CheckSelectServed(const TQueryStatement& Statement);

// The result's database gets its rights: a canned result in the session's private folder all of them, any
// other result database the session's user's rights on it. REQUIRES: a prepared SELECT.
void GrantResultRights(TServerThread& Thread, TQueryStatement& Statement);

// The SELECT part of the prepare reply, as the client reads it. A live result: its database's name, from
// 42400 the database's handle, the cursor info, the table info when the client holds no other cursor on the
// table, the state, the active index and, unless the select list is "*", the field definitions. A canned
// result: the cursor info, the table info, the state and the active index. The rights are granted first.
void WriteSelectResult(TServerThread& Thread, TQueryStatement& Statement);

// The SELECT part of the execute reply: the rights granted again, then the result cursor's state.
void WriteSelectState(TServerThread& Thread, TQueryStatement& Statement);

// Takes the statement's result cursor off the session's handle table before the statement is freed.
void ForgetSelectResult(TServerSession& Session, const TQueryStatement& Statement);
