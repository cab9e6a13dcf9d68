// The application scheme's serving rules over a provider that records what it is asked for.
#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "webview/assets.h"

namespace webview {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Pair;
using Bytes = std::vector<std::uint8_t>;

// Copies the characters without a terminating zero, so a body built here compares equal to the
// plain text it came from.
Bytes bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// A provider backed by a fixed map. It notes each key before looking it up, so misses are recorded
// as well as hits and `asked` shows the exact order in which serve_asset probed.
class RecordingAssets final : public AssetProvider {
 public:
  explicit RecordingAssets(std::map<std::string, Bytes, std::less<>> assets)
      : assets_(std::move(assets)) {}

  void setup(Application&) override {}
  std::optional<Bytes> get(std::string_view key) const override {
    asked.emplace_back(key);
    const auto it = assets_.find(key);
    if (it == assets_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list() const override {
    return {};
  }
  // Gives a hash for whatever path is asked, so a policy header built from the hashes would show
  // up in the exact header check below.
  std::vector<CspHash> hashes(std::string_view) const override {
    return {{CspHash::Kind::kScript, "'sha256-x'"}};
  }

  // Mutable because get() is const. Nothing clears it, so a test that compares it needs a new
  // provider for each case.
  mutable std::vector<std::string> asked;

 private:
  // The transparent std::less<> lets find() take the string_view key directly, without building a
  // std::string.
  std::map<std::string, Bytes, std::less<>> assets_;
};

// A request path, the keys it must lead to in order, and the body sent when all of them miss. That
// text names the decoded path without its first "/".
struct Tried {
  std::string_view path;
  std::vector<std::string> keys;
  std::string_view missing_text;
};

TEST(ServeAsset, TriesFourKeysInOrderThenAnswersNotFound) {
  // "docs/" loses its trailing "/" and gains a leading one, giving "/docs"; then come
  // "/docs.html", "/docs/index.html" and the fallback "/index.html". An empty path starts as
  // "/index.html", so that key is asked twice: repeated keys are not skipped.
  const Tried cases[] = {
      {"",
       {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"},
       "asset not found: index.html"},
      {"/",
       {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"},
       "asset not found: index.html"},
      {"/docs",
       {"/docs", "/docs.html", "/docs/index.html", "/index.html"},
       "asset not found: docs"},
      {"docs/",
       {"/docs", "/docs.html", "/docs/index.html", "/index.html"},
       "asset not found: docs"},
      // Only one trailing and one leading "/" go.
      {"//a//", {"//a/", "//a/.html", "//a//index.html", "/index.html"}, "asset not found: /a/"},
      // Decoded after the trailing "/" is dropped, so an encoded one stays.
      {"/a%2F", {"/a/", "/a/.html", "/a//index.html", "/index.html"}, "asset not found: a/"},
      {"/%E2%82%AC%FF",
       {"/\u20ac\ufffd", "/\u20ac\ufffd.html", "/\u20ac\ufffd/index.html", "/index.html"},
       "asset not found: \u20ac\ufffd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + std::string(c.path) + "'");
    // Empty, so every lookup misses and all four keys are tried; made anew for each case, so
    // `asked` starts empty.
    RecordingAssets assets({});
    const AssetResponse response = serve_asset(assets, c.path, "nelvo://localhost");
    EXPECT_THAT(assets.asked, ElementsAreArray(c.keys));
    // A missing asset is answered with status 500, not 404.
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), c.missing_text);
  }
}

struct Served {
  std::string_view path;
  std::string_view body;
  std::string_view content_type;
};

TEST(ServeAsset, AnswersTheFirstKeyFoundWithItsTypeAndTheOrigin) {
  // Both "/docs.html" and "/docs/index.html" exist while "/docs" does not, so the body tells which
  // of the two was tried first.
  RecordingAssets assets({
      {"/index.html", bytes("<p>page")},
      {"/docs.html", bytes("docs page")},
      {"/docs/index.html", bytes("docs folder")},
      {"/guide/index.html", bytes("guide folder")},
      {"/a b.css", bytes("body{}")},
      {"/data.json", bytes("{}")},
  });
  // "/guide" misses as "/guide" and "/guide.html" and is found as "/guide/index.html".
  // "/DATA.json" gets the fallback page because keys are matched with their case, unlike the
  // endings in content_type_for.
  const Served cases[] = {
      {"/docs", "docs page", "text/html"},
      {"/docs/", "docs page", "text/html"},
      {"/docs/index.html", "docs folder", "text/html"},
      {"/guide", "guide folder", "text/html"},
      {"/a%20b.css", "body{}", "text/css"},
      {"/data.json", "{}", "application/json"},
      // The fallback page is typed by the key sent, not by the path asked for.
      {"/missing.js", "<p>page", "text/html"},
      {"/DATA.json", "<p>page", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const AssetResponse response = serve_asset(assets, c.path, "http://nelvo.localhost");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), c.body);
    EXPECT_EQ(response.content_type, c.content_type);
    // The one header: the origin, and never a content-security policy despite the hashes.
    EXPECT_THAT(response.headers,
                ElementsAre(Pair("Access-Control-Allow-Origin", "http://nelvo.localhost")));
  }
}

struct Typed {
  std::string_view path;
  Bytes content;
  std::string_view type;
};

TEST(ContentType, EndingsThenSignaturesThenFallbackEndings) {
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  const Bytes woff2 = {'w', 'O', 'F', '2', 0, 1, 0, 0, 0, 0};
  // Begins with the same four bytes as `woff2` but differs in the next four. Its row expects the
  // page type, so "wOF2" alone does not make a font.
  const Bytes woff2_otf = {'w', 'O', 'F', '2', 'O', 'T', 'T', 'O', 0, 0};
  // Matches no signature, so rows using it are decided by the path alone.
  const Bytes text = bytes("plain words");
  // Endings are compared without regard to case, and only the last one counts: "/x.tar.JS" is a
  // script. A path without a dot gets application/octet-stream for plain text, while an unlisted
  // ending such as ".png", or the empty one of "/a.", gets text/html.
  const Typed cases[] = {
      {"/a.css", text, "text/css"},
      {"/a.less", text, "text/css"},
      {"/a.sass", text, "text/css"},
      {"/a.styl", text, "text/css"},
      {"/a.csv", text, "text/csv"},
      {"/a.html", text, "text/html"},
      {"/a.js", text, "text/javascript"},
      {"/a.mjs", text, "text/javascript"},
      {"/a.json", text, "application/json"},
      {"/a.jsonld", text, "application/ld+json"},
      {"/a.svg", text, "image/svg+xml"},
      {"/a.txt", text, "text/plain"},
      {"/A.CSS", text, "text/css"},
      {"/x.tar.JS", text, "text/javascript"},
      // The endings above win over the content.
      {"/a.svg", png, "image/svg+xml"},
      {"/a.js", woff2, "text/javascript"},
      // Other endings: the content's signature first.
      {"/a.png", png, "image/png"},
      {"/a.ico", png, "image/png"},
      {"/a", png, "image/png"},
      {"/a.woff2", woff2, "application/font-woff"},
      {"/a.bin", woff2, "application/font-woff"},
      {"/a.woff2", woff2_otf, "text/html"},
      {"/a.png", Bytes(png.begin(), png.begin() + 7), "text/html"},
      // Then the fallback endings, and the page type for any other.
      {"/a.ico", text, "image/vnd.microsoft.icon"},
      {"/a.mp4", text, "video/mp4"},
      {"/a.rtf", text, "application/rtf"},
      {"/a.bin", text, "application/octet-stream"},
      {"/a", text, "application/octet-stream"},
      {"/a.png", text, "text/html"},
      {"/a.woff2", {}, "text/html"},
      {"/a.", text, "text/html"},
  };
  for (const auto& c : cases) {
    // Only the path is added to a failure message, so the two "/a.woff2" rows that expect
    // text/html look alike there.
    EXPECT_EQ(content_type_for(c.path, c.content), c.type) << c.path;
  }
}

TEST(PercentDecode, DecodesEscapesAndReplacesWhatIsNotUtf8) {
  // In "%%41" the first "%" has no two hex digits after it and is kept, then reading resumes at
  // the next character, where "%41" gives "A". In "a%E2%82b" the two decoded bytes are an
  // unfinished sequence, replaced by one U+FFFD, and the "b" survives. The raw "\xff" row shows
  // that unescaped bytes are repaired too.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/gb%2Dflag.svg", "/gb-flag.svg"},
      {"%2d%2D", "--"},
      {"a%20b%2Fc", "a b/c"},
      {"%C3%A9t%C3%A9", "\u00e9t\u00e9"},
      {"caf\xc3\xa9", "caf\u00e9"},
      // Not escapes: kept as they are.
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%g1", "%zz%g1"},
      {"%%41", "%A"},
      // Bytes that do not form UTF-8, one U+FFFD per maximal invalid part.
      {"%FF", "\ufffd"},
      {"a%E2%82b", "a\ufffdb"},
      {"%C3", "\ufffd"},
      {"\xff%41", "\ufffdA"},
  };
  for (const auto& [encoded, decoded] : cases) {
    EXPECT_EQ(percent_decode(encoded), decoded) << encoded;
  }
}

}  // namespace
}  // namespace webview
