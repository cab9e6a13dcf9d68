// Raw deflate (RFC 1951) through zlib's inflate with a 32 KiB window: the reference that the
// fuzzer holds the ISA-L decoder of method 8 against.
#include <zlib.h>

#include "../decoder.h"
#include "../errors.h"

namespace zip {
namespace {

class ZlibDeflateDecoder final : public Decoder {
 public:
  ZlibDeflateDecoder() = default;
  ZlibDeflateDecoder(const ZlibDeflateDecoder&) = delete;
  ZlibDeflateDecoder& operator=(const ZlibDeflateDecoder&) = delete;
  ~ZlibDeflateDecoder() override { inflateEnd(&stream_); }

  bool init() { return inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }

  status::Status reset() override {
    ended_ = false;
    if (inflateReset(&stream_) != Z_OK) return io_error();
    return {};
  }

  status::Result<std::size_t> decode(Input& in, std::span<std::uint8_t> out) override {
    if (ended_) return std::size_t{0};
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    while (stream_.avail_out > 0) {
      const auto available = in.peek();
      stream_.next_in = const_cast<Bytef*>(available.data());
      stream_.avail_in = static_cast<uInt>(available.size());
      const int status = inflate(&stream_, Z_NO_FLUSH);
      in.consume(available.size() - stream_.avail_in);
      if (status == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (status == Z_BUF_ERROR) {
        // No progress: the compressed data ended before the final block. Hand over what this
        // call decoded first; the next call reports the fault.
        if (stream_.avail_out < out.size()) break;
        return status::Error{"incomplete deflate stream"};
      }
      if (status != Z_OK) return status::Error{"corrupt deflate stream"};
    }
    return out.size() - stream_.avail_out;
  }

 private:
  z_stream stream_{};
  bool ended_ = false;
};

}  // namespace

status::Result<std::unique_ptr<Decoder>> make_zlib_deflate_decoder() {
  auto decoder = std::make_unique<ZlibDeflateDecoder>();
  if (!decoder->init()) return io_error();
  return std::unique_ptr<Decoder>(std::move(decoder));
}

}  // namespace zip
