#pragma once
// The front end compiled into the program: its descriptor and the provider the web-view
// framework reads it from.
#include <cstdint>
#include <memory>
#include <span>

#include "assets/perfect_hash.h"
#include "webview/assets.h"

namespace nelvo::assets {

// Key ("/index.html") to the asset's bytes as one Brotli stream.
using AssetMap = PerfectHashView<std::span<const std::uint8_t>>;
// Page key to the hashes of the scripts and styles written inline in that page.
using PageHashMap = PerfectHashView<std::span<const webview::CspHash>>;

// Everything points into read-only data that lives as long as the program, so a descriptor is
// cheap to copy and safe to share between threads.
struct AssetSet {
  AssetMap entries;
  std::span<const webview::CspHash> script_hashes;  // of the page's script files
  PageHashMap page_hashes;
};

// The descriptor of the set that the build embedded from the front-end folder (generated code).
AssetSet embedded_asset_set();

// The provider over `set`, for the application context. setup does nothing. get decodes the
// asset afresh on every call and gives nothing for a key not in the set or a stream that does not
// decode to its end (nor one with bytes after its end). list gives the stored (compressed) bytes
// in slot order. hashes gives the script hashes followed by the page's own list.
std::unique_ptr<webview::AssetProvider> make_asset_provider(const AssetSet& set);

}  // namespace nelvo::assets
