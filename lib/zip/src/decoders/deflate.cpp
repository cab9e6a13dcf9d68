// Method 8: raw deflate (RFC 1951) through ISA-L's streaming inflate, about twice as fast as zlib
// here. Its default window is deflate's 32 KiB.
#include <isa-l/igzip_lib.h>

#include <memory>

#include "../decoder.h"

namespace zip {
namespace {

class DeflateDecoder final : public Decoder {
 public:
  DeflateDecoder() { isal_inflate_init(&state_); }
  DeflateDecoder(const DeflateDecoder&) = delete;
  DeflateDecoder& operator=(const DeflateDecoder&) = delete;

  status::Status reset() override {
    isal_inflate_reset(&state_);
    return {};
  }

  status::Result<std::size_t> decode(Input& in, std::span<std::uint8_t> out) override {
    if (state_.block_state == ISAL_BLOCK_FINISH) return std::size_t{0};
    state_.next_out = out.data();
    state_.avail_out = static_cast<std::uint32_t>(out.size());
    while (state_.avail_out > 0) {
      const auto available = in.peek();
      const Progress before = progress();
      state_.next_in = const_cast<std::uint8_t*>(available.data());
      state_.avail_in = static_cast<std::uint32_t>(available.size());
      const int status = isal_inflate(&state_);
      in.consume(available.size() - state_.avail_in);
      if (status < 0) return status::Error{"corrupt deflate stream"};
      // The end of the final block ends the data; bytes after it are never asked for.
      if (state_.block_state == ISAL_BLOCK_FINISH) break;
      if (available.empty() && progress() == before) {
        // The compressed data ended before the final block. Hand over what this call decoded
        // first; the next call reports the fault.
        if (state_.avail_out < out.size()) break;
        return status::Error{"incomplete deflate stream"};
      }
    }
    return out.size() - state_.avail_out;
  }

 private:
  // What a call can change without input: ISA-L still decodes the bits it holds and flushes the
  // output it buffered.
  struct Progress {
    std::uint32_t avail_out;
    std::int32_t read_in_length;
    isal_block_state block_state;
    std::int32_t tmp_out_valid;
    std::int32_t tmp_out_processed;
    bool operator==(const Progress&) const = default;
  };
  Progress progress() const {
    return {state_.avail_out, state_.read_in_length, state_.block_state, state_.tmp_out_valid,
            state_.tmp_out_processed};
  }

  inflate_state state_{};
};

}  // namespace

status::Result<std::unique_ptr<Decoder>> make_deflate_decoder() {
  return std::unique_ptr<Decoder>(std::make_unique<DeflateDecoder>());
}

}  // namespace zip
