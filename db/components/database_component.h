// TROVADADatabase, the connection component of one database: a folder of tables, the in-memory database
// "Memory" or a database a server publishes. It names the database for the datasets (DatabaseName), says
// where it is (Directory, RemoteDatabase), belongs to one session component and, while connected, holds the
// core's open TDataDirectory, on which its transactions run. A session frees the temporary databases it
// made; the application frees its own. Main thread only.
#pragma once

#include <functional>

#include "platform/data/connection.h"
#include "platform/rtl/sys_types.h"

class TDataDirectory;
class TROVADAParams;
class TROVADAQuery;
class TROVADASession;
class TStrings;

using TSteppedProgressEvent = std::function<void(TObject* Sender, const AnsiString& Step, Word PercentDone)>;
using TLogEvent = std::function<void(TObject* Sender, const AnsiString& LogMessage)>;

class TROVADADatabase : public TCustomConnection {
 public:
  // Bound to the owner's automatic session when it has one, else to the owner when it is a session, else to
  // the default session.
  explicit TROVADADatabase(TComponent* AOwner);
  ~TROVADADatabase() override;
  AnsiString ClassName() const override { return "TROVADADatabase"; }

  AnsiString EngineVersion() const;
  void SetEngineVersion(const AnsiString& /*Value*/) {}

  // '/' becomes '\'. A path is refused for an application database, so is a name another database of the
  // session has; a temporary one of that name nobody uses gives way (it is freed). At most 255 characters.
  const AnsiString& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const AnsiString& Value);
  // '/' becomes '\'; kept trimmed and without trailing backslashes. Refused while connected.
  const AnsiString& Directory() const { return FDirectory; }
  void SetDirectory(const AnsiString& Value);
  // '/' becomes '\'; kept without leading and trailing backslashes. Refused while connected.
  const AnsiString& RemoteDatabase() const { return FRemoteDatabase; }
  void SetRemoteDatabase(const AnsiString& Value);
  // Off while no dataset uses the database closes it at once.
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool Value);
  // Refused while connected, even when unchanged.
  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool Value);
  // Refused while connected; rebinds to the session of that name (without activating it).
  const AnsiString& SessionName() const { return FSessionName; }
  void SetSessionName(const AnsiString& Value);
  TROVADASession* Session() const { return FSession; }

  // ---- Transactions (SDatabaseClosed while disconnected) ----
  // Tables may be nullptr: all tables.
  virtual void StartTransaction(const TStrings* Tables = nullptr);
  virtual void Commit(bool ForceFlush = false);
  virtual void Rollback();
  bool InTransaction() const;

  // Connects and runs the SQL script through Query (or a query of its own, freed again whatever happens) with
  // the values of Params (may be nullptr); the rows the statements affected.
  Integer Execute(const AnsiString& SQL, const TROVADAParams* Params = nullptr, TROVADAQuery* Query = nullptr);

  // Takes a directory someone else holds open (a trigger's); disconnecting leaves it open.
  void AttachDirectory(TDataDirectory* Directory);
  TDataDirectory* DataDirectory() const { return FDirectoryObject; }

  // ---- What the session keeps of it ----
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  Integer ReferenceCount() const { return FReferences; }
  void AddReference() { ++FReferences; }
  void ReleaseReference() {
    if (FReferences > 0) --FReferences;
  }
  // True from the start of its destructor on, so that a dataset closing with it does not free it again.
  bool BeingDestroyed() const { return FBeingDestroyed; }
  // The session is being freed: close and fall back to the default session (or none).
  void SessionGone(TROVADASession* Gone);

  TSteppedProgressEvent OnBackupProgress, OnRestoreProgress;
  TLogEvent OnBackupLog, OnRestoreLog;

 protected:
  void DoConnect() override;
  void DoDisconnect() override;
  bool GetConnected() const override { return FDirectoryObject != nullptr; }
  void Loaded() override;

 private:
  void CheckConnectedChange() const;
  void CheckDatabaseName(const AnsiString& Name);
  void BindSession(bool OnConnect);

  TDataDirectory* FDirectoryObject = nullptr;
  TROVADASession* FSession = nullptr;
  bool FTemporary = false;
  Integer FReferences = 0;
  bool FAttached = false;
  bool FBeingDestroyed = false;
  AnsiString FDatabaseName;
  AnsiString FDirectory;
  AnsiString FRemoteDatabase;
  bool FKeepConnection = true;
  bool FKeepTablesOpen = false;
  AnsiString FSessionName;
};
