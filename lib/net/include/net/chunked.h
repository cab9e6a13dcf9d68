#pragma once
// The chunked transfer coding as a byte-level state machine: it is fed the raw body bytes in
// pieces of any size and gives back the payload. It knows nothing of connections.
#include <cstddef>
#include <cstdint>
#include <span>

#include "status/result.h"

namespace net {

inline constexpr char kChunkError[] = "Error while decoding chunks";

class ChunkedDecoder {
 public:
  struct Step {
    std::size_t consumed = 0;  // bytes of `in` used up
    std::size_t produced = 0;  // payload bytes written to `out`
  };

  // Decodes from the front of `in` into `out` until one of them is used up or the body ends.
  // A malformed stream fails with kChunkError, once the payload before the fault has been given
  // out. Chunk extensions and trailer fields are skipped.
  status::Result<Step> decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

  // The last chunk and the trailer have been read; nothing after them belongs to the body.
  bool done() const { return state_ == State::kDone; }

 private:
  enum class State {
    kSize,          // hex digits of the chunk size
    kSizeBlank,     // blanks after the size
    kExtension,     // ";..." up to the line end
    kSizeLf,        // LF after CR of the size line
    kData,          // chunk payload
    kDataCr,        // CR after the payload
    kDataLf,        // LF after the payload
    kTrailerStart,  // start of a trailer line, or the final empty line
    kTrailerLine,   // inside a trailer field
    kTrailerLf,     // LF after CR of a trailer field
    kFinalLf,       // LF of the final empty line
    kDone,
  };

  State state_ = State::kSize;
  std::uint64_t remaining_ = 0;  // of the current chunk, or the size being read
  std::size_t size_digits_ = 0;
  std::size_t line_length_ = 0;  // bounds size and trailer lines
  bool failed_ = false;
};

}  // namespace net
