/*
 * Runs TLS client sessions over connected sockets with OpenSSL. A context holds the settings and
 * the trusted roots; TlsStream::open ties a session to a socket through a custom BIO and completes
 * the handshake before returning the stream. The BIO does the waiting itself, under a time bound,
 * so OpenSSL sees either finished I/O or a final failure. It also records the errno, timeout or
 * end of stream it met, and error_text later combines that record with OpenSSL's error queue.
 */
#include "tls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>

#include "error.h"
#include "os/error.h"
#include "trust_store.h"

namespace net::detail {

// Passed on as a string_view built from a plain pointer, so the text must end with a NUL.
extern const char kTrustRootsPem[];

namespace {

// TLS 1.3 suites, then the TLS 1.2 ones, each in order of preference.
constexpr char kTls13Suites[] =
    "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
// These suites all pair an ephemeral ECDHE exchange with an AEAD cipher, so a TLS 1.2 server that
// has only RSA key exchange or CBC suites fails the handshake.
constexpr char kTls12Suites[] =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr char kGroups[] = "X25519:P-256:P-384";

constexpr char kUnexpectedEof[] =
    "peer closed connection without sending TLS close_notify: "
    "https://docs.openssl.org/3.0/man3/SSL_get_error/";

// Takes the newest entry and then empties the queue, which is per thread, so that an old error
// isn't blamed on a later call.
std::string openssl_reason() {
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return "unknown TLS error";
  if (ERR_GET_LIB(code) == ERR_LIB_SSL &&
      ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
    return kUnexpectedEof;
  }
  const char* reason = ERR_reason_error_string(code);
  // OpenSSL has no reason string for some codes; the number then stands in.
  return reason ? reason : "TLS error " + std::to_string(code);
}

status::Result<TlsContext> make_context(const std::string& extra_root_pem) {
  // No configuration file: nothing outside the program may add trust or change the settings.
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  ERR_clear_error();
  TlsContext context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!context) return status::Error{openssl_reason()};
  SSL_CTX* ctx = context.get();

  auto store = make_trust_store(kTrustRootsPem, extra_root_pem);
  if (!store) return std::move(store).take_error();
  // The context takes over the caller's reference to the store, so the store is not freed here.
  SSL_CTX_set_cert_store(ctx, *store);

  SSL_CTX_clear_options(ctx, SSL_OP_NO_TLSv1_2 | SSL_OP_NO_TLSv1_3);
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1 ||
      SSL_CTX_set_ciphersuites(ctx, kTls13Suites) != 1 ||
      SSL_CTX_set_cipher_list(ctx, kTls12Suites) != 1 ||
      SSL_CTX_set1_groups_list(ctx, kGroups) != 1) {
    return status::Error{openssl_reason()};
  }
  // Makes a client handshake fail when the server's chain doesn't verify. The host name is a
  // separate check that open sets for each session.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  // Fewer, larger socket reads for bulk bodies.
  SSL_CTX_set_read_ahead(ctx, 1);
  return context;
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_ip_address(const std::string& host) {
  in6_addr v6;
  in_addr v4;
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

}  // namespace

// The socket as OpenSSL sees it: plain recv and send, never raising SIGPIPE. A call that finds
// the socket not ready blocks in poll for no longer than the current bound allows.
struct TlsStream::SocketBio {
  int fd = -1;
  int error = 0;  // errno of the last failed call
  bool timed_out = false;
  bool eof = false;
  WaitBound bound;

  static BIO_METHOD* method() {
    static BIO_METHOD* const instance = [] {
      BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "nelvo socket");
      BIO_meth_set_read(m, &SocketBio::read);
      BIO_meth_set_write(m, &SocketBio::write);
      BIO_meth_set_ctrl(m, &SocketBio::ctrl);
      BIO_meth_set_create(m, [](BIO* bio) {
        // A BIO that isn't marked as initialised refuses reads and writes. The state pointer is
        // attached afterwards by open, and TlsStream owns it, so there is no destroy callback.
        BIO_set_init(bio, 1);
        return 1;
      });
      return m;
    }();
    return instance;
  }

