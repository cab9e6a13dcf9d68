#include <algorithm>
#include <array>
#include <cstring>

#include "text/ascii.h"
#include "text/percent.h"
#include "text/utf8.h"
#include "webview/assets.h"

namespace webview {
namespace {

bool starts_with(std::span<const std::uint8_t> content, std::span<const std::uint8_t> prefix) {
  return content.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), content.begin());
}

}  // namespace

std::string percent_decode(std::string_view text) {
  return text::utf8_lossy(text::percent_decode(text));
}

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> content) {
  const size_t dot = path.rfind('.');
  const std::string ending =
      dot == std::string_view::npos ? "" : text::ascii_lower(path.substr(dot + 1));
  const auto is = [&](std::initializer_list<const char*> endings) {
    return std::any_of(endings.begin(), endings.end(), [&](const char* e) { return ending == e; });
  };

  if (is({"css", "less", "sass", "styl"})) return "text/css";
  if (is({"csv"})) return "text/csv";
  if (is({"html"})) return "text/html";
  if (is({"js", "mjs"})) return "text/javascript";
  if (is({"json"})) return "application/json";
  if (is({"jsonld"})) return "application/ld+json";
  if (is({"svg"})) return "image/svg+xml";
  if (is({"txt"})) return "text/plain";

  static constexpr std::array<std::uint8_t, 8> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::array<std::uint8_t, 8> kWoff2 = {'w', 'O', 'F', '2', 0, 1, 0, 0};
  if (starts_with(content, kPng)) return "image/png";
  if (starts_with(content, kWoff2)) return "application/font-woff";

  if (is({"ico"})) return "image/vnd.microsoft.icon";
  if (is({"mp4"})) return "video/mp4";
  if (is({"rtf"})) return "application/rtf";
  if (dot == std::string_view::npos || is({"bin"})) return "application/octet-stream";
  return "text/html";
}

AssetResponse serve_asset(const AssetProvider& assets, std::string_view path,
                          std::string_view origin) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.front() == '/') {
    decoded.erase(0, 1);
  }

  for (const std::string& key : {"/" + decoded, "/" + decoded + ".html",
                                 "/" + decoded + "/index.html", std::string("/index.html")}) {
    if (auto body = assets.get(key)) {
      AssetResponse response;
      response.status = 200;
      // The type follows the asset actually sent, so a fallback to the page is served as a page.
      response.content_type = content_type_for(key, *body);
      response.body = std::move(*body);
      response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
      return response;
    }
  }

  AssetResponse missing;
  missing.status = 500;
  missing.content_type = "text/plain";
  const std::string text = "asset not found: " + decoded;
  missing.body.assign(text.begin(), text.end());
  return missing;
}

}  // namespace webview
