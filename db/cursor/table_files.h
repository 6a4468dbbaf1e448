// The table files as the whole-table operations move them: the three files of one table under one base name
// and one kind of extensions, the all-or-nothing renames that put a finished work table in place of an old
// one, and the work database an operation opens for its work table. Used by one thread at a time, the
// operation's own.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/sys_types.h"

class TDataCursor;
class TDataDirectory;
class TDataSession;
class TEngineFile;

// The extensions a file set carries: the table's own, its backup ones, or the ones an upgrade keeps the old
// files under.
enum class TFileSetKind { Table, Backup, Upgrade };

// The three files of a table under one base name (folder and table name) and one set of extensions.
struct TFileSet {
  AnsiString Base;
  TFileSetKind Kind = TFileSetKind::Table;
  bool InMemory = false;

  // Kind 0 the data file, 1 the index file, 2 the BLOB file.
  AnsiString Name(Integer Kind) const;
  // The same files under other extensions.
  TFileSet As(TFileSetKind Other) const;
};

// The table files of Name in Database.
TFileSet TableFiles(TDataDirectory* Database, const AnsiString& Name);

bool EngineFileExists(const AnsiString& Name, bool InMemory);
bool FileSetExists(const TFileSet& Files);
// Renames every file of From that exists to To's name, all or nothing: a failure gives the files already
// renamed their names back and propagates. Files of To that From lacks are deleted first (a stale BLOB file
// must not join a table that has none), and so are the ones From replaces.
void MoveFileSet(const TFileSet& From, const TFileSet& To);
void DeleteFileSet(const TFileSet& Files);
// Puts the complete, closed work table in place of Target (which may not exist) in one swap (file_swap.h):
// the target's files step aside to Aside, the work files take the target's names, and Aside is dropped unless
// KeepAside. A kill or a power cut leaves the old table or the new one; a failure before the work files are in
// place puts the target's files back, or leaves the swap to the next open when that cannot be undone.
void ReplaceTable(const TFileSet& Target, const TFileSet& Work, const TFileSet& Aside, bool KeepAside,
                  const std::function<void(const AnsiString&)>& Log);
// The same with the target's backup names as Aside.
void ReplaceTable(const TFileSet& Target, const TFileSet& Work, bool KeepBackup,
                  const std::function<void(const AnsiString&)>& Log);
// Deletes the work files and their journal unless the table they were to replace is gone (then they are its
// only whole copy) or a swap of them into its place is left for the next open to finish.
void DropWorkTable(const TFileSet& Target, const TFileSet& Work);

// Whether a file name (a bare name or a path) is one the engine gives a table's files or a database's own:
// the data, index and BLOB extensions and their backup, upgrade and temporary forms, a journal, an
// alteration's note, a swap journal, the lock file. Letter case is ignored.
bool IsTableFileName(const AnsiString& FileName);

// Before an export of a server session writes the file Path in Database's folder: a table's file is never the
// target (11013), and a file that is there already is overwritten only by a user with every record-changing
// right on the database (what the session's right check raises). Nothing for other sessions.
void CheckExportTarget(TDataDirectory* Database, const AnsiString& Path);

// A full-copy alteration's note beside the table it alters: the table's name with kAlterNoteExtension,
// holding the name of the work table. It is made before the work table and held open exclusively until the
// work files are about to take the table's place, then deleted; a note that no process holds was left by
// an alteration that died, and names work files nobody will finish. Nothing for an in-memory database.
constexpr const char* kAlterNoteExtension = ".alt";

class TAlterWorkNote {
 public:
  TAlterWorkNote(TDataDirectory* Database, const AnsiString& TableName, const AnsiString& WorkName);
  // Drops the note when that was not done yet.
  ~TAlterWorkNote();
  TAlterWorkNote(const TAlterWorkNote&) = delete;
  TAlterWorkNote& operator=(const TAlterWorkNote&) = delete;
  // Closes and deletes the note (quietly: a note left behind only costs the next open a look).
  void Drop();

 private:
  std::unique_ptr<TEngineFile> FFile;
};

// Removes what a dead alteration of TableName left beside it: the work table its note names (data, index,
// BLOB and journal files) and the note. Only a note that no process holds open is followed, only to a name
// of the form work tables are given (digits), only while TableName's own data file exists (the work files
// are then never the only whole copy), and only to work files no one has open. Raises nothing.
void DropLeftAlterWork(TDataDirectory* Database, const AnsiString& TableName);

// An unused name in Database for both the temporary and the table extensions.
AnsiString UnusedTableName(TDataDirectory* Database);
void CloseQuietly(TDataCursor& Cursor);

// A database of the session opened for the operation and closed again on every way out.
class TWorkDatabase {
 public:
  TWorkDatabase(TDataSession* Session, const AnsiString& Name, const AnsiString& Directory);
  // A work database beside Database: the in-memory database's "Temp" folder, else Database's own folder, so
  // that the work files reach their places by renaming.
  TWorkDatabase(TDataSession* Session, TDataDirectory* Beside);
  ~TWorkDatabase();
  TWorkDatabase(const TWorkDatabase&) = delete;
  TWorkDatabase& operator=(const TWorkDatabase&) = delete;

 private:
  TDataSession* FSession;

 public:
  TDataDirectory* const Database;
};
