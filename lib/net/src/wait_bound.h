#pragma once
// How long the reads and writes of a connection may wait for the peer: until a fixed deadline
// (the TLS handshake, the request, the response head), or for as long as a low-speed threshold is
// met over each window of time (the body), so that a trickle ends as surely as a silence.
#include <chrono>
#include <cstdint>
#include <string>

#include "net/connect.h"

namespace net::detail {

class WaitBound {
 public:
  // No wait lasts past `deadline`; `reason` says why, for the time-out text.
  static WaitBound until(Clock::time_point deadline, std::string reason) {
    WaitBound bound;
    bound.end_ = deadline;
    bound.reason_ = std::move(reason);
    return bound;
  }

  // Each `window`, counted from now, must bring at least bytes_per_second × window bytes.
  static WaitBound low_speed(std::uint64_t bytes_per_second, Clock::duration window,
                             std::string reason) {
    WaitBound bound = until(Clock::now() + window, std::move(reason));
    bound.window_ = window;
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(window);
    bound.window_minimum_ = bytes_per_second * std::uint64_t(milliseconds.count()) / 1000;
    return bound;
  }

  // How long a wait that begins at `now` may last; zero once the bound is hit.
  Clock::duration time_left(Clock::time_point now) {
    if (now >= end_ && window_ > Clock::duration::zero() && received_ >= window_minimum_) {
      end_ = now + window_;  // the window was fast enough: the next one begins
      received_ = 0;
    }
    return now >= end_ ? Clock::duration::zero() : end_ - now;
  }

  void received(std::size_t count) { received_ += count; }
  const std::string& reason() const { return reason_; }

 private:
  Clock::time_point end_ = Clock::time_point::max();
  Clock::duration window_{};
  std::uint64_t window_minimum_ = 0;
  std::uint64_t received_ = 0;
  std::string reason_;
};

// "60 s", "300 ms": a bound as the time-out texts name it.
inline std::string duration_text(Clock::duration span) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

}  // namespace net::detail