  // Waits until the socket is ready for `events`; false with `error` set when it may not.
  bool wait(short events) {
    for (;;) {
      // The time left is computed anew on each pass, so a signal can't extend the wait. Rounding
      // up turns 0.3 ms into 1 ms; rounding down would give 0 and report a timeout too early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(bound.time_left(Clock::now()));
      if (left.count() <= 0) {
        timed_out = true;
        error = ETIMEDOUT;
        return false;
      }
      pollfd entry{fd, events, 0};
      const int ready = poll(&entry, 1, int(std::min<std::int64_t>(left.count(), INT_MAX)));
      // An error or hang-up on the socket also counts as ready; the recv or send that follows then
      // reports it.
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) {
        error = errno;
        return false;
      }
    }
  }

  static int read(BIO* bio, char* data, int size) {
    auto* self = static_cast<SocketBio*>(BIO_get_data(bio));
    // With no retry flag set, OpenSSL takes a -1 from here as final instead of asking the caller
    // to try again.
    BIO_clear_retry_flags(bio);
    for (;;) {
      // Tries the socket before polling, so data already there costs one call. MSG_DONTWAIT keeps
      // the call from blocking whatever mode the descriptor is in.
      const ssize_t got = recv(self->fd, data, std::size_t(size), MSG_DONTWAIT);
      if (got > 0) return int(got);
      if (got == 0) {
        self->eof = true;
        return 0;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        self->error = errno;
        return -1;
      }
      if (!self->wait(POLLIN)) return -1;
    }
  }

  static int write(BIO* bio, const char* data, int size) {
    auto* self = static_cast<SocketBio*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    for (;;) {
      const ssize_t sent = send(self->fd, data, std::size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent >= 0) return int(sent);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        self->error = errno;
        return -1;
      }
      if (!self->wait(POLLOUT)) return -1;
    }
  }

  static long ctrl(BIO* bio, int command, long, void*) {
    auto* self = static_cast<SocketBio*>(BIO_get_data(bio));
    // OpenSSL asks this after a failed read to tell an end of stream from an error.
    if (command == BIO_CTRL_EOF) return self->eof ? 1 : 0;
    // Nothing is buffered here, but the flush has to report success or the handshake would stop.
    if (command == BIO_CTRL_FLUSH) return 1;
    return 0;
  }
};

status::Result<TlsContext> tls_context(const std::string& extra_root_pem) {
  if (!extra_root_pem.empty()) return make_context(extra_root_pem);
  static std::once_flag once;
  static std::optional<status::Result<TlsContext>> shared;
  // The first result is kept for the life of the process, an error included, so a failed build is
  // not tried again. Callers share the one SSL_CTX.
  std::call_once(once, [] { shared.emplace(make_context("")); });
  return *shared;
}

std::size_t built_in_root_count() {
  // One certificate that doesn't decode makes the count 0, not a partial number.
  return count_certificates(kTrustRootsPem).value_or(0);
}

