#include "install/copy.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <signal.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>

#include "support/install_sandbox.h"
#include "support/recording_app.h"
#include "testkit/limits.h"

namespace {

using namespace support;
using nelvo::install::copy_directory_tree;
using nelvo::install::copy_payload;
using nelvo::install::prepare_install_folder;
using support::RecordingApp;

std::string files_event(int pct) {
  return "{\"pct\":" + std::to_string(pct) + ",\"stage\":\"files\"}";
}

// Records, with each event, what the install folder held at that moment.
class SnapshotApp : public RecordingApp {
 public:
  explicit SnapshotApp(fs::path folder) : folder_(std::move(folder)) {}
  status::Status emit(std::string_view name, std::string_view payload) override {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    snapshots.push_back(std::move(names));
    return RecordingApp::emit(name, payload);
  }
  std::vector<std::string> payloads() const {
    std::vector<std::string> out;
    for (const auto& event : events()) out.push_back(event.payload);
    return out;
  }
  std::vector<std::vector<std::string>> snapshots;

 private:
  fs::path folder_;
};

class PayloadCopy : public Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    reset_app();
  }
  status::Status copy() {
    EXPECT_TRUE(prepare_install_folder(install()));
    return copy_payload(payload(), install(), *app_);
  }
  void reset_app() { app_ = std::make_unique<SnapshotApp>(install()); }
  std::unique_ptr<SnapshotApp> app_;
};

TEST_F(PayloadCopy, PrepareInstallFolderCreatesItAndRemovesOnlyTheEmuFolder) {
  ASSERT_TRUE(prepare_install_folder(install()));
  EXPECT_TRUE(fs::is_directory(install()));

  write_file(root_ / "outside" / "precious", "keep");
  write_file(install() / "emu" / "deep" / "old.bin", "old");
  fs::create_directory_symlink(root_ / "outside", install() / "emu" / "link-out");
  write_file(install() / "other.txt", "stays");
  ASSERT_TRUE(prepare_install_folder(install()));
  EXPECT_FALSE(fs::exists(install() / "emu"));
  EXPECT_EQ(read_file(root_ / "outside" / "precious"), "keep");
  EXPECT_EQ(read_file(install() / "other.txt"), "stays");

  write_file(install() / "emu", "a file of that name stays");
  ASSERT_TRUE(prepare_install_folder(install()));
  EXPECT_TRUE(fs::is_regular_file(install() / "emu"));
}

TEST_F(PayloadCopy, PrepareInstallFolderError) {
  write_file(root_ / "appdata" / "blocker", "x");
  EXPECT_EQ(prepare_install_folder(root_ / "appdata" / "blocker" / "nelvo").error(),
            "mkdir: File exists (os error 17)");
}

TEST_F(PayloadCopy, CopiesInByteOrderSkipsTopLevelNamesAndReportsEachEntry) {
  write_file(payload() / "a.txt", "a");
  write_file(payload() / "B.txt", "b");
  write_file(payload() / "EMU" / "emu.bin", "skipped");
  write_file(payload() / "WinHostClientX64.DLL", "skipped");
  write_file(payload() / "emu.txt", "copied");
  write_file(payload() / "sub" / "emu" / "inside", "copied");
  write_file(install() / "emu" / "old", "removed");

  ASSERT_TRUE(copy());
  // Sorted: B.txt, EMU, WinHostClientX64.DLL, a.txt, emu.txt, sub (n = 6; skipped ones count).
  EXPECT_EQ(app_->payloads(), (std::vector<std::string>{files_event(19), files_event(46),
                                                        files_event(55), files_event(65)}));
  EXPECT_EQ(app_->snapshots.front(), std::vector<std::string>{"B.txt"});  // B.txt before a.txt
  EXPECT_EQ(app_->snapshots[1], (std::vector<std::string>{"B.txt", "a.txt"}));
  EXPECT_FALSE(fs::exists(install() / "EMU"));
  EXPECT_FALSE(fs::exists(install() / "emu"));
  EXPECT_FALSE(fs::exists(install() / "WinHostClientX64.DLL"));
  EXPECT_EQ(read_file(install() / "emu.txt"), "copied");
  EXPECT_EQ(read_file(install() / "sub" / "emu" / "inside"), "copied");
}

