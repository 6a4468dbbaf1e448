/*
 * Checks the packet code from both ends, with expected bytes put together by separate helpers and
 * with replies sent over a local socket pair. The request tests compare finished packets byte for
 * byte, including the compression byte and the enciphered range. The reply tests write sound,
 * damaged, stalled or cut packets to the peer's end and look at the error code, the state of the
 * connection and the size of the buffer. The fixture holds one engine, one cipher context and one
 * connection, which FreshConnection replaces when a case may have ended it.
 */
#include "db/remote/remote_packet.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "db/engine/data_engine.h"
#include "db/remote/scripted_server.h"
#include "db/storage/engine_error.h"
#include "db/storage/field_keys.h"
#include "platform/os/zlib_codec.h"
#include "platform/rtl/exceptions.h"

namespace {

using remote_test::ErrorOf;
using TBytes = std::vector<Byte>;

// Encodes on its own instead of calling the packet code, so a mistake in the byte order there
// shows up as a difference. A negative value keeps its bit pattern: -8 gives F8 FF FF FF.
void PutInt(TBytes& Out, Integer Value) {
  for (int i = 0; i < 4; ++i) Out.push_back(static_cast<Byte>(static_cast<LongWord>(Value) >> (8 * i)));
}

// "DB" becomes 02 00 00 00 and the two letters. A plain literal ends at its first zero byte, so a
// text with zeros inside has to come as a std::string built with its length.
TBytes Item(const std::string& Text) {
  TBytes out;
  PutInt(out, static_cast<Integer>(Text.size()));
  out.insert(out.end(), Text.begin(), Text.end());
  return out;
}

TBytes Join(std::initializer_list<TBytes> Parts) {
  TBytes out;
  for (const TBytes& p : Parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A packet as a peer lays it out, with every header field given, so that damaged ones can be made too.
TBytes RawPacket(const TSignatureDigest& Digest, Integer PacketLength, Byte Compression, Word Code,
                 Integer PayloadLength, const TBytes& Payload, size_t Size) {
  TBytes out(Digest.begin(), Digest.end());
  PutInt(out, PacketLength);
  out.push_back(Compression);
  out.push_back(static_cast<Byte>(Code));
  out.push_back(static_cast<Byte>(Code >> 8));
  PutInt(out, PayloadLength);
  out.insert(out.end(), Payload.begin(), Payload.end());
  // Size is the number of bytes really made, whatever PacketLength claims: longer pads with zeros,
  // shorter cuts. A claim of 64 with a Size of 40 makes a packet that breaks off.
  out.resize(Size, 0);
  return out;
}

// Compression only sets the header byte; the payload goes in as given, so a caller wanting a valid
// compressed packet must pack it first.
TBytes WellFormed(const TSignatureDigest& Digest, Word Code, const TBytes& Payload, Byte Compression = 0) {
  // A payload of 5 gives 39 / 8 * 8 = 32 and one of 6 gives 40 / 8 * 8 = 40.
  Integer length = (27 + static_cast<Integer>(Payload.size()) + 7) / 8 * 8;
  return RawPacket(Digest, length, Compression, Code, static_cast<Integer>(Payload.size()), Payload, length);
}

// Packets under test receive through FSocket, while the tests write raw bytes to FPeer. FPeer is
// -1 once the peer's end has been closed, and the cipher context lives as long as the fixture.
class RemotePacketTest : public ::testing::Test {
 protected:
  RemotePacketTest() {
    FreshConnection();
    const char key[] = "quarndibbex";
    // The length leaves out the literal's closing zero. The size returned here has to be handed
    // back when the context is freed.
    engine.DoCryptoInit(key, sizeof(key) - 1, FContextSize, FContext);
  }
  ~RemotePacketTest() override {
    if (FPeer >= 0) ::close(FPeer);
    TDataEngine::FreeCryptoContext(FContext, FContextSize);
  }

  // A new connection between the client socket and the peer's end; the old one is closed.
  void FreshConnection() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
    FSocket.Attach(ends[0]);
    if (FPeer >= 0) ::close(FPeer);
    FPeer = ends[1];
  }
  // One write has to take everything. Large packets are sent from a second thread, since the write
  // can block until the client reads. A failed assertion leaves only this helper, not the test
  // that called it.
  void PeerSends(const TBytes& Bytes) { ASSERT_EQ(ssize_t(Bytes.size()), ::write(FPeer, Bytes.data(), Bytes.size())); }
  void PeerCloses() {
    ::close(FPeer);
    // Keeps the destructor and FreshConnection from closing the same descriptor again, which by
    // then might belong to something else.
    FPeer = -1;
  }

  TDataEngine engine;
  TTcpSocket FSocket;
  int FPeer = -1;
  void* FContext = nullptr;
  Integer FContextSize = 0;
};

TEST_F(RemotePacketTest, FinishRequestLaysOutHeaderItemsAndPaddingByteForByte) {
  const TSignatureDigest d = engine.SignatureDigest();
  struct TCase {
    const char* Name;
    Word Code;
    std::vector<std::string> Items;
    TBytes Expected;
  };
  // The two-item payload is 6 + 5 = 11 bytes, and 27 + 11 = 38 is padded to 40. Five payload bytes
  // fill 32 exactly and six need a further block.
  const TCase cases[] = {
      {"empty", 30, {}, RawPacket(d, 32, 0, 30, 0, {}, 32)},
      {"two items", 60, {"DB", "\x01"}, RawPacket(d, 40, 0, 60, 11, Join({Item("DB"), Item("\x01")}), 40)},
      {"empty text item", 1360, {""}, RawPacket(d, 32, 0, 1360, 4, Item(""), 32)},
      {"fills to a block", 80, {"x"}, RawPacket(d, 32, 0, 80, 5, Item("x"), 32)},
      {"one past a block", 80, {"xy"}, RawPacket(d, 40, 0, 80, 6, Item("xy"), 40)},
  };
  // One packet serves all cases, so leftovers would show: byte 31 holds the "D" of "DB" in the
  // second case and is padding in the third, where it must be zero.
  TRemotePacket packet(engine);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    packet.SetRequestCode(c.Code);
    packet.BeginRequest();
    for (const std::string& item : c.Items) packet.WriteRequestItem(item.data(), static_cast<Integer>(item.size()));
    packet.FinishRequest();
    EXPECT_EQ(c.Expected, TBytes(packet.RequestBuffer(), packet.RequestBuffer() + packet.RequestLength()));
    EXPECT_EQ(0, std::memcmp(c.Expected.data(), packet.LastRequestHeader(), 27));
  }
}

TEST_F(RemotePacketTest, CompressionLevelFollowsPayloadSizeOnlyForServersThatTakeIt) {
  struct TCase {
    Int64 ServerVersion;
    Byte Configured;
    Integer PayloadLength;
    Byte ExpectedByte;
    Integer ExpectedLevel;
  };
  // The rows stand on both sides of each limit: payloads of 16 and 17, of 1024 and 1025, and
  // versions 41099 and 41100. The expected byte 61 means level 1 used with 6 configured. With 1
  // configured, a payload of 500 gives plain 1 because the two levels agree.
  const TCase cases[] = {
      {42800, 6, 10, 60, 0},   {42800, 6, 500, 61, 1},  {42800, 6, 5000, 6, 6}, {41000, 6, 10, 6, 6},
      {41000, 6, 500, 6, 6},   {41000, 6, 5000, 6, 6},  {41100, 6, 16, 60, 0},  {41100, 6, 17, 61, 1},
      {41100, 6, 1024, 61, 1}, {41100, 6, 1025, 6, 6},  {41099, 6, 16, 6, 6},   {42800, 1, 500, 1, 1},
      {42800, 0, 5000, 0, 0},  {41000, 0, 10, 0, 0},
  };
  TRemotePacket packet(engine);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ServerVersion) + " level " + std::to_string(c.Configured) + " payload " +
                 std::to_string(c.PayloadLength));
    packet.ServerVersion = c.ServerVersion;
    packet.RemoteCompression = c.Configured;
    packet.SetRequestCode(270);
    packet.BeginRequest();
    // The item's own length takes four bytes of the payload, so a payload of 10 carries 6 bytes of
    // data.
    std::string data(static_cast<size_t>(c.PayloadLength - 4), 'a');
    for (size_t i = 0; i < data.size(); i += 7) data[i] = static_cast<char>('a' + i % 26);
    packet.WriteRequestItem(data.data(), static_cast<Integer>(data.size()));
    packet.FinishRequest();
    const Byte* p = packet.RequestBuffer();
    EXPECT_EQ(c.ExpectedByte, p[20]);
    TBytes plain = Item(data);
    TBytes payload = plain;
    if (c.ExpectedLevel != 0) {
      // The comparison below is exact, so the engine must produce the same stream as this codec at
      // the same level, not just one that unpacks to the same data.
      ASSERT_TRUE(ZlibCompress(plain.data(), Integer(plain.size()), c.ExpectedLevel, payload));
    }
    EXPECT_EQ(RawPacket(engine.SignatureDigest(), (27 + Integer(payload.size()) + 7) / 8 * 8, c.ExpectedByte, 270,
                        Integer(payload.size()), payload, (27 + payload.size() + 7) / 8 * 8),
              TBytes(p, p + packet.RequestLength()));
  }
}

