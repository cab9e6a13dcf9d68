// The tool's parts: which files it takes under which keys, and how it encodes them.
#include <brotli/decode.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "encode.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputs.h"
#include "source.h"
#include "testkit/temp_dir.h"

namespace embed {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

using testkit::TempDir;

// An empty `data` still creates the file, which the tree test relies on. The stream is a
// temporary, so it is flushed and closed at the end of the statement, and the file is complete
// when a test reads it back.
void write_file(const fs::path& path, std::string_view data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

Bytes bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Keys start with a slash and use the path below the root. A dot file is included, a link is read
// through but keyed by its own name, and an empty directory adds nothing.
TEST(ReadTree, KeysEveryFileByItsPathBelowTheRoot) {
  TempDir dir;
  write_file(dir.path() / "index.html", "<p>");
  write_file(dir.path() / "fonts/a.woff2", "wOF2");
  write_file(dir.path() / "deep/er/x", "");
  write_file(dir.path() / ".hidden", "h");
  fs::create_symlink(dir.path() / "index.html", dir.path() / "link.html");
  fs::create_directories(dir.path() / "empty");

  auto files = read_tree(dir.path());
  ASSERT_TRUE(files) << files.error();
  // Directory iteration has no fixed order, while ElementsAre compares position by position, so
  // the files are sorted before the check. In byte order '.' comes before the letters, which puts
  // "/.hidden" first.
  auto sorted = sort_by_key(std::move(*files));
  ASSERT_TRUE(sorted) << sorted.error();

  std::vector<std::pair<std::string, Bytes>> got;
  for (const auto& file : *sorted) got.emplace_back(file.key, file.bytes);
  EXPECT_THAT(got, ElementsAre(std::pair("/.hidden", bytes("h")), std::pair("/deep/er/x", Bytes{}),
                               std::pair("/fonts/a.woff2", bytes("wOF2")),
                               std::pair("/index.html", bytes("<p>")),
                               std::pair("/link.html", bytes("<p>"))));
}

TEST(ReadTree, MissingRootOrFileIsAnErrorNamingIt) {
  TempDir dir;
  const auto missing = read_tree(dir.path() / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            (dir.path() / "nope").string() + ": No such file or directory (os error 2)");

  // The error names the path on disk, not the key "/x".
  const auto file = read_input("/x", dir.path() / "x.woff2");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(),
            (dir.path() / "x.woff2").string() + ": No such file or directory (os error 2)");
}

TEST(ReadTree, UnreadableFileIsAnErrorNamingIt) {
  // Permission bits do not stop root from reading, so the expected failure could not occur.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  write_file(dir.path() / "locked", "x");
  fs::permissions(dir.path() / "locked", fs::perms::none);
  // One unreadable file fails the whole read instead of being skipped.
  const auto locked = read_tree(dir.path());
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), (dir.path() / "locked").string() + ": Permission denied (os error 13)");
}

// The equal keys are not neighbours in the input and come from different paths, so neither
// position nor source may hide the clash.
TEST(SortByKey, RefusesTwoFilesUnderOneKey) {
  std::vector<InputFile> files = {{"/fonts/a.woff2", "dist/fonts/a.woff2", {}},
                                  {"/index.html", "dist/index.html", {}},
                                  {"/fonts/a.woff2", "node_modules/a.woff2", {}}};
  const auto sorted = sort_by_key(std::move(files));
  ASSERT_FALSE(sorted);
  EXPECT_EQ(sorted.error(), "duplicate key /fonts/a.woff2");
}

// `size` goes in as the capacity and comes back as the decoded length. The spare byte lets a
// stream that decodes to one byte too many show up as a mismatch in the caller, and keeps the
// buffer non-empty when `plain_size` is 0.
Bytes brotli_decode(const Bytes& stored, std::size_t plain_size) {
  Bytes plain(plain_size + 1);
  std::size_t size = plain.size();
  EXPECT_EQ(BrotliDecoderDecompress(stored.size(), stored.data(), &size, plain.data()),
            BROTLI_DECODER_RESULT_SUCCESS);
  plain.resize(size);
  return plain;
}

TEST(BrotliCompress, EveryInputBecomesOneStreamOfItself) {
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  Bytes noise(100'000);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "<p class=\"line\">" + std::to_string(i) + "</p>\n";

  // Empty, single-byte, repetitive and incompressible input; the trace tells them apart by size.
  for (const Bytes& plain : {Bytes{}, bytes("a"), bytes(text), noise}) {
    SCOPED_TRACE(plain.size());
    const auto stored = brotli_compress(plain);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_TRUE(brotli_decode(*stored, plain.size()) == plain);
    EXPECT_LE(stored->size(), plain.size() + 8);  // what does not shrink grows by a few bytes
  }
}

TEST(ScriptHash, IsTheQuotedBase64OfTheSha256) {
  // SHA-256("abc") = ba7816bf…f20015ad (FIPS 180-2 example).
  EXPECT_EQ(script_hash(bytes("abc")), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(script_hash({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // 2 quotes + 7 for "sha256-" + 44 Base64 characters for the 32-byte digest = 53.
  EXPECT_EQ(script_hash(bytes("abc")).size(), 53u);
}

TEST(AssetSetSource, WritesBytesAsOctalEscapesWhereNeeded) {
  // Eight bytes, hence the length 8 beside kStored0. Escapes have a full three octal digits, the
  // most C++ reads: zero followed by the character '7' becomes \0007, where a shorter \07 would
  // merge them into one byte. 0x80 is octal 200.
  const std::vector<StoredAsset> assets = {
      {"/a \"b\".js", {'"', '\\', '?', 0, '7', 0x80, 'x', '\n'}}};
  const std::string source = asset_set_source(assets, "'sha256-x'");
  EXPECT_THAT(source, HasSubstr(R"("\042\134\077\0007\200x\012")"));
  EXPECT_THAT(source, HasSubstr(R"({"/a \042b\042.js", {kStored0, 8}})"));
  EXPECT_THAT(source, HasSubstr(R"({webview::CspHash::Kind::kScript, "'sha256-x'"})"));
  // Without a hash the list is still defined, with length zero.
  EXPECT_THAT(asset_set_source(assets, std::nullopt), HasSubstr("CspHash, 0> kScriptHashes"));
}

}  // namespace
}  // namespace embed
