#pragma once
// The gzip content coding (zlib underneath), fed in pieces like the chunked decoder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "status/result.h"

namespace net {

class GzipDecoder {
 public:
  struct Step {
    std::size_t consumed = 0;
    std::size_t produced = 0;
  };

  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Inflates from `in` into `out`. Members that follow one another are decoded in turn, as
  // gzip(1) does. A corrupt stream fails with zlib's own text ("incorrect header check",
  // "incorrect data check", ...).
  status::Result<Step> decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

  // Called at the end of the body: a stream that stops inside a member (or never began) was cut
  // short and fails with "truncated gzip stream".
  status::Status finish() const;

 private:
  struct Stream;
  std::unique_ptr<Stream> z_;
  bool at_member_end_ = false;
};

}  // namespace net
