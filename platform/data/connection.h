// TCustomConnection, the data-access layer's connection component: the Connected property with its four
// events around connecting and disconnecting, and the list of datasets that work through the connection
// (each registered with an optional handler that hears of every connect and disconnect). A database
// component derives from it and does the work in DoConnect, DoDisconnect and GetConnected. The connection
// does not own its datasets. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/sys_types.h"

class TDataSet;

// Connecting is true when the connection has just connected, false when it is about to disconnect.
using TConnectChangeEvent = std::function<void(TObject* Sender, bool Connecting)>;

class TCustomConnection : public TComponent {
 public:
  explicit TCustomConnection(TComponent* AOwner);
  // Forgets the registered datasets; a component that connects in DoConnect disconnects in its own
  // destructor, while its part of the object still exists.
  ~TCustomConnection() override;
  AnsiString ClassName() const override { return "TCustomConnection"; }

  bool Connected() const { return GetConnected(); }
  // While loading only the value is kept (Loaded connects when it was true). Otherwise, when the value
  // differs from the state: BeforeConnect, DoConnect, the datasets' handlers (true), AfterConnect; or
  // BeforeDisconnect, the datasets' handlers (false), DoDisconnect, AfterDisconnect. A failing DoConnect
  // raises on and AfterConnect does not run.
  void SetConnected(bool Value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // The registered datasets, in the order they registered.
  Integer DataSetCount() const { return static_cast<Integer>(FClients.size()); }
  // REQUIRES: 0 <= Index < DataSetCount(), else EListError "List index out of bounds (n)".
  TDataSet* DataSets(Integer Index) const;
  // A dataset registered twice stays once (its handler is replaced).
  void RegisterClient(TDataSet* Client, TConnectChangeEvent Event = nullptr);
  void UnRegisterClient(TDataSet* Client);

  TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

 protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  virtual bool GetConnected() const { return false; }
  // Tells every registered dataset's handler, last registered first when disconnecting.
  virtual void SendConnectEvent(bool Connecting);
  // Connects when Connected was set to true while loading.
  void Loaded() override;
  bool StreamedConnected() const { return FStreamedConnected; }

 private:
  struct TClient {
    TDataSet* DataSet;
    TConnectChangeEvent Event;
  };
  std::vector<TClient> FClients;
  bool FStreamedConnected = false;
};
