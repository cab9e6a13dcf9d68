// Opens the input as an archive and reads every entry to its end (or its first failure). Deflate
// data, the input itself and every deflate entry's, also goes through zlib as the reference: the
// two decoders must give the same bytes or both fail. One difference is known and kept: zlib
// refuses a dynamic block whose Huffman code is incomplete (lengths that leave codes unused),
// while ISA-L decodes it, since every symbol the data uses has its code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include <zlib.h>

#include "bytes.h"
#include "decoder.h"
#include "zip/archive.h"

namespace {

// Bounds the work of one input: a small input may legitimately decode to gigabytes, which would
// look like a hang without being one.
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{256} << 20;
// The comparison looks at the first bytes only; both decoders stop there.
constexpr std::size_t kMaxComparedBytes = std::size_t{4} << 20;

// The decoded bytes (the first kMaxComparedBytes of them), or nothing on a failure.
std::optional<std::string> decode(zip::DecoderFactory make, zip::Bytes compressed) {
  auto decoder = make();
  if (!decoder) std::abort();
  zip::Input input(compressed);
  std::string out;
  std::uint8_t buffer[zip::Input::kBufferSize];
  while (out.size() < kMaxComparedBytes) {
    const std::size_t wanted = std::min(sizeof buffer, kMaxComparedBytes - out.size());
    auto count = (*decoder)->decode(input, {buffer, wanted});
    if (!count) return std::nullopt;
    if (*count == 0) break;
    out.append(reinterpret_cast<const char*>(buffer), *count);
  }
  return out;
}

// zlib's own reason for refusing `compressed`, read from its stream; empty when it does not.
std::string zlib_refusal(zip::Bytes compressed) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) std::abort();
  z.next_in = const_cast<Bytef*>(compressed.data());
  z.avail_in = static_cast<uInt>(compressed.size());
  std::string reason;
  std::uint8_t sink[8192];
  for (std::size_t out = 0; out < kMaxComparedBytes;) {
    z.next_out = sink;
    z.avail_out = sizeof sink;
    const int status = inflate(&z, Z_NO_FLUSH);
    out += sizeof sink - z.avail_out;
    if (status == Z_DATA_ERROR) reason = z.msg ? z.msg : "data error";
    if (status != Z_OK) break;
  }
  inflateEnd(&z);
  return reason;
}

bool is_incomplete_code_refusal(const std::string& reason) {
  return reason == "invalid distances set" || reason == "invalid literal/lengths set";
}

void compare_deflate_decoders(zip::Bytes compressed) {
  const auto ours = decode(zip::find_decoder_factory(8), compressed);
  const auto reference = decode(zip::make_zlib_deflate_decoder, compressed);
  if (ours == reference) return;
  if (ours && !reference && is_incomplete_code_refusal(zlib_refusal(compressed))) return;
  std::abort();
}

// The entry's compressed data as the reader takes it, or nothing when its local header is cut.
std::optional<zip::Bytes> entry_data(zip::Bytes data, const zip::Entry& entry) {
  constexpr std::size_t kLocalHeaderSize = 30;
  if (entry.local_header > data.size() || data.size() - entry.local_header < kLocalHeaderSize) {
    return std::nullopt;
  }
  const auto header = static_cast<std::size_t>(entry.local_header);
  const std::size_t start = header + kLocalHeaderSize + zip::read_u16(data, header + 26) +
                            zip::read_u16(data, header + 28);
  if (start >= data.size()) return zip::Bytes{};
  return data.subspan(start, static_cast<std::size_t>(std::min<std::uint64_t>(
                                 entry.compressed_size, data.size() - start)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zip::Bytes input(data, size);
  compare_deflate_decoders(input);
  auto archive = zip::Archive::open(input);
  if (!archive) return 0;
  std::uint8_t buffer[8192];
  std::uint64_t decoded = 0;
  for (std::size_t i = 0; i < archive->entries().size(); ++i) {
    const zip::Entry& entry = archive->entries()[i];
    if (entry.method == 8) {
      if (auto compressed = entry_data(input, entry)) compare_deflate_decoders(*compressed);
    }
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