// Bytes 20 on are enciphered in whole blocks of a fresh chain: the same request twice gives the same bytes,
// the first 20 and the last 4 stay plain, and suspending encryption sends it plain.
TEST_F(RemotePacketTest, EncryptionCoversWholeBlocksFromByteTwentyInAFreshChain) {
  TRemotePacket packet(engine);
  packet.RemoteEncryption = true;
  packet.CryptoContext = FContext;
  struct TCase {
    const char* Name;
    std::string Item;
  };
  // The empty request has 12 bytes from offset 20: one block and the 4 plain ones. The other has a
  // payload of 34 in a packet of 64, which leaves 44 bytes: five blocks and the 4 plain ones.
  const TCase cases[] = {{"empty", ""}, {"three blocks", std::string(30, 'q')}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytes sent[2];
    for (TBytes& s : sent) {
      packet.SetRequestCode(20);
      packet.BeginRequest();
      if (!c.Item.empty()) packet.WriteRequestItem(c.Item.data(), Integer(c.Item.size()));
      packet.FinishRequest();
      s.assign(packet.RequestBuffer(), packet.RequestBuffer() + packet.RequestLength());
    }
    EXPECT_EQ(sent[0], sent[1]);
    TBytes plain = c.Item.empty() ? RawPacket(engine.SignatureDigest(), 32, 0, 20, 0, {}, 32)
                                  : WellFormed(engine.SignatureDigest(), 20, Item(c.Item));
    // Has to stop the test on a mismatch, because the range comparisons below rely on equal sizes.
    ASSERT_EQ(plain.size(), sent[0].size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 20, sent[0].begin()));
    EXPECT_TRUE(std::equal(plain.end() - 4, plain.end(), sent[0].end() - 4));
    TBytes first(plain.begin() + 20, plain.begin() + 28);
    // The first block enciphered by itself from a reset chain must match bytes 20 to 27 of the
    // packet. The second reset puts the shared context back to its start.
    engine.CryptoReset(FContext);
    engine.EncryptBlock(FContext, first.data());
    engine.CryptoReset(FContext);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), sent[0].begin() + 20));
    TBytes back = sent[0];
    engine.DecryptBuffer(FContext, back.data() + 20, Integer(back.size()) - 20);
    EXPECT_EQ(plain, back);
  }
  packet.EncryptionSuspended = true;
  // The request code is still 20 here, since BeginRequest leaves it alone.
  packet.BeginRequest();
  packet.FinishRequest();
  EXPECT_EQ(RawPacket(engine.SignatureDigest(), 32, 0, 20, 0, {}, 32),
            TBytes(packet.RequestBuffer(), packet.RequestBuffer() + 32));
}

