/*
 * Drives a TDataCursor whose session is remote and checks the exact requests it sends and how it
 * takes the answers. A test queues replies on the fake channel, makes a cursor call, then looks at
 * the recorded requests. Replies must be queued before the call that uses them, and that includes
 * cursor construction, which already makes one exchange. The tests cover handles, lost
 * connections, error replies, server call-backs, item sizes, record blocks and text-index
 * parameters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "db/cursor/cursor_test_support.h"
#include "db/storage/locale_string_list.h"

namespace {

using cursor_test::CursorTest;
using cursor_test::EngineErrorCode;
using cursor_test::EngineErrorInfo;
using cursor_test::TFakeRequestChannel;
using TReply = TFakeRequestChannel::TReply;

// A remote session whose requests go to a fake channel, and one database of it with server handle 77.
class RemoteCursorTest : public CursorTest {
 protected:
  RemoteCursorTest() : Remote(Engine.CreateSession()) {
    Remote->SetRemote(true);
    Remote->RemoteHost = "dbhost";
    auto channel = std::make_unique<TFakeRequestChannel>();
    // The raw pointer is taken before the move, because the local unique_ptr is empty afterwards
    // and the session holds the channel.
    Channel = channel.get();
    Remote->SetRequestChannel(std::move(channel));
    Database = std::make_unique<TDataDirectory>(Remote, nullptr, "", "Shop");
    Database->RemoteHandle = 77;
  }
  // Members are destroyed after this body and the inherited Cursors only after them, so without
  // the clear any cursor kept there would outlive Database.
  ~RemoteCursorTest() override { Cursors.clear(); }

  // Queues the create reply first, since the constructor sends its request at once and takes its
  // handle from that reply's single integer.
  std::unique_ptr<TDataCursor> NewRemoteCursor(LongWord Handle) {
    Channel->Replies.push_back({0, 0, {TFakeRequestChannel::IntegerItem(static_cast<Integer>(Handle))}});
    return std::make_unique<TDataCursor>(Database.get());
  }

  TDataSession* Remote;
  TFakeRequestChannel* Channel;
  std::unique_ptr<TDataDirectory> Database;
};

TEST_F(RemoteCursorTest, ACursorIsCreatedWithTheDatabaseHandleAndFreedWithItsOwn) {
  {
    std::unique_ptr<TDataCursor> cursor = NewRemoteCursor(5);
    EXPECT_EQ(5u, cursor->RemoteHandle);
    ASSERT_EQ(1u, Channel->Requests.size());
    EXPECT_EQ(140, Channel->Requests[0].Code);
    EXPECT_EQ(TFakeRequestChannel::IntegerItem(77), Channel->Requests[0].Items.at(0));
    // Queued inside the scope because the destructor sends the free request at the closing brace.
    Channel->Replies.push_back({0, 0, {}});
  }
  ASSERT_EQ(2u, Channel->Requests.size());
  EXPECT_EQ(170, Channel->Requests[1].Code);
  EXPECT_EQ(TFakeRequestChannel::IntegerItem(5), Channel->Requests[1].Items.at(0));
  EXPECT_EQ(0, Database->CursorCount());
}

TEST_F(RemoteCursorTest, CloseAndFreeSucceedWhenTheServerIsGone) {
  std::unique_ptr<TDataCursor> cursor = NewRemoteCursor(5);
  cursor->IsOpen = true;
  // Far more failures than close and free can use up, so no send gets through, and the refused
  // reconnect rules out a retry.
  Channel->FailingSends = 100;
  Channel->RefuseReconnect = true;
  EXPECT_EQ(0, EngineErrorCode([&] { cursor->CloseCursor(false); }));
  EXPECT_FALSE(cursor->IsOpen);
  // The channel records a request even when its send fails, so the attempt can still be checked.
  EXPECT_EQ(160, Channel->Requests.back().Code);
  cursor.reset();  // the free request fails too, silently
  EXPECT_EQ(170, Channel->Requests.back().Code);
}

TEST_F(RemoteCursorTest, AFailedExchangeIsTriedOnceMoreAfterReconnecting) {
  std::unique_ptr<TDataCursor> cursor = NewRemoteCursor(5);
  // The first send fails and uses up the count; the send after the reconnect succeeds and takes
  // the one queued reply.
  Channel->FailingSends = 1;
  Channel->Replies.push_back({0, 0, {}});
  cursor->RemoteRequest(330);
  EXPECT_EQ(1, Channel->Reconnects);
  EXPECT_EQ(3, Channel->Sends);  // create, the failed send, the retry

  // Now the retry fails as well, so the exception comes out after one more reconnect, 1 + 1 = 2.
  // No reply is queued, as none would be read.
  Channel->FailingSends = 2;
  EXPECT_THROW(cursor->RemoteRequest(330), Exception);
  EXPECT_EQ(2, Channel->Reconnects);
  // The session lock was given back: another thread's request can still be made.
  Channel->Replies.push_back({0, 0, {}});
  cursor->RemoteRequest(330);
}

TEST_F(RemoteCursorTest, AnErrorReplyIsRaisedWithTheServersItems) {
  std::unique_ptr<TDataCursor> cursor = NewRemoteCursor(5);
  Channel->Replies.push_back({10031, 0, {"user", "Shop", "Orders", "", "", "busy", "", ""}});
  const TEngineErrorInfo info = EngineErrorInfo([&] { cursor->RemoteRequest(150); });
  EXPECT_EQ(10031, info.Code);
  // The host comes from the session's RemoteHost; the table name and the message are the third and
  // sixth items of the reply.
  EXPECT_EQ("dbhost", info.ServerName);
  EXPECT_EQ("Orders", info.TableName);
  EXPECT_EQ("busy", info.MessageText);
}

TEST_F(RemoteCursorTest, ServerCallBacksAreAnsweredBeforeTheFinalReply) {
  std::unique_ptr<TDataCursor> cursor = NewRemoteCursor(5);
  std::vector<Integer> percents;
  cursor->Progress.Proc = [&](TObject*, Integer Percent) { percents.push_back(Percent); };
  AnsiString lostText;
  cursor->DataLost.Proc = [&](TObject*, Byte Cause, const AnsiString& Text, bool& A, bool& B) {
    lostText = Text + ":" + std::to_string(Cause);
    A = true;   // the server's second flag arrives here
    B = false;  // and its first one here
  };
  // One request uses up all three replies: progress 40, the data-lost question with cause 3 and
  // flags 1 and 0, then the final reply.
  Channel->Replies.push_back({kReplyCallback, 2, {TFakeRequestChannel::WordItem(40)}});
  Channel->Replies.push_back({kReplyCallback, 6,
                              {TFakeRequestChannel::ByteItem(3), "lost", TFakeRequestChannel::ByteItem(1),
                               TFakeRequestChannel::ByteItem(0)}});
  Channel->Replies.push_back({0, 0, {TFakeRequestChannel::IntegerItem(9)}});
  Integer result = 0;
  // The reader runs on the final reply only, so it gets 9 and not an item of a call-back.
  cursor->RemoteRequest(400, {}, [&] { result = cursor->ReadReplyInteger(); });
  EXPECT_EQ(9, result);
  EXPECT_EQ(std::vector<Integer>{40}, percents);
  EXPECT_EQ("lost:3", lostText);
  // The data-lost answer is A then B, as the server sent them.
  const TFakeRequestChannel::TRequest& answer = Channel->Requests.back();
  EXPECT_EQ(780, answer.Code);
  ASSERT_EQ(2u, answer.Items.size());
  // The handler's B, false, goes out as item 0 and its A, true, as item 1, which mirrors how the
  // flags came in.
  EXPECT_EQ(TFakeRequestChannel::ByteItem(0), answer.Items[0]);
  EXPECT_EQ(TFakeRequestChannel::ByteItem(1), answer.Items[1]);
}

TEST_F(RemoteCursorTest, AReplyNumberOfAnotherSizeOrMissingIsRefused) {
  std::unique_ptr<TDataCursor> cursor = NewRemoteCursor(5);
  // An item must have exactly the size of the type read: longer, shorter and missing ones all
  // raise 15002.
  const struct {
    const char* Name;
    std::vector<std::string> Items;
    std::function<void()> Read;
  } cases[] = {
      {"integer too long", {std::string(8, 'x')}, [&] { cursor->ReadReplyInteger(); }},
      {"integer missing", {}, [&] { cursor->ReadReplyInteger(); }},
      {"integer of two bytes", {TFakeRequestChannel::WordItem(7)}, [&] { cursor->ReadReplyInteger(); }},
      {"word of one byte", {TFakeRequestChannel::ByteItem(7)}, [&] { cursor->ReadReplyWord(); }},
      {"flag of four bytes", {TFakeRequestChannel::IntegerItem(1)}, [&] { cursor->ReadReplyBool(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Channel->Replies.push_back({0, 0, c.Items});
    // The same cursor serves each case, so a refused reply must leave the session able to make the
    // next request.
    EXPECT_EQ(15002, EngineErrorCode([&] { cursor->RemoteRequest(400, {}, c.Read); }));
  }
}

TEST_F(RemoteCursorTest, RecordBlockItemsAreReadInOrderAndAShortBlockIsRefused) {
  std::unique_ptr<TDataCursor> cursor = NewRemoteCursor(5);
  Channel->Replies.push_back({0, 0, {TFakeRequestChannel::IntegerItem(12), "abc"}});
  cursor->RemoteRequest(520, {}, [&] { cursor->LoadRecordBlock(); });
  Integer value = 0;
  EXPECT_EQ(4, cursor->ReadBlockItem(&value, 4));
  EXPECT_EQ(12, value);
  // The 7 bytes left are the 3 of "abc" and 4 more that belong to the item.
  EXPECT_EQ(7, cursor->GetBlockRemaining());
  // A refused read does not move past the item: the skip that follows still finds its 3 bytes.
  EXPECT_EQ(15002, EngineErrorCode([&] { cursor->ReadBlockItem(&value, 2); }));
  EXPECT_EQ(3, cursor->SkipBlockItem());
  EXPECT_EQ(15002, EngineErrorCode([&] { cursor->SkipBlockItem(); }));
  // Only requests that move the cursor are kept as its last position request.
  EXPECT_EQ(520, cursor->GetLastRequestCode());
  Channel->Replies.push_back({0, 0, {}});
  cursor->RemoteRequest(440);
  EXPECT_EQ(520, cursor->GetLastRequestCode());
}

TEST_F(RemoteCursorTest, TextIndexParametersTravelAsCountWordsAndSets) {
  std::unique_ptr<TDataCursor> cursor = NewRemoteCursor(5);
  TCharSet space;
  space.Include(' ');
  Channel->Replies.push_back(
      {0, 0, {TFakeRequestChannel::IntegerItem(2), "AND", "食事", TextOfCharSet(space), TextOfCharSet(TCharSet())}});
  TLocaleStringList* words = cursor->GetTextIndexStopWords();
  EXPECT_EQ(710, Channel->Requests.back().Code);
  ASSERT_EQ(2, words->Count());
  // Only one reply was queued, so the space characters must come from what the stop-word call
  // loaded.
  EXPECT_TRUE(cursor->GetTextIndexSpaceChars() == space);

  // The request is begun by hand because WriteTextIndexParams only adds items to the current one.
  Channel->BeginRequest(480);
  cursor->WriteTextIndexParams();
  const std::vector<std::string>& items = Channel->Requests.back().Items;
  ASSERT_EQ(5u, items.size());
  EXPECT_EQ(TFakeRequestChannel::IntegerItem(2), items[0]);
  // The count is item 0 and the two words are items 1 and 2, so the space set is item 3 and the
  // other set item 4.
  EXPECT_EQ(TextOfCharSet(space), items[3]);
}

}  // namespace
