/*
 * Lists real folders through both entry points: os::list_directory, which collects all entries
 * into a vector, and os::Listing, which hands them out one by one. The tests cover the path, name
 * and type of entries, the empty folder, the end of the stream and the errors from opening.
 */
#include "os/listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "test_support.h"

namespace fs = std::filesystem;
using os_test::TempDir;
using os_test::write_file;

namespace {

TEST(Listing, EntriesWithPathNameBytesAndOwnType) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  write_file(dir.path() / "file", "x");
  // File names are bytes, not text: this one is not valid UTF-8 and must come back unchanged.
  write_file(dir.path() / "bad\xFFname", "y");
  fs::create_directory_symlink(dir.path() / "folder", dir.path() / "link-to-folder");
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);

  auto listed = os::list_directory(dir.path());
  ASSERT_TRUE(listed) << listed.error();
  std::vector<os::ListingEntry> entries = std::move(*listed);
  // The system returns entries in no fixed order, so they are sorted by name to match the list
  // below.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });

  struct Expected {
    std::string name;
    os::EntryType type;
  };
  // The types are those of the entries themselves: the link stays a symlink though it leads to a
  // folder, and the fifo, being neither file, folder nor link, is kOther.
  const std::vector<Expected> expected = {{"bad\xFFname", os::EntryType::kRegular},
                                          {"fifo", os::EntryType::kOther},
                                          {"file", os::EntryType::kRegular},
                                          {"folder", os::EntryType::kDirectory},
                                          {"link-to-folder", os::EntryType::kSymlink}};
  // Equal sizes also show that "." and ".." were left out, and keep the indexing below in range.
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].type, expected[i].type) << expected[i].name;
    EXPECT_EQ(entries[i].path, dir.path() / expected[i].name);
  }
}

TEST(Listing, EmptyFolderIsAnEmptyListing) {
  TempDir dir;
  auto listed = os::list_directory(dir.path());
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(listed->empty());
}

TEST(Listing, FolderPathWithTrailingSeparatorGivesSinglySeparatedPaths) {
  TempDir dir;
  write_file(dir.path() / "a", "");
  auto listed = os::list_directory(dir.path().string() + "/");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  // Compared as strings because path equality goes by components and would accept a doubled
  // separator.
  EXPECT_EQ(listed->front().path.string(), (dir.path() / "a").string());
}

TEST(Listing, OpenFailureIsTheSystemsText) {
  TempDir dir;
  write_file(dir.path() / "file", "x");
  EXPECT_EQ(os::list_directory(dir.path() / "absent").error(),
            "No such file or directory (os error 2)");
  // Opening a plain file as a folder fails at once, so the error arrives before any entry is read.
  EXPECT_EQ(os::list_directory(dir.path() / "file").error(), "Not a directory (os error 20)");
}

TEST(Listing, StreamsEntriesUntilTheEnd) {
  TempDir dir;
  for (int i = 0; i < 300; ++i) write_file(dir.path() / std::to_string(i), "");
  auto listing = os::Listing::open(dir.path());
  ASSERT_TRUE(listing);
  size_t count = 0;
  while (listing->next()) ++count;
  EXPECT_EQ(count, 300u);
  // next() drops its stream at the end, so a further call returns nothing without touching the
  // closed folder.
  EXPECT_FALSE(listing->next());  // stays at the end
}

}  // namespace
