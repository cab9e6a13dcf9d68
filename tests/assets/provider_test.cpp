// The provider over a set of its own: streams cut short, followed by stray bytes or missing
// count as missing assets; hashes joins the script list and the page's own list.
#include <string>
#include <vector>

#include "assets/asset_set.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "source_files.h"

namespace nelvo::assets {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Stream = std::span<const std::uint8_t>;

// The stored stream of `key` in the embedded set.
Bytes stored_stream(std::string_view key) {
  for (const auto& [listed, stored] : make_asset_provider(embedded_asset_set())->list()) {
    if (listed == key) return Bytes(stored.begin(), stored.end());
  }
  ADD_FAILURE() << "no stored stream " << key;
  return {};
}

Bytes cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes with_trailing_byte(Bytes bytes) {
  bytes.push_back(0);
  return bytes;
}

TEST(AssetProvider, StreamThatDoesNotDecodeToItsEndIsMissing) {
  // The large image takes many 4 KiB windows in and out; the script only a few.
  const Bytes image = stored_stream("/stars-dark.png");
  const Bytes script = stored_stream("/app.js");
  ASSERT_GT(image.size(), 3 * 4096u);
  const auto image_plain = source_files::read_source("/stars-dark.png");
  const auto script_plain = source_files::read_source("/app.js");
  ASSERT_TRUE(image_plain && script_plain);

  const Bytes streams[] = {
      image,
      script,
      cut(image, image.size() - 1),
      cut(image, image.size() / 2),
      cut(image, 4096),
      cut(script, script.size() - 1),
      cut(script, 1),
      {},
      with_trailing_byte(image),
      with_trailing_byte(script),
  };
  const std::array<MapEntry<Stream>, std::size(streams)> entries = {{
      {"/image", streams[0]},
      {"/script", streams[1]},
      {"/image-last-byte-cut", streams[2]},
      {"/image-half", streams[3]},
      {"/image-first-window", streams[4]},
      {"/script-last-byte-cut", streams[5]},
      {"/script-first-byte", streams[6]},
      {"/empty", streams[7]},
      {"/image-trailing-byte", streams[8]},
      {"/script-trailing-byte", streams[9]},
  }};
  const auto table = make_perfect_hash(entries).value();
  const auto provider = make_asset_provider({table.view(), {}, {}});

  const auto decoded_image = provider->get("/image");
  const auto decoded_script = provider->get("/script");
  ASSERT_TRUE(decoded_image && decoded_script);
  EXPECT_TRUE(*decoded_image == *image_plain);
  EXPECT_TRUE(*decoded_script == *script_plain);
  for (std::size_t i = 2; i < entries.size(); ++i) {
    EXPECT_FALSE(provider->get(entries[i].key)) << entries[i].key;
  }
}

TEST(AssetProvider, ListsEveryKeyWithItsStoredStream) {
  const Bytes a = {1, 2, 3};
  const Bytes b = {4};
  const std::array<MapEntry<Stream>, 2> entries = {{{"/a", a}, {"/b", b}}};
  const auto table = make_perfect_hash(entries).value();
  const auto listed = make_asset_provider({table.view(), {}, {}})->list();

  ASSERT_EQ(listed.size(), 2u);
  for (const auto& [key, stored] : listed) {
    const Bytes& expected = key == "/a" ? a : b;
    EXPECT_EQ(stored.data(), expected.data()) << key;
    EXPECT_EQ(stored.size(), expected.size()) << key;
  }
  EXPECT_NE(listed[0].first, listed[1].first);
}

TEST(AssetProvider, HashesAreTheScriptListThenThePagesOwn) {
  using Kind = webview::CspHash::Kind;
  const webview::CspHash scripts[] = {{Kind::kScript, "'sha256-script'"}};
  const webview::CspHash inline_ones[] = {{Kind::kStyle, "'sha256-style'"},
                                          {Kind::kScript, "'sha256-inline'"}};
  const std::array<MapEntry<std::span<const webview::CspHash>>, 1> pages = {
      {{"/index.html", inline_ones}}};
  const auto page_table = make_perfect_hash(pages).value();
  const auto provider = make_asset_provider({{}, scripts, page_table.view()});

  const auto values = [&](std::string_view page) {
    std::vector<std::pair<Kind, std::string_view>> out;
    for (const auto& hash : provider->hashes(page)) out.emplace_back(hash.kind, hash.value);
    return out;
  };
  using ::testing::ElementsAre;
  using ::testing::Pair;
  EXPECT_THAT(values("/index.html"), ElementsAre(Pair(Kind::kScript, "'sha256-script'"),
                                                 Pair(Kind::kStyle, "'sha256-style'"),
                                                 Pair(Kind::kScript, "'sha256-inline'")));
  EXPECT_THAT(values("/other.html"), ElementsAre(Pair(Kind::kScript, "'sha256-script'")));
  EXPECT_FALSE(provider->get("/index.html"));  // no entries at all
}

}  // namespace
}  // namespace nelvo::assets
