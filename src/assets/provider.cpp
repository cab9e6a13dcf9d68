/*
 * Serves the embedded assets to the web-view framework. A get looks its key up in the perfect-hash
 * map and runs the stored Brotli stream through decode, while list and hashes only copy out of the
 * descriptor. No decoded result is kept and no method changes set_, so calls do not depend on one
 * another.
 */
#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "assets/asset_set.h"

namespace nelvo::assets {
namespace {

constexpr std::size_t kWindow = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// The plain bytes of one stored stream, fed and drained through fixed windows; nothing unless
// the stream decodes to its end and no byte follows it.
std::optional<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stored) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> plain;
  plain.reserve(stored.size());
  std::array<std::uint8_t, kWindow> window;
  std::size_t consumed = 0;
  for (;;) {
    // A 10000-byte stream is offered as 4096, 4096 and 1808 bytes. An empty one offers nothing,
    // the decoder asks for input, and the result is nullopt.
    const std::size_t offered = std::min(kWindow, stored.size() - consumed);
    std::size_t available_in = offered;
    const std::uint8_t* next_in = stored.data() + consumed;
    BrotliDecoderResult result;
    // One input window can expand to many output windows, so output is drained until the decoder
    // stops asking for room; next_out marks how much of the window it filled.
    do {
      std::size_t available_out = window.size();
      std::uint8_t* next_out = window.data();
      result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      plain.insert(plain.end(), window.data(), next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Counts only what the decoder took, which is how bytes after the stream's end are noticed
    // below.
    consumed += offered - available_in;

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (consumed != stored.size()) return std::nullopt;
        return plain;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stored.size()) return std::nullopt;  // cut short
        // Leaves the switch, not the loop, so the next window is offered.
        break;
      default:
        return std::nullopt;
    }
  }
}

class EmbeddedAssets final : public webview::AssetProvider {
 public:
  explicit EmbeddedAssets(const AssetSet& set) : set_(set) {}

  void setup(webview::Application&) override {}

  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
    const auto* stored = set_.entries.find(key);
    if (stored == nullptr) return std::nullopt;
    return decode(*stored);
  }

  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list() const override {
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries;
    entries.reserve(set_.entries.slots.size());
    for (const auto& entry : set_.entries.slots) entries.emplace_back(entry.key, entry.value);
    return entries;
  }

  std::vector<webview::CspHash> hashes(std::string_view page_key) const override {
    std::vector<webview::CspHash> hashes(set_.script_hashes.begin(), set_.script_hashes.end());
    // A page without an entry of its own still gets the script hashes.
    if (const auto* own = set_.page_hashes.find(page_key)) {
      hashes.insert(hashes.end(), own->begin(), own->end());
    }
    return hashes;
  }

 private:
  AssetSet set_;
};

}  // namespace

std::unique_ptr<webview::AssetProvider> make_asset_provider(const AssetSet& set) {
  return std::make_unique<EmbeddedAssets>(set);
}

}  // namespace nelvo::assets
