// TRemotePacket: the request and reply buffers of one remote session and the routines that build, finish,
// receive and read the packets of the remote protocol. Both directions share one format (integers
// little-endian):
//
// | offset | size | field                                                                             |
// |--------|------|-----------------------------------------------------------------------------------|
// | 0      | 16   | signature digest of the sending engine                                            |
// | 16     | 4    | packet length, signed: 27 + payload length rounded up to a multiple of 8          |
// | 20     | 1    | compression byte: level used, + 10 x configured level when the two differ         |
// | 21     | 2    | request code; in a reply the result code (0 success, 11284 a server call-back)    |
// | 23     | 4    | payload length, signed, as sent (after compression)                               |
// | 27     | ...  | payload: items, each a signed 4-byte length and that many bytes; then padding     |
//
// With encryption on, the bytes from offset 20 are enciphered as whole 8-byte blocks in one fresh chain, so
// the last 4 bytes of every packet stay plain. That is the plain protocol's encryption: inside TLS, the
// channel's default, packets go as laid out here and TLS enciphers and seals them. The owner (the remote
// session) uses it under its lock; one thread at a time.
#pragma once

#include <functional>
#include <vector>

#include "db/storage/storage_engine.h"
#include "platform/os/tcp_socket.h"
#include "platform/rtl/sys_types.h"

constexpr Integer kPacketHeaderSize = 27;
constexpr Integer kPacketBufferStep = 65536;
constexpr Integer kPacketChunkSize = 65536;
// The largest reply taken unless the session sets another; a longer one ends the connection unread.
constexpr Integer kDefaultMaxReplyLength = 256 * 1024 * 1024;
// Servers from this version take small payloads plain or at the fastest level.
constexpr Int64 kSizedCompressionVersion = 41100;

// Reports the progress of one packet's transfer: once with 0 bytes and 0 %, then whenever the percentage
// (truncated) has grown by at least Step since the last report, and once with all bytes and 100 % at the end.
class TTransferProgress {
 public:
  using THandler = std::function<void(Integer Bytes, Integer Percent)>;
  TTransferProgress(const THandler& Handler, Integer Step, Integer Total);
  void Moved(Integer Bytes);
  void Done();

 private:
  const THandler& FHandler;
  Integer FStep;
  Integer FTotal;
  Integer FLastPercent = 0;
};

// Gives the bytes of the BLOB parameter with index Field (0-based) of a parameter list.
using TParamBlobReader = std::function<void(Integer Field, std::vector<Byte>& Bytes)>;

class TRemotePacket {
 public:
  // The engine gives the signature digest, the cipher and the compression; it must outlive the packet.
  explicit TRemotePacket(TStorageEngine& Engine);

  // ---- What the session sets ----
  Int64 ServerVersion = 0;        // from the connect reply
  Byte RemoteCompression = 0;     // the configured zlib level
  bool RemoteEncryption = false;
  bool EncryptionSuspended = false;  // while connecting and reconnecting
  void* CryptoContext = nullptr;     // the session's context; REQUIRES: set while encryption is on
  AnsiString ServerName;             // named by the connection errors
  Integer MaxReplyLength = kDefaultMaxReplyLength;
  // Above 0: a packet must arrive whole within this many milliseconds of the start of ReceiveReply, however
  // its bytes are spread out; past that the connection is closed and 11276 raised, OnTimeout unasked.
  Integer PacketTimeoutMs = 0;
  // Told the bytes received of each reply, by TTransferProgress's rules with ProgressStep.
  TTransferProgress::THandler OnReceiveProgress;
  Integer ProgressStep = 5;

