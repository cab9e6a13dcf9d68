// The unpack rules: names, folders, files, execute bits and the failure texts.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "testkit/limits.h"
#include "testkit/temp_dir.h"
#include "unpack_support.h"
#include "zip/testing/writer.h"

namespace {

using namespace zip::testing;
using testkit::TempDir;
using unpack_test::tree;
using unpack_test::unpack;
using Tree = std::map<std::string, std::string>;

std::string archive_of(std::vector<EntrySpec> entries) {
  ArchiveSpec spec;
  spec.entries = std::move(entries);
  return write_zip(spec).bytes;
}

TEST(UnpackTest, NotAnArchive) {
  TempDir dir;
  for (const std::string body : {"", "<html>404</html>"}) {
    EXPECT_EQ(unpack(body, dir.path()), "zip: invalid Zip archive: Could not find EOCD");
  }
  EXPECT_TRUE(tree(dir.path()).empty());
}

TEST(UnpackTest, EmptyArchiveWritesNothing) {
  TempDir dir;
  EXPECT_EQ(unpack(write_zip({}).bytes, dir.path()), "ok");
  EXPECT_TRUE(tree(dir.path()).empty());
}

TEST(UnpackTest, EveryMethodAndAStubInFront) {
  ArchiveSpec spec;
  spec.stub = std::string(3000, 'M');
  spec.entries = {{.name = "stored.txt", .data = "stored"},
                  {.name = "deflate.txt", .data = std::string(20000, 'd'), .method = 8},
                  {.name = "bzip2.txt", .data = "bzip2", .method = 12},
                  {.name = "lzma.txt", .data = "lzma", .method = 14},
                  {.name = "zstd.txt", .data = std::string(9000, 'z'), .method = 93},
                  {.name = "xz.txt", .data = "xz", .method = 95}};
  TempDir dir;
  ASSERT_EQ(unpack(write_zip(spec).bytes, dir.path()), "ok");
  EXPECT_EQ(tree(dir.path()), (Tree{{"stored.txt", "stored"},
                                    {"deflate.txt", std::string(20000, 'd')},
                                    {"bzip2.txt", "bzip2"},
                                    {"lzma.txt", "lzma"},
                                    {"zstd.txt", std::string(9000, 'z')},
                                    {"xz.txt", "xz"}}));
}

struct LayoutCase {
  const char* label;
  std::vector<EntrySpec> entries;
  Tree expected;
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, WritesTheTree) {
  TempDir dir;
  ASSERT_EQ(unpack(archive_of(GetParam().entries), dir.path()), "ok");
  EXPECT_EQ(tree(dir.path()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LayoutTest,
    testing::Values(
        LayoutCase{"duplicate_name_keeps_the_later_data",
                   {{.name = "a.txt", .data = "first"}, {.name = "a.txt", .data = "second"}},
                   {{"a.txt", "second"}}},
        LayoutCase{"backslash_separates_folders",
                   {{.name = "a/b.txt", .data = "slash"}, {.name = "a\\b.txt", .data = "back"}},
                   {{"a", "<dir>"}, {"a/b.txt", "back"}}},
        LayoutCase{"folder_entry_makes_only_the_folder",
                   {{.name = "dir/", .data = "ignored"}},
                   {{"dir", "<dir>"}}},
        LayoutCase{"missing_folders_are_made",
                   {{.name = "dir/sub/file.txt", .data = "deep"}},
                   {{"dir", "<dir>"}, {"dir/sub", "<dir>"}, {"dir/sub/file.txt", "deep"}}},
        LayoutCase{"folder_entries_and_files",
                   {{.name = "dir/"}, {.name = "dir/sub/"}, {.name = "dir/sub/f", .data = "f"}},
                   {{"dir", "<dir>"}, {"dir/sub", "<dir>"}, {"dir/sub/f", "f"}}},
        LayoutCase{"cp437_name",
                   {{.name = "caf\x82-\xE1.txt", .data = "x"}},
                   {{"caf\xC3\xA9-\xC3\x9F.txt", "x"}}},
        LayoutCase{"invalid_utf8_name",
                   {{.name = "bad\xFF.txt", .data = "x", .flags = 1 << 11}},
                   {{"bad\xEF\xBF\xBD.txt", "x"}}}),
    [](const auto& test) { return std::string(test.param.label); });

class UnsafeNameTest : public testing::TestWithParam<std::string> {};

// A test name of letters, digits and underscores that still shows the archive name: "../x" is
// "dot_dot_slash_x".
std::string spelled_out(const std::string& name) {
  std::string out;
  for (char c : name) {
    const char* word = c == '.'    ? "dot"
                       : c == '/'  ? "slash"
                       : c == '\\' ? "backslash"
                       : c == ':'  ? "colon"
                       : c == '\0' ? "nul"
                                   : nullptr;
    if (!word) {
      out += c;
      continue;
    }
    if (!out.empty() && out.back() != '_') out += '_';
    out += word;
    out += '_';
  }
  if (out.back() == '_') out.pop_back();
  return out;
}

TEST_P(UnsafeNameTest, IsRefused) {
  TempDir dir;
  EXPECT_EQ(unpack(archive_of({{.name = GetParam(), .data = "x"}}), dir.path()),
            "zip: unsafe path");
  EXPECT_TRUE(tree(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Names, UnsafeNameTest,
                         testing::Values("../x", "a/../../x", "a..b", "x/..", "..", "/x", "\\x",
                                         "C:x", "C:/x", "z:\\x", "notes..txt",
                                         std::string("nelvo.exe\0.txt", 14)),
                         [](const auto& name) { return spelled_out(name.param); });

// A name whose path the system cannot take fails at once, however deep, before any folder of it
// is made.
TEST(UnpackTest, PathTooLongForTheSystem) {
  TempDir dir;
  for (const int levels : {2100, 32768}) {
    SCOPED_TRACE(levels);
    EXPECT_EQ(unpack(archive_of({{.name = testkit::nested_path(levels), .data = "x"}}), dir.path()),
              "zip: File name too long (os error 36)");
    EXPECT_TRUE(tree(dir.path()).empty());
  }
}

// A link already standing in the target is never written through, whether a folder or the file
// is needed under its name.
TEST(UnpackTest, LinksInsideTheTargetAreNotFollowed) {
  struct Case {
    const char* name;
    std::string link;  // under the target, to the folder "outside" or to "outside/file"
    bool to_file;
    std::string entry;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"folder needed", "dir", false, "dir/x", "zip: File exists (os error 17)"},
      {"folder entry", "dir", false, "dir/", "zip: File exists (os error 17)"},
      {"folder needed deeper", "a/dir", false, "a/dir/b/x", "zip: File exists (os error 17)"},
      {"file needed", "f", true, "f", "zip: Too many levels of symbolic links (os error 40)"},
      {"file needed in a folder", "a/f", true, "a/f",
       "zip: Too many levels of symbolic links (os error 40)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir outside;
    TempDir dir;
    unpack_test::write_text(outside.path() / "file", "theirs");
    std::filesystem::create_directories((dir.path() / c.link).parent_path());
    std::filesystem::create_symlink(c.to_file ? outside.path() / "file" : outside.path(),
                                    dir.path() / c.link);
    EXPECT_EQ(unpack(archive_of({{.name = c.entry, .data = "mine"}}), dir.path()), c.error);
    EXPECT_EQ(tree(outside.path()), (Tree{{"file", "theirs"}}));
  }
}

TEST(UnpackTest, DriveLikeNamesThatAreSafe) {
  TempDir dir;
  EXPECT_EQ(unpack(archive_of({{.name = "1:x", .data = "digit"}, {.name = "ab:c", .data = "2"}}),
                   dir.path()),
            "ok");
  EXPECT_EQ(tree(dir.path()), (Tree{{"1:x", "digit"}, {"ab:c", "2"}}));
}

TEST(UnpackTest, NameEndingInBackslashIsAFile) {
  TempDir dir;
  const std::string got = unpack(archive_of({{.name = "dir\\", .data = "x"}}), dir.path());
  EXPECT_EQ(got, "zip: Is a directory (os error 21)");
}

TEST(UnpackTest, EmptyNameIsTheTargetItself) {
  TempDir dir;
  EXPECT_EQ(unpack(archive_of({{.name = "", .data = "x"}}), dir.path()),
            "zip: Is a directory (os error 21)");
}

TEST(UnpackTest, FileWhereAFolderIsNeeded) {
  TempDir dir;
  EXPECT_EQ(
      unpack(archive_of({{.name = "a", .data = "file"}, {.name = "a/b", .data = "x"}}), dir.path()),
      "zip: File exists (os error 17)");
}

TEST(UnpackTest, EncryptedThirdEntryStopsAfterTheFirstTwo) {
  TempDir dir;
  EXPECT_EQ(unpack(archive_of({{.name = "1", .data = "one"},
                               {.name = "2", .data = "two"},
                               {.name = "3", .data = "three", .flags = 1},
                               {.name = "4", .data = "four"}}),
                   dir.path()),
            "zip: unsupported Zip archive: Password required to decrypt file");
  EXPECT_EQ(tree(dir.path()), (Tree{{"1", "one"}, {"2", "two"}}));
}

// The entry's own checks come before the name rules.
TEST(UnpackTest, EntryChecksComeBeforeTheNameRules) {
  TempDir dir;
  EXPECT_EQ(unpack(archive_of({{.name = "../x", .data = "x", .flags = 1}}), dir.path()),
            "zip: unsupported Zip archive: Password required to decrypt file");
  EXPECT_EQ(unpack(archive_of({{.name = "../x", .data = "x", .method = 98, .compressed = "x"}}),
                   dir.path()),
            "zip: unsupported Zip archive: Compression method not supported");
}

TEST(UnpackTest, StoredEntryCutByTheEndOfTheArchive) {
  // The entry's recorded size runs past the end of the archive.
  ArchiveSpec spec;
  spec.entries = {{.name = "f", .data = "abcdef"}};
  auto w = write_zip(spec);
  w.bytes.replace(w.directory + 20, 4, le32(1 << 20));
  TempDir dir;
  EXPECT_EQ(unpack(w.bytes, dir.path()), "zip: Invalid checksum");
  // Everything after the data start was written: the data, the directory and the end record.
  EXPECT_EQ(tree(dir.path()).at("f").substr(0, 6), "abcdef");
}

TEST(UnpackTest, TruncatedDeflateWritesWhatWasDecoded) {
  std::string data;
  for (int i = 0; i < 30000; ++i) data += std::to_string(i * 7919 % 10007) + ",";
  const std::string deflated = compress(8, data);
  TempDir dir;
  EXPECT_EQ(unpack(archive_of({{.name = "f",
                                .data = data,
                                .method = 8,
                                .compressed = deflated.substr(0, deflated.size() / 2)}}),
                   dir.path()),
            "zip: incomplete deflate stream");
  const std::string written = unpack_test::read_file(dir.path() / "f");
  EXPECT_GT(written.size(), 8192u);
  EXPECT_EQ(written, data.substr(0, written.size()));
}

TEST(UnpackTest, RecordedSizeThatDiffersWithTheRightCrc) {
  ArchiveSpec spec;
  spec.entries = {{.name = "f", .data = "12345", .method = 8}};
  auto w = write_zip(spec);
  w.bytes.replace(w.directory + 24, 4, le32(3));
  TempDir dir;
  EXPECT_EQ(unpack(w.bytes, dir.path()), "ok");
  EXPECT_EQ(tree(dir.path()), (Tree{{"f", "12345"}}));
}

TEST(UnpackTest, FullDiskGivesTheWriteError) {
  TempDir dir;
  if (mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
  }
  const std::string result =
      unpack(archive_of({{.name = "f", .data = std::string(1 << 20, 'x')}}), dir.path());
  umount2(dir.path().c_str(), MNT_DETACH);
  EXPECT_EQ(result, "zip: No space left on device (os error 28)");
}

TEST(UnpackTest, ExistingFileIsTruncated) {
  TempDir dir;
  std::ofstream(dir.path() / "f") << "a much longer old content";
  EXPECT_EQ(unpack(archive_of({{.name = "f", .data = "new"}}), dir.path()), "ok");
  EXPECT_EQ(unpack_test::read_file(dir.path() / "f"), "new");
}

struct ModeCase {
  const char* label;
  std::optional<std::uint32_t> recorded;
  mode_t execute_bits;
};

class ExecuteBitsTest : public testing::TestWithParam<ModeCase> {};

TEST_P(ExecuteBitsTest, OnlyExecuteBitsAreKept) {
  TempDir dir;
  ASSERT_EQ(
      unpack(archive_of({{.name = "f", .data = "#!/bin/sh\n", .unix_mode = GetParam().recorded}}),
             dir.path()),
      "ok");
  struct stat st;
  ASSERT_EQ(stat((dir.path() / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, GetParam().execute_bits);
  EXPECT_EQ(st.st_mode & 07000, 0u);  // never setuid, setgid or sticky
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExecuteBitsTest,
    testing::Values(ModeCase{"not_recorded", std::nullopt, 0},
                    ModeCase{"executable", 0100755, 0111}, ModeCase{"owner_only", 0100700, 0100},
                    ModeCase{"plain", 0100644, 0}, ModeCase{"setuid", 0104755, 0111},
                    ModeCase{"type_bits_absent", 0755, 0111},
                    // A link is written as a file holding its target; its bits mean nothing.
                    ModeCase{"symbolic_link", 0120777, 0}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
