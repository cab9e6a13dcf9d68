/*
 * Performs GET requests over TLS. Agent::get parses the address, obtains a connection from
 * take_or_open, writes the request head, reads the response head and follows redirects until it
 * has a response or an error. The response takes the connection with it, and its body is read
 * later, piece by piece or whole through read_to_end. An agent holds at most one idle connection,
 * which get stores after a redirect with an empty body. Each phase sets its own bound on how long
 * the stream may wait.
 */
#include "net/client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "body.h"
#include "body_memory.h"
#include "error.h"
#include "os/error.h"
#include "text/ascii.h"
#include "tls.h"

namespace net {
namespace detail {

// The reader works on the stream, so `stream` must stay declared first: members are initialised in
// that order and destroyed in reverse. Holders keep a Connection by pointer, which leaves the
// reader's address fixed while ownership moves.
struct Connection {
  std::unique_ptr<TlsStream> stream;
  BufferedReader reader;
  explicit Connection(std::unique_ptr<TlsStream> tls) : stream(std::move(tls)), reader(*stream) {}
};

}  // namespace detail

namespace {

using detail::transport_error;

// The request head, assembled in one buffer so that it goes out in one write.
std::string request_head(const Url& url, std::span<const Header> headers) {
  std::string head;
  head.reserve(256);
  head += "GET " + url.target() + " HTTP/1.1\r\n";
  head += "Host: " + url.host;
  // The port appears in Host only when the address names one.
  if (url.port) head += ":" + std::to_string(*url.port);
  head += "\r\nUser-Agent: ";
  head += kUserAgent;
  head += "\r\nAccept: */*\r\n";
  for (const Header& header : headers) head += header.name + ": " + header.value + "\r\n";
  head += "\r\n";
  return head;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Only https addresses are ever connected to.
status::Status check_scheme(const Url& url) {
  if (url.scheme == "https") return {};
  if (url.scheme == "http") {
    return status::Error{transport_error(detail::kInsecureRequest,
                                         "refused to send a request to a plain http address")};
  }
  return status::Error{
      transport_error(detail::kUnknownScheme, "unknown scheme '" + url.scheme + "'")};
}

// Uses the effective port, so an address that spells out the default port shares its key with one
// that leaves it out.
std::string connection_key(const Url& url) {
  return url.scheme + "://" + url.host + ":" + std::to_string(url.port_or_default());
}

std::string status_error(const Url& url, std::uint16_t status,
                         const std::vector<std::string>& history) {
  std::string text = url.text() + ": status code " + std::to_string(status);
  // Names the first address asked for, not the hops in between.
  if (!history.empty()) text += " (redirected from " + history.front() + ")";
  return text;
}

}  // namespace

struct Agent::Idle {
  std::string key;
  std::unique_ptr<detail::Connection> connection;
};

Response::Response() = default;
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

status::Result<std::vector<std::uint8_t>> Response::read_to_end() {
  const std::string too_large =
      "response body larger than " + std::to_string(max_body_bytes_) + " bytes";
  // An absent size compares as smaller than any bound, so only an announced size can be refused
  // before reading.
  if (expected_size_ > max_body_bytes_) return status::Error{too_large};
  std::vector<std::uint8_t> body;
  // Without an announced size the whole bound is reserved.
  detail::reserve_room(body, expected_size_.value_or(max_body_bytes_));
  detail::prefer_huge_pages(body);
  // Reads land straight in the reserved room, a TLS record at a time. Once it is full, a small
  // read tells whether more follows; only then does the room grow (when the system refused the
  // whole reservation), never past the bound.
  constexpr std::size_t kStep = 16 * 1024;
  for (;;) {
    const std::size_t size = body.size();
    const std::size_t room = body.capacity() - size;
    if (room > 0) {
      // Stays within the capacity, so nothing moves. With 100 bytes held and ample room the vector
      // grows to 16484; a read of 1000 then cuts it back to 1100.
      body.resize(size + std::min(room, kStep));
      auto read = body_->read(std::span(body).subspan(size));
      if (!read) return std::move(read).take_error();
      // Must come before the end check, or the zeroes added for the last read would stay at the
      // end of the body.
      body.resize(size + *read);
      if (*read == 0) break;
      continue;
    }
    std::uint8_t probe[kStep];
    // A body that exactly fills its room ends here with a read of 0, without any growth.
    auto read = body_->read(probe);
    if (!read) return std::move(read).take_error();
    if (*read == 0) break;
    if (size + *read > max_body_bytes_) return status::Error{too_large};
    try {
      // Doubling keeps the number of copies low. The new room always holds the probe's bytes, as
      // these are at most kStep and were just checked against the bound.
      body.reserve(std::size_t(std::min<std::uint64_t>(max_body_bytes_, 2 * size + kStep)));
      body.insert(body.end(), probe, probe + *read);
    } catch (const std::bad_alloc&) {
      return status::Error{os::error_text(ENOMEM)};
    }
  }
  return body;
}

Agent::Agent(ClientOptions options) : options_(std::move(options)) {}
Agent::~Agent() = default;

// Hands over the idle connection when it belongs to the same scheme, host and port and its peer
// has been silent; otherwise connects and runs the TLS handshake. Either way idle_ is empty once
// the reuse check is past, so a failed request leaves no stale connection behind.
status::Result<std::unique_ptr<detail::Connection>> Agent::take_or_open(const Url& url,
                                                                        bool* reused) {
  const std::string key = connection_key(url);
  if (idle_ && idle_->key == key && !idle_->connection->stream->peer_spoke()) {
    *reused = true;
    auto connection = std::move(idle_->connection);
    idle_.reset();
    return connection;
  }
  idle_.reset();
  *reused = false;

  const std::string host = url.bare_host();
  // Time spent connecting is measured on the connector's clock and the rest is added to the real
  // one: of 30 s with 4 s used, the handshake gets 26 s.
  const Clock::time_point start = options_.connector.now();
  auto socket =
      connect_host(options_.connector, host, url.port_or_default(), options_.connect_timeout);
  if (!socket) return std::move(socket).take_error();
  // The handshake gets what is left of the connection phase.
  const Clock::time_point handshake_deadline =
      Clock::now() + (start + options_.connect_timeout - options_.connector.now());
  const int on = 1;
  // Sends small writes at once rather than holding them back to be merged. The result is ignored,
  // as the connection works without the option.
  setsockopt(socket->get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

  // Comes after connecting, so a name that does not resolve is reported with the resolver's error
  // instead.
  if (!detail::is_valid_server_name(host)) {
    return status::Error{
        transport_error(detail::kDnsFailed, "parsing '" + host + "'", "invalid dns name")};
  }
  auto context = detail::tls_context(options_.extra_root_pem);
  if (!context) {
    return status::Error{
        transport_error(detail::kNetworkError, "tls connection creation failed", context.error())};
  }
  auto stream = detail::TlsStream::open(*context, std::move(*socket), host, handshake_deadline);
  if (!stream) return std::move(stream).take_error();
  return std::make_unique<detail::Connection>(std::move(*stream));
}

// Each pass of the outer loop is one hop of the redirect chain, the inner loop the attempts for
// that hop. The caller's headers go out again on every hop.
status::Result<Response> Agent::get(const std::string& address, std::span<const Header> headers) {
  UrlError url_error{};
  std::optional<Url> url = parse_url(address, &url_error);
  if (url && url->host.empty()) {
    url.reset();
    url_error = UrlError::kEmptyHost;
  }
  if (!url) {
    return status::Error{transport_error(
        detail::kBadUrl, "failed to parse URL: " + std::string(url_error_name(url_error)),
        url_error_text(url_error))};
  }

  std::vector<std::string> history;
  for (int redirects = 0;; ++redirects) {
    // Inside the loop so that a redirect target is checked like the first address.
    if (auto allowed = check_scheme(*url); !allowed) return std::move(allowed).take_error();
    const std::string head_text = request_head(*url, headers);

    // A reused connection that turns out dead gets the request once more on a new one.
    std::unique_ptr<detail::Connection> connection;
    status::Result<ResponseHead> head = status::Error{};
    // The first attempt empties idle_, so a second one always opens a new connection and its
    // result is final. Sending twice is acceptable because GET is idempotent.
    for (int attempt = 0; attempt < 2; ++attempt) {
      bool reused = false;
      auto opened = take_or_open(*url, &reused);
      if (!opened) return std::move(opened).take_error();
      connection = std::move(*opened);
      const std::string bound = detail::duration_text(options_.io_timeout);
      connection->stream->bound_waits(detail::WaitBound::until(Clock::now() + options_.io_timeout,
                                                               "not written within " + bound));
      if (auto sent = connection->stream->write_all(bytes_of(head_text)); !sent) {
        if (reused) continue;
        return status::Error{transport_error(detail::kNetworkError, "", sent.error())};
      }
      // A new deadline, so that time spent writing is not taken from the wait for the head.
      connection->stream->bound_waits(detail::WaitBound::until(
          Clock::now() + options_.io_timeout, "no complete response head within " + bound));
      head = read_response_head(connection->reader);
      if (head || !reused) break;
    }
    if (!head) return std::move(head).take_error();

    const std::uint16_t status = head->status_line.status;
    if (status >= 300 && status <= 398) {
      // The limit counts responses, not hops followed: with a limit of 5, the fifth one in this
      // status range is an error and at most four redirects are followed.
      if (redirects + 1 >= kRedirectLimit) {
        return status::Error{
            transport_error(detail::kTooManyRedirects,
                            "reached max redirects (" + std::to_string(kRedirectLimit) + ")")};
      }
      const bool redirect =
          status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
      // Without a location, or with another status such as 304, the response goes to the caller as
      // it is.
      if (const std::string* location = head->find("location"); redirect && location) {
        std::optional<Url> next = join_url(*url, *location, &url_error);
        if (!next) {
          return status::Error{transport_error(detail::kBadUrl, "Bad redirection: " + *location,
                                               url_error_text(url_error))};
        }
        // The redirect's body is not read; only an empty one leaves the connection usable.
        const detail::Framing framing = detail::framing_of(*head);
        const bool empty_body =
            framing.kind == detail::Framing::Kind::kEmpty ||
            (framing.kind == detail::Framing::Kind::kLength && framing.length == 0);
        // Bytes already buffered behind the head would be read as the start of the next response,
        // so they rule out reuse too.
        if (empty_body && detail::keeps_connection(*head) &&
            connection->reader.buffered().empty()) {
          // The key must be built before `url` moves on to the target. A target with the same key
          // picks this connection up in the next pass.
          idle_ = std::make_unique<Idle>(Idle{connection_key(*url), std::move(connection)});
        }
        history.push_back(url->text());
        url = std::move(next);
        continue;
      }
    }
    if (status >= 400) return status::Error{status_error(*url, status, history)};

    Response response;
    const detail::Framing framing = detail::framing_of(*head);
    // The content-length counts the compressed bytes, so it goes together with the encoding and
    // expected_size_ stays unset; read_to_end would otherwise reserve and check against the wrong
    // size.
    if (framing.gzip) {
      std::erase_if(head->headers, [](const Header& header) {
        return text::equals_ignoring_ascii_case(header.name, "content-encoding") ||
               text::equals_ignoring_ascii_case(header.name, "content-length");
      });
    } else if (framing.kind == detail::Framing::Kind::kLength) {
      response.expected_size_ = framing.length;
    }
    response.head_ = std::move(*head);
    response.address_ = url->text();
    response.history_ = std::move(history);
    response.connection_ = std::move(connection);
    // Replaces the deadline set for the head, so a long body may take its time as long as it keeps
    // up the minimum rate.
    response.connection_->stream->bound_waits(detail::WaitBound::low_speed(
        options_.low_speed_bytes_per_second, options_.io_timeout,
        "below " + std::to_string(options_.low_speed_bytes_per_second) + " bytes/s for " +
            detail::duration_text(options_.io_timeout)));
    // Refers to the reader inside the connection that the response now owns, so connection_ has to
    // be set first.
    response.body_ = detail::make_body_reader(framing, response.connection_->reader);
    response.max_body_bytes_ = options_.max_body_bytes;
    return response;
  }
}

}  // namespace net
