// The compression methods the reader decodes: one decoder file and one row here per method.
#include <iterator>

#include "decoder.h"

namespace zip {

// Declarations only: a table row naming a function that is defined nowhere fails at link time.
status::Result<std::unique_ptr<Decoder>> make_stored_decoder();
status::Result<std::unique_ptr<Decoder>> make_deflate_decoder();
status::Result<std::unique_ptr<Decoder>> make_deflate64_decoder();
status::Result<std::unique_ptr<Decoder>> make_bzip2_decoder();
status::Result<std::unique_ptr<Decoder>> make_lzma_decoder();
status::Result<std::unique_ptr<Decoder>> make_zstd_decoder();
status::Result<std::unique_ptr<Decoder>> make_xz_decoder();

namespace {

struct MethodRow {
  std::uint16_t method;
  DecoderFactory make;
};

constexpr MethodRow kMethods[] = {
    {0, make_stored_decoder}, {8, make_deflate_decoder}, {9, make_deflate64_decoder},
    {12, make_bzip2_decoder}, {14, make_lzma_decoder},   {93, make_zstd_decoder},
    {95, make_xz_decoder},
};

}  // namespace

// Returns the factory itself, uncalled, so a decoder exists only once the caller invokes it. A
// method without a row, such as 98, gives nullptr, which the caller has to test before the call.
DecoderFactory find_decoder_factory(std::uint16_t method) {
  for (const MethodRow& row : kMethods) {
    if (row.method == method) return row.make;
  }
  return nullptr;
}

}  // namespace zip
