/*
 * Runs gzip input through one inflate stream kept for the object's life; decode advances by what
 * zlib took and gave, and at_member_end_ carries between calls what finish reports.
 */
#pragma once
// zlib's gzip decoding with GzipDecoder's interface: the reference the gzip target compares with.
#include <zlib.h>

#include <cstdint>
#include <span>

#include "status/result.h"

namespace net_fuzz {

class ZlibGzip {
 public:
  struct Step {
    std::size_t consumed = 0;
    std::size_t produced = 0;
  };

  ZlibGzip() { inflateInit2(&z_, 16 + MAX_WBITS); }
  ~ZlibGzip() { inflateEnd(&z_); }
  // zlib's internal state points back to z_, so the object must stay at one address.
  ZlibGzip(const ZlibGzip&) = delete;
  ZlibGzip& operator=(const ZlibGzip&) = delete;

  // Members in turn; what follows a member must begin another.
  status::Result<Step> decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    Step step;
    // With input used up inside a member, inflate still runs, as it may hold output that did not
    // fit before.
    while (step.produced < out.size() && !(at_member_end_ && step.consumed == in.size())) {
      if (at_member_end_) {
        // The reset waits for a further byte, so finish still sees the end of the last member.
        inflateReset(&z_);
        at_member_end_ = false;
      }
      const std::size_t in_size = in.size() - step.consumed;
      const std::size_t out_size = out.size() - step.produced;
      z_.next_in = const_cast<Bytef*>(in.data() + step.consumed);
      z_.avail_in = uInt(in_size);
      z_.next_out = out.data() + step.produced;
      z_.avail_out = uInt(out_size);
      const int status = inflate(&z_, Z_NO_FLUSH);
      step.consumed += in_size - z_.avail_in;
      step.produced += out_size - z_.avail_out;
      if (status == Z_STREAM_END) {
        at_member_end_ = true;
      } else if (status == Z_BUF_ERROR) {
        // No progress was possible; the stream can go on with more input or room.
        break;
      } else if (status != Z_OK) {
        return status::Error{z_.msg ? z_.msg : "zlib error"};
      } else if (z_.avail_out != 0) {
        break;
      }
    }
    return step;
  }

  status::Status finish() const {
    if (!at_member_end_) return status::Error{"truncated gzip stream"};
    return {};
  }

 private:
  z_stream z_{};
  bool at_member_end_ = false;
};

}  // namespace net_fuzz
