/*
 * Carries TLS over a non-blocking descriptor by giving OpenSSL a small BIO of its own. A context
 * is configured first, for one side, and streams are then made from it. Each handshake, read or
 * write clears the thread's error queue and errno, makes one OpenSSL call, and hands a result that
 * is not positive to Outcome. Outcome depends on that clearing, since it tells a close from a
 * failure by what the call left behind. It also sets FBroken, which Shutdown consults before it
 * sends anything.
 */
#include "platform/os/tls_channel.h"

#include <arpa/inet.h>
#include <errno.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cstdint>

namespace {

// The oldest errors OpenSSL has queued for this thread, as one text; the queue is emptied.
AnsiString OpenSslErrors() {
  AnsiString text;
  for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
    char line[256];
    ERR_error_string_n(e, line, sizeof line);
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text.empty() ? AnsiString("unknown TLS error") : text;
}

// A descriptor's bytes through send and recv: send with MSG_NOSIGNAL, so that a peer that has gone makes the
// write fail instead of raising SIGPIPE in the process.
int SocketWrite(BIO* Bio, const char* Data, int Length) {
  BIO_clear_retry_flags(Bio);
  const int handle = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(Bio)));
  const ssize_t n = ::send(handle, Data, static_cast<size_t>(Length), MSG_NOSIGNAL);
  // The retry flag makes SSL_get_error answer SSL_ERROR_WANT_WRITE. Without it a full send buffer
  // would come out as SSL_ERROR_SYSCALL, and Outcome would mark the stream broken.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_write(Bio);
  return static_cast<int>(n);
}

int SocketRead(BIO* Bio, char* Buffer, int Length) {
  BIO_clear_retry_flags(Bio);
  const int handle = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(Bio)));
  const ssize_t n = ::recv(handle, Buffer, static_cast<size_t>(Length), 0);
  // A recv of 0, the peer's close, sets no retry flag and leaves errno as it was; Outcome relies
  // on both.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_read(Bio);
  return static_cast<int>(n);
}

// OpenSSL flushes its BIO while shaking hands and takes a result of 0 as a failure, so a flush
// reports success although nothing is buffered here.
long SocketControl(BIO*, int Command, long, void*) { return Command == BIO_CTRL_FLUSH ? 1 : 0; }

int SocketCreate(BIO* Bio) {
  // OpenSSL refuses to read or write through a BIO whose init flag is not set.
  BIO_set_init(Bio, 1);
  return 1;
}

BIO_METHOD* SocketMethod() {
  // Built once, under the language's guard for static locals, and then shared by the BIOs of all
  // streams, so it is not freed with any of them.
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket without SIGPIPE");
    BIO_meth_set_write(m, SocketWrite);
    BIO_meth_set_read(m, SocketRead);
    BIO_meth_set_ctrl(m, SocketControl);
    BIO_meth_set_create(m, SocketCreate);
    return m;
  }();
  return method;
}

SSL_CTX* NewContext(bool Server) {
  SSL_CTX* ctx = SSL_CTX_new(Server ? TLS_server_method() : TLS_client_method());
  if (ctx == nullptr) return nullptr;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // Nothing is sent that the peer did not ask for: no renegotiation, no session tickets after the handshake.
  // A peer's close without close_notify reads as the end of the stream; the packets carry their own lengths.
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_TICKET | SSL_OP_IGNORE_UNEXPECTED_EOF);
  // With partial writes SSL_write may return after one record, so Done can be less than Length.
  // The second mode lets a repeated write pass the same bytes from another address.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // A record's header and body come in one read of the descriptor, with whatever follows them.
  SSL_CTX_set_read_ahead(ctx, 1);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  // SSL_OP_NO_TICKET alone does not stop a TLS 1.3 server from sending tickets that refer to
  // stored sessions; a count of 0 does.
  if (Server) SSL_CTX_set_num_tickets(ctx, 0);
  return ctx;
}

}  // namespace

// ---- TTlsContext ----

std::unique_ptr<TTlsContext> TTlsContext::ForClient(const AnsiString& CAFile, AnsiString& Error) {
  ERR_clear_error();
  SSL_CTX* ctx = NewContext(false);
  if (ctx == nullptr) {
    Error = OpenSslErrors();
    return nullptr;
  }
  // A chain that does not verify ends the handshake. The host is not known yet; Make adds that
  // check for each stream.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  const int loaded = CAFile.empty() ? SSL_CTX_set_default_verify_paths(ctx)
                                    : SSL_CTX_load_verify_locations(ctx, CAFile.c_str(), nullptr);
  if (loaded != 1) {
    Error = "the CA file " + CAFile + " cannot be read: " + OpenSslErrors();
    SSL_CTX_free(ctx);
    return nullptr;
  }
  return std::unique_ptr<TTlsContext>(new TTlsContext(ctx, false));
}

