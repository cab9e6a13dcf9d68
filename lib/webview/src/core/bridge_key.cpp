// The bridge key: drawn from the system's random source, written in Z85, compared in constant time.
#include <sys/random.h>

#include <cerrno>

#include "os/error.h"
#include "webview/bridge.h"

namespace webview {
namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  // Each four bytes become five characters, so any other length has no encoding. Empty input gives
  // an empty text.
  if (bytes.size() % 4 != 0) return std::nullopt;
  std::string text;
  text.reserve(bytes.size() / 4 * 5);
  for (std::size_t at = 0; at < bytes.size(); at += 4) {
    std::uint32_t value = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                          (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
    char group[5];
    // The remainder is the lowest digit, so the group is filled from its end. Bytes 0, 0, 0, 86
    // make 86: digit 1, then 1 again, then zeros, written "00011". Five digits suffice because 85
    // to the fifth power exceeds 2 to the 32nd.
    for (int i = 4; i >= 0; --i) {
      group[i] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    text.append(group, 5);
  }
  return text;
}

status::Result<std::string> make_bridge_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // until the array is full.
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return status::prefixed("failed to draw the bridge key: ", os::system_error(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  // Sixteen bytes are a multiple of four, so the optional holds a value, a text of 20 characters.
  return *z85_encode(bytes);
}

bool key_matches(std::string_view key, std::string_view presented) {
  if (key.size() != presented.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    // Differences are collected and tested after the loop; an early return would show through its
    // timing how many leading characters fit.
    difference |= static_cast<unsigned char>(key[i] ^ presented[i]);
  }
  return difference == 0;
}

}  // namespace webview
