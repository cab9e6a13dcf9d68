#pragma once
// Input: an entry's compressed bytes as its decoder sees them, handed over through one 8,192-byte
// read buffer filled from the archive in place.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zip {

class Input {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  explicit Input(std::span<const std::uint8_t> compressed) : rest_(compressed) {}

  // The buffered bytes not yet consumed, refilled when none are left; empty at the end of data.
  std::span<const std::uint8_t> peek() {
    if (begin_ == end_) refill();
    return {buffer_.data() + begin_, end_ - begin_};
  }
  // Marks the first `count` bytes of the last peek() as used.
  void consume(std::size_t count) { begin_ += count; }

 private:
  void refill();

  std::span<const std::uint8_t> rest_;
  std::array<std::uint8_t, kBufferSize> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace zip