bool is_valid_server_name(const std::string& name) {
  if (is_ip_address(name)) return true;
  std::string_view rest = name;
  // A single final dot, as in "example.com.", is allowed and doesn't count towards the 253 bytes.
  if (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  if (rest.empty() || rest.size() > 253) return false;
  std::string_view last;
  while (true) {
    const std::size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return false;
    }
    for (char c : label) {
      const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
      if (!allowed) return false;
    }
    last = label;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return !all_digits(last);
}

status::Result<std::unique_ptr<TlsStream>> TlsStream::open(const TlsContext& context,
                                                           os::UniqueFd socket,
                                                           const std::string& host,
                                                           Clock::time_point deadline) {
  std::unique_ptr<TlsStream> stream(new TlsStream);
  stream->context_ = context;
  stream->bio_state_ = std::make_unique<SocketBio>();
  // Read before the descriptor is moved into the stream two lines down.
  stream->bio_state_->fd = socket.get();
  stream->bio_state_->bound = WaitBound::until(deadline, "");
  stream->socket_ = std::move(socket);

  auto creation_failed = [] {
    return status::Error{
        transport_error(kNetworkError, "tls connection creation failed", openssl_reason())};
  };
  ERR_clear_error();
  stream->ssl_ = SSL_new(context.get());
  if (!stream->ssl_) return creation_failed();
  BIO* bio = BIO_new(SocketBio::method());
  if (!bio) return creation_failed();
  BIO_set_data(bio, stream->bio_state_.get());
  // The session now owns the BIO. Passing the same one for both directions uses up a single
  // reference.
  SSL_set_bio(stream->ssl_, bio, bio);
  // Server Name Indication carries names only, never addresses.
  if ((!is_ip_address(host) && SSL_set_tlsext_host_name(stream->ssl_, host.c_str()) != 1) ||
      SSL_set1_host(stream->ssl_, host.c_str()) != 1) {
    return creation_failed();
  }
  // Must be set before the handshake, where the name is checked. "*.example.com" can still match,
  // but "w*.example.com" can't.
  SSL_set_hostflags(stream->ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);

  const int result = SSL_connect(stream->ssl_);
  if (result != 1) {
    const std::string reason =
        stream->bio_state_->timed_out ? "connection timed out" : stream->error_text(result, false);
    ERR_clear_error();
    return status::Error{transport_error(kConnectionFailed, "tls connection init failed", reason)};
  }
  return stream;
}

TlsStream::~TlsStream() {
  // Runs before the members are destroyed, so the BIO goes away while the state it points to still
  // exists.
  if (ssl_) SSL_free(ssl_);
}

// Call it straight after the failed operation: SSL_get_error depends on that result and on the
// thread's error queue. The timeout is tested first, since OpenSSL knows it only as a failed
// system call.
std::string TlsStream::error_text(int result, bool writing) const {
  const int kind = SSL_get_error(ssl_, result);
  const SocketBio& bio = *bio_state_;
  if (bio.timed_out) {
    ERR_clear_error();
    return (writing ? "timed out writing request (" : "timed out reading response (") +
           bio.bound.reason() + ")";
  }
  if (kind == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
    // The BIO's own errno is used, because the global one may have changed since the call failed.
    if (bio.error != 0) return os::error_text(bio.error);
    return kUnexpectedEof;
  }
  if (kind == SSL_ERROR_SSL) {
    const unsigned long code = ERR_peek_last_error();
    if (ERR_GET_LIB(code) == ERR_LIB_SSL &&
        ERR_GET_REASON(code) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
      ERR_clear_error();
      // The queue says only that verification failed; the session's verify result holds the cause,
      // such as an expired certificate.
      const long verify = SSL_get_verify_result(ssl_);
      return std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
    }
  }
  return openssl_reason();
}

status::Result<std::size_t> TlsStream::read(std::span<std::uint8_t> buffer) {
  // SSL_get_error needs an empty queue; clearing one that is empty costs a share of a download.
  if (ERR_peek_error() != 0) ERR_clear_error();
  const int got = SSL_read(ssl_, buffer.data(), int(std::min<std::size_t>(buffer.size(), INT_MAX)));
  if (got > 0) {
    bio_state_->bound.received(std::size_t(got));  // what the peer said, not the TLS framing
    return std::size_t(got);
  }
  // The peer ended the session with close_notify, which is reported as 0 bytes. A connection that
  // just stops is an error instead, so a cut-off body can be told from a complete one.
  if (SSL_get_error(ssl_, got) == SSL_ERROR_ZERO_RETURN) return std::size_t{0};
  return status::Error{error_text(got, false)};
}

// SSL_write takes an int length, so a span over INT_MAX goes out in pieces. On failure, earlier
// bytes may already have been sent.
status::Status TlsStream::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ERR_clear_error();
    const int sent =
        SSL_write(ssl_, bytes.data(), int(std::min<std::size_t>(bytes.size(), INT_MAX)));
    if (sent <= 0) return status::Error{error_text(sent, true)};
    bytes = bytes.subspan(std::size_t(sent));
  }
  return {};
}

// Until the first call, the handshake deadline set in open also bounds reads and writes. Clearing
// timed_out keeps an old timeout from labelling a later error.
void TlsStream::bound_waits(WaitBound bound) {
  bio_state_->bound = std::move(bound);
  bio_state_->timed_out = false;
}

bool TlsStream::peer_spoke() const {
  // Read-ahead may already have moved bytes from the socket into the session, where poll can't see
  // them.
  if (SSL_has_pending(ssl_)) return true;
  pollfd entry{socket_.get(), POLLIN, 0};
  // Doesn't wait. A hang-up, or a failure of poll itself, also counts as having spoken.
  return poll(&entry, 1, 0) != 0;
}

}  // namespace net::detail
