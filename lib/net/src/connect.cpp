/*
 * Opens a TCP connection to a named host. connect_host resolves the name and connect_any tries the
 * addresses in order until one connects, under a single deadline that also counts the time spent
 * resolving. Both reach the clock, the resolver and the single attempt through the Connector;
 * system_connector supplies the versions that use getaddrinfo and a non-blocking connect.
 */
#include "net/connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "error.h"
#include "os/error.h"

namespace net {
namespace {

using detail::transport_error;

// The copies between the two types rely on a platform address fitting in an Endpoint.
static_assert(sizeof(sockaddr_storage) <= std::tuple_size_v<decltype(Endpoint::address)>);

// The endpoint's bytes as a socket address, copied out so that the platform type is aligned.
sockaddr_storage socket_address(const Endpoint& endpoint) {
  sockaddr_storage address{};
  std::memcpy(&address, endpoint.address.data(), endpoint.length);
  return address;
}

status::Result<std::vector<Endpoint>> system_resolve(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (status != 0) {
    // Only EAI_SYSTEM leaves its cause in errno; the other codes have their own texts.
    return status == EAI_SYSTEM ? os::system_error(errno) : status::Error{gai_strerror(status)};
  }
  std::vector<Endpoint> endpoints;
  for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
    Endpoint endpoint;
    std::memcpy(endpoint.address.data(), entry->ai_addr, entry->ai_addrlen);
    endpoint.length = entry->ai_addrlen;
    endpoints.push_back(endpoint);
  }
  freeaddrinfo(list);
  return endpoints;
}

status::Result<os::UniqueFd> system_attempt(const Endpoint& endpoint, Clock::duration budget) {
  const sockaddr_storage address = socket_address(endpoint);
  // Non-blocking, so that connect returns at once and poll can bound the wait. The descriptor is
  // closed on every early return.
  os::UniqueFd fd(
      socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP));
  if (!fd) return os::system_error(errno);
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), socklen_t(endpoint.length)) !=
      0) {
    if (errno != EINPROGRESS) return os::system_error(errno);
    const auto deadline = Clock::now() + budget;
    for (;;) {
      // Rounded up, so 0.4 ms left still waits 1 ms instead of counting as expired. Recomputed on
      // each pass, so interrupted waits do not extend the budget.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return status::Error{"connection timed out"};
      pollfd entry{fd.get(), POLLOUT, 0};
      const int ready = poll(&entry, 1, int(left.count()));
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR) return os::system_error(errno);
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Being writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
    if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      return os::system_error(errno);
    }
    if (error != 0) return os::system_error(error);
  }
  // The caller gets the socket back in blocking mode.
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return os::system_error(errno);
  }
  return fd;
}

}  // namespace

Connector system_connector() {
  return {Clock::now, system_resolve, system_attempt};
}

status::Result<os::UniqueFd> connect_any(const Connector& connector,
                                         std::span<const Endpoint> endpoints,
                                         Clock::time_point deadline) {
  std::string last_error;
  for (const Endpoint& endpoint : endpoints) {
    const Clock::duration left = deadline - connector.now();
    // Running out of time takes precedence over the error of an earlier address.
    if (left <= Clock::duration::zero()) {
      return status::Error{
          transport_error(detail::kNetworkError, "", "timed out reading response")};
    }
    // Half of what is left keeps one silent address from using up the time: with 8 s and three
    // addresses that all time out, they get 4, 2 and 1 s. A sole address gets everything.
    auto fd = connector.attempt(endpoint, endpoints.size() > 1 ? left / 2 : left);
    if (fd) return fd;
    last_error = fd.error();
  }
  // Only the last address's error is reported.
  return status::Error{transport_error(detail::kConnectionFailed, "Connect error", last_error)};
}

status::Result<os::UniqueFd> connect_host(const Connector& connector, const std::string& host,
                                          std::uint16_t port, Clock::duration timeout) {
  const Clock::time_point deadline = connector.now() + timeout;
  auto endpoints = connector.resolve(host, port);
  if (!endpoints) return status::Error{transport_error(detail::kDnsFailed, "", endpoints.error())};
  if (endpoints->empty()) {
    return status::Error{transport_error(detail::kDnsFailed, "No ip address for " + host)};
  }
  return connect_any(connector, *endpoints, deadline);
}

}  // namespace net
