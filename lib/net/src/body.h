#pragma once
// Body readers: the framing (empty, content-length, chunked, up to the close) and the gzip
// decoding on top. Each read gives at least one byte, or 0 at the body's end.
#include <memory>

#include "net/chunked.h"
#include "net/gzip.h"
#include "net/http_head.h"
#include "net/stream.h"

namespace net::detail {

inline constexpr char kBodyClosedEarly[] = "response body closed before all bytes were read";

class BodyReader {
 public:
  virtual ~BodyReader() = default;
  virtual status::Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
};

struct Framing {
  enum class Kind { kEmpty, kChunked, kLength, kUntilClose } kind = Kind::kEmpty;
  std::uint64_t length = 0;  // for kLength
  bool gzip = false;
};

// How the body of a response to GET with `head` is delimited and coded.
Framing framing_of(const ResponseHead& head);

// Whether the server lets the connection carry another request after this response.
bool keeps_connection(const ResponseHead& head);

std::unique_ptr<BodyReader> make_body_reader(const Framing& framing, BufferedReader& reader);

}  // namespace net::detail
