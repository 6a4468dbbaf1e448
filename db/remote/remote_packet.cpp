/*
 * Builds requests and reads replies for one connection, in two buffers owned by the packet. A
 * request goes from BeginRequest through the item writers to FinishRequest, which packs, pads,
 * heads and enciphers it in place; handing the bytes to a socket is left to the caller.
 * ReceiveReply undoes those steps in reverse, checking each length before relying on it, and then
 * sets the read position that the item readers move forward together. Broken framing closes the
 * socket, while a damaged item or compressed payload raises an error and leaves it open.
 */
#include "db/remote/remote_packet.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "db/engine/engine_errors.h"
#include "db/storage/engine_error.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/exceptions.h"

namespace {

constexpr Word kConnectionLostCode = 11276;
constexpr Integer kDigestSize = 16;
constexpr Integer kLengthOffset = 16;
constexpr Integer kCompressionOffset = 20;
constexpr Integer kCodeOffset = 21;
constexpr Integer kPayloadLengthOffset = 23;
constexpr Integer kCipherOffset = 20;

// Writes the low byte first whatever the machine's own order, so 40 becomes 28 00 00 00. The
// unsigned copy keeps the shifts well defined for negative values.
void PutInteger(Byte* At, Integer Value) {
  LongWord v = static_cast<LongWord>(Value);
  for (int i = 0; i < 4; ++i) At[i] = static_cast<Byte>(v >> (8 * i));
}

Integer GetInteger(const Byte* At) {
  LongWord v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<LongWord>(At[i]) << (8 * i);
  return static_cast<Integer>(v);
}

Word GetWord(const Byte* At) { return static_cast<Word>(At[0] | (At[1] << 8)); }

// Rounds up to the next multiple of Step, which is a power of two.
Integer RoundUp(Integer Value, Integer Step) { return (Value + Step - 1) & ~(Step - 1); }

// Shared by the item readers, so a damaged item raises the same code as a payload that cannot be
// unpacked.
[[noreturn]] void RaiseItemError() { RaiseEngineError(kDecompressErrorCode); }

}  // namespace

// The handler is held by reference and must outlive this object. A step below 1 becomes 1, because
// with 0 Moved would report even when the percentage had not grown.
TTransferProgress::TTransferProgress(const THandler& Handler, Integer Step, Integer Total)
    : FHandler(Handler), FStep(Step < 1 ? 1 : Step), FTotal(Total) {
  if (FHandler) FHandler(0, 0);
}

void TTransferProgress::Moved(Integer Bytes) {
  // The last bytes are left to Done, which keeps the 100 % report from coming twice.
  if (!FHandler || FTotal <= 0 || Bytes >= FTotal) return;
  // The product needs 64 bits: 64 MiB times 100 is already past the 32-bit range.
  const Integer percent = static_cast<Integer>(static_cast<Int64>(Bytes) * 100 / FTotal);
  if (percent - FLastPercent < FStep) return;
  FLastPercent = percent;
  FHandler(Bytes, percent);
}

void TTransferProgress::Done() {
  if (FHandler) FHandler(FTotal, 100);
}

TRemotePacket::TRemotePacket(TStorageEngine& Engine) : FEngine(Engine) {
  FRequest.resize(kPacketBufferStep);
  FReply.resize(kPacketBufferStep);
}

// ---- Requests ----

void TRemotePacket::GrowRequest(Integer Length) {
  // Grows in whole steps, so 65537 bytes make the buffer 131072. Growing may move the buffer, so a
  // pointer taken from RequestBuffer earlier must not be kept across a write.
  if (Length > static_cast<Integer>(FRequest.size())) FRequest.resize(RoundUp(Length, kPacketBufferStep));
}

void TRemotePacket::BeginRequest() {
  FRequestLength = kPacketHeaderSize;
  FPayloadLength = 0;
}

// Data must lie outside the request buffer, which may move before the copy. An empty item still
// writes its four length bytes. After BeginRequest, "DB" ends at 27 + 4 + 2 = 33 and gives a
// payload of 6.
void TRemotePacket::WriteRequestItem(const void* Data, Integer Length) {
  Integer end = FRequestLength + 4 + Length;
  GrowRequest(end);
  PutInteger(&FRequest[FRequestLength], Length);
  if (Length > 0) std::memcpy(&FRequest[FRequestLength + 4], Data, static_cast<size_t>(Length));
  FRequestLength = end;
  FPayloadLength = FRequestLength - kPacketHeaderSize;
}