TEST_F(PayloadCopy, SkipNamesFoldOnlyAsciiLetters) {
  struct Case {
    std::string name;
    bool skipped;
  };
  const std::vector<Case> cases = {
      {"emu", true},
      {"Emu", true},
      {"eMU", true},
      {"winhostclientx64.dll", true},
      {"WINHOSTCLIENTX64.DLL", true},
      {"emu ", false},
      {"emu.txt", false},
      {"em", false},
      {"\xEF\xBD\x85mu", false},               // fullwidth e
      {"W\xC4\xB0NHOSTCLIENTX64.DLL", false},  // dotted capital I
      {"winhostclientx64.dl", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(payload());
    fs::remove_all(install());
    write_file(payload() / c.name, "x");
    reset_app();
    ASSERT_TRUE(copy());
    EXPECT_EQ(fs::exists(install() / c.name), !c.skipped);
    EXPECT_EQ(app_->events().size(), c.skipped ? 0u : 1u);
  }
}

TEST_F(PayloadCopy, SkippedLastEntryEndsBelow65) {
  for (const char* name : {"a", "b", "c", "d", "winhostclientx64.dll"})
    write_file(payload() / name, "x");
  ASSERT_TRUE(copy());
  EXPECT_EQ(app_->payloads(), (std::vector<std::string>{files_event(21), files_event(32),
                                                        files_event(43), files_event(54)}));
}

TEST_F(PayloadCopy, ReplacesNamedFilesAndLeavesTheOthers) {
  write_file(payload() / "nelvo.exe", "new program");
  write_file(payload() / "data" / "config.json", "{}");
  write_file(install() / "nelvo.exe", "an old, longer program");
  write_file(install() / "data" / "user.json", "mine");
  write_file(install() / "notes.txt", "mine too");
  ASSERT_TRUE(copy());
  EXPECT_EQ(read_file(install() / "nelvo.exe"), "new program");
  EXPECT_EQ(read_file(install() / "data" / "config.json"), "{}");
  EXPECT_EQ(read_file(install() / "data" / "user.json"), "mine");
  EXPECT_EQ(read_file(install() / "notes.txt"), "mine too");
}

TEST_F(PayloadCopy, LinksAtTopAreFollowedAndLinksInsideFoldersCopiedAsFiles) {
  write_file(root_ / "outside" / "file", "outside file");
  write_file(root_ / "outside" / "folder" / "inner", "inner");
  fs::create_directory_symlink(root_ / "outside" / "folder", payload() / "top-link");
  write_file(payload() / "dir" / "real", "real");
  fs::create_symlink(root_ / "outside" / "file", payload() / "dir" / "file-link");
  ASSERT_TRUE(copy());
  EXPECT_TRUE(fs::is_directory(install() / "top-link"));
  EXPECT_FALSE(fs::is_symlink(install() / "top-link"));
  EXPECT_EQ(read_file(install() / "top-link" / "inner"), "inner");
  EXPECT_FALSE(fs::is_symlink(install() / "dir" / "file-link"));
  EXPECT_EQ(read_file(install() / "dir" / "file-link"), "outside file");
}

TEST_F(PayloadCopy, NonUtf8FolderNameCopiesIntoTheInstallFolderItself) {
  write_file(payload() / "\xFF" / "inner.txt", "inner");
  ASSERT_TRUE(copy());
  EXPECT_EQ(read_file(install() / "inner.txt"), "inner");
  EXPECT_EQ(app_->payloads(), std::vector<std::string>{files_event(65)});
}

TEST_F(PayloadCopy, NonUtf8FileNameFailsWithAnEmptyName) {
  write_file(payload() / "\xFE.txt", "x");
  EXPECT_EQ(copy().error(), "copy : Is a directory (os error 21)");
  EXPECT_TRUE(app_->events().empty());
}

TEST_F(PayloadCopy, EmptySourceRootCopiesNothing) {
  ASSERT_TRUE(copy());
  EXPECT_TRUE(app_->events().empty());
  EXPECT_TRUE(fs::is_empty(install()));
}

TEST_F(PayloadCopy, ErrorTexts) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;
    size_t events;
  };
  const std::vector<Case> cases = {
      {"top-level file", [&] { fs::create_symlink(root_ / "absent", payload() / "b-dangling"); },
       "copy b-dangling: No such file or directory (os error 2)", 0},
      {"folder in the way",
       [&] {
         write_file(payload() / "a.txt", "x");
         write_file(payload() / "data" / "f", "x");
         write_file(install() / "data", "a file");
       },
       "mkdir: File exists (os error 17)", 2},
      {"file deep inside a folder",
       [&] { fs::create_symlink(root_ / "absent", payload() / "d" / "e" / "dangling"); },
       "copy: No such file or directory (os error 2)", 0},
      {"link to a folder inside a folder",
       [&] { fs::create_directory_symlink(root_, payload() / "d" / "loop"); },
       "copy: Is a directory (os error 21)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(payload());
    fs::remove_all(install());
    fs::create_directories(payload() / "d" / "e");
    fs::create_directories(install());
    reset_app();
    c.arrange();
    EXPECT_EQ(copy_payload(payload(), install(), *app_).error(), c.error);
    EXPECT_EQ(app_->events().size(), c.events);
  }
  reset_app();
  EXPECT_EQ(copy_payload(root_ / "absent", install(), *app_).error(),
            "payload read: No such file or directory (os error 2)");
}

