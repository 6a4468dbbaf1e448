/*
 * A thread of its own accepts loopback connections one after another and, for each, reads a
 * packet, records it and answers it until the client leaves or a step drops it. Builtin answers
 * the session exchanges; other requests take steps from FScript, which the test fills. FLock
 * guards the script, the record, the drop list and the connection count, and is not held while a
 * socket is read or written, so a test can push and look during an exchange. The public settings
 * are read without it and so must be set before a client connects.
 */
#include "db/remote/scripted_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "db/remote/remote_requests.h"
#include "db/storage/digest.h"
#include "platform/os/zlib_codec.h"

namespace remote_test {

namespace {

// Copies the value's bytes as they lie in memory. The type fixes the item's length, so the caller
// picks the helper by the width the client expects: 1 as a Word is 2 bytes, as an Integer 4.
template <class T>
std::string NumberItem(T Value) {
  return std::string(reinterpret_cast<const char*>(&Value), sizeof Value);
}

void PutInteger(TBytes& Out, Integer Value) {
  // Low byte first whatever the host's order: 300 goes out as 44, 1, 0, 0. The cast to LongWord
  // makes the shift unsigned, so -1 gives four bytes of 255.
  for (int i = 0; i < 4; ++i) Out.push_back(static_cast<Byte>(static_cast<LongWord>(Value) >> (8 * i)));
}

Integer GetInteger(const Byte* At) {
  LongWord v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<LongWord>(At[i]) << (8 * i);
  return static_cast<Integer>(v);
}

// A call-back whose first item is not exactly 2 bytes counts as wanting no answer, as do kinds 2,
// 4 and 5; the server then sends on without reading.
bool WantsAnswer(const TServerReply& Reply) {
  if (Reply.Code != 11284 || Reply.Items.empty() || Reply.Items[0].size() != 2) return false;
  Word kind = 0;
  std::memcpy(&kind, Reply.Items[0].data(), 2);
  return kind == 0 || kind == 1 || kind == 3 || kind == 6 || kind == 7 || kind == 8;
}

}  // namespace

std::string IntegerItem(Integer Value) { return NumberItem(Value); }
std::string WordItem(Word Value) { return NumberItem(Value); }
std::string ByteItem(Byte Value) { return NumberItem(Value); }
std::string Int64Item(Int64 Value) { return NumberItem(Value); }

TServerReply TServerReply::Callback(Word Kind, std::vector<std::string> Items) {
  TServerReply r;
  r.Code = 11284;
  r.Items.push_back(WordItem(Kind));
  r.Items.insert(r.Items.end(), Items.begin(), Items.end());
  return r;
}

// Lives on Run's stack and is touched by the server thread alone, so it needs no lock. Handle is
// -1 once the socket has been closed early.
struct TScriptedServer::TConnection {
  int Handle = -1;
  Integer Number = 0;
  bool Encrypted = false;
  bool ExchangeOpen = false;  // a call-back went out and the final reply has not
};

TScriptedServer::TScriptedServer(TDataEngine& Engine) : FEngine(Engine) {
  FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(FListen, 4) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe(FWake) != 0)
    std::abort();
  FPort = ntohs(address.sin_port);
  // Started last, because Run polls the listening socket and the wake pipe at once.
  FThread = std::thread([this] { Run(); });
}

TScriptedServer::~TScriptedServer() {
  // The byte is never read from the pipe, so the pipe stays readable: the poll that sees it ends
  // the current read, and the next poll in Run ends the thread. The descriptors and the cipher
  // context are released only after the join, since the thread uses them until then.
  const char stop = 1;
  if (::write(FWake[1], &stop, 1) != 1) std::abort();
  FThread.join();
  ::close(FListen);
  ::close(FWake[0]);
  ::close(FWake[1]);
  TDataEngine::FreeCryptoContext(FContext, FContextSize);
}

