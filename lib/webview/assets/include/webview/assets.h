#pragma once
// The application's own content: the provider the framework reads it from, and the rules by
// which a request of the application scheme is answered from it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webview {

class Application;

// A hash of a script or style, as a content-security policy source ('sha256-…').
struct CspHash {
  enum class Kind { kScript, kStyle };
  Kind kind;
  std::string_view value;
};

// The compiled-in front end, keyed by "/"-rooted path ("/index.html"). Safe to call from any
// thread; nothing in it changes after start.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // Called once, on the event-loop thread, when the application starts.
  virtual void setup(Application& app) = 0;
  // The plain bytes of the asset `key` in a new buffer, or nothing when there is none (or it
  // cannot be decoded).
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
  // Every asset as its key and its stored (compressed) bytes.
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list() const = 0;
  // The hashes a content-security policy for the page `page_key` would name.
  virtual std::vector<CspHash> hashes(std::string_view page_key) const = 0;
};

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::uint8_t> body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
};

// Answers a request of the application scheme. `path` is the request's path after the origin
// ("/", "/gb%2Dflag.svg"): one trailing "/" goes, it is percent-decoded, an empty path becomes
// "index.html" and one leading "/" goes. Then "/" + path, "/" + path + ".html",
// "/" + path + "/index.html" and "/index.html" are tried in order; the first found is answered
// with 200, its content type (by the key found, so the fallback page is "text/html") and
// Access-Control-Allow-Origin set to `origin`. When all four miss the answer is 500 "text/plain"
// "asset not found: <decoded path>". Never sends a content-security policy.
AssetResponse serve_asset(const AssetProvider& assets, std::string_view path,
                          std::string_view origin);

// The content type of an asset: by the path's ending, then by the content's signature (PNG,
// WOFF2), then by a few more endings; "text/html" for any other.
std::string content_type_for(std::string_view path, std::span<const std::uint8_t> content);

// `text` with every %XX escape decoded; bytes that do not form UTF-8 become U+FFFD.
std::string percent_decode(std::string_view text);

}  // namespace webview
