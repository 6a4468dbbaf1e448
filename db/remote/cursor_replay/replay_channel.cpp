// The request channel of the cursor tests over a real connection (see the support header beside it).
#include <gtest/gtest.h>

#include <cstring>

#include "db/cursor/cursor_test_support.h"
#include "db/remote/remote_session.h"

namespace cursor_replay {

// Points the session at the server before taking its connection, and fills in the user name and
// password before Login, which would otherwise turn to a login handler.
TFakeRequestChannel::TFakeRequestChannel() : FServer(*DataEngine()) {
  FSession = std::make_unique<TDataSession>(DataEngine());
  FSession->SetRemote(true);
  MakeRemoteChannels(*FSession);
  FServer.PointAt(*FSession);
  FSession->RemoteUser = FServer.UserName;
  FSession->RemotePassword = FServer.Password;
  FConnection = RemoteConnectionOf(*FSession);
  // Waits are cut into slices of five seconds here, whatever RemoteTimeout says.
  FConnection->SetWaitSlice(5000);
  FConnection->Connect();
  FConnection->Login();
}

// Frees the session, and with it the connection, while the server still exists.
TFakeRequestChannel::~TFakeRequestChannel() { FSession.reset(); }

void TFakeRequestChannel::BeginRequest(Word Code) {
  Requests.push_back(TRequest());
  Requests.back().Code = Code;
  // WaitForReply compares this copy with what the server read.
  FSent = Requests.back();
  FConnection->BeginRequest(Code);
}

void TFakeRequestChannel::WriteRequestItem(const void* Data, Integer Length) {
  Requests.back().Items.emplace_back(static_cast<const char*>(Data), static_cast<size_t>(Length));
  FSent.Items.push_back(Requests.back().Items.back());
  FConnection->WriteRequestItem(Data, Length);
}

void TFakeRequestChannel::SendRequest() {
  ++Sends;
  // The replies are queued before the request goes out, so the server has them when it reads it.
  for (const TReply& r : Replies) {
    remote_test::TServerReply reply;
    if (r.Code == 11284) {
      reply = remote_test::TServerReply::Callback(r.Kind, r.Items);
    } else {
      reply.Code = r.Code;
      reply.Items = r.Items;
    }
    FServer.PushReply(reply);
  }
  Replies.clear();
  if (FailingSends > 0) {
    --FailingSends;
    // The connection is gone under the send; the failure reads as the scripted channel's does.
    FConnection->Disconnect();
    // The closed connection makes this send raise, which marks an ordinary request as failed in
    // its own send, so a later Reconnect opens the connection again.
    try {
      FConnection->SendRequest();
    } catch (const EEngineError&) {
      throw Exception("connection lost");
    }
    ADD_FAILURE() << "a send on a closed connection succeeded";
    return;
  }
  FConnection->SendRequest();
}

Word TFakeRequestChannel::WaitForReply(Byte& CallbackKind) {
  const Word code = FConnection->WaitForReply(CallbackKind);
  Current = TReply();
  Current.Code = code;
  Current.Kind = CallbackKind;
  Position = 0;
  std::vector<Byte> reply;
  FConnection->GetReply(reply);
  for (size_t at = kPacketHeaderSize; at + 4 <= reply.size();) {
    Integer length = 0;
    std::memcpy(&length, &reply[at], 4);
    // An item is a 4-byte length and its bytes: a 3-byte item at offset h puts the next one at h +
    // 7. A negative length or one past the end stops the walk.
    if (length < 0 || at + 4 + static_cast<size_t>(length) > reply.size()) break;
    Current.Items.emplace_back(reinterpret_cast<const char*>(&reply[at + 4]), static_cast<size_t>(length));
    at += 4 + static_cast<size_t>(length);
  }
  // A call-back's kind was read by the connection.
  if (code == 11284 && !Current.Items.empty()) Current.Items.erase(Current.Items.begin());
  const std::vector<remote_test::TServerRequest> seen = FServer.Requests();
  if (seen.empty() || seen.back().Code != FSent.Code || seen.back().Items != FSent.Items)
    ADD_FAILURE() << "the server did not read request " << FSent.Code << " as the cursor wrote it";
  return code;
}

void TFakeRequestChannel::Reconnect() {
  // Counted before the refusal, so refused attempts show in the total too.
  ++Reconnects;
  if (RefuseReconnect) throw Exception("server gone");
  FConnection->Reconnect();
}

}  // namespace cursor_replay
