/*
 * Decodes the chunked transfer coding with a state machine that can stop after any byte and go on
 * in the next call. Payload is copied in blocks, while the lines around it are walked byte by
 * byte: size line, data, line end, next size line, and after a size of zero the trailer up to a
 * blank line. The state, the payload still owed and the line counters live in the object, so the
 * input may be split anywhere. A bare line feed is accepted wherever CR LF is.
 */
#include "net/chunked.h"

#include <algorithm>
#include <cstring>

#include "text/hex.h"

namespace net {
namespace {

// Longer size or trailer lines are taken for garbage rather than buffered without end.
constexpr std::size_t kMaxLine = 8 * 1024;

}  // namespace

status::Result<ChunkedDecoder::Step> ChunkedDecoder::decode(std::span<const std::uint8_t> in,
                                                            std::span<std::uint8_t> out) {
  // A fault found behind payload was not reported by the call that met it; it surfaces here, and
  // in every later call.
  if (failed_) return status::Error{kChunkError};
  Step step;
  // The payload before a fault is handed out first, so that a decoder above sees the same bytes
  // before the same error however the stream was split.
  auto fail = [&]() -> status::Result<Step> {
    failed_ = true;
    if (step.produced > 0) return step;
    return status::Error{kChunkError};
  };
  auto end_size_line = [this] {
    line_length_ = 0;
    size_digits_ = 0;
    // remaining_ holds the size just read. It needs no reset for the next size line, since the
    // data state counts it down to 0 first.
    state_ = remaining_ == 0 ? State::kTrailerStart : State::kData;
  };
  while (step.consumed < in.size() && state_ != State::kDone) {
    if (state_ == State::kData) {
      // Payload waits for the next call when `out` is full. Framing bytes need no room, so the
      // line end after a chunk that exactly fills `out` is still taken in this call.
      if (step.produced == out.size()) break;
      const std::size_t count = std::min<std::uint64_t>(
          {remaining_, in.size() - step.consumed, out.size() - step.produced});
      std::memcpy(out.data() + step.produced, in.data() + step.consumed, count);
      step.consumed += count;
      step.produced += count;
      remaining_ -= count;
      if (remaining_ == 0) state_ = State::kDataCr;
      continue;
    }

    const std::uint8_t c = in[step.consumed++];
    // The count includes the line's own ending and starts again for each line.
    if (++line_length_ > kMaxLine) return fail();
    switch (state_) {
      case State::kSize:
        if (int digit = text::hex_digit_value(char(c)); digit >= 0) {
          // Fifteen digits give at most 2^60 - 1, so the multiplication cannot overflow 64 bits.
          // For "1a" the size goes from 1 to 1 * 16 + 10 = 26.
          if (++size_digits_ > 15) return fail();  // no chunk is 2^60 bytes
          remaining_ = remaining_ * 16 + unsigned(digit);
        } else if (size_digits_ == 0) {
          return fail();
        } else if (c == ' ' || c == '\t') {
          state_ = State::kSizeBlank;
        } else if (c == ';') {
          state_ = State::kExtension;
        } else if (c == '\r') {
          state_ = State::kSizeLf;
        } else if (c == '\n') {
          end_size_line();
        } else {
          return fail();
        }
        break;
      // No digit may follow a blank: "1 0" is a fault, not a chunk of 16 bytes.
      case State::kSizeBlank:
        if (c == ';') {
          state_ = State::kExtension;
        } else if (c == '\r') {
          state_ = State::kSizeLf;
        } else if (c == '\n') {
          end_size_line();
        } else if (c != ' ' && c != '\t') {
          return fail();
        }
        break;
      case State::kExtension:
        if (c == '\r') {
          state_ = State::kSizeLf;
        } else if (c == '\n') {
          end_size_line();
        }
        break;
      case State::kSizeLf:
        if (c != '\n') return fail();
        end_size_line();
        break;
      // A chunk longer than its announced size shows up here, as a byte that is no line end.
      case State::kDataCr:
        if (c == '\r') {
          state_ = State::kDataLf;
        } else if (c == '\n') {
          line_length_ = 0;
          state_ = State::kSize;
        } else {
          return fail();
        }
        break;
      case State::kDataLf:
        if (c != '\n') return fail();
        line_length_ = 0;
        state_ = State::kSize;
        break;
      // The first byte decides: a line end here is the blank line that closes the body, anything
      // else starts a trailer line, whose content is dropped.
      case State::kTrailerStart:
        if (c == '\r') {
          state_ = State::kFinalLf;
        } else if (c == '\n') {
          state_ = State::kDone;
        } else {
          state_ = State::kTrailerLine;
        }
        break;
      case State::kTrailerLine:
        if (c == '\r') {
          state_ = State::kTrailerLf;
        } else if (c == '\n') {
          line_length_ = 0;
          state_ = State::kTrailerStart;
        }
        break;
      case State::kTrailerLf:
        if (c != '\n') return fail();
        line_length_ = 0;
        state_ = State::kTrailerStart;
        break;
      case State::kFinalLf:
        if (c != '\n') return fail();
        state_ = State::kDone;
        break;
      case State::kData:
      case State::kDone:
        break;
    }
  }
  return step;
}

}  // namespace net
