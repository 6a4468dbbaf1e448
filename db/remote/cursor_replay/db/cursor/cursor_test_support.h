// The cursor tests' own support header with one change: their scripted request channel goes over a real
// connection. Each channel starts a scripted server on loopback and connects to it with a session of its
// own; the replies a test scripts are served by that server as packets, and the requests the cursor makes
// travel as packets too. The cursor tests built with this header run in the remote tests' binary, under suite
// names of their own, and must give the same results as over the scripted channel.
#pragma once

#define TFakeRequestChannel TScriptOnlyRequestChannel
#define RemoteTest TScriptOnlyRemoteTest
#include "../../../../cursor/cursor_test_support.h"
#undef TFakeRequestChannel
#undef RemoteTest

#include <memory>

#include "db/remote/remote_connection.h"
#include "db/remote/scripted_server.h"

// A namespace of their own, since the binary also holds tests built with the scripted channel.
namespace cursor_replay {

using cursor_test::CursorTest;
using cursor_test::TServerVersionChannel;

class TFakeRequestChannel : public TRemoteRequestChannel {
 public:
  struct TRequest {
    Word Code = 0;
    std::vector<std::string> Items;
  };
  struct TReply {
    Word Code = 0;
    Byte Kind = 0;
    std::vector<std::string> Items;
  };

  static std::string IntegerItem(Integer Value) { return remote_test::IntegerItem(Value); }
  static std::string WordItem(Word Value) { return remote_test::WordItem(Value); }
  static std::string ByteItem(Byte Value) { return remote_test::ByteItem(Value); }
  static std::string DoubleItem(double Value) { return std::string(reinterpret_cast<char*>(&Value), 8); }

  TFakeRequestChannel();
  ~TFakeRequestChannel() override;

  void CheckConnection() override { FConnection->CheckConnection(); }
  void BeginRequest(Word Code) override;
  void WriteRequestItem(const void* Data, Integer Length) override;
  void FinishRequest() override { FConnection->FinishRequest(); }
  void GetRequestHeader(Byte* Header) const override { FConnection->GetRequestHeader(Header); }
  // Hands the scripted replies to the server first; a failing send is a connection closed under it.
  void SendRequest() override;
  // Also checks that the server read what the cursor wrote.
  Word WaitForReply(Byte& CallbackKind) override;
  Integer NextReplyItemLength() override { return FConnection->NextReplyItemLength(); }
  void ReadReplyItem(void* Destination) override {
    FConnection->ReadReplyItem(Destination);
    ++Position;
  }
  void GetReply(std::vector<Byte>& Reply) const override { FConnection->GetReply(Reply); }
  void Reconnect() override;

  std::vector<TRequest> Requests;
  std::vector<TReply> Replies;
  // The last reply (a call-back's items after its kind) and how many of its items were read.
  TReply Current;
  size_t Position = 0;
  Integer Sends = 0;
  Integer FailingSends = 0;
  Integer Reconnects = 0;
  bool RefuseReconnect = false;

 private:
  remote_test::TScriptedServer FServer;
  std::unique_ptr<TDataSession> FSession;
  TRemoteConnection* FConnection = nullptr;
  TRequest FSent;
};

// As the cursor tests' own fixture, over the channel above.
class RemoteTest : public CursorTest {
 protected:
  using F = TFakeRequestChannel;
  RemoteTest() : Remote(Engine.CreateSession()) {
    Remote->SetRemote(true);
    Remote->RemoteHost = "dbhost";
    Remote->SetRemoteChannel(std::make_unique<TServerVersionChannel>(&ServerVersion, 77));
    auto channel = std::make_unique<F>();
    Channel = channel.get();
    Remote->SetRequestChannel(std::move(channel));
    Database = std::make_unique<TDataDirectory>(Remote, nullptr, "", "Shop");
    Database->RemoteHandle = 77;
    Channel->Replies.push_back({0, 0, {F::IntegerItem(5)}});
    Cursor = std::make_unique<TDataCursor>(Database.get());
    Channel->Requests.clear();
  }
  ~RemoteTest() override {
    Cursor->Table = nullptr;
    Channel->Replies.clear();
    Channel->Replies.push_back({0, 0, {}});
    Cursor.reset();
  }

  static std::vector<std::string> PositionItems(Integer KeySize = 4) {
    const double lastUpdated = 0;
    return {F::IntegerItem(0), F::IntegerItem(0), F::IntegerItem(0), F::IntegerItem(0), F::IntegerItem(0),
            std::string(reinterpret_cast<const char*>(&lastUpdated), 8), F::IntegerItem(0),
            std::string(static_cast<size_t>(KeySize), '\0'), F::ByteItem(1), F::ByteItem(0)};
  }

  Integer ServerVersion = 42800;
  TDataSession* Remote;
  F* Channel;
  std::unique_ptr<TDataDirectory> Database;
  std::unique_ptr<TDataCursor> Cursor;
};

}  // namespace cursor_replay

namespace cursor_test {
using TFakeRequestChannel = cursor_replay::TFakeRequestChannel;
using RemoteTest = cursor_replay::RemoteTest;
}  // namespace cursor_test

// Suite names apart from the same tests over the scripted channel.
#define RemoteBlobTest RealChannelBlobTest
#define RemoteCursorTest RealChannelCursorTest
#define RemoteFiltersTest RealChannelFiltersTest
#define RemoteIndexTest RealChannelIndexTest
#define RefreshFilterTest RealChannelRefreshFilterTest
#define RemoteStatementTest RealChannelStatementTest
