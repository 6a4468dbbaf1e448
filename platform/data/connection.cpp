/*
 * Runs the connect and disconnect sequences and tells the registered datasets about them. Open,
 * Close and Loaded all go through SetConnected, which asks GetConnected for the current state
 * instead of keeping a flag. Datasets hear of a connection once it is up and of a disconnection
 * before it goes down.
 */
#include "platform/data/connection.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/numbers.h"

TCustomConnection::TCustomConnection(TComponent* AOwner) : TComponent(AOwner) {}

TCustomConnection::~TCustomConnection() { FClients.clear(); }

void TCustomConnection::SetConnected(bool Value) {
  if (ComponentState().Contains(csLoading)) {
    FStreamedConnected = Value;
    return;
  }
  // Repeating the current state does nothing and fires no events.
  if (Value == GetConnected()) return;
  if (Value) {
    if (BeforeConnect) BeforeConnect(this);
    DoConnect();
    SendConnectEvent(true);
    if (AfterConnect) AfterConnect(this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(this);
    SendConnectEvent(false);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(this);
  }
}

TDataSet* TCustomConnection::DataSets(Integer Index) const {
  if (Index < 0 || Index >= DataSetCount()) {
    throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  }
  return FClients[static_cast<size_t>(Index)].DataSet;
}

void TCustomConnection::RegisterClient(TDataSet* Client, TConnectChangeEvent Event) {
  if (Client == nullptr) return;
  for (TClient& c : FClients) {
    if (c.DataSet == Client) {
      // The entry keeps its place in the list, so the order of notification does not change.
      c.Event = std::move(Event);
      return;
    }
  }
  FClients.push_back({Client, std::move(Event)});
}

void TCustomConnection::UnRegisterClient(TDataSet* Client) {
  FClients.erase(std::remove_if(FClients.begin(), FClients.end(),
                                [Client](const TClient& c) { return c.DataSet == Client; }),
                 FClients.end());
}

void TCustomConnection::SendConnectEvent(bool Connecting) {
  // A handler may unregister its dataset (or another one): work on a copy and skip those gone since.
  std::vector<TClient> clients = FClients;
  // Datasets registered as A, B, C are told C, B, A when disconnecting.
  if (!Connecting) std::reverse(clients.begin(), clients.end());
  for (const TClient& c : clients) {
    if (!c.Event) continue;
    // Checked again before each call, by pointer value only, so a dataset already freed is not
    // touched. One registered during the loop is not in the copy and hears nothing this time.
    const bool stillThere = std::any_of(FClients.begin(), FClients.end(),
                                        [&c](const TClient& now) { return now.DataSet == c.DataSet; });
    if (stillThere) c.Event(this, Connecting);
  }
}

void TCustomConnection::Loaded() {
  // The inherited call must come first: while csLoading is set, SetConnected would merely store
  // the value again.
  TComponent::Loaded();
  if (FStreamedConnected) SetConnected(true);
}
