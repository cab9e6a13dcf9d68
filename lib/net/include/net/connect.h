#pragma once
// The connection phase of one request: resolve the host, then try its addresses in order under
// one deadline. The clock, the resolver and the single attempt are replaceable, so the deadline
// arithmetic is tested without waiting.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "os/fd.h"
#include "status/result.h"

namespace net {

using Clock = std::chrono::steady_clock;

// The whole connection phase of one request: resolving, every address, and the TLS handshake.
inline constexpr std::chrono::seconds kConnectTimeout{30};

// One address of a host: the platform's socket address as its bytes, so that this header names
// no platform type. 128 bytes hold any socket address (sockaddr_storage on POSIX and Windows).
struct Endpoint {
  std::array<std::byte, 128> address{};
  std::size_t length = 0;
};

struct Connector {
  std::function<Clock::time_point()> now;
  // The host's addresses in the resolver's order; an error's text is the resolver's.
  std::function<status::Result<std::vector<Endpoint>>(const std::string& host, std::uint16_t port)>
      resolve;
  // A connected, blocking TCP socket within `budget`; an error's text is the operating-system
  // error text, or "connection timed out" when the budget ran out.
  std::function<status::Result<os::UniqueFd>(const Endpoint& endpoint, Clock::duration budget)>
      attempt;
};

// The system's clock, getaddrinfo and a non-blocking connect waited for with poll.
Connector system_connector();

// Tries `endpoints` in order until `deadline`. Each attempt gets half of the time then left when
// more than one address was resolved, else all of it. Errors: "Network Error: timed out reading
// response" when no time is left before an attempt; "Connection Failed: Connect error: <cause
// of the last attempt>" when every attempt failed.
status::Result<os::UniqueFd> connect_any(const Connector& connector,
                                         std::span<const Endpoint> endpoints,
                                         Clock::time_point deadline);

// Resolves `host` and connects within `timeout` of the call. Resolver errors: "Dns Failed:
// <cause>", and "Dns Failed: No ip address for <host>" for an empty answer.
status::Result<os::UniqueFd> connect_host(const Connector& connector, const std::string& host,
                                          std::uint16_t port,
                                          Clock::duration timeout = kConnectTimeout);

}  // namespace net
