// Method 95: one xz stream through liblzma's stream decoder (no memory limit, no flags).
#include <lzma.h>

#include <cstdint>

#include "../decoder.h"
#include "../errors.h"
#include "lzma_texts.h"

namespace zip {
namespace {

// Needs a successful reset() before the first decode(): neither the constructor nor
// make_xz_decoder attaches a decoder to the stream.
class XzDecoder final : public Decoder {
 public:
  XzDecoder() = default;
  XzDecoder(const XzDecoder&) = delete;
  XzDecoder& operator=(const XzDecoder&) = delete;
  ~XzDecoder() override { lzma_end(&stream_); }

  // Initialising the same stream again reuses liblzma's allocations.
  status::Status reset() override {
    ended_ = false;
    stalled_once_ = false;
    const lzma_ret status = lzma_stream_decoder(&stream_, UINT64_MAX, 0);
    if (status != LZMA_OK) return status::Error{lzma_failure_text(status)};
    return {};
  }

  status::Result<std::size_t> decode(Input& in, std::span<std::uint8_t> out) override {
    if (ended_) return std::size_t{0};
    stream_.next_out = out.data();
    stream_.avail_out = out.size();
    // The loop stops as soon as out is full, which may be before liblzma has read the stream's
    // index and footer. ended_ is then still false, and the next call with room in out goes on to
    // check them.
    while (stream_.avail_out > 0) {
      const auto available = in.peek();
      const bool finishing = available.empty();
      stream_.next_in = available.data();
      stream_.avail_in = available.size();
      const std::size_t room_before = stream_.avail_out;
      // An empty peek means that no more input will come, and LZMA_FINISH tells liblzma so.
      const lzma_ret status = lzma_code(&stream_, finishing ? LZMA_FINISH : LZMA_RUN);
      const std::size_t consumed = available.size() - stream_.avail_in;
      // Only what liblzma took is consumed, so bytes behind the end of the stream stay in the
      // input.
      in.consume(consumed);
      if (status == LZMA_STREAM_END) {
        ended_ = true;
        break;
      }
      // A call may take input without giving output, or flush output without taking input; either
      // counts as progress.
      const bool progressed = consumed > 0 || stream_.avail_out < room_before;
      if (status == LZMA_BUF_ERROR || (status == LZMA_OK && !progressed)) {
        if (stream_.avail_out < out.size()) break;  // hand over what was decoded first
        // liblzma reports a stall only on the second call without progress.
        if (status == LZMA_OK && finishing && !stalled_once_) {
          stalled_once_ = true;
          continue;
        }
        // A stall with input still on hand is not a matter of truncation, hence the second text.
        return status::Error{finishing ? "premature eof" : "corrupt xz stream"};
      }
      if (status != LZMA_OK) return status::Error{lzma_failure_text(status)};
      stalled_once_ = false;
    }
    return out.size() - stream_.avail_out;
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ended_ = false;
  bool stalled_once_ = false;
};

}  // namespace

status::Result<std::unique_ptr<Decoder>> make_xz_decoder() {
  return std::unique_ptr<Decoder>(std::make_unique<XzDecoder>());
}

}  // namespace zip