// Mounts a small tmpfs on `folder` for as long as it lives, where the system allows it.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& folder, const char* size) : folder_(folder) {
    fs::create_directories(folder);
    const std::string options = std::string("size=") + size;
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

// Every file under `root` with its contents, folders as "<dir>".
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    out[fs::relative(item.path(), root).string()] =
        item.is_directory() ? "<dir>" : read_file(item.path());
  }
  return out;
}

// A copy that runs out of room leaves the earlier install as it was, byte for byte, and no
// half-written or temporary file.
TEST_F(PayloadCopy, FailedCopyLeavesTheEarlierInstallIntact) {
  struct Case {
    const char* name;
    bool small_file_system;  // else a file-size limit
    const char* large_file;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"full disk, top-level file", true, "nelvo.exe",
       "copy nelvo.exe: No space left on device (os error 28)"},
      {"full disk, file in a folder", true, "data/lib.bin",
       "copy: No space left on device (os error 28)"},
      {"size limit, top-level file", false, "nelvo.exe",
       "copy nelvo.exe: File too large (os error 27)"},
      {"size limit, file in a folder", false, "data/lib.bin", "copy: File too large (os error 27)"},
  };
  const std::string large(2 << 20, 'N');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(payload());
    fs::remove_all(install());
    // "data" is copied first, so the large file is the first to be copied.
    write_file(payload() / "nelvo.exe", "new program");
    write_file(payload() / c.large_file, large);

    const SmallFileSystem disk(install(), "512k");
    if (c.small_file_system && !disk.mounted()) {
      std::cout << "skipped: cannot mount a tmpfs here (" << strerror(errno) << ")\n";
      continue;
    }
    write_file(install() / "nelvo.exe", std::string(130, 'o'));
    write_file(install() / "data" / "lib.bin", "old library");
    const auto earlier = tree_of(install());

    const testkit::ResourceLimit size_limit(RLIMIT_FSIZE,
                                            c.small_file_system ? RLIM_INFINITY : 64 << 10);
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    const auto copied = copy_payload(payload(), install(), *app_);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(copied.error(), c.error);
    EXPECT_EQ(tree_of(install()), earlier);
  }
}

// A folder's listing is closed before its subfolders are copied, so depth needs no descriptors.
TEST_F(PayloadCopy, TreeDeeperThanTheDescriptorLimit) {
  testkit::make_deep_tree(payload() / "deep", 1100);
  const testkit::ResourceLimit files(RLIMIT_NOFILE, 256);
  const auto copied = copy();
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(read_file(install() / "deep" / testkit::nested_path(1100) / "leaf"), "deep");
}

TEST_F(PayloadCopy, DirectoryTreeErrors) {
  EXPECT_EQ(copy_directory_tree(root_ / "absent", install() / "x").error(),
            "read: No such file or directory (os error 2)");
  EXPECT_TRUE(fs::is_directory(install() / "x"));  // made before the listing
  write_file(root_ / "file", "x");
  EXPECT_EQ(copy_directory_tree(payload(), root_ / "file" / "x").error(),
            "mkdir: File exists (os error 17)");
}

TEST_F(PayloadCopy, DirectoryTreeKeepsNonUtf8NamesInsideFolders) {
  write_file(payload() / "sub\xFF" / "f\xFE", "bytes");
  ASSERT_TRUE(copy_directory_tree(payload(), install()));
  EXPECT_EQ(read_file(install() / "sub\xFF" / "f\xFE"), "bytes");
}

}  // namespace
