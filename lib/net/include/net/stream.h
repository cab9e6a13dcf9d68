#pragma once
// The byte stream under the HTTP code and the 8 KiB read buffer in front of it. The protocol
// code (response head, chunked framing, gzip) sees only these, so tests drive it from memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "status/result.h"

namespace net {

class Stream {
 public:
  virtual ~Stream() = default;
  // Reads at least one byte into `buffer`; 0 means the peer ended the stream cleanly. An error's
  // text is the cause as it arose (an operating-system, TLS or time-out text).
  virtual status::Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
  // Writes all of `bytes`.
  virtual status::Status write_all(std::span<const std::uint8_t> bytes) = 0;
};

// Reads of `stream` through one 8 KiB buffer. A read at least as large as the buffer, while the
// buffer is empty, goes straight to the stream, so large bodies are not copied twice.
class BufferedReader {
 public:
  static constexpr std::size_t kCapacity = 8 * 1024;

  explicit BufferedReader(Stream& stream) : stream_(&stream) {}

  // The buffered bytes, refilled from the stream when empty; empty at the end of the stream.
  status::Result<std::span<const std::uint8_t>> fill();
  void consume(std::size_t count) { begin_ += count; }
  std::span<const std::uint8_t> buffered() const {
    return {buffer_.data() + begin_, end_ - begin_};
  }

  // Like Stream::read, taking the buffered bytes first.
  status::Result<std::size_t> read(std::span<std::uint8_t> out);

  Stream& stream() { return *stream_; }

 private:
  Stream* stream_;
  std::array<std::uint8_t, kCapacity> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace net
