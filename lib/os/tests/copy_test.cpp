/*
 * Copies real files with os::copy_file and reads the results back from disk. Each test works in
 * its own TempDir: it lays out the source, and where needed an old target, makes the copy, then
 * compares bytes, mode or error text. read_file and mode_of fetch what the copy left, while
 * big_contents supplies data of several megabytes for the two tests where a copy done in pieces
 * matters.
 */
#include "os/copy.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <iterator>

#include "test_support.h"

namespace fs = std::filesystem;
using os_test::TempDir;
using os_test::write_file;

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with non-empty data also
// proves that the file exists.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The mask keeps the setuid, setgid and sticky bits besides the nine permission bits; with 0777 a
// copied setuid bit would go unnoticed.
mode_t mode_of(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

std::string big_contents() {
  std::string data(3 * 1024 * 1024 + 17, '\0');
  // The pattern repeats after 251 bytes (0, 131, 11, ...), a length that divides no power of two,
  // so a block of such a size that is lost, repeated or misplaced changes the data.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);
  return data;
}

TEST(CopyFile, CopiesContentsAndPermissionBits) {
  TempDir dir;
  const std::string data = big_contents();
  write_file(dir.path() / "program", data);
  ASSERT_EQ(chmod((dir.path() / "program").c_str(), 04755), 0);
  ASSERT_TRUE(os::copy_file(dir.path() / "program", dir.path() / "copy"));
  EXPECT_EQ(read_file(dir.path() / "copy"), data);
  EXPECT_EQ(mode_of(dir.path() / "copy"), 0755u);  // no setuid
}

TEST(CopyFile, ReplacesAnExistingLongerTargetAndItsMode) {
  TempDir dir;
  write_file(dir.path() / "new", "short");
  ASSERT_EQ(chmod((dir.path() / "new").c_str(), 0750), 0);
  // The old target has 25 bytes and the new content 5: without truncation, 20 old bytes would stay
  // behind the copy.
  write_file(dir.path() / "old", "a much longer old content");
  ASSERT_EQ(chmod((dir.path() / "old").c_str(), 0600), 0);
  ASSERT_TRUE(os::copy_file(dir.path() / "new", dir.path() / "old"));
  EXPECT_EQ(read_file(dir.path() / "old"), "short");
  EXPECT_EQ(mode_of(dir.path() / "old"), 0750u);
}

TEST(CopyFile, FollowsALinkAsSource) {
  TempDir dir;
  write_file(dir.path() / "real", "through the link");
  fs::create_symlink(dir.path() / "real", dir.path() / "link");
  ASSERT_TRUE(os::copy_file(dir.path() / "link", dir.path() / "copy"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "copy"));
  EXPECT_EQ(read_file(dir.path() / "copy"), "through the link");
}

TEST(CopyFile, EmptyFile) {
  TempDir dir;
  write_file(dir.path() / "empty", "");
  ASSERT_TRUE(os::copy_file(dir.path() / "empty", dir.path() / "copy"));
  EXPECT_EQ(fs::file_size(dir.path() / "copy"), 0u);
}

// copy_file_range refuses a pair of files on two file systems of different types; the copy
// then goes through sendfile.
TEST(CopyFile, AcrossFileSystems) {
  TempDir dir;
  // mkdtemp writes the final name over the X characters in place, so the string names the new
  // folder afterwards.
  std::string pattern = "/dev/shm/nelvo-copy-XXXXXX";
  if (!fs::is_directory("/dev/shm") || mkdtemp(pattern.data()) == nullptr) {
    GTEST_SKIP() << "no /dev/shm";
  }
  const fs::path shm = pattern;
  struct stat a, b;
  ASSERT_EQ(stat(shm.c_str(), &a), 0);
  ASSERT_EQ(stat(dir.path().c_str(), &b), 0);
  const std::string data = big_contents();
  write_file(shm / "source", data);
  const auto copied = os::copy_file(shm / "source", dir.path() / "copy");
  // This folder lies outside the TempDir, so it is removed before the skip and the checks below
  // can leave the test.
  fs::remove_all(shm);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(read_file(dir.path() / "copy"), data);
}

TEST(CopyFile, ErrorsAreTheSystemsText) {
  TempDir dir;
  write_file(dir.path() / "file", "x");
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink(dir.path() / "folder", dir.path() / "link-to-folder");
  struct Case {
    fs::path from, to;
    const char* error;
  };
  for (const Case& c : {
           Case{dir.path() / "absent", dir.path() / "t1", "No such file or directory (os error 2)"},
           Case{dir.path() / "folder", dir.path() / "t2", "Is a directory (os error 21)"},
           Case{dir.path() / "link-to-folder", dir.path() / "t3", "Is a directory (os error 21)"},
           Case{dir.path() / "file", dir.path() / "no" / "t4",
                "No such file or directory (os error 2)"},
           Case{dir.path() / "file", dir.path() / "folder", "Is a directory (os error 21)"},
       }) {
    EXPECT_EQ(os::copy_file(c.from, c.to).error(), c.error) << c.from << " -> " << c.to;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "t2"));  // a refused source leaves no target behind
}

}  // namespace
