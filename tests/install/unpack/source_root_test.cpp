// The choice of the unpacked folder whose entries are installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/unpack.h"
#include "os/listing.h"
#include "testkit/temp_dir.h"
#include "unpack_support.h"

namespace {

namespace fs = std::filesystem;
using nelvo::install::choose_source_root;
using nelvo::install::list_subdirectories;
using testkit::TempDir;
using unpack_test::write_text;

TEST(SourceRoot, Choice) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // created under the temporary folder; "x/" is a folder
    std::string root;                // relative to it
  };
  const std::vector<Case> cases = {
      {"program at top, folders beside", {"nelvo.exe", "app/", "other/"}, ""},
      {"only one folder", {"app/nelvo.exe"}, "app"},
      {"a folder and a file", {"app/data", "readme.txt"}, "app"},
      {"two folders", {"a/x", "b/y"}, ""},
      {"only files", {"a.txt", "b.txt"}, ""},
      {"empty", {}, ""},
      {"nelvo.exe is a folder beside another folder", {"nelvo.exe/", "app/"}, ""},
  };
  const TempDir dir("nelvo-source-root");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path temp = dir.path() / "nelvo-setup-payload";
    fs::remove_all(temp);
    fs::create_directories(temp);
    for (const std::string& file : c.files) {
      if (file.ends_with('/')) {
        fs::create_directories(temp / file);
      } else {
        fs::create_directories((temp / file).parent_path());
        write_text(temp / file, "x");
      }
    }
    auto chosen = choose_source_root(temp);
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(*chosen, c.root.empty() ? temp : temp / c.root);
  }
}

TEST(SourceRoot, FollowsALinkToTheOneFolder) {
  const TempDir dir("nelvo-source-root");
  const fs::path payload = dir.path() / "payload";
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directories(payload);
  fs::create_directory_symlink(dir.path() / "elsewhere", payload / "app");
  write_text(payload / "file", "x");
  auto chosen = choose_source_root(payload);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, payload / "app");
}

TEST(SourceRoot, OfAnUnlistableFolder) {
  const TempDir dir("nelvo-source-root");
  EXPECT_EQ(choose_source_root(dir.path() / "absent").error(),
            "unpack: No such file or directory (os error 2)");
}

TEST(SourceRoot, SubdirectoriesThroughLinksInListingOrder) {
  const TempDir dir("nelvo-source-root");
  const fs::path payload = dir.path();
  fs::create_directories(payload / "dir");
  write_text(payload / "file", "x");
  fs::create_directory_symlink(payload / "dir", payload / "link-to-dir");
  fs::create_symlink(payload / "file", payload / "link-to-file");
  fs::create_symlink(payload / "absent", payload / "dangling");
  auto listing = os::list_directory(payload);
  ASSERT_TRUE(listing);
  std::vector<os::Path> expected;
  for (const os::ListingEntry& entry : *listing) {
    if (entry.name == "dir" || entry.name == "link-to-dir") expected.push_back(entry.path);
  }
  EXPECT_EQ(list_subdirectories(*listing), expected);
  EXPECT_EQ(expected.size(), 2u);
}

}  // namespace