void TRemotePacket::WriteParams(Word Count, const Byte* FieldDefinitions, const Byte* Record,
                                const TParamBlobReader& Blobs) {
  WriteRequestItem(&Count, sizeof(Count));
  for (Integer i = 0; i < Count; ++i) WriteRequestItem(FieldDefinitions + i * kFieldDescriptorSize, kFieldDescriptorSize);
  std::vector<Byte> blob;
  for (Integer i = 0; i < Count; ++i) {
    TFieldDescriptor field;
    LoadFieldDescriptor(FieldDefinitions + i * kFieldDescriptorSize, field);
    WriteRequestItem(Record + field.Offset, 1 + field.PhysicalSize);
    if (field.DataType == ftBlob) {
      // Cleared for each field, so that without a reader the BLOB still gets an item, of length 0,
      // and the items after it keep their places.
      blob.clear();
      if (Blobs) Blobs(i, blob);
      WriteRequestItem(blob.data(), static_cast<Integer>(blob.size()));
    }
  }
}

// The order matters: packing sets the payload length, that sets the padding and header, and
// enciphering comes last because it covers both. Call it once per request; with compression or
// encryption on, a second call would transform the payload again.
void TRemotePacket::FinishRequest() {
  Integer configured = RemoteCompression;
  Integer level = configured;
  if (ServerVersion >= kSizedCompressionVersion && configured != 0) {
    if (FPayloadLength <= 16)
      level = 0;
    else if (FPayloadLength <= 1024)
      level = 1;
  }
  if (level != 0) {
    std::vector<Byte> packed;
    FEngine.DoCompress(&FRequest[kPacketHeaderSize], FPayloadLength, packed, level);
    FPayloadLength = static_cast<Integer>(packed.size());
    // Data that does not compress can come out longer than it went in.
    GrowRequest(kPacketHeaderSize + FPayloadLength);
    if (FPayloadLength > 0) std::memcpy(&FRequest[kPacketHeaderSize], packed.data(), packed.size());
  }
  Integer packetLength = RoundUp(kPacketHeaderSize + FPayloadLength, 8);
  GrowRequest(packetLength);
  // Clears what an earlier, longer request left here, which would otherwise be sent as padding.
  std::fill(FRequest.begin() + kPacketHeaderSize + FPayloadLength, FRequest.begin() + packetLength, Byte(0));

  TSignatureDigest digest = FEngine.SignatureDigest();
  std::memcpy(&FRequest[0], digest.data(), kDigestSize);
  PutInteger(&FRequest[kLengthOffset], packetLength);
  // With 6 configured, a payload sent plain gives 60, one sent at level 1 gives 61 and one at
  // level 6 gives 6. The receiver needs just the last digit.
  FRequest[kCompressionOffset] = static_cast<Byte>(level == configured ? level : level + 10 * configured);
  FRequest[kCodeOffset] = static_cast<Byte>(FRequestCode);
  FRequest[kCodeOffset + 1] = static_cast<Byte>(FRequestCode >> 8);
  PutInteger(&FRequest[kPayloadLengthOffset], FPayloadLength);
  FRequestLength = packetLength;
  std::memcpy(FLastRequestHeader, FRequest.data(), kPacketHeaderSize);

  // Digest and length stay readable, since the receiver needs them to know how much to read before
  // it can decipher.
  if (RemoteEncryption && !EncryptionSuspended)
    FEngine.EncryptBuffer(CryptoContext, &FRequest[kCipherOffset], packetLength - kCipherOffset);
}

// Bytes and Header must be copies held outside this object, because its own buffer may move and
// both targets are overwritten.
void TRemotePacket::RestoreRequest(Word Code, const Byte* Bytes, Integer Length, Integer PayloadLength,
                                   const Byte* Header) {
  FRequestCode = Code;
  GrowRequest(Length);
  if (Length > 0) std::memcpy(FRequest.data(), Bytes, static_cast<size_t>(Length));
  FRequestLength = Length;
  FPayloadLength = PayloadLength;
  std::memcpy(FLastRequestHeader, Header, kPacketHeaderSize);
}

