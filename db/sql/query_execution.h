// The preparation dispatch and the execution of a parsed statement: the target or result cursor, the
// rights a statement kind needs in a server session, the plan lines with their header and footer, the
// timing and the rows affected, and the forwarding of a cursor operation's call-backs to the statement.
#pragma once

#include "db/sql/sql_model.h"

class TDataCursor;
class TQueryStatement;

// The statement that owns the query (nullptr when its owner is no TQueryStatement).
TQueryStatement* QueryStatementOf(const TDataQuery& Query);

// Prepares every sub-query and set member, then the query by its kind (table definitions, the target cursor
// of the table and index statements). 11949 for what the preparation refuses.
void PrepareQuery(TDataQuery& Query);

// Runs the prepared query: the plan header, its sub-queries and members, the statement's work, the time
// taken and the plan footer. Result is nullptr for every kind but SELECT. False when the query-progress
// call-back aborted the row generation of a SELECT (its own, a sub-query's or a member's) or the rows of an
// INSERT, UPDATE or DELETE.
bool ExecuteQuery(TDataQuery& Query, TDataCursor*& Result);

// Appends one item to the statement's plan (wrapped at 80 columns) when a plan is wanted.
void AddPlanLine(const TDataQuery& Query, const AnsiString& Text);

// Makes the query's result or target cursor on its database from the target name: none, a temporary table
// in the session's private folder; with a folder part that folder, "Memory", or in a server session a
// database the server resolves; else the statement's own database. The cursor and the database belong to
// the query. In a server session the right of the statement's kind is checked on that database.
// NameLater leaves a temporary table of the private folder unnamed: CreateResultTable names it, unless it
// takes one of the session's spare result tables.
void CreateResultCursor(TDataQuery& Query, bool NameLater = false);

// The temporary name and display name of a result cursor left unnamed by CreateResultCursor.
void NameResultCursor(TDataQuery& Query);

// The right a statement kind needs on a database in a server session (-1 for none): 0 SELECT, EXPORT;
// 1 INSERT, IMPORT; 2 UPDATE; 3 DELETE, EMPTY; 4 CREATE TABLE, CREATE INDEX; 5 ALTER; 6 DROP TABLE, DROP
// INDEX; 7 RENAME; 8 OPTIMIZE, VERIFY, REPAIR, UPGRADE.
Integer StatementRight(Byte Kind);
// In a server session, asks the session whether the user holds the right the query's kind needs on the
// database (the session raises when not); nothing elsewhere.
void CheckDatabaseRight(const TDataQuery& Query, TDataDirectory* Database);
// In a server session, before what makes other sessions wait or fail (an exclusive open, a transaction): the
// user needs a right that changes records on the database; without any the session refuses the first of them.
void CheckWriteRight(const TDataQuery& Query, TDataDirectory* Database);

// Points the cursor's call-backs at the statement's: percent done, data lost, maintenance progress and log.
void InstallProgressForwarder(TDataQuery& Query, TDataCursor& Cursor);
void InstallDataLostForwarder(TDataQuery& Query, TDataCursor& Cursor);
void InstallMaintenanceForwarders(TDataQuery& Query, TDataCursor& Cursor);
