/*
 * Checks the packed log record against literal byte offsets, then reads it back through Unpack.
 * The offsets are written out here instead of shared with the implementation, so a shifted field
 * fails even when Pack and Unpack still agree with each other. One test covers ordinary values,
 * the other texts that are too long.
 */
#include "db/server/log_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

template <typename T>
T At(const TServerLogRecord& Bytes, size_t Offset) {
  T value;
  std::memcpy(&value, Bytes.data() + Offset, sizeof(T));
  return value;
}

TEST(LogRecordTest, FieldsSitAtTheirFixedOffsets) {
  TLogRecord r;
  r.DateTime = 46000.25;
  r.EventType = kLogWarning;
  r.Category = kLogMaxConnections;
  r.Message = "Connection rejected, max connections reached";
  r.ClientVersion = 42300;
  r.RemoteAddress = "192.168.10.20";
  r.Encrypted = true;
  r.UserName = "guest";
  r.RequestCode = 20;
  r.RequestName = "REQUEST_LOGIN";
  // Four different bytes, so a swapped byte order or a shifted offset shows up in the value read
  // back.
  r.ThreadID = 0x01020304;
  r.SessionID = 0xA0B0C0D0;
  TServerLogRecord b = r.Pack();
  EXPECT_DOUBLE_EQ(At<double>(b, 0), 46000.25);
  EXPECT_EQ(b[8], 1);
  EXPECT_EQ(b[9], 11);
  EXPECT_EQ(b[10], r.Message.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[11]), r.Message.size()), r.Message);
  // The test never sets ServerVersion; 42800 comes from the member's default, kServerVersion.
  EXPECT_EQ(At<Int64>(b, 266), 42800);
  EXPECT_EQ(At<Int64>(b, 274), 42300);
  EXPECT_EQ(b[282], 13);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[283]), 13), "192.168.10.20");
  EXPECT_EQ(b[343], 1);
  EXPECT_EQ(b[344], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[345]), 5), "guest");
  EXPECT_EQ(At<Word>(b, 375), 20);
  EXPECT_EQ(b[377], 13);
  EXPECT_EQ(At<LongWord>(b, 408), 0x01020304u);
  EXPECT_EQ(At<LongWord>(b, 412), 0xA0B0C0D0u);

  TLogRecord back = TLogRecord::Unpack(b);
  EXPECT_EQ(back.Message, r.Message);
  EXPECT_EQ(back.RemoteAddress, r.RemoteAddress);
  EXPECT_EQ(back.UserName, r.UserName);
  EXPECT_EQ(back.RequestName, r.RequestName);
  EXPECT_EQ(back.SessionID, r.SessionID);
}

// Each text is longer than its place, and the checks look at the field right behind it, where an
// overrun would show first.
TEST(LogRecordTest, LongTextsAreCutToTheirPlacesWithoutTouchingTheNextField) {
  TLogRecord r;
  // 300 does not fit the length byte: stored uncut it would wrap to 44, so 255 shows the cut comes
  // before the narrowing.
  r.Message = AnsiString(300, 'm');
  r.RemoteAddress = AnsiString(80, 'a');
  r.UserName = AnsiString(40, 'u');
  r.RequestName = AnsiString(40, 'n');
  r.Encrypted = false;
  r.RequestCode = 0x1234;
  r.ThreadID = 7;
  TServerLogRecord b = r.Pack();
  EXPECT_EQ(b[10], 255);
  EXPECT_EQ(At<Int64>(b, 266), 42800);  // the message stops before the server version
  EXPECT_EQ(b[282], 60);
  // The address ends at 282 + 60 = 342, so one character too many would put an 'a' here.
  EXPECT_EQ(b[343], 0);
  EXPECT_EQ(b[344], 30);
  EXPECT_EQ(At<Word>(b, 375), 0x1234);
  EXPECT_EQ(b[377], 30);
  EXPECT_EQ(At<LongWord>(b, 408), 7u);
  TLogRecord back = TLogRecord::Unpack(b);
  EXPECT_EQ(back.Message, AnsiString(255, 'm'));
  EXPECT_EQ(back.UserName, AnsiString(30, 'u'));
}

}  // namespace