// ---- Replies ----

void TRemotePacket::ConnectionLost(TTcpSocket& Socket) {
  Socket.Close();
  TEngineErrorInfo info;
  info.Code = kConnectionLostCode;
  info.SocketErrorCode = Socket.LastError();
  info.ServerName = ServerName;
  RaiseEngineError(info);
}

// Returns only when all Length bytes are there. Bytes that came before a time-out stay counted in
// done, so the next wait continues behind them.
void TRemotePacket::ReceivePart(TTcpSocket& Socket, Byte* Buffer, Integer Length, Integer TimeoutMs,
                                const std::function<bool()>& OnTimeout) {
  Integer done = 0;
  while (done < Length) {
    Integer got = 0;
    TTcpSocket::TResult r = Socket.ReceiveAll(Buffer + done, Length - done, TimeoutMs, got, FPacketDeadline);
    done += got;
    if (r == TTcpSocket::srDone) continue;
    // Past the packet's own deadline nobody is asked: the peer has had its time.
    const bool late = PacketTimeoutMs > 0 && std::chrono::steady_clock::now() >= FPacketDeadline;
    if (r != TTcpSocket::srTimeout || !OnTimeout || late) ConnectionLost(Socket);
    if (!OnTimeout()) {
      Socket.Close();
      Abort();
    }
  }
}

void TRemotePacket::ReceiveReply(TTcpSocket& Socket, Integer TimeoutMs, const std::function<bool()>& OnTimeout) {
  // The old reply's items are dropped before anything can fail. The saved header is replaced only
  // after deciphering, so ask for the reply code only once this call has returned.
  FReplyEnd = 0;
  FReadPosition = 0;
  FPacketDeadline = PacketTimeoutMs > 0
                        ? std::chrono::steady_clock::now() + std::chrono::milliseconds(PacketTimeoutMs)
                        : TTcpSocket::TDeadline::max();
  Byte prefix[kDigestSize + 4];
  // The digest is read alone, so a foreign peer is refused without waiting for a length.
  ReceivePart(Socket, prefix, kDigestSize, TimeoutMs, OnTimeout);
  TSignatureDigest own = FEngine.SignatureDigest();
  TSignatureDigest standard = FEngine.DefaultSignatureDigest();
  if (std::memcmp(prefix, own.data(), kDigestSize) != 0 && std::memcmp(prefix, standard.data(), kDigestSize) != 0)
    ConnectionLost(Socket);
  ReceivePart(Socket, prefix + kDigestSize, 4, TimeoutMs, OnTimeout);
  // The length comes from the peer: it is checked before any buffer of that size is made.
  Integer packetLength = GetInteger(prefix + kLengthOffset);
  if (packetLength < kPacketHeaderSize || packetLength % 8 != 0 || packetLength > MaxReplyLength)
    ConnectionLost(Socket);

  std::memcpy(FReply.data(), prefix, sizeof(prefix));
  TTransferProgress progress(OnReceiveProgress, ProgressStep, packetLength);
  // A packet of 131092 bytes comes as two chunks, ending at 65556 and 131092; the buffer grows to
  // 131072 for the first and to 196608 for the second.
  for (Integer at = sizeof(prefix); at < packetLength; at += kPacketChunkSize) {
    const Integer chunk = std::min(kPacketChunkSize, packetLength - at);
    // The buffer grows with what has come, not with what the peer announced.
    if (at + chunk > static_cast<Integer>(FReply.size())) FReply.resize(RoundUp(at + chunk, kPacketBufferStep));
    ReceivePart(Socket, &FReply[at], chunk, TimeoutMs, OnTimeout);
    progress.Moved(at + chunk);
  }
  progress.Done();

  if (RemoteEncryption && !EncryptionSuspended)
    FEngine.DecryptBuffer(CryptoContext, &FReply[kCipherOffset], packetLength - kCipherOffset);
  std::memcpy(FLastReplyHeader, FReply.data(), kPacketHeaderSize);
  // Read only now because this field is among the enciphered bytes. A 32-byte packet has room for
  // a payload of at most 5.
  Integer payloadLength = GetInteger(&FReply[kPayloadLengthOffset]);
  if (payloadLength < 0 || payloadLength > packetLength - kPacketHeaderSize) ConnectionLost(Socket);

  Byte compression = FReply[kCompressionOffset];
  Integer level = compression < 10 ? compression : compression % 10;
  if (level != 0) {
    std::vector<Byte> plain;
    // The limit leaves room for the header, so the unpacked reply as a whole stays within
    // MaxReplyLength. The packet has been read to its end by now, so a failure here leaves the
    // stream at a packet boundary.
    FEngine.DoDecompress(&FReply[kPacketHeaderSize], payloadLength, plain, MaxReplyLength - kPacketHeaderSize);
    payloadLength = static_cast<Integer>(plain.size());
    Integer length = kPacketHeaderSize + payloadLength;
    if (length > static_cast<Integer>(FReply.size())) FReply.resize(RoundUp(length, kPacketBufferStep));
    if (payloadLength > 0) std::memcpy(&FReply[kPacketHeaderSize], plain.data(), plain.size());
    // The buffer's header now gives the unpacked length, while the saved header keeps the length
    // as sent.
    PutInteger(&FReply[kPayloadLengthOffset], payloadLength);
  }
  FReplyEnd = kPacketHeaderSize + payloadLength;
  FReadPosition = kPacketHeaderSize;
}