// Hands over EncryptionPassword as it stands now, so a test that changes it must do so before this
// call.
void TScriptedServer::PointAt(TDataSession& Session) const {
  Session.RemotePort = FPort;
  Session.RemotePlainProtocol = true;
  Session.SetRemoteEncryptionPassword(EncryptionPassword);
}

void* TScriptedServer::Context() {
  // Made at the first ciphered packet or login and kept from then on, so a later change of
  // EncryptionPassword has no effect. Only the server thread calls this, hence no lock.
  if (FContext == nullptr) {
    const TMD5Digest key = MD5DigestOfText(EncryptionPassword);
    FEngine.DoCryptoInit(key.data(), kDigestSize, FContextSize, FContext);
  }
  return FContext;
}

// ---- Script and record (under the lock) ----

void TScriptedServer::Push(TServerStep Step) {
  std::lock_guard<std::mutex> guard(FLock);
  FScript.push_back(std::move(Step));
}

void TScriptedServer::PushReply(TServerReply Reply) { PushReplies({std::move(Reply)}); }

void TScriptedServer::PushReplies(std::vector<TServerReply> Replies) {
  TServerStep step;
  step.Replies = std::move(Replies);
  Push(std::move(step));
}

std::vector<TServerRequest> TScriptedServer::Requests() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FRequests;
}

std::vector<TServerRequest> TScriptedServer::RequestsOf(Word Code) const {
  std::vector<TServerRequest> out;
  // Requests takes the lock and returns a copy. Taking FLock here too would lock a non-recursive
  // mutex twice.
  for (const TServerRequest& r : Requests())
    if (r.Code == Code) out.push_back(r);
  return out;
}

Integer TScriptedServer::Connections() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FConnections;
}

bool TScriptedServer::WaitForRequests(Word Code, size_t Count, Integer TimeoutMs) const {
  std::unique_lock<std::mutex> guard(FLock);
  return FChanged.wait_for(guard, std::chrono::milliseconds(TimeoutMs), [&] {
    // Counts over everything recorded since the server started, not since this call: after two
    // pings, waiting for one more means a Count of 3.
    size_t n = 0;
    for (const TServerRequest& r : FRequests) n += r.Code == Code ? 1 : 0;
    return n >= Count;
  });
}

void TScriptedServer::DropNextReplyTo(Word Code) {
  std::lock_guard<std::mutex> guard(FLock);
  FDropNext.push_back(Code);
}

void TScriptedServer::Record(const TServerRequest& Request) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FRequests.push_back(Request);
  }
  // Notified after the lock is released, so a woken waiter can take it straight away.
  FChanged.notify_all();
}

// ---- Wire ----

