#pragma once
// The files the build embedded, read from where the build took them.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nelvo::assets::source_files {

inline constexpr std::string_view kFontPrefix = "/fonts/";

// The source file of the asset `key`: the fonts come from the npm package, the rest from the
// front-end folder.
inline std::string source_path(std::string_view key) {
  if (key.starts_with(kFontPrefix)) {
    return std::string(NELVO_FONT_DIR) + "/" + std::string(key.substr(kFontPrefix.size()));
  }
  return std::string(NELVO_FRONTEND_ROOT) + std::string(key);
}

// The file's bytes, or nothing when it cannot be read.
inline std::optional<std::vector<std::uint8_t>> read_source(std::string_view key) {
  std::ifstream in(source_path(key), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace nelvo::assets::source_files
