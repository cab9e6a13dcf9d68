// The gzip decoder: the same payload and the same error however it is fed, and the same outcome
// as zlib's (the same bytes, or both a failure; their error texts differ).
#include "fuzz_decoder.h"
#include "net/gzip.h"
#include "zlib_gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::string whole = net_fuzz::decode_all<net::GzipDecoder>(bytes, 0);
  const std::string split =
      net_fuzz::decode_all<net::GzipDecoder>(bytes, net_fuzz::seed_of(data, size));
  if (whole != split) net_fuzz::differ(whole, split);
  const std::string zlib = net_fuzz::decode_all<net_fuzz::ZlibGzip>(bytes, 0);
  // A stream cut short fails too, once the body ends; zlib may see a fault in a part of the
  // trailer that ISA-L waits to read whole.
  const auto failed = [](const std::string& outcome) {
    return outcome.rfind("error ", 0) == 0 || outcome.ends_with(" cut");
  };
  if (failed(whole) ? !failed(zlib) : whole != zlib) {
    std::fprintf(stderr, "zlib decodes otherwise:\n  ours: %s\n  zlib: %s\n", whole.c_str(),
                 zlib.c_str());
    std::abort();
  }
  return 0;
}
