#pragma once
// The gzip content coding (ISA-L's inflate underneath), fed in pieces like the chunked decoder.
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
  // gzip(1) does; each header's optional fields are skipped and each trailer's CRC-32 and ISIZE
  // checked. A corrupt stream fails with one text per kind, the same however the input is split:
  // "invalid gzip header" (also for bytes after a member that do not begin another),
  // "corrupt gzip stream does not have a matching checksum" (the header CRC, the CRC-32 or the
  // ISIZE) and "corrupt deflate stream" (invalid compressed data). After an error the decoder is
  // spent.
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
