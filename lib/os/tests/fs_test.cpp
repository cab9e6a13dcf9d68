#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "os/env.h"
#include "os/fs.h"
#include "test_support.h"

namespace fs = std::filesystem;
using os_test::TempDir;
using os_test::write_file;

namespace {

TEST(Env, UnsetAndNonUtf8ValuesAreMissing) {
  setenv("NELVO_OS_TEST_VAR", "C:\\Users\\Ann", 1);
  EXPECT_EQ(os::env_text("NELVO_OS_TEST_VAR"), "C:\\Users\\Ann");
  setenv("NELVO_OS_TEST_VAR", "bad\xFF", 1);
  EXPECT_FALSE(os::env_text("NELVO_OS_TEST_VAR"));
  unsetenv("NELVO_OS_TEST_VAR");
  EXPECT_FALSE(os::env_text("NELVO_OS_TEST_VAR"));
}

TEST(TempDirectory, FollowsTmpdir) {
  TempDir dir;
  const char* old = getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  auto temp = os::temp_directory();
  ASSERT_TRUE(temp) << temp.error();
  EXPECT_EQ(*temp, dir.path());
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
}

TEST(FileTests, FollowLinks) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  write_file(dir.path() / "file", "x");
  fs::create_symlink(dir.path() / "folder", dir.path() / "link-to-folder");
  fs::create_symlink(dir.path() / "file", dir.path() / "link-to-file");
  fs::create_symlink(dir.path() / "missing", dir.path() / "dangling");

  struct Case {
    const char* name;
    bool directory;
    bool file;
  };
  for (const Case& c : {Case{"folder", true, false}, Case{"file", false, true},
                        Case{"link-to-folder", true, false}, Case{"link-to-file", false, true},
                        Case{"dangling", false, false}, Case{"absent", false, false}}) {
    EXPECT_EQ(os::is_directory(dir.path() / c.name), c.directory) << c.name;
    EXPECT_EQ(os::is_file(dir.path() / c.name), c.file) << c.name;
  }
}

TEST(CreateDirectoryTree, MakesParentsAndAcceptsExisting) {
  TempDir dir;
  const auto deep = dir.path() / "a" / "b" / "c";
  ASSERT_TRUE(os::create_directory_tree(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(os::create_directory_tree(deep));

  write_file(dir.path() / "plain", "x");
  auto over_file = os::create_directory_tree(dir.path() / "plain");
  ASSERT_FALSE(over_file);
  EXPECT_EQ(over_file.error(), "File exists (os error 17)");
}

TEST(CreatePrivateDirectory, Mode0700AndNeverReusesAName) {
  TempDir dir;
  const auto folder = dir.path() / "parent" / "private";
  ASSERT_TRUE(os::create_private_directory(folder));
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto again = os::create_private_directory(folder);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "File exists (os error 17)");
}

TEST(RemoveTree, DeletesContentsWithoutFollowingLinks) {
  TempDir dir;
  const auto outside = dir.path() / "outside";
  fs::create_directories(outside / "keep");
  write_file(outside / "keep" / "precious", "data");

  const auto tree = dir.path() / "tree";
  fs::create_directories(tree / "sub" / "deeper");
  write_file(tree / "sub" / "deeper" / "f", "1");
  write_file(tree / "top", "2");
  fs::create_directory_symlink(outside, tree / "sub" / "link-out");

  ASSERT_TRUE(os::remove_tree(tree));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(fs::exists(outside / "keep" / "precious"));
}

TEST(RemoveTree, LeavesFilesAndLinksUnderTheNameAlone) {
  TempDir dir;
  write_file(dir.path() / "file", "x");
  fs::create_directory(dir.path() / "target");
  write_file(dir.path() / "target" / "inside", "y");
  fs::create_directory_symlink(dir.path() / "target", dir.path() / "link");

  auto on_file = os::remove_tree(dir.path() / "file");
  ASSERT_FALSE(on_file);
  EXPECT_EQ(on_file.error(), "Not a directory (os error 20)");
  EXPECT_TRUE(fs::exists(dir.path() / "file"));

  EXPECT_FALSE(os::remove_tree(dir.path() / "link"));
  EXPECT_TRUE(fs::exists(dir.path() / "target" / "inside"));

  auto missing = os::remove_tree(dir.path() / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
