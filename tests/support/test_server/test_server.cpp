/*
 * Issues short-lived certificates through OpenSSL and runs a scripted server on a loopback port.
 * The TestServer constructor prepares the TLS context and the listener, then starts the acceptor
 * thread; accept_loop hands each connection to a worker thread running serve, which shakes hands,
 * reads a request head, records it, calls the handler and writes the reply. Stopping is
 * cooperative: the threads look at stop_ between bounded waits. Workers share requests_ under
 * mutex_, while workers_ belongs to the acceptor until that thread is joined.
 */
#include "support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <stdexcept>

namespace support {
namespace {

// No single wait of the server lasts longer than this.
constexpr auto kPatience = std::chrono::seconds(10);
// Length of one poll; an idle accept_loop looks at stop_ again after at most this long.
constexpr int kPollMs = 20;

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string("test server: ") + what);
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // `data` points into the BIO's own buffer, so the text is copied before BIO_free.
  long size = BIO_get_mem_data(bio, &data);
  std::string text(data, std::size_t(size));
  BIO_free(bio);
  return text;
}

// `issuer` gives the context from which OpenSSL works out values such as "keyid"; a self-signed
// certificate passes itself.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) fail("bad certificate extension");
  // -1 appends. The certificate takes a copy, so the extension is still freed here.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// Builds an unsigned certificate that the caller must free. Issuer name, extensions and signature
// are left to the caller, with the signature last because it covers the rest.
X509* new_certificate(EVP_PKEY* key, const std::string& common_name) {
  X509* cert = X509_new();
  // The field counts from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // With the top bit clear, DER needs no extra zero byte to keep the serial positive, so it fits
  // in 16 bytes.
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
  BN_free(number);
  // Valid from an hour ago until a day from now, which tolerates small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  return cert;
}

// Waits in kPollMs steps until kPatience has passed. It does not look at stop_, so callers check
// that themselves.
bool wait_for(int fd, short events) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, kPollMs);
    // A hang-up or socket error also counts as ready; the caller's next read then reports it.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

// Keeps what the client's hello offered in the Request the connection's ex-data points to.
int record_hello(SSL* ssl, int*, void*) {
  // serve sets this pointer before SSL_accept, which is what runs this callback.
  auto* hello = static_cast<Request*>(SSL_get_app_data(ssl));
  const unsigned char* data = nullptr;
  const std::size_t size = SSL_client_hello_get0_ciphers(ssl, &data);
  // Each suite is a two-byte id. One that OpenSSL does not know is kept as "unknown", so the order
  // and count of the offer survive.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, data + i);
    hello->offered_ciphers.push_back(cipher ? SSL_CIPHER_standard_name(cipher) : "unknown");
  }
  std::size_t length = 0;
  if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_groups, &data, &length) == 1 &&
      length >= 2) {
    // The first two bytes hold the list's length; after them come big-endian pairs, so 0x00 0x1d
    // gives group 29.
    for (std::size_t i = 2; i + 1 < length; i += 2) {
      hello->offered_groups.push_back(data[i] << 8 | data[i + 1]);
    }
  }
  hello->offered_alpn =
      SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_application_layer_protocol_negotiation, &data,
                                &length) == 1;
  return SSL_CLIENT_HELLO_SUCCESS;
}

}  // namespace

// Owns one P-256 key. The key is null if generation failed, which EVP_PKEY_free accepts.
struct KeyPair {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ~KeyPair() { EVP_PKEY_free(key); }
};

CertificateAuthority::CertificateAuthority(const std::string& name)
    : key_(std::make_unique<KeyPair>()) {
  if (!key_->key) fail("no key");
  X509* cert = new_certificate(key_->key, name);
  // Self-signed: the issuer is its own subject, and its own key signs below.
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  add_extension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // issue() needs this identifier: the "keyid" of each server certificate is taken from it.
  add_extension(cert, cert, NID_subject_key_identifier, "hash");
  if (!X509_sign(cert, key_->key, EVP_sha256())) fail("cannot sign");
  cert_pem_ = pem_of(cert);
  X509_free(cert);
}

