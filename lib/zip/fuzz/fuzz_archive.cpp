// Opens the input as an archive and reads every entry to its end (or its first failure).
#include <cstddef>
#include <cstdint>

#include "zip/archive.h"

namespace {

// Bounds the work of one input: a small input may legitimately decode to gigabytes, which would
// look like a hang without being one.
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{256} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto archive = zip::Archive::open({data, size});
  if (!archive) return 0;
  std::uint8_t buffer[8192];
  std::uint64_t decoded = 0;
  for (std::size_t i = 0; i < archive->entries().size(); ++i) {
    auto reader = archive->open_entry(i);
    if (!reader) continue;
    while (decoded < kMaxDecodedBytes) {
      auto count = reader->read(buffer);
      if (!count || *count == 0) break;
      decoded += *count;
    }
  }
  return 0;
}