  // ---- Requests ----
  void SetRequestCode(Word Code) { FRequestCode = Code; }
  Word GetRequestCode() const { return FRequestCode; }
  // An empty request: the header area and no payload.
  void BeginRequest();
  // Appends one item. REQUIRES: Length >= 0.
  void WriteRequestItem(const void* Data, Integer Length);
  // Appends a parameter list: a 2-byte count item, the Count 768-byte field definitions, then per field its
  // stored value (NULL-flag byte and physical size from the record at the definition's offset), a BLOB's
  // value followed by an item with the BLOB's bytes from Blobs.
  // REQUIRES: FieldDefinitions holds Count definitions and Record every field they place.
  void WriteParams(Word Count, const Byte* FieldDefinitions, const Byte* Record, const TParamBlobReader& Blobs);
  // Compresses the payload, fills the header and enciphers (see the table above).
  void FinishRequest();
  const Byte* RequestBuffer() const { return FRequest.data(); }
  Integer RequestLength() const { return FRequestLength; }
  Integer RequestPayloadLength() const { return FPayloadLength; }
  // Puts back a request kept aside while another exchange used the buffer: its code, its Length bytes as they
  // stood (finished or not), its payload length and its last header.
  void RestoreRequest(Word Code, const Byte* Bytes, Integer Length, Integer PayloadLength, const Byte* Header);
  // The header of the last finished request as it was before enciphering.
  const Byte* LastRequestHeader() const { return FLastRequestHeader; }

  // ---- Replies ----
  // Reads one reply packet from Socket. Each wait lasts at most TimeoutMs; when one expires OnTimeout decides:
  // true waits again, false closes the connection and aborts silently; without a handler the connection is
  // closed and 11276 raised. A reply with a foreign digest, a packet length below 27, not a multiple of 8 or
  // above MaxReplyLength, or a payload length past the packet closes the connection and raises 11276; the
  // buffer grows with the bytes as they come, never to a length that is only announced. A compressed payload
  // is unpacked to at most MaxReplyLength bytes in all (15002 beyond that or when it is damaged).
  void ReceiveReply(TTcpSocket& Socket, Integer TimeoutMs, const std::function<bool()>& OnTimeout);
  Word GetReplyCode() const;
  // The reply's header as it arrived (the payload length as sent).
  const Byte* LastReplyHeader() const { return FLastReplyHeader; }
  // The reply: its header, then its plain items.
  const Byte* GetReplyBuffer() const { return FReply.data(); }
  Integer ReplyLength() const { return FReplyEnd; }
  Integer ReplyCapacity() const { return static_cast<Integer>(FReply.size()); }
  // The length of the next item, -1 when the reply has no more; 15002 when the item runs past the reply.
  Integer NextReplyItemLength() const;
  // Copies the next item into Destination and returns its length; 15002 when there is none, it runs past
  // the reply or it is longer than Capacity.
  Integer ReadReplyItem(void* Destination, Integer Capacity);
  AnsiString ReadReplyText();
  // A 4-byte number item; 15002 for an item of another size.
  Integer ReadReplyInteger();
  std::vector<Byte> ReadReplyBytes();
  // When the reply's code is not 0, RaiseRemoteError.
  void CheckReply();
  // Raises the engine error of the reply's code with the server name and the texts the reply carries: user,
  // database, table, field, index, message, procedure and event, then from servers of 40900 line and column.
  [[noreturn]] void RaiseRemoteError();

  // Both buffers back to one step, so that one large transfer does not keep a large buffer.
  void ReleaseBuffers();

 private:
  void GrowRequest(Integer Length);
  void ReceivePart(TTcpSocket& Socket, Byte* Buffer, Integer Length, Integer TimeoutMs,
                   const std::function<bool()>& OnTimeout);
  [[noreturn]] void ConnectionLost(TTcpSocket& Socket);

  TStorageEngine& FEngine;
  Word FRequestCode = 0;
  std::vector<Byte> FRequest;
  Integer FRequestLength = kPacketHeaderSize;
  Integer FPayloadLength = 0;
  Byte FLastRequestHeader[kPacketHeaderSize] = {};
  std::vector<Byte> FReply;
  Integer FReplyEnd = 0;
  Integer FReadPosition = 0;
  Byte FLastReplyHeader[kPacketHeaderSize] = {};
  TTcpSocket::TDeadline FPacketDeadline = TTcpSocket::TDeadline::max();
};