// What one side finishes the other reads back item by item, plain, compressed and enciphered alike, and
// a reply marked with the default digest is taken as well as one with the engine's own.
TEST_F(RemotePacketTest, RepliesReadBackWhatThePeerFinished) {
  struct TCase {
    const char* Name;
    Byte Compression;
    bool Encrypted;
    Integer BigItem;
  };
  // The 70000-byte item makes a packet of 70048 bytes, which outgrows the first buffer and arrives
  // in two chunks. The 200000-byte item outgrows it when unpacked.
  const TCase cases[] = {{"plain", 0, false, 100},
                         {"compressed", 6, false, 5000},
                         {"enciphered and compressed", 6, true, 200000},
                         {"enciphered", 0, true, 70000}};
  // From here on the engine's own digest differs from the default one, which gives the last part
  // of the test its meaning.
  engine.SetSignature("ours");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both sides can share one engine and one context because each packet is enciphered in a chain
    // of its own.
    TRemotePacket server(engine), client(engine);
    for (TRemotePacket* p : {&server, &client}) {
      p->ServerVersion = 42800;
      p->RemoteCompression = c.Compression;
      p->RemoteEncryption = c.Encrypted;
      p->CryptoContext = FContext;
    }
    std::string big(static_cast<size_t>(c.BigItem), 'z');
    // Makes the contents depend on the position, so misplaced chunks are noticed. It also puts
    // zero bytes into the text, which must be read by its length and not up to a terminator.
    for (size_t i = 0; i < big.size(); i += 13) big[i] = static_cast<char>(i);
    Integer number = 0x01020304;
    // Requests and replies share one layout, so the request code written here is what the client
    // reads as the result code, 0 for success.
    server.SetRequestCode(0);
    server.BeginRequest();
    server.WriteRequestItem(&number, 4);
    server.WriteRequestItem("", 0);
    server.WriteRequestItem(big.data(), Integer(big.size()));
    server.FinishRequest();
    TBytes wire(server.RequestBuffer(), server.RequestBuffer() + server.RequestLength());
    // wire is captured by reference and has to stay alive until the join.
    std::thread peer([&] { PeerSends(wire); });
    client.ReceiveReply(FSocket, 2000, nullptr);
    peer.join();
    EXPECT_EQ(0, client.GetReplyCode());
    // Holds for the compressed cases too, because the client saves the header after deciphering
    // but before it puts in the unpacked length.
    EXPECT_EQ(0, std::memcmp(client.LastReplyHeader(), server.LastRequestHeader(), 27));
    Integer read = 0;
    EXPECT_EQ(4, client.ReadReplyItem(&read, 4));
    EXPECT_EQ(number, read);
    EXPECT_EQ("", client.ReadReplyText());
    EXPECT_EQ(big, client.ReadReplyText());
    EXPECT_EQ(-1, client.NextReplyItemLength());
    client.ReleaseBuffers();
    EXPECT_EQ(65536, client.ReplyCapacity());
  }
  PeerSends(WellFormed(DefaultSignatureDigest(), 0, Item("ok")));
  TRemotePacket client(engine);
  client.ReceiveReply(FSocket, 2000, nullptr);
  EXPECT_EQ("ok", client.ReadReplyText());
}

