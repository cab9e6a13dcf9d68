#pragma once
// An HTTP/1.1 client over verified TLS, for one GET and its redirects.
//
// - https only: a plain http address, given or as a redirect target, is refused before any
//   connection is made. No proxy, whatever the environment says.
// - TLS 1.3 and 1.2 with a fixed list of suites and groups; the server's chain must lead to one
//   of the compiled-in roots (Mozilla's, plus the build's NELVO_EXTRA_ROOT_CERT when set) and its
//   certificate must name the host. The system's store is never read.
// - Redirects: statuses 301, 302, 303, 307 and 308 with a "location" are followed up to four
//   times; the fifth response from 300 to 398 in a row fails. Any other 3xx is the final response.
//   A status of 400 or more fails without its body being read.
// - Bounds (ClientOptions): 30 s for the connection phase with the TLS handshake; 60 s to write
//   the request and 60 s from then to the end of the response head, which may have at most 1000
//   lines and 1 MiB; the body must bring at least 1 KiB/s over each 60 s, and at most 2 GiB.
// - Bodies: empty, chunked, content-length or up to the close (which must end in a TLS
//   close_notify), gunzipped when "content-encoding" is exactly "gzip" or "x-gzip".
//
// Every error is one line of text, the part a caller puts after its own prefix:
//   "<final address>: status code <N>[ (redirected from <first address>)]"
//   "<kind>[: <message>][: <cause>]" for transport errors, the kinds being "Bad URL", "Unknown
//   Scheme", "Insecure Request", "Dns Failed", "Connection Failed", "Too Many Redirects",
//   "Bad Status", "Bad Header" and "Network Error";
//   and a body read failure's own text (read_to_end below).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/connect.h"
#include "net/http_head.h"
#include "net/url.h"
#include "status/result.h"

namespace net {

// The client's own name and version, sent as its user agent.
inline constexpr char kUserAgent[] = "skiff/0.1.0";
static_assert(sizeof kUserAgent - 1 == 11);

inline constexpr int kRedirectLimit = 5;  // the fifth redirect response in a row fails

struct ClientOptions {
  // Extra trusted roots as PEM text, for tests of this code only; the product never sets it.
  std::string extra_root_pem;
  // Resolving, connecting and the TLS handshake together.
  Clock::duration connect_timeout = kConnectTimeout;
  // Once connected: the request must be written within this, and the whole response head must
  // arrive within this of the request being written. It is also the window of the body's
  // low-speed bound: a body that brings fewer than low_speed_bytes_per_second for each second
  // of such a window fails, so a trickle ends like a silence.
  std::chrono::milliseconds io_timeout{std::chrono::minutes(1)};
  std::uint64_t low_speed_bytes_per_second = 1024;
  // The largest body read_to_end holds; a larger one fails without being read further.
  std::uint64_t max_body_bytes = std::uint64_t{2} << 30;
  // How connections are made; tests replace the clock, the resolver or the connect attempt.
  Connector connector = system_connector();
};

namespace detail {
struct Connection;
class BodyReader;
}  // namespace detail

class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  std::uint16_t status() const { return head_.status_line.status; }
  // The address that produced this response, after redirects.
  const std::string& address() const { return address_; }
  // The addresses left behind, oldest first.
  const std::vector<std::string>& history() const { return history_; }
  const std::vector<Header>& headers() const { return head_.headers; }

  // The decoded body, read to its end. Failures: "response body closed before all bytes were
  // read", "Error while decoding chunks", a gzip decoder text, the TLS text for a close without
  // close_notify, an operating-system error text, "timed out reading response (below <N>
  // bytes/s for <window>)", or "response body larger than <max_body_bytes> bytes". Memory is
  // taken only as bytes arrive; the body is never moved while its room lasts. Call once.
  status::Result<std::vector<std::uint8_t>> read_to_end();

 private:
  friend class Agent;
  Response();

  ResponseHead head_;
  std::string address_;
  std::vector<std::string> history_;
  std::unique_ptr<detail::Connection> connection_;
  std::unique_ptr<detail::BodyReader> body_;
  std::optional<std::uint64_t> expected_size_;  // from content-length, when not decoded
  std::uint64_t max_body_bytes_ = 0;
};

// One agent per download: it keeps at most one idle connection between the requests of a
// redirect chain and nothing after it is gone.
class Agent {
 public:
  explicit Agent(ClientOptions options = {});
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // GET `address` with `headers` after the client's own, following redirects. The request head
  // is "GET <target> HTTP/1.1", then Host, User-Agent, Accept: */* and `headers`, in one write.
  status::Result<Response> get(const std::string& address, std::span<const Header> headers = {});

 private:
  struct Idle;
  status::Result<std::unique_ptr<detail::Connection>> take_or_open(const Url& url, bool* reused);

  ClientOptions options_;
  std::unique_ptr<Idle> idle_;
};

}  // namespace net
