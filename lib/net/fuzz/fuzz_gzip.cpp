// The gzip decoder: the same payload and the same error however it is fed.
#include "fuzz_decoder.h"
#include "net/gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::string whole = net_fuzz::decode_all<net::GzipDecoder>(bytes, 0);
  const std::string split =
      net_fuzz::decode_all<net::GzipDecoder>(bytes, net_fuzz::seed_of(data, size));
  if (whole != split) net_fuzz::differ(whole, split);
  return 0;
}
