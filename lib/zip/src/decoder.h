#pragma once
// The interface between the container and the compression methods: the container hands each
// decoder the entry's compressed bytes and never learns how a method decodes.
#include <cstdint>
#include <memory>
#include <span>

#include "status/result.h"
#include "zip/input.h"

namespace zip {

class Decoder {
 public:
  virtual ~Decoder() = default;

  // Starts on a new entry's data. One decoder serves every entry of its method in an archive, so
  // its buffers and tables are made once.
  virtual status::Status reset() = 0;

  // Decodes from `in` into `out` (never empty): gives the count, 0 once the data has ended (and
  // 0 again on every later call).
  virtual status::Result<std::size_t> decode(Input& in, std::span<std::uint8_t> out) = 0;
};

using DecoderFactory = status::Result<std::unique_ptr<Decoder>> (*)();

// The factory of `method`, or null for a method the reader does not decode.
DecoderFactory find_decoder_factory(std::uint16_t method);

// Raw deflate through zlib: not a method of its own, but the reference for method 8's decoder.
status::Result<std::unique_ptr<Decoder>> make_zlib_deflate_decoder();

}  // namespace zip