std::unique_ptr<TTlsContext> TTlsContext::ForServer(const AnsiString& CertificateFile, const AnsiString& KeyFile,
                                                    AnsiString& Error) {
  ERR_clear_error();
  SSL_CTX* ctx = NewContext(true);
  if (ctx == nullptr) {
    Error = OpenSslErrors();
    return nullptr;
  }
  // Each step runs only if the one before it succeeded, and any failure falls through to the
  // single clean-up below.
  if (CertificateFile.empty() || SSL_CTX_use_certificate_chain_file(ctx, CertificateFile.c_str()) != 1) {
    Error = "the certificate file '" + CertificateFile + "' cannot be read";
  } else if (KeyFile.empty() || SSL_CTX_use_PrivateKey_file(ctx, KeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    Error = "the private key file '" + KeyFile + "' cannot be read";
  } else if (SSL_CTX_check_private_key(ctx) != 1) {
    Error = "the private key does not belong to the certificate";
  } else {
    return std::unique_ptr<TTlsContext>(new TTlsContext(ctx, true));
  }
  ERR_clear_error();
  SSL_CTX_free(ctx);
  return nullptr;
}

// SSL_new takes its own reference to the context, so this drops only the one held here.
TTlsContext::~TTlsContext() { SSL_CTX_free(FHandle); }

// ---- TTlsStream ----

std::unique_ptr<TTlsStream> TTlsStream::Make(const TTlsContext& Context, int Handle, const AnsiString& Host,
                                             AnsiString& Error) {
  ERR_clear_error();
  SSL* ssl = SSL_new(Context.FHandle);
  BIO* bio = ssl != nullptr ? BIO_new(SocketMethod()) : nullptr;
  if (bio == nullptr) {
    Error = OpenSslErrors();
    // SSL_free accepts the null that a failed SSL_new leaves.
    SSL_free(ssl);
    return nullptr;
  }
  // The number is stored in the pointer itself. The BIO method has no destroy callback, so freeing
  // the stream leaves the descriptor open for its owner to close.
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(Handle)));
  // The stream owns the BIO from here on, and SSL_free releases it too.
  SSL_set_bio(ssl, bio, bio);
  if (Context.IsServer()) {
    SSL_set_accept_state(ssl);
  } else {
    // A numeric address is matched against the certificate's IP entries, a name against its DNS names.
    unsigned char address[16];
    const char* host = Host.c_str();
    const bool numeric = inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1;
    const bool named = numeric ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) == 1
                               : SSL_set1_host(ssl, host) == 1 && SSL_set_tlsext_host_name(ssl, host) == 1;
    // The empty test is needed because SSL_set1_host takes an empty name as a request to check no
    // name at all.
    if (Host.empty() || !named) {
      Error = "no server name to check the certificate against";
      SSL_free(ssl);
      return nullptr;
    }
    SSL_set_connect_state(ssl);
  }
  return std::unique_ptr<TTlsStream>(new TTlsStream(ssl));
}

TTlsStream::~TTlsStream() { SSL_free(FHandle); }

// Must directly follow the failed call, as SSL_get_error also looks at the thread's error queue.
// The two waits and an orderly close leave FBroken unset.
TTlsStream::TWant TTlsStream::Outcome(int Result, AnsiString* Error) {
  switch (SSL_get_error(FHandle, Result)) {
    case SSL_ERROR_WANT_READ:
      return twRead;
    case SSL_ERROR_WANT_WRITE:
      return twWrite;
    case SSL_ERROR_ZERO_RETURN:
      return twClosed;
    case SSL_ERROR_SYSCALL:
      if (ERR_peek_error() == 0) {
        if (Error != nullptr) *Error = "the connection was closed";
        ERR_clear_error();
        FBroken = true;
        // The callers set errno to 0 first, so a 0 here means that no system call failed, as when
        // recv met the end of the stream.
        return errno == 0 || errno == ECONNRESET || errno == EPIPE ? twClosed : twFailed;
      }
      break;
    default:
      break;
  }
  FBroken = true;
  if (Error != nullptr) {
    // The verify result names the exact fault, where the queue has only a general one. It stays
    // X509_V_OK on a server, which asks for no certificate.
    const long verified = SSL_get_verify_result(FHandle);
    *Error = verified != X509_V_OK ? AnsiString("the server's certificate is not trusted: ") +
                                         X509_verify_cert_error_string(verified)
                                   : OpenSslErrors();
  }
  ERR_clear_error();
  return twFailed;
}

TTlsStream::TWant TTlsStream::Handshake(AnsiString& Error) {
  ERR_clear_error();
  errno = 0;
  const int r = SSL_do_handshake(FHandle);
  if (r == 1) return twNothing;
  return Outcome(r, &Error);
}

TTlsStream::TWant TTlsStream::Read(void* Buffer, Integer Length, Integer& Done, bool Peek) {
  Done = 0;
  ERR_clear_error();
  errno = 0;
  const int r = Peek ? SSL_peek(FHandle, Buffer, Length) : SSL_read(FHandle, Buffer, Length);
  if (r > 0) {
    Done = r;
    return twNothing;
  }
  return Outcome(r, nullptr);
}

// After twRead or twWrite the next call must offer the same bytes again, and no fewer, or OpenSSL
// rejects the retry.
TTlsStream::TWant TTlsStream::Write(const void* Data, Integer Length, Integer& Done) {
  Done = 0;
  ERR_clear_error();
  errno = 0;
  const int r = SSL_write(FHandle, Data, Length);
  if (r > 0) {
    Done = r;
    return twNothing;
  }
  return Outcome(r, nullptr);
}

Integer TTlsStream::Pending() const { return SSL_pending(FHandle); }

// With read-ahead a whole further record can lie here undeciphered while Pending is 0.
bool TTlsStream::HasBuffered() const { return SSL_has_pending(FHandle) == 1; }

void TTlsStream::Shutdown() {
  // OpenSSL allows no SSL_shutdown during a handshake or after a fatal error.
  if (FBroken || SSL_is_init_finished(FHandle) != 1) return;
  ERR_clear_error();
  // One call sends close_notify without waiting for the peer's; its result is ignored, as the
  // connection is ending anyway.
  SSL_shutdown(FHandle);
  ERR_clear_error();
}
