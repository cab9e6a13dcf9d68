// The set the build embedded, checked against the front-end folder and the npm fonts it came
// from. Nothing here depends on what the files contain, only on their names and kinds.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_set.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "source_files.h"

namespace nelvo::assets {
namespace {

using namespace std::string_view_literals;
using source_files::kAssets;
using source_files::read_source;
using ::testing::ElementsAreArray;
using ::testing::Pair;
using ::testing::UnorderedElementsAreArray;

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kOrigin = "nelvo://localhost";

class EmbeddedSet : public ::testing::Test {
 protected:
  std::unique_ptr<webview::AssetProvider> provider = make_asset_provider(embedded_asset_set());
};

TEST_F(EmbeddedSet, HoldsExactlyTheTwelveFiles) {
  std::vector<std::string_view> listed;
  for (const auto& [key, stored] : provider->list()) listed.push_back(key);
  std::vector<std::string_view> expected;
  for (const auto& asset : kAssets) expected.push_back(asset.key);
  EXPECT_THAT(listed, UnorderedElementsAreArray(expected));
}

TEST_F(EmbeddedSet, EveryAssetIsItsSourceFileByteForByte) {
  for (const auto& asset : kAssets) {
    SCOPED_TRACE(asset.key);
    const auto source = read_source(asset.key);
    ASSERT_TRUE(source) << "cannot read " << source_files::source_path(asset.key);
    const auto plain = provider->get(asset.key);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(*plain == *source)
        << plain->size() << " bytes served, " << source->size() << " in the file";
  }
}

TEST_F(EmbeddedSet, ThreadsGetTheSameBytesAtTheSameTime) {
  std::vector<std::vector<std::uint8_t>> sources;
  for (const auto& asset : kAssets) sources.push_back(read_source(asset.key).value_or(Bytes{}));
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        for (std::size_t i = 0; i < std::size(kAssets); ++i) {
          const std::size_t at = (i + t) % std::size(kAssets);  // threads on different assets
          if (provider->get(kAssets[at].key) != sources[at]) ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(EmbeddedSet, FontsHaveTheSizesOfThePinnedPackage) {
  const std::pair<std::string_view, std::size_t> fonts[] = {
      {"/fonts/inter-latin-wght-normal.woff2", 48'368},
      {"/fonts/inter-latin-ext-wght-normal.woff2", 85'164},
      {"/fonts/inter-cyrillic-wght-normal.woff2", 18'780},
      {"/fonts/inter-cyrillic-ext-wght-normal.woff2", 25'988},
  };
  for (const auto& [key, size] : fonts) {
    SCOPED_TRACE(key);
    const auto source = read_source(key);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->size(), size);
    const auto plain = provider->get(key);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), size);
  }
}

TEST_F(EmbeddedSet, StoredStreamsAreNotThePlainFiles) {
  // Also the files that do not shrink are stored as Brotli streams.
  for (const auto& [key, stored] : provider->list()) {
    SCOPED_TRACE(key);
    const auto source = read_source(key);
    ASSERT_TRUE(source);
    EXPECT_FALSE(std::equal(stored.begin(), stored.end(), source->begin(), source->end()));
  }
}

std::string sha256_base64(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  unsigned char text[64];
  const int length = EVP_EncodeBlock(text, digest, sizeof digest);
  return std::string(reinterpret_cast<const char*>(text), length);
}

TEST_F(EmbeddedSet, PageHashesAreTheScriptHashOfAppJs) {
  const auto script = read_source("/app.js");
  ASSERT_TRUE(script);
  const std::string expected = "'sha256-" + sha256_base64(*script) + "'";
  ASSERT_EQ(expected.size(), 53u);

  for (const std::string_view page : {"/index.html", "/app.js", "/nowhere"}) {
    SCOPED_TRACE(page);
    const auto hashes = provider->hashes(page);
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].kind, webview::CspHash::Kind::kScript);
    EXPECT_EQ(hashes[0].value, expected);
  }
}

TEST_F(EmbeddedSet, LookupRejectsEveryNonKey) {
  for (const std::string_view key :
       {""sv, "/"sv, "index.html"sv, "/index.html/"sv, "/Index.html"sv, "/index.htm"sv,
        "/index.html "sv, "//index.html"sv, "/App.js"sv, "/fonts"sv, "/fonts/"sv, "/favicon.ico"sv,
        "/fonts/inter-latin-wght-normal.woff"sv, "/app.js\0"sv}) {
    EXPECT_FALSE(provider->get(key)) << "'" << key << "'";
  }
}

struct Request {
  std::string_view path;
  std::string_view served_key;
};

// The serving rules on the real set: what each request path is answered with.
TEST_F(EmbeddedSet, ServesEachRequestFromTheRightAsset) {
  std::vector<Request> requests = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      {"/gb%2Dflag.svg", "/gb-flag.svg"},
      {"/App.js", "/index.html"},
      {"/favicon.ico", "/index.html"},
  };
  for (const auto& asset : kAssets) requests.push_back({asset.key, asset.key});

  for (const auto& request : requests) {
    SCOPED_TRACE("'" + std::string(request.path) + "'");
    const auto response = webview::serve_asset(*provider, request.path, kOrigin);
    const auto source = read_source(request.served_key);
    ASSERT_TRUE(source);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body == *source) << "not the bytes of " << request.served_key;
    // The one header; in particular no Content-Security-Policy.
    EXPECT_THAT(response.headers,
                ElementsAreArray({Pair("Access-Control-Allow-Origin", std::string(kOrigin))}));
  }
}

TEST_F(EmbeddedSet, ServesEachAssetWithItsContentType) {
  for (const auto& asset : kAssets) {
    SCOPED_TRACE(asset.key);
    EXPECT_EQ(webview::serve_asset(*provider, asset.key, kOrigin).content_type, asset.content_type);
  }
  // A miss is answered with the page, as a page.
  EXPECT_EQ(webview::serve_asset(*provider, "/App.js", kOrigin).content_type, "text/html");
}

}  // namespace
}  // namespace nelvo::assets
