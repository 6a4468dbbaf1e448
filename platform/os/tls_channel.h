// TLS over OpenSSL for the sockets of this layer. TTlsContext is what one side brings to every handshake: a
// client's trusted CA certificates (a CA file, else the system's roots), or a server's certificate chain and
// private key. TTlsStream is one connection's TLS state over a connected non-blocking descriptor; TTcpSocket
// owns it and sends, waits and receives through it (tcp_socket.h). A context is shared by the threads of all
// the connections made with it and outlives their handshakes; a stream is used by one thread at a time.
#pragma once

#include <memory>

#include "platform/rtl/sys_types.h"

struct ssl_ctx_st;
struct ssl_st;

class TTlsContext {
 public:
  // A client's context: the server's certificate must chain to a certificate of CAFile (a host path of PEM
  // certificates) or, when it is empty, to one of the system's roots. Nullptr, with Error saying why, when
  // the file cannot be read.
  static std::unique_ptr<TTlsContext> ForClient(const AnsiString& CAFile, AnsiString& Error);
  // A server's context: the certificate chain and the private key of two PEM files (host paths). Nullptr,
  // with Error saying why, when either cannot be read or the key does not belong to the certificate.
  static std::unique_ptr<TTlsContext> ForServer(const AnsiString& CertificateFile, const AnsiString& KeyFile,
                                                AnsiString& Error);
  ~TTlsContext();
  TTlsContext(const TTlsContext&) = delete;
  TTlsContext& operator=(const TTlsContext&) = delete;

  bool IsServer() const { return FServer; }

 private:
  friend class TTlsStream;
  TTlsContext(ssl_ctx_st* Handle, bool Server) : FHandle(Handle), FServer(Server) {}

  ssl_ctx_st* FHandle;
  bool FServer;
};

class TTlsStream {
 public:
  // What a step needs before it can go on, or how it ended.
  enum TWant { twNothing, twRead, twWrite, twClosed, twFailed };

  // The TLS state of the connection on Handle, the context's side of it; a client's checks the server's
  // certificate against Host (a name, or a numeric address). Nullptr, with Error, when it cannot be made.
  static std::unique_ptr<TTlsStream> Make(const TTlsContext& Context, int Handle, const AnsiString& Host,
                                          AnsiString& Error);
  ~TTlsStream();
  TTlsStream(const TTlsStream&) = delete;
  TTlsStream& operator=(const TTlsStream&) = delete;

  // One step of the handshake: twNothing when it is done, twRead or twWrite while it waits for the
  // descriptor, twClosed or twFailed when it has failed (Error says why, the certificate's fault included).
  TWant Handshake(AnsiString& Error);
  // Reads at most Length bytes into Buffer (with Peek, leaves them to be read again): twNothing with Done
  // above 0, else what it waits for or how the stream ended (the peer's close, or damaged or forged data).
  TWant Read(void* Buffer, Integer Length, Integer& Done, bool Peek = false);
  // Writes some of Length bytes: twNothing with Done above 0, else what it waits for or how it failed.
  TWant Write(const void* Data, Integer Length, Integer& Done);
  // Bytes deciphered and not read yet.
  Integer Pending() const;
  // Whether bytes of the peer are held here, deciphered or not (a record read ahead, or part of one): a wait
  // for the descriptor must not come before a read then.
  bool HasBuffered() const;
  // Tells the peer the stream ends, if the descriptor takes it at once.
  void Shutdown();

 private:
  explicit TTlsStream(ssl_st* Handle) : FHandle(Handle) {}
  TWant Outcome(int Result, AnsiString* Error);

  ssl_st* FHandle;
  bool FBroken = false;  // a fatal error: no close_notify may follow
};