TBytes TScriptedServer::Packet(const TServerReply& Reply) const {
  // Layout: digest in bytes 0 to 15, total length at 16, compression at 20, code at 21, payload
  // length at 23, payload from 27. Each item is its 4-byte length followed by its bytes.
  TBytes payload;
  for (const std::string& item : Reply.Items) {
    PutInteger(payload, static_cast<Integer>(item.size()));
    payload.insert(payload.end(), item.begin(), item.end());
  }
  const TSignatureDigest digest = FEngine.SignatureDigest();
  TBytes out(digest.begin(), digest.end());
  // Rounds up to a multiple of 8, the resize below filling with zeros. One 4-byte item makes a
  // payload of 8, so 27 + 8 = 35 becomes 40; no items give 32.
  const Integer length = (27 + static_cast<Integer>(payload.size()) + 7) / 8 * 8;
  PutInteger(out, length);
  out.push_back(0);
  // Low byte first: 11284 goes out as 20, 44.
  out.push_back(static_cast<Byte>(Reply.Code));
  out.push_back(static_cast<Byte>(Reply.Code >> 8));
  PutInteger(out, static_cast<Integer>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  out.resize(static_cast<size_t>(length), 0);
  return out;
}

namespace {

// Reads exactly Length bytes unless the peer closes or the server is told to stop.
bool ReadExact(int Handle, int Wake, Byte* Buffer, Integer Length) {
  Integer done = 0;
  while (done < Length) {
    // Waits without a time limit on both descriptors. The wake pipe is looked at first, so a stop
    // wins even when client data is ready.
    pollfd items[2] = {{Handle, POLLIN, 0}, {Wake, POLLIN, 0}};
    if (::poll(items, 2, -1) < 0) return false;
    if (items[1].revents != 0) return false;
    ssize_t r = ::recv(Handle, Buffer + done, static_cast<size_t>(Length - done), 0);
    if (r <= 0) return false;
    done += static_cast<Integer>(r);
  }
  return true;
}

}  // namespace

bool TScriptedServer::SendBytes(TConnection& C, const TBytes& Bytes) {
  size_t sent = 0;
  while (sent < Bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE could
    // end the whole test process.
    ssize_t w = ::send(C.Handle, Bytes.data() + sent, Bytes.size() - sent, MSG_NOSIGNAL);
    if (w <= 0) return false;
    sent += static_cast<size_t>(w);
  }
  return true;
}

bool TScriptedServer::SendPacket(TConnection& C, const TServerReply& Reply) {
  // Set before the send, so it follows the last packet tried: true after a call-back, false after
  // any other reply. Run uses it to see whether the connection ended in mid-exchange.
  C.ExchangeOpen = Reply.Code == 11284;
  TBytes bytes = Packet(Reply);
  // The first 20 bytes stay plain, since the receiver needs the length in them before it can read
  // and decipher the rest.
  if (C.Encrypted) FEngine.EncryptBuffer(Context(), bytes.data() + 20, static_cast<Integer>(bytes.size()) - 20);
  return SendBytes(C, bytes);
}

bool TScriptedServer::ReadPacket(TConnection& C, TServerRequest& Request, TBytes& Wire, bool MayDrop) {
  Wire.assign(20, 0);
  if (!ReadExact(C.Handle, FWake[0], Wire.data(), 20)) return false;
  const Integer length = GetInteger(&Wire[16]);
  // Checked before the buffer grows to this size. With the multiple of 8, the smallest packet that
  // passes is 32 bytes; the largest is 64 MiB.
  if (length < 27 || length % 8 != 0 || length > (64 << 20)) return false;
  if (MayDrop) {
    bool drop = false;
    {
      std::lock_guard<std::mutex> guard(FLock);
      // The step must be taken here, before the body is read, because afterwards the request would
      // have arrived whole. Such a request is never recorded. Answers read inside a step pass
      // MayDrop as false and leave the script alone.
      drop = !FScript.empty() && FScript.front().Action == TServerStep::saDropDuringRequest;
      if (drop) FScript.pop_front();
    }
    if (drop) {
      // With the 20 bytes already read this makes the 64 that the step promises.
      Byte part[44];
      ReadExact(C.Handle, FWake[0], part, sizeof part);
      // Unread bytes at the close make the kernel reset the connection, so the client's send fails.
      linger reset{1, 0};
      ::setsockopt(C.Handle, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      ::close(C.Handle);
      // Keeps Run from closing the same descriptor a second time.
      C.Handle = -1;
      return false;
    }
  }
  Wire.resize(static_cast<size_t>(length));
  if (!ReadExact(C.Handle, FWake[0], Wire.data() + 20, length - 20)) return false;
  TBytes plain = Wire;
  // Only connect and reconnect open a connection, and they come plain; after them the connection's flag holds.
  if (C.Encrypted) FEngine.DecryptBuffer(Context(), plain.data() + 20, length - 20);
  Request.Encrypted = C.Encrypted;
  Request.Code = static_cast<Word>(plain[21] | (plain[22] << 8));
  Request.Compression = plain[20];
  Request.Connection = C.Number;
  Integer payloadLength = GetInteger(&plain[23]);
  // The payload may be shorter than the space after byte 27, because the packet is padded.
  if (payloadLength < 0 || payloadLength > length - 27) return false;
  TBytes payload(plain.begin() + 27, plain.begin() + 27 + payloadLength);
  // Only the last decimal digit decides: 0 or 10 leaves the payload as it is, 1 or 16 sends it
  // through ZlibDecompress, which gets a limit of 64 MiB.
  if (Request.Compression % 10 != 0) {
    TBytes unpacked;
    if (!ZlibDecompress(payload.data(), payloadLength, 64 << 20, unpacked)) return false;
    payload.swap(unpacked);
  }
  size_t at = 0;
  // For the bytes 2, 0, 0, 0, x, y, 1, 0, 0, 0, z, at moves from 0 to 6 to 11 and two items come
  // out. A length that runs past the end fails the packet; fewer than 4 bytes left over are
  // ignored.
  while (at + 4 <= payload.size()) {
    const Integer n = GetInteger(&payload[at]);
    if (n < 0 || at + 4 + static_cast<size_t>(n) > payload.size()) return false;
    Request.Items.emplace_back(reinterpret_cast<const char*>(&payload[at + 4]), static_cast<size_t>(n));
    at += 4 + static_cast<size_t>(n);
  }
  return true;
}

// ---- Serving ----

void TScriptedServer::Run() {
  for (;;) {
    pollfd items[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    if (::poll(items, 2, -1) < 0 || items[1].revents != 0) return;
    TConnection c;
    c.Handle = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (c.Handle < 0) continue;
    {
      std::lock_guard<std::mutex> guard(FLock);
      c.Number = ++FConnections;
    }
    FChanged.notify_all();
    // Blocks until this connection ends; a second client waits in the listen queue meanwhile.
    Serve(c);
    if (c.Handle >= 0) ::close(c.Handle);
    // A client that went away in the middle of an exchange never sees the rest of it.
    if (c.ExchangeOpen) {
      std::lock_guard<std::mutex> guard(FLock);
      while (!FScript.empty()) {
        const TServerStep& step = FScript.front();
        // Say a kind 0 call-back went out and the client closed instead of answering: the next
        // step, with a plain reply, is final, so it is dropped and the loop stops, leaving the
        // step after it for the next connection.
        const bool final = step.Action != TServerStep::saReply || step.Replies.empty() ||
                           step.Replies.back().Code != 11284;
        FScript.pop_front();
        if (final) break;
      }
    }
  }
}

// Discards what arrives until the client closes or the server is stopped, so the client can act on
// the raw bytes while the socket is still open.
void TScriptedServer::WaitForClose(TConnection& C) {
  Byte sink[256];
  while (ReadExact(C.Handle, FWake[0], sink, 1)) {
  }
}

// Returns false when the connection is to end. Handled comes back false only for codes left to the
// script, with nothing sent yet.
bool TScriptedServer::Builtin(TConnection& C, const TServerRequest& Request, bool& Handled) {
  Handled = true;
  switch (Request.Code) {
    case REQUEST_CONNECTPARAMS: {
      TServerReply reply;
      reply.Code = ConnectCode;
      if (ConnectCode == 0) {
        reply.Items = {IntegerItem(static_cast<Integer>(SessionNumber)), Int64Item(Version)};
        if (Version >= 42300) reply.Items.push_back(IntegerItem(0));
        reply.Items.push_back("Test Edition");
      }
      // The reply goes out before the flag changes, so it is still plain; ciphering starts with
      // the next packet. A missing item, or one that is not the single byte 1, leaves the
      // connection plain.
      if (!SendPacket(C, reply)) return false;
      C.Encrypted = Request.Items.size() > 1 && Request.Items[1] == ByteItem(1);
      return true;
    }
    case REQUEST_RECONNECT: {
      if (!SendPacket(C, TServerReply())) return false;
      C.Encrypted = Request.Items.size() > 2 && Request.Items[2] == ByteItem(1);
      return true;
    }
    case REQUEST_LOGIN: {
      TServerReply reply;
      reply.Code = 11287;
      if (Request.Items.size() == 2 && Request.Items[1].size() % 8 == 0 && !Request.Items[1].empty()) {
        std::string block = Request.Items[1];
        FEngine.DecryptBuffer(Context(), &block[0], static_cast<Integer>(block.size()));
        // Each text follows its length byte: a user name of 5 characters fills indexes 1 to 5, the
        // password's length is at 6 and its text starts at 7.
        const size_t userLength = static_cast<Byte>(block[0]);
        const std::string user = block.substr(1, userLength);
        const size_t passwordLength = static_cast<Byte>(block[1 + userLength]);
        const std::string password = block.substr(2 + userLength, passwordLength);
        if (user == UserName && password == Password) reply.Code = 0;
      }
      return SendPacket(C, reply);
    }
    case REQUEST_SESSIONPARAMS:
    case REQUEST_ADDPASSWORD:
    case REQUEST_DELPASSWORD:
    case REQUEST_DELALLPASSWORDS:
      return SendPacket(C, TServerReply());
    // A ping gets no reply, so a test cannot tell from the client's side that it arrived and
    // should use WaitForRequests.
    case REQUEST_PING:
      return true;
    case REQUEST_LOGOUT:
      return false;
    default:
      Handled = false;
      return true;
  }
}

bool TScriptedServer::RunStep(TConnection& C, TServerStep Step, bool& MoreFollows) {
  MoreFollows = false;
  switch (Step.Action) {
    case TServerStep::saRaw:
      SendBytes(C, Step.Raw);
      WaitForClose(C);
      return false;
    case TServerStep::saDropBeforeReply:
    case TServerStep::saDropDuringRequest:
      return false;
    case TServerStep::saReply:
      break;
  }
  // An empty step means plain success: one reply with code 0 and no items.
  if (Step.Replies.empty()) Step.Replies.push_back(TServerReply());
  for (size_t i = 0; i < Step.Replies.size(); ++i) {
    const TServerReply& reply = Step.Replies[i];
    if (!SendPacket(C, reply)) return false;
    // Leaves before the answer check, so the answer to a final call-back is read by Serve as a
    // request of its own, recorded there, and served by the next step.
    if (i + 1 == Step.Replies.size()) break;
    if (WantsAnswer(reply)) {
      TServerRequest answer;
      TBytes wire;
      if (!ReadPacket(C, answer, wire, false)) return false;
      Record(answer);
    }
  }
  // A call-back that wants no answer is followed by the next step without waiting for the client.
  const TServerReply& last = Step.Replies.back();
  MoreFollows = last.Code == 11284 && !WantsAnswer(last);
  return true;
}

bool TScriptedServer::ServeScript(TConnection& C) {
  bool more = true;
  while (more) {
    // Nothing scripted: the reply never comes, as when the server goes away.
    TServerStep step;
    step.Action = TServerStep::saDropBeforeReply;
    {
      std::lock_guard<std::mutex> guard(FLock);
      if (!FScript.empty()) {
        step = std::move(FScript.front());
        FScript.pop_front();
      }
    }
    // Runs without the lock: RunStep may wait for the client, and it calls Record, which takes
    // FLock itself.
    if (!RunStep(C, std::move(step), more)) return false;
  }
  return true;
}

void TScriptedServer::Serve(TConnection& C) {
  for (;;) {
    TServerRequest request;
    TBytes wire;
    if (!ReadPacket(C, request, wire, true)) return;
    // Recorded before anything is sent back, so once the client has its reply the request is
    // already in Requests.
    Record(request);
    bool drop = false;
    {
      std::lock_guard<std::mutex> guard(FLock);
      for (auto it = FDropNext.begin(); it != FDropNext.end(); ++it) {
        if (*it == request.Code) {
          // Each entry works once, so pushing a code twice drops two requests. The drop comes
          // before the script is looked at, so no step is used up.
          FDropNext.erase(it);
          drop = true;
          break;
        }
      }
    }
    if (drop) return;
    bool handled = false;
    if (!Builtin(C, request, handled)) return;
    if (handled) continue;
    if (!ServeScript(C)) return;
  }
}

}  // namespace remote_test
