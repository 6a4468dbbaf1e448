/*
 * Drives TCustomConnection through a subclass whose connect and disconnect work merely flips a
 * flag. The four connection events, the overridden work and the client callbacks append to one
 * vector, so a single comparison checks both which steps ran and in what order. The datasets serve
 * as identities for registered callbacks; no test opens them.
 */
#include "platform/data/connection.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/data/memory_dataset_test_util.h"
#include "platform/rtl/exceptions.h"

namespace {

// A connection whose connect can be made to fail; it and its events write what happened into one log.
class TLogConnection : public TCustomConnection {
 public:
  explicit TLogConnection(std::vector<AnsiString>* log) : TCustomConnection(nullptr), log_(log) {
    BeforeConnect = [this](TObject*) { log_->push_back("BeforeConnect"); };
    AfterConnect = [this](TObject*) { log_->push_back("AfterConnect"); };
    BeforeDisconnect = [this](TObject*) { log_->push_back("BeforeDisconnect"); };
    AfterDisconnect = [this](TObject*) { log_->push_back("AfterDisconnect"); };
  }
  bool failConnect = false;
  using TComponent::BeginLoading;

 protected:
  void DoConnect() override {
    log_->push_back("DoConnect");
    // Thrown before connected_ is set, so GetConnected() still answers false after a failed
    // connect.
    if (failConnect) throw Exception("no such folder");
    connected_ = true;
  }
  void DoDisconnect() override {
    log_->push_back("DoDisconnect");
    connected_ = false;
  }
  bool GetConnected() const override { return connected_; }

 private:
  // Not owned. Each test declares its vector before the connection, so the vector is destroyed
  // after it.
  std::vector<AnsiString>* log_;
  bool connected_ = false;
};

TEST(ConnectionTest, ConnectAndDisconnectRunTheEventsAroundTheWorkAndTellTheDataSetsBetween) {
  std::vector<AnsiString> log;
  TLogConnection connection(&log);
  TMemoryDataSet a, b;
  connection.RegisterClient(&a, [&log](TObject*, bool on) { log.push_back(on ? "a on" : "a off"); });
  connection.RegisterClient(&b, [&log](TObject*, bool on) { log.push_back(on ? "b on" : "b off"); });
  connection.Open();
  connection.Open();  // already connected: nothing runs again
  EXPECT_TRUE(connection.Connected());
  connection.Close();
  EXPECT_FALSE(connection.Connected());
  connection.Close();
  // Clients hear of connecting in registration order and of disconnecting in reverse, b before a.
  // They are told of the close while the connection is still up, ahead of DoDisconnect. The second
  // Open and Close add no entries.
  EXPECT_EQ(log, (std::vector<AnsiString>{"BeforeConnect", "DoConnect", "a on", "b on", "AfterConnect",
                                          "BeforeDisconnect", "b off", "a off", "DoDisconnect",
                                          "AfterDisconnect"}));
}

TEST(ConnectionTest, AFailedConnectRaisesAndLeavesTheConnectionClosedWithoutAfterConnect) {
  std::vector<AnsiString> log;
  TLogConnection connection(&log);
  connection.failConnect = true;
  EXPECT_THROW(connection.SetConnected(true), Exception);
  EXPECT_FALSE(connection.Connected());
  EXPECT_EQ(log, (std::vector<AnsiString>{"BeforeConnect", "DoConnect"}));
}

TEST(ConnectionTest, WhileLoadingConnectedIsOnlyRememberedAndLoadedConnects) {
  std::vector<AnsiString> log;
  TLogConnection connection(&log);
  connection.BeginLoading();
  connection.SetConnected(true);
  EXPECT_FALSE(connection.Connected());
  EXPECT_TRUE(log.empty());
  // The value remembered by SetConnected takes effect here, with the same events as a direct
  // connect.
  connection.EndLoading();
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(log, (std::vector<AnsiString>{"BeforeConnect", "DoConnect", "AfterConnect"}));
}

TEST(ConnectionTest, DataSetsAreListedOnceAndOneUnregisteredByAHandlerIsNotToldAfterwards) {
  std::vector<AnsiString> log;
  TLogConnection connection(&log);
  TMemoryDataSet a, b;
  connection.RegisterClient(&a, [&](TObject*, bool) {
    log.push_back("a");
    connection.UnRegisterClient(&b);
  });
  connection.RegisterClient(&b, [&log](TObject*, bool) { log.push_back("b"); });
  // Registering a again replaces its callback and keeps its place: the count stays 2, a is still
  // at index 0, and the log later shows "a again" but no "a".
  connection.RegisterClient(&a, [&](TObject*, bool) {
    log.push_back("a again");
    connection.UnRegisterClient(&b);
  });
  ASSERT_EQ(2, connection.DataSetCount());
  EXPECT_EQ(&a, connection.DataSets(0));
  EXPECT_THROW(connection.DataSets(2), EListError);
  log.clear();
  connection.Open();
  // The callback of a removes b while the clients are being told, so b, next in line, must be
  // skipped. A connection walking a stale list would log "b" here.
  EXPECT_EQ(log, (std::vector<AnsiString>{"BeforeConnect", "DoConnect", "a again", "AfterConnect"}));
  EXPECT_EQ(1, connection.DataSetCount());
}

}  // namespace
