/*
 * Exercises the environment, path and folder functions of os on the real system. The environment
 * tests set variables of the running process, and the folder tests build small trees in a TempDir,
 * call one function and look at what exists afterwards. For removal that includes what must
 * survive: targets of links, and things under the given name that are not folders. Failures are
 * mostly compared as the full system text.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "os/env.h"
#include "os/fs.h"
#include "os/path.h"
#include "test_support.h"
#include "testkit/limits.h"
#include "testkit/saved_environment.h"

namespace fs = std::filesystem;
using os_test::TempDir;
using os_test::write_file;

namespace {

TEST(Env, UnsetAndNonUtf8ValuesAreMissing) {
  setenv("NELVO_OS_TEST_VAR", "C:\\Users\\Ann", 1);
  EXPECT_EQ(os::env_text("NELVO_OS_TEST_VAR"), "C:\\Users\\Ann");
  // The byte 0xFF occurs in no valid UTF-8 sequence, so the variable is set and yet counts as
  // having no value.
  setenv("NELVO_OS_TEST_VAR", "bad\xFF", 1);
  EXPECT_FALSE(os::env_text("NELVO_OS_TEST_VAR"));
  unsetenv("NELVO_OS_TEST_VAR");
  EXPECT_FALSE(os::env_text("NELVO_OS_TEST_VAR"));
}

TEST(TempDirectory, NamesTmpdirWhetherOrNotItExists) {
  TempDir dir;
  const testkit::SavedEnvironment saved{"TMPDIR"};
  struct Case {
    const char* name;
    std::optional<std::string> tmpdir;  // nothing: unset
    fs::path expected;
  };
  // An empty TMPDIR falls back to /tmp just as an unset one does; a folder that does not exist is
  // still returned as named.
  const std::vector<Case> cases = {
      {"existing", dir.path().string(), dir.path()},
      {"missing", (dir.path() / "no" / "such").string(), dir.path() / "no" / "such"},
      {"empty", "", "/tmp"},
      {"unset", std::nullopt, "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tmpdir)
      setenv("TMPDIR", c.tmpdir->c_str(), 1);
    else
      unsetenv("TMPDIR");
    EXPECT_EQ(os::temp_directory(), c.expected);
  }
}

TEST(Absolute, RelativePathsStartAtTheCurrentFolder) {
  // An absolute path comes back unchanged, without a look at the disk: /x/nelvo need not exist.
  EXPECT_EQ(*os::absolute("/x/nelvo"), "/x/nelvo");
  EXPECT_EQ(*os::absolute("rel/nelvo"), fs::current_path() / "rel/nelvo");
}

TEST(FileTests, FollowLinks) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  write_file(dir.path() / "file", "x");
  fs::create_symlink(dir.path() / "folder", dir.path() / "link-to-folder");
  fs::create_symlink(dir.path() / "file", dir.path() / "link-to-file");
  // The target of this link is never created. A test that follows links finds nothing there, so
  // the link is neither folder nor file, the same answer as for a name that does not exist.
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
  // The second call finds the whole path in place and must succeed, so callers need not check
  // first.
  EXPECT_TRUE(os::create_directory_tree(deep));

  // Only an existing folder is accepted: a plain file under the last name gives EEXIST.
  write_file(dir.path() / "plain", "x");
  auto over_file = os::create_directory_tree(dir.path() / "plain");
  ASSERT_FALSE(over_file);
  EXPECT_EQ(over_file.error(), "File exists (os error 17)");
}

// One copy of the path, cut in place: a path the system cannot take fails at the first mkdir,
// before any folder of it is made, whatever its depth.
TEST(CreateDirectoryTree, PathTooLongForTheSystemFailsBeforeMakingAnything) {
  TempDir dir;
  for (const int levels : {4096, 32768}) {
    SCOPED_TRACE(levels);
    auto made = os::create_directory_tree(dir.path() / testkit::nested_path(levels));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "File name too long (os error 36)");
    // An empty folder proves that the failure came before the first level was made, so there is
    // nothing to clean up.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(CreateDirectoryTree, RepeatedAndTrailingSeparators) {
  TempDir dir;
  // A run of separators counts as one and those at the end add no level: "e///f//" is the folder f
  // inside e.
  for (const std::string relative : {"a//b", "c/d/", "e///f//"}) {
    SCOPED_TRACE(relative);
    ASSERT_TRUE(os::create_directory_tree(dir.path().string() + "/" + relative));
    EXPECT_TRUE(fs::is_directory(dir.path() / relative));
  }
}

TEST(CreatePrivateDirectory, Mode0700AndNeverReusesAName) {
  TempDir dir;
  // The folder "parent" does not exist yet, so the call has to make it as well.
  const auto folder = dir.path() / "parent" / "private";
  ASSERT_TRUE(os::create_private_directory(folder));
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Unlike create_directory_tree, an existing folder is an error here. Success therefore tells the
  // caller that the folder is new and not one somebody else had prepared.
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
  // The link sits inside the tree and leads out of it. Removal must delete the link itself;
  // descending through it would delete "precious".
  fs::create_directory_symlink(outside, tree / "sub" / "link-out");

  ASSERT_TRUE(os::remove_tree(tree));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(fs::exists(outside / "keep" / "precious"));
}

TEST(RemoveTree, TreeDeeperThanTheDescriptorLimit) {
  TempDir dir;
  const auto tree = dir.path() / "tree";
  testkit::make_deep_tree(tree, 1100);
  // These entries lie beside the deep chain, so the walk also has to deal with the upper levels
  // and not just follow one line down.
  write_file(tree / "a" / "beside", "x");
  fs::create_directory(tree / "b");
  // With 1100 levels and at most 256 descriptors, a walk that keeps one folder open per level
  // would fail partway. The limit is set after the tree is built, so the building is not held to
  // it.
  const testkit::ResourceLimit files(RLIMIT_NOFILE, 256);
  auto removed = os::remove_tree(tree);
  EXPECT_TRUE(removed) << removed.error();
  EXPECT_FALSE(fs::exists(tree));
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

  // A link to a folder is refused too, although its target is a folder; the target's content must
  // still be there.
  EXPECT_FALSE(os::remove_tree(dir.path() / "link"));
  EXPECT_TRUE(fs::exists(dir.path() / "target" / "inside"));

  auto missing = os::remove_tree(dir.path() / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