// Defined here because destroying the unique_ptr needs the complete KeyPair, which the header only
// declares.
CertificateAuthority::~CertificateAuthority() = default;

Certificate CertificateAuthority::issue(const std::vector<std::string>& dns_names,
                                        const std::vector<std::string>& ip_addresses) const {
  // Each call makes a fresh key; the authority's key_ is used only to sign.
  KeyPair leaf_key;
  BIO* ca_bio = BIO_new_mem_buf(cert_pem_.data(), int(cert_pem_.size()));
  X509* ca = PEM_read_bio_X509(ca_bio, nullptr, nullptr, nullptr);
  BIO_free(ca_bio);

  X509* cert = new_certificate(leaf_key.key, dns_names.empty() ? "server" : dns_names.front());
  X509_set_issuer_name(cert, X509_get_subject_name(ca));
  std::string names;
  for (const auto& dns : dns_names) names += (names.empty() ? "DNS:" : ",DNS:") + dns;
  for (const auto& ip : ip_addresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
  add_extension(cert, ca, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(cert, ca, NID_ext_key_usage, "serverAuth");
  add_extension(cert, ca, NID_authority_key_identifier, "keyid");
  if (!names.empty()) add_extension(cert, ca, NID_subject_alt_name, names);
  if (!X509_sign(cert, key_->key, EVP_sha256())) fail("cannot sign");

  Certificate issued{pem_of(cert), {}};
  BIO* key_bio = BIO_new(BIO_s_mem());
  // The null cipher writes the key as unencrypted PEM.
  PEM_write_bio_PrivateKey(key_bio, leaf_key.key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(key_bio, &data);
  issued.key_pem.assign(data, std::size_t(size));
  BIO_free(key_bio);
  X509_free(cert);
  X509_free(ca);
  return issued;
}

// Exists only for a server with a certificate; a null tls_ is what makes serve and url choose
// plain TCP.
struct TestServer::Tls {
  SSL_CTX* context = nullptr;
  ~Tls() { SSL_CTX_free(context); }
};

TestServer::TestServer(ServerOptions options, Handler handler) : handler_(std::move(handler)) {
  // A client that hangs up while a reply is written must not end the test process.
  signal(SIGPIPE, SIG_IGN);
  if (options.certificate) {
    tls_ = std::make_unique<Tls>();
    tls_->context = SSL_CTX_new(TLS_server_method());
    SSL_CTX* ctx = tls_->context;
    BIO* cert_bio = BIO_new_mem_buf(options.certificate->cert_pem.data(), -1);
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    BIO_free(cert_bio);
    BIO* key_bio = BIO_new_mem_buf(options.certificate->key_pem.data(), -1);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    BIO_free(key_bio);
    if (!cert || !key || SSL_CTX_use_certificate(ctx, cert) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, key) != 1) {
      fail("cannot load the server certificate");
    }
    // The context holds its own references to both objects, so these can be released.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (options.min_tls_version && options.min_tls_version < TLS1_2_VERSION) {
      // Old protocol versions need the lowest security level of OpenSSL 3.
      SSL_CTX_set_security_level(ctx, 0);
      SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
    }
    // Runs early in each handshake and fills the Request that serve attached to the connection.
    SSL_CTX_set_client_hello_cb(ctx, record_hello, nullptr);
    if (options.min_tls_version) SSL_CTX_set_min_proto_version(ctx, options.min_tls_version);
    if (options.max_tls_version) SSL_CTX_set_max_proto_version(ctx, options.max_tls_version);
  }

  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the kernel picks a free one and getsockname reads it back into `address`.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because the thread uses handler_, tls_ and listener_ at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters: the acceptor is joined first so that workers_ can no longer grow while it is
// walked, and the listener is closed only when nobody polls it.
TestServer::~TestServer() {
  stop_ = true;
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
  close(listener_);
}

std::string TestServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<Request> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TestServer::accept_loop() {
  while (!stopping()) {
    pollfd entry{listener_, POLLIN, 0};
    if (poll(&entry, 1, kPollMs) <= 0) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Bounds blocking socket calls, including those OpenSSL makes, so that a silent client cannot
    // hold a worker forever.
    const timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ++connections_;
    // The worker owns the socket: serve may return at any point and only has to free its SSL
    // object.
    workers_.emplace_back([this, fd] {
      serve(fd);
      close(fd);
    });
  }
}

void TestServer::serve(int fd) {
  SSL* ssl = nullptr;
  // Must outlive `ssl`, whose app data points to it. Every request on the connection starts as a
  // copy of it.
  Request hello;
  if (tls_) {
    ssl = SSL_new(tls_->context);
    SSL_set_fd(ssl, fd);
    SSL_set_app_data(ssl, &hello);
    // Non-blocking with bounded waits, so that a stop request is always seen.
    for (;;) {
      // SSL_get_error also consults the thread's error queue, where a stale entry would distort
      // the result.
      ERR_clear_error();
      const int result = SSL_accept(ssl);
      if (result == 1) break;
      const int error = SSL_get_error(ssl, result);
      if (stopping() || (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
          !wait_for(fd, POLLIN)) {
        SSL_free(ssl);
        return;
      }
    }
  }
  // Gives the byte count, or 0 or less on close, error, timeout or stop. Bytes OpenSSL has already
  // decrypted no longer make the socket readable, so polling is skipped while SSL_pending reports
  // some.
  auto read_some = [&](char* buffer, int size) -> int {
    if ((!ssl || SSL_pending(ssl) == 0) && (!wait_for(fd, POLLIN) || stopping())) return -1;
    return ssl ? SSL_read(ssl, buffer, size) : int(recv(fd, buffer, std::size_t(size), 0));
  };
  auto write_all = [&](const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const int sent = ssl ? SSL_write(ssl, bytes.data() + done, int(bytes.size() - done))
                           : int(send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
      if (sent <= 0) return false;
      done += std::size_t(sent);
    }
    return true;
  };

  // Carries bytes received beyond one head over to the next request. Bodies are not parsed:
  // whatever follows the empty line counts as the next head.
  std::string pending;
  while (!stopping()) {
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      char buffer[4096];
      const int got = read_some(buffer, sizeof buffer);
      if (got <= 0) {
        if (ssl) SSL_free(ssl);
        return;
      }
      pending.append(buffer, std::size_t(got));
    }
    Request request = hello;
    request.head = pending.substr(0, end + 4);
    pending.erase(0, end + 4);
    const std::size_t space = request.head.find(' ');
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 2 characters from 4: "/a".
    request.target = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
    if (ssl) {
      if (const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name)) {
        request.server_name = name;
      }
    }
    {
      // Recorded before the handler runs, and unlocked again by then, so a handler may itself call
      // requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    // Runs on the connection's worker, so with several connections the handler can be called
    // concurrently.
    const Reply reply = handler_(request);
    const std::size_t piece =
        reply.piece ? reply.piece : std::max<std::size_t>(reply.bytes.size(), 1);
    // Ten bytes with a piece of 4 go out as 4, 4 and 2, with a pause before the second and third.
    // A failed write ends only this loop; the chosen ending still follows.
    for (std::size_t at = 0; at < reply.bytes.size() && !stopping(); at += piece) {
      if (at > 0) std::this_thread::sleep_for(reply.pause);
      if (!write_all(reply.bytes.substr(at, piece))) break;
    }
    if (reply.end == Reply::End::kKeepOpen) continue;
    if (reply.end == Reply::End::kCloseNotify && ssl) SSL_shutdown(ssl);
    if (reply.end == Reply::End::kReset) {
      // A reset can discard data the client has not read yet, hence the delay.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // Lingering for zero seconds turns the worker's later close() into a reset.
      const linger abort_on_close{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    }
    if (reply.end == Reply::End::kStall) {
      // Until the client closes its end or the test is over.
      char buffer[256];
      // Input is read and dropped. Ten seconds of silence also end the stall, through read_some.
      while (!stopping() && read_some(buffer, sizeof buffer) > 0) {
      }
    }
    break;
  }
  // Sends nothing by itself, so after kAbort the client sees the connection end without
  // close_notify.
  if (ssl) SSL_free(ssl);
}

}  // namespace support