Word TRemotePacket::GetReplyCode() const { return GetWord(&FLastReplyHeader[kCodeOffset]); }

Integer TRemotePacket::NextReplyItemLength() const {
  if (FReadPosition >= FReplyEnd) return -1;
  if (FReplyEnd - FReadPosition < 4) RaiseItemError();
  Integer length = GetInteger(&FReply[FReadPosition]);
  // Compared with what is left rather than by adding to the position, which a huge length could
  // overflow.
  if (length < 0 || length > FReplyEnd - FReadPosition - 4) RaiseItemError();
  return length;
}

// The position moves only after the checks, so an item too long for Destination can be read again
// with more room.
Integer TRemotePacket::ReadReplyItem(void* Destination, Integer Capacity) {
  Integer length = NextReplyItemLength();
  if (length < 0 || length > Capacity) RaiseItemError();
  if (length > 0) std::memcpy(Destination, &FReply[FReadPosition + 4], static_cast<size_t>(length));
  FReadPosition += 4 + length;
  return length;
}

std::vector<Byte> TRemotePacket::ReadReplyBytes() {
  Integer length = NextReplyItemLength();
  if (length < 0) RaiseItemError();
  std::vector<Byte> bytes(FReply.begin() + FReadPosition + 4, FReply.begin() + FReadPosition + 4 + length);
  FReadPosition += 4 + length;
  return bytes;
}

AnsiString TRemotePacket::ReadReplyText() {
  std::vector<Byte> bytes = ReadReplyBytes();
  return AnsiString(bytes.begin(), bytes.end());
}

void TRemotePacket::CheckReply() {
  if (GetReplyCode() != 0) RaiseRemoteError();
}

Integer TRemotePacket::ReadReplyInteger() {
  // A number of another size than its type is a damaged reply.
  if (NextReplyItemLength() != 4) RaiseItemError();
  Byte value[4];
  ReadReplyItem(value, sizeof(value));
  return GetInteger(value);
}

// Both readers advance the same position, so no item of the reply may have been read before this
// call.
void TRemotePacket::RaiseRemoteError() {
  RaiseRemoteErrorReply(GetReplyCode(), ServerName, ServerVersion, [this] { return ReadReplyText(); },
                        [this] { return ReadReplyInteger(); });
}

// A buffer of one step is left as it is. A larger one loses its contents, so its lengths are reset
// too and do not point past the shortened buffer.
void TRemotePacket::ReleaseBuffers() {
  if (FRequest.size() > static_cast<size_t>(kPacketBufferStep)) {
    FRequest.resize(kPacketBufferStep);
    FRequest.shrink_to_fit();
    BeginRequest();
  }
  if (FReply.size() > static_cast<size_t>(kPacketBufferStep)) {
    FReply.resize(kPacketBufferStep);
    FReply.shrink_to_fit();
    FReplyEnd = 0;
    FReadPosition = 0;
  }
}
