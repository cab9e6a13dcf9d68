#pragma once
// TLS over a connected socket with OpenSSL: the shared client settings, the trust store, and a
// Stream that moves bytes through a session. Nothing here knows HTTP.
#include <openssl/ssl.h>

#include <chrono>
#include <memory>
#include <string>

#include "net/stream.h"
#include "os/fd.h"
#include "status/result.h"
#include "wait_bound.h"

namespace net::detail {

using TlsContext = std::shared_ptr<SSL_CTX>;

// The client settings with the built-in roots, built once per process; with `extra_root_pem`
// (tests only) a context of its own that also trusts those certificates. An error's text is
// OpenSSL's reason.
status::Result<TlsContext> tls_context(const std::string& extra_root_pem);

// The number of certificates in the compiled-in trust set.
std::size_t built_in_root_count();

// A host name the TLS layer accepts as a server name: an IP address, or a DNS name of ASCII
// labels (letters, digits, "-", "_"; 1 to 63 bytes, not beginning or ending with "-") of at
// most 253 bytes whose last label is not all digits.
bool is_valid_server_name(const std::string& name);

class TlsStream final : public Stream {
 public:
  // Runs the handshake on `socket` for `host` (a name or an IP address, without brackets), done
  // by `deadline` (the end of the connection phase). Errors are finished transport texts:
  // "Network Error: tls connection creation failed: ..." or "Connection Failed: tls connection
  // init failed: <reason>", the reason being "connection timed out" past the deadline.
  static status::Result<std::unique_ptr<TlsStream>> open(const TlsContext& context,
                                                         os::UniqueFd socket,
                                                         const std::string& host,
                                                         Clock::time_point deadline);
  ~TlsStream() override;

  status::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
  status::Status write_all(std::span<const std::uint8_t> bytes) override;

  // Bounds the waits of the reads and writes from now on. A wait past it fails with "timed out
  // reading response (<reason>)" or "timed out writing request (<reason>)".
  void bound_waits(WaitBound bound);

  // Whether the peer has closed the connection or sent anything unasked, so it can't be reused.
  bool peer_spoke() const;

  struct SocketBio;  // the socket under the session, with what its last call saw

 private:
  TlsStream() = default;
  std::string error_text(int result, bool writing) const;

  TlsContext context_;
  os::UniqueFd socket_;
  std::unique_ptr<SocketBio> bio_state_;
  SSL* ssl_ = nullptr;
};

}  // namespace net::detail
