#include "net/gzip.h"

#include <zlib.h>

#include <limits>

namespace net {

struct GzipDecoder::Stream {
  z_stream z{};
  bool ready = false;
  // 16 + window bits: a gzip wrapper, nothing else.
  Stream() { ready = inflateInit2(&z, 16 + MAX_WBITS) == Z_OK; }
  ~Stream() {
    if (ready) inflateEnd(&z);
  }
};

GzipDecoder::GzipDecoder() : z_(std::make_unique<Stream>()) {}
GzipDecoder::~GzipDecoder() = default;

status::Result<GzipDecoder::Step> GzipDecoder::decode(std::span<const std::uint8_t> in,
                                                      std::span<std::uint8_t> out) {
  if (!z_->ready) return status::Error{"gzip decoder could not be created"};
  Step step;
  z_stream& z = z_->z;
  // Runs on with no input left too: zlib may still hold output that did not fit last time.
  while (step.produced < out.size() && !(at_member_end_ && step.consumed == in.size())) {
    if (at_member_end_) {
      // A further member begins.
      if (inflateReset(&z) != Z_OK) return status::Error{"gzip decoder could not be reset"};
      at_member_end_ = false;
    }
    constexpr std::size_t kMax = std::numeric_limits<uInt>::max();
    const std::size_t in_size = std::min(in.size() - step.consumed, kMax);
    const std::size_t out_size = std::min(out.size() - step.produced, kMax);
    z.next_in = const_cast<Bytef*>(in.data() + step.consumed);
    z.avail_in = uInt(in_size);
    z.next_out = out.data() + step.produced;
    z.avail_out = uInt(out_size);
    const int status = inflate(&z, Z_NO_FLUSH);
    step.consumed += in_size - z.avail_in;
    step.produced += out_size - z.avail_out;
    if (status == Z_STREAM_END) {
      at_member_end_ = true;
    } else if (status == Z_BUF_ERROR) {
      break;  // no progress possible without more input
    } else if (status != Z_OK) {
      return status::Error{z.msg ? z.msg : "corrupt gzip stream"};
    } else if (z.avail_out != 0) {
      break;  // the input is used up
    }
  }
  return step;
}

status::Status GzipDecoder::finish() const {
  if (!at_member_end_) return status::Error{"truncated gzip stream"};
  return {};
}

}  // namespace net
