// Method 93: Zstandard frames, one after another, through libzstd's streaming decompression.
#include <zstd.h>

#include "../decoder.h"
#include "../errors.h"

namespace zip {
namespace {

// Owns the stream it is given and frees it in the destructor, hence no copying.
class ZstdDecoder final : public Decoder {
 public:
  explicit ZstdDecoder(ZSTD_DStream* stream) : stream_(stream) {}
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }

  status::Status reset() override {
    in_frame_ = false;
    // Drops a half-decoded frame but keeps the context and its parameters for the next run.
    if (ZSTD_isError(ZSTD_DCtx_reset(stream_, ZSTD_reset_session_only))) return io_error();
    return {};
  }

  status::Result<std::size_t> decode(Input& in, std::span<std::uint8_t> out) override {
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    while (output.pos < output.size) {
      const auto available = in.peek();
      ZSTD_inBuffer input{available.data(), available.size(), 0};
      const std::size_t before = output.pos;
      const std::size_t hint = ZSTD_decompressStream(stream_, &output, &input);
      if (ZSTD_isError(hint)) return status::Error{ZSTD_getErrorName(hint)};
      in.consume(input.pos);
      if (input.pos > 0 || output.pos > before) {
        // 0: the frame is complete and flushed; whatever follows starts a new one.
        in_frame_ = hint != 0;
        continue;
      }
      // No progress: the compressed data has ended.
      if (output.pos > 0) break;
      // Between frames an empty peek is the normal end and gives 0, as does input with no data at
      // all. Inside a frame it means truncation, and input that zstd will not take is an error in
      // either state.
      if (in_frame_ || !available.empty()) return status::Error{"incomplete frame"};
      break;
    }
    return output.pos;
  }

 private:
  ZSTD_DStream* stream_;
  bool in_frame_ = false;
};

}  // namespace

status::Result<std::unique_ptr<Decoder>> make_zstd_decoder() {
  ZSTD_DStream* stream = ZSTD_createDStream();
  if (stream == nullptr) return io_error();
  return std::unique_ptr<Decoder>(std::make_unique<ZstdDecoder>(stream));
}

}  // namespace zip
