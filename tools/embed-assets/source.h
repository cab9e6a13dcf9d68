#pragma once
// The C++ source that holds the asset set.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace embed {

struct StoredAsset {
  std::string key;
  std::vector<std::uint8_t> stored;  // one Brotli stream
};

// A translation unit defining nelvo::assets::embedded_asset_set(): each stream as a constant
// array, the compile-time map over the keys, the script hash list (`script_hash` when there is
// one) and an empty page hash map. `assets` must be sorted by key, which keeps the output stable.
std::string asset_set_source(const std::vector<StoredAsset>& assets,
                             const std::optional<std::string>& script_hash);

}  // namespace embed
