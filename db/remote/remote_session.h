// The channels of a remote session: TRemoteSessionLink, the session's half (connection, login, passwords and
// databases), and the request channel of its cursors and statements, both over one TRemoteConnection that
// they share. InstallRemoteChannels makes every session that becomes remote get the two; the session owns
// them and uses them from its own thread.
#pragma once

#include <memory>

#include "db/engine/data_session.h"
#include "db/remote/remote_connection.h"

class TRemoteSessionLink : public TRemoteSessionChannel {
 public:
  explicit TRemoteSessionLink(std::shared_ptr<TRemoteConnection> Connection);
  // Stops the keep-alive, so that it never outlives the session.
  ~TRemoteSessionLink() override;

  bool Connected() const override { return FConnection->Connected(); }
  bool LoggedIn() const override { return FConnection->LoggedIn(); }
  void Connect() override { FConnection->Connect(); }
  void Login() override { FConnection->Login(); }
  void Logout() override { FConnection->Logout(); }
  // Stops the keep-alive first, which would otherwise connect again.
  void Disconnect() override;
  void SendSessionParams() override { FConnection->SendSessionParams(); }
  // Requests 80, 90 and 100.
  void AddPassword(const AnsiString& Text) override;
  void RemovePassword(const AnsiString& Text) override;
  void RemoveAllPasswords() override;
  void OpenDatabase(const AnsiString& DatabaseName, bool KeepTablesOpen, LongWord& ServerHandle,
                    bool& ReadOnly) override;
  // A failure is traced, never raised.
  void CloseDatabase(LongWord ServerHandle) override;
  Integer ServerVersion() const override { return static_cast<Integer>(FConnection->ServerVersion()); }
  void GetTableNames(LongWord ServerHandle, TStrings* List) override;
  bool TableExists(LongWord ServerHandle, const AnsiString& Name) override;
  void StartTransaction(LongWord ServerHandle, const std::vector<AnsiString>& Names) override;
  void CommitTransaction(LongWord ServerHandle, bool End, bool Flush) override;
  void RollbackTransaction(LongWord ServerHandle) override;

  TRemoteConnection& Connection() const { return *FConnection; }

 private:
  // Request Code with one text item, under the lock, sent again after a reconnect when its send failed.
  void TextRequest(Word Code, const AnsiString* Text);

  std::shared_ptr<TRemoteConnection> FConnection;
};

// Gives Session a new connection and both channels over it.
void MakeRemoteChannels(TDataSession& Session);
// Makes every session that becomes remote get its channels (SetDefaultRemoteChannelMaker); idempotent.
void InstallRemoteChannels();
// The connection behind a session's channels; nullptr when it has other channels or none.
TRemoteConnection* RemoteConnectionOf(const TDataSession& Session);
