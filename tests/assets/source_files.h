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

struct KeyType {
  std::string_view key;
  std::string_view content_type;
};

// The twelve files of the front end and the type each is served with.
inline constexpr KeyType kAssets[] = {
    {"/index.html", "text/html"},
    {"/app.js", "text/javascript"},
    {"/style.css", "text/css"},
    {"/fonts.css", "text/css"},
    {"/icon.svg", "image/svg+xml"},
    {"/gb-flag.svg", "image/svg+xml"},
    {"/stars-dark.png", "image/png"},
    {"/stars-white.png", "image/png"},
    {"/fonts/inter-latin-wght-normal.woff2", "application/font-woff"},
    {"/fonts/inter-latin-ext-wght-normal.woff2", "application/font-woff"},
    {"/fonts/inter-cyrillic-wght-normal.woff2", "application/font-woff"},
    {"/fonts/inter-cyrillic-ext-wght-normal.woff2", "application/font-woff"},
};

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