// Damaged or hostile replies end in an engine error, never in a buffer of the size they claim.
TEST_F(RemotePacketTest, DamagedRepliesEndInAnErrorWithoutALargeBuffer) {
  const TSignatureDigest d = engine.SignatureDigest();
  TSignatureDigest foreign = d;
  // One changed bit is enough: the digest then matches neither the engine's own nor the default.
  foreign[3] ^= 0x40;
  // A megabyte of zeros packs into far less than the 4096 bytes allowed below, so the packet
  // itself is accepted and the limit on the unpacked size has to stop it.
  TBytes bomb;
  TBytes zeros(1 << 20, 0);
  ASSERT_TRUE(ZlibCompress(zeros.data(), Integer(zeros.size()), 9, bomb));
  TBytes garbage(40, 0x5A);
  struct TCase {
    const char* Name;
    TBytes Bytes;
    bool CloseAfter;
    Integer ExpectedCode;
    bool ConnectionKept;
  };
  // Each length breaks one rule: 4104 is the first multiple of 8 above the maximum of 4096, and a
  // 32-byte packet holds 5 payload bytes where 6 are claimed. Errors in unpacking keep the
  // connection, because the whole packet has been read by then.
  const TCase cases[] = {
      {"foreign digest", WellFormed(foreign, 0, {}), false, 11276, false},
      {"short length", RawPacket(d, 24, 0, 0, 0, {}, 24), false, 11276, false},
      {"unaligned length", RawPacket(d, 36, 0, 0, 0, {}, 36), false, 11276, false},
      {"negative length", RawPacket(d, -8, 0, 0, 0, {}, 32), false, 11276, false},
      {"huge length", RawPacket(d, 0x7FFFFFF8, 0, 0, 0, {}, 32), false, 11276, false},
      {"just above the maximum", RawPacket(d, 4104, 0, 0, 0, {}, 32), false, 11276, false},
      {"payload past the packet", RawPacket(d, 32, 0, 0, 6, Item("ab"), 32), false, 11276, false},
      {"negative payload", RawPacket(d, 32, 0, 0, -1, {}, 32), false, 11276, false},
      {"packet cut short", RawPacket(d, 64, 0, 0, 0, {}, 40), true, 11276, false},
      {"nothing but a digest", TBytes(d.begin(), d.end()), true, 11276, false},
      {"bad compressed data", WellFormed(d, 0, garbage, 6), false, 15002, true},
      {"compressed at a configured level", WellFormed(d, 0, garbage, 61), false, 15002, true},
      {"decompression bomb", WellFormed(d, 0, bomb, 9), false, 15002, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FreshConnection();
    PeerSends(c.Bytes);
    // Lets the read end at once, not after the 2000 ms time-out.
    if (c.CloseAfter) PeerCloses();
    TRemotePacket packet(engine);
    packet.MaxReplyLength = 4096;
    EXPECT_EQ(c.ExpectedCode, ErrorOf([&] { packet.ReceiveReply(FSocket, 2000, nullptr); }));
    EXPECT_EQ(c.ConnectionKept, FSocket.Connected());
    // Still the size the constructor gave it: no case may make the buffer grow, whatever length it
    // claims.
    EXPECT_EQ(65536, packet.ReplyCapacity());
  }
}

// A length the peer announces is not memory taken: the buffer grows with the bytes that have come.
TEST_F(RemotePacketTest, AnAnnouncedLengthTakesMemoryOnlyAsItsBytesArrive) {
  // Also set as the maximum below, so the announced length passes the check and the loss of the
  // connection ends the read.
  const Integer announced = 64 * 1024 * 1024;
  TBytes wire = RawPacket(engine.SignatureDigest(), announced, 0, 0, 0, {}, 200 * 1024);
  std::thread peer([&] {
    PeerSends(wire);
    PeerCloses();
  });
  TRemotePacket packet(engine);
  packet.MaxReplyLength = announced;
  EXPECT_EQ(11276, ErrorOf([&] { packet.ReceiveReply(FSocket, 2000, nullptr); }));
  peer.join();
  // With 204800 bytes sent, three chunks arrive whole, up to offset 196628. The buffer has grown
  // to 327680 for the fourth when the connection ends, well under this bound.
  EXPECT_LE(packet.ReplyCapacity(), 512 * 1024);
}

// A peer that stalls mid-packet: the time-out handler decides; without one the connection ends.
TEST_F(RemotePacketTest, StalledPeerEndsInTheTimeOutHandlerOrTheConnectionError) {
  TBytes wire = WellFormed(engine.SignatureDigest(), 0, Item("late"));
  // The first 22 bytes are the digest, the length and two bytes more, so the stall falls inside a
  // chunk. The 18 bytes of the tail must be placed behind those two.
  TBytes head(wire.begin(), wire.begin() + 22), tail(wire.begin() + 22, wire.end());
  struct TCase {
    const char* Name;
    bool HasHandler;
    bool StayConnected;
    Integer ExpectedCode;
  };
  // -1 stands for the silent abort that follows when the handler answers false.
  const TCase cases[] = {{"no handler", false, false, 11276},
                         {"handler declines", true, false, -1},
                         {"handler waits again", true, true, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FreshConnection();
    PeerSends(head);
    Integer asked = 0;
    std::function<bool()> handler;
    // The tail is sent before the handler answers, so the next wait finds its bytes and the
    // handler is asked just once.
    if (c.HasHandler) handler = [&] {
      ++asked;
      if (c.StayConnected) PeerSends(tail);
      return c.StayConnected;
    };
    TRemotePacket packet(engine);
    EXPECT_EQ(c.ExpectedCode, ErrorOf([&] { packet.ReceiveReply(FSocket, 30, handler); }));
    EXPECT_EQ(c.HasHandler ? 1 : 0, asked);
    EXPECT_EQ(c.StayConnected, FSocket.Connected());
    if (c.StayConnected) {
      EXPECT_EQ("late", packet.ReadReplyText());
    }
  }
}

TEST_F(RemotePacketTest, ReplyItemsPastTheReplyOrTheDestinationRaiseTheItemError) {
  struct TCase {
    const char* Name;
    TBytes Payload;
    Integer Capacity;
    Integer ExpectedCode;
  };
  TBytes claims100;
  PutInt(claims100, 100);
  // Four length bytes and ten of data, so the claim of 100 runs past the end.
  claims100.resize(14, 'x');
  TBytes negative;
  PutInt(negative, -4);
  // With stray bytes the first item reads well; the error comes when two bytes are left, too few
  // for another length.
  const TCase cases[] = {
      {"claims 100 with 10 left", claims100, 1000, 15002},
      {"negative length", negative, 1000, 15002},
      {"stray bytes after the last item", Join({Item("ab"), TBytes{1, 2}}), 1000, 15002},
      {"longer than the destination", Item("abcdef"), 4, 15002},
      {"no item left", {}, 4, 15002},
      {"fits", Item("abcd"), 4, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    PeerSends(WellFormed(engine.SignatureDigest(), 0, c.Payload));
    TRemotePacket packet(engine);
    packet.ReceiveReply(FSocket, 2000, nullptr);
    Byte out[1000];
    EXPECT_EQ(c.ExpectedCode, ErrorOf([&] {
                // Looking at the next length already raises for damaged items. The second
                // condition forces a read from an empty reply, which must raise as well, so the
                // loop cannot run on.
                while (packet.NextReplyItemLength() >= 0 || c.Payload.empty()) {
                  packet.ReadReplyItem(out, c.Capacity);
                }
              }));
    // A bad item does not disturb the stream: the packet was received whole, and the next case
    // uses the same connection.
    EXPECT_TRUE(FSocket.Connected());
  }
}

TEST_F(RemotePacketTest, ErrorRepliesRaiseTheServersCodeWithItsTexts) {
  TBytes position;
  PutInt(position, 4);
  PutInt(position, 12);
  PutInt(position, 4);
  PutInt(position, 7);
  TBytes texts = Join({Item("user"), Item("db"), Item("table"), Item("field"), Item("index"), Item("msg"),
                       Item("proc"), Item("event")});
  struct TCase {
    Int64 ServerVersion;
    TBytes Payload;
    Integer Line, Column;
  };
  // A server of 40800 sends no position, so line and column stay 0; from 40900 they follow the
  // eight texts.
  const TCase cases[] = {{40800, texts, 0, 0}, {40900, Join({texts, position}), 12, 7}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ServerVersion);
    PeerSends(WellFormed(engine.SignatureDigest(), 9729, c.Payload));
    TRemotePacket packet(engine);
    packet.ServerVersion = c.ServerVersion;
    packet.ServerName = "srv";
    packet.ReceiveReply(FSocket, 2000, nullptr);
    try {
      packet.CheckReply();
      // Reached only if CheckReply returns although the reply's code is not 0.
      ADD_FAILURE() << "no error raised";
    } catch (const EEngineError& e) {
      const TEngineErrorInfo& i = e.Info();
      EXPECT_EQ(9729, i.Code);
      EXPECT_EQ("srv", i.ServerName);
      EXPECT_EQ("user", i.UserName);
      EXPECT_EQ("db", i.DatabaseName);
      EXPECT_EQ("table", i.TableName);
      EXPECT_EQ("field", i.FieldName);
      EXPECT_EQ("index", i.IndexName);
      EXPECT_EQ("msg", i.MessageText);
      EXPECT_EQ("proc", i.ProcedureName);
      EXPECT_EQ("event", i.EventName);
      EXPECT_EQ(c.Line, i.Line);
      EXPECT_EQ(c.Column, i.Column);
    }
  }
  // A line of another width than four bytes is a damaged reply, not a line number.
  PeerSends(WellFormed(engine.SignatureDigest(), 9729, Join({texts, Item("\x0C\x00"), Item("\x07\x00")})));
  TRemotePacket damaged(engine);
  damaged.ServerVersion = 40900;
  damaged.ReceiveReply(FSocket, 2000, nullptr);
  EXPECT_EQ(15002, ErrorOf([&] { damaged.CheckReply(); }));

  PeerSends(WellFormed(engine.SignatureDigest(), 0, Item("x")));
  TRemotePacket packet(engine);
  packet.ReceiveReply(FSocket, 2000, nullptr);
  EXPECT_EQ(0, ErrorOf([&] { packet.CheckReply(); }));
}

// A parameter list: the count, the definitions, each value from its offset with its NULL flag, and a BLOB's
// bytes after its value.
TEST_F(RemotePacketTest, WriteParamsSendsCountDefinitionsValuesAndBlobBytes) {
  // In the record below, three filler bytes come first. The number has its flag at 3 and its value
  // 42 at 4 to 7; the BLOB field has its flag at 8 and eight bytes up to 16, the last of the 17.
  TFieldDescriptor number, memo;
  number.FieldNo = 1;
  number.Name = "N";
  number.DataType = ftInteger;
  number.PhysicalSize = 4;
  number.Offset = 3;
  memo.FieldNo = 2;
  memo.Name = "M";
  memo.DataType = ftBlob;
  memo.PhysicalSize = 8;
  memo.Offset = 8;
  Byte definitions[2 * kFieldDescriptorSize];
  SaveFieldDescriptor(number, definitions);
  SaveFieldDescriptor(memo, definitions + kFieldDescriptorSize);
  Byte record[17] = {9, 9, 9, 1, 0x2A, 0, 0, 0, 1, 'b', 'l', 'o', 'b', 'r', 'e', 'f', '!'};
  TRemotePacket packet(engine);
  packet.SetRequestCode(810);
  packet.BeginRequest();
  // Collects the indexes the reader is asked for. Only field 1 is a BLOB, so a call for the
  // integer field would show up here.
  std::vector<Integer> asked;
  packet.WriteParams(2, definitions, record, [&](Integer Field, std::vector<Byte>& Bytes) {
    asked.push_back(Field);
    Bytes.assign({'M', 'E', 'M', 'O'});
  });
  packet.FinishRequest();
  TBytes count{2, 0, 0, 0, 2, 0};
  // Explicit lengths keep the zero bytes in the values. "\x01" stands apart from "blobref!"
  // because the escape would otherwise take in the "b" as another hex digit.
  TBytes expected = Join({count, Item(std::string(reinterpret_cast<char*>(definitions), kFieldDescriptorSize)),
                          Item(std::string(reinterpret_cast<char*>(definitions) + kFieldDescriptorSize,
                                           kFieldDescriptorSize)),
                          Item(std::string("\x01\x2A\0\0\0", 5)), Item("\x01" "blobref!"), Item("MEMO")});
  // Ends at the payload length, so the padding is left out of the comparison.
  EXPECT_EQ(TBytes(packet.RequestBuffer() + 27, packet.RequestBuffer() + 27 + packet.RequestPayloadLength()),
            expected);
  EXPECT_EQ(std::vector<Integer>{1}, asked);
}

}  // namespace
