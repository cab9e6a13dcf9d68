#include "install/job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include <filesystem>
#include <fstream>

#include "install/progress.h"
#include "support/recording_app.h"
#include "testkit/limits.h"
#include "testkit/temp_dir.h"

namespace fs = std::filesystem;
using nelvo::install::InstallSteps;
using nelvo::install::run_install_job;
using support::RecordingApp;
using Event = RecordingApp::Event;

namespace {

Event progress(int pct, const char* stage) {
  return {"progress", "{\"pct\":" + std::to_string(pct) + ",\"stage\":\"" + stage + "\"}"};
}

void touch(const fs::path& path) {
  std::ofstream(path) << "x";
}

// Every test runs with the temporary root and APPDATA inside a folder of its own.
class InstallJobTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "appdata");
    steps_.temp_root = root_ / "tmp";
    steps_.app_data = (root_ / "appdata").string();

    // Fakes that succeed and leave a trace of what they were given.
    steps_.payload_address = "https://example.test/nelvo.zip";
    steps_.download = [this](const std::string& address) -> status::Result<std::vector<uint8_t>> {
      calls_.push_back("download " + address);
      return std::vector<uint8_t>{'P', 'K'};
    };
    steps_.unpack = [this](std::span<const uint8_t> archive,
                           const os::Path& target) -> status::Status {
      calls_.push_back("unpack " + std::to_string(archive.size()));
      touch(target / "nelvo.exe");
      return {};
    };
    steps_.choose_source_root = [this](const os::Path& temp) -> status::Result<os::Path> {
      calls_.push_back("choose");
      return temp;
    };
    steps_.prepare_install_folder = [this](const os::Path& dest) -> status::Status {
      calls_.push_back("prepare " + dest.string());
      fs::create_directories(dest);
      return {};
    };
    steps_.copy_payload = [this](const os::Path& from, const os::Path& to,
                                 nelvo::install::AppHandle& app) -> status::Status {
      calls_.push_back("copy");
      fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      nelvo::install::emit_progress(app, 65, "files");
      return {};
    };
    steps_.create_desktop_shortcut = [this](const os::Path& program,
                                            const os::Path& folder) -> status::Status {
      calls_.push_back("shortcut " + program.string() + " " + folder.string());
      return {};
    };
    steps_.launch_program = [this](const os::Path& program, const os::Path&) -> status::Status {
      calls_.push_back("launch " + program.string());
      return {};
    };
    steps_.sleep = [this](std::chrono::milliseconds pause) {
      calls_.push_back("sleep " + std::to_string(pause.count()) +
                       (fs::exists(payload_folder()) ? " with payload folder" : ""));
    };
  }
  fs::path payload_folder() const { return root_ / "tmp" / "nelvo-setup-payload"; }
  fs::path install_folder() const { return root_ / "appdata" / "nelvo"; }

  status::Status run() { return run_install_job(app_, steps_); }

  const testkit::TempDir dir_{"nelvo-job"};
  const fs::path& root_ = dir_.path();
  InstallSteps steps_;
  std::vector<std::string> calls_;
  std::shared_ptr<RecordingApp> app_ = std::make_shared<RecordingApp>();
};

TEST_F(InstallJobTest, SuccessfulRunReportsEveryStageThenClosesAndExits) {
  auto result = run();
  ASSERT_TRUE(result) << result.error();

  EXPECT_EQ(app_->events(),
            (std::vector<Event>{progress(2, "fetch"), progress(4, "download"), progress(8, "files"),
                                progress(65, "files"), progress(70, "shortcut"),
                                progress(90, "launch"), progress(100, "done")}));
  const std::string program = (install_folder() / "nelvo.exe").string();
  EXPECT_EQ(calls_,
            (std::vector<std::string>{"download https://example.test/nelvo.zip", "unpack 2",
                                      "choose", "prepare " + install_folder().string(), "copy",
                                      "shortcut " + program + " " + install_folder().string(),
                                      "launch " + program, "sleep 600"}));
  EXPECT_FALSE(fs::exists(payload_folder()));
  EXPECT_EQ(app_->closed_windows(), std::vector<std::string>{"main"});
  EXPECT_EQ(app_->exit_code(), 0);
}

TEST_F(InstallJobTest, PayloadFolderIsPrivate) {
  steps_.download = [this](const std::string&) -> status::Result<std::vector<uint8_t>> {
    EXPECT_EQ(fs::status(payload_folder()).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(payload_folder()));
    return status::Error{"download: stop"};
  };
  EXPECT_EQ(run().error(), "download: stop");
}

TEST_F(InstallJobTest, FailingStepStopsTheJobWithItsTextAndNoFurtherEvent) {
  const auto fail = [](const char* text) { return status::Error{text}; };
  struct Case {
    const char* name;
    std::function<void(InstallSteps&)> break_step;
    std::string error;
    std::vector<int> events;  // indexes into `all` of the events seen
  };
  const std::vector<Event> all = {progress(2, "fetch"),     progress(4, "download"),
                                  progress(8, "files"),     progress(65, "files"),
                                  progress(70, "shortcut"), progress(90, "launch")};
  const std::vector<Case> cases = {
      {"download",
       [&](InstallSteps& s) {
         s.download = [&](const std::string&) -> status::Result<std::vector<uint8_t>> {
           return fail("download: boom");
         };
       },
       "download: boom",
       {0, 1}},
      {"unpack",
       [&](InstallSteps& s) {
         s.unpack = [&](std::span<const uint8_t>, const os::Path&) -> status::Status {
           return fail("zip: unsafe path");
         };
       },
       "zip: unsafe path",
       {0, 1}},
      {"source root",
       [&](InstallSteps& s) {
         s.choose_source_root = [&](const os::Path&) -> status::Result<os::Path> {
           return fail("unpack: gone");
         };
       },
       "unpack: gone",
       {0, 1}},
      {"install folder",
       [&](InstallSteps& s) {
         s.prepare_install_folder = [&](const os::Path&) -> status::Status {
           return fail("mkdir: no");
         };
       },
       "mkdir: no",
       {0, 1}},
      {"copy",
       [&](InstallSteps& s) {
         s.copy_payload = [&](const os::Path&, const os::Path&,
                              nelvo::install::AppHandle&) -> status::Status {
           return fail("copy a: no");
         };
       },
       "copy a: no",
       {0, 1, 2}},
      {"program file",
       [&](InstallSteps& s) {
         s.copy_payload = [&](const os::Path&, const os::Path& to,
                              nelvo::install::AppHandle&) -> status::Status {
           fs::create_directories(to / "nelvo.exe");  // a folder does not count
           return {};
         };
       },
       "exe_missing",
       {0, 1, 2, 4}},
      {"shortcut",
       [&](InstallSteps& s) {
         s.create_desktop_shortcut = [&](const os::Path&, const os::Path&) -> status::Status {
           return fail("shortcut: program not found");
         };
       },
       "shortcut: program not found",
       {0, 1, 2, 3, 4}},
      {"launch",
       [&](InstallSteps& s) {
         s.launch_program = [&](const os::Path&, const os::Path&) -> status::Status {
           return fail("launch: denied");
         };
       },
       "launch: denied",
       {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(install_folder());
    InstallSteps saved = steps_;
    app_ = std::make_shared<RecordingApp>();
    c.break_step(steps_);
    auto result = run();
    EXPECT_EQ(result.error(), c.error);
    std::vector<Event> expected;
    for (int i : c.events) expected.push_back(all[i]);
    EXPECT_EQ(app_->events(), expected);
    EXPECT_TRUE(app_->closed_windows().empty());
    EXPECT_FALSE(app_->exit_code());
    EXPECT_TRUE(fs::exists(payload_folder()));  // nothing is rolled back
    steps_ = saved;
  }
}

TEST_F(InstallJobTest, FailedDownloadLeavesAnEmptyPayloadFolder) {
  steps_.download = [](const std::string&) -> status::Result<std::vector<uint8_t>> {
    return status::Error{"download: x"};
  };
  EXPECT_FALSE(run());
  ASSERT_TRUE(fs::is_directory(payload_folder()));
  EXPECT_TRUE(fs::is_empty(payload_folder()));
}

// An empty value would otherwise install into the file-system root. A value that is not UTF-8
// reads as none (os::env_text).
TEST_F(InstallJobTest, MissingOrEmptyAppDataFailsAfterUnpackAndCreatesNothing) {
  for (const std::optional<std::string>& value : {std::optional<std::string>(), {""}}) {
    SCOPED_TRACE(value ? "empty" : "unset");
    calls_.clear();
    steps_.app_data = value;
    auto result = run();
    EXPECT_EQ(result.error(), "env APPDATA missing");
    EXPECT_EQ(calls_, (std::vector<std::string>{"download https://example.test/nelvo.zip",
                                                "unpack 2", "choose"}));
    EXPECT_TRUE(fs::is_empty(root_ / "appdata"));
  }
}

// The launch starts the program in the install folder, so a relative path would no longer name it.
TEST_F(InstallJobTest, RelativeAppDataIsTakenFromTheCurrentFolder) {
  const fs::path old_cwd = fs::current_path();
  fs::current_path(root_);
  steps_.app_data = "appdata";
  const auto result = run();
  fs::current_path(old_cwd);
  ASSERT_TRUE(result) << result.error();
  const std::string program = (install_folder() / "nelvo.exe").string();
  EXPECT_THAT(calls_,
              testing::IsSupersetOf({"prepare " + install_folder().string(),
                                     "shortcut " + program + " " + install_folder().string(),
                                     "launch " + program}));
}

TEST_F(InstallJobTest, MissingTemporaryFolderIsCreatedWithItsParents) {
  const fs::path temp = root_ / "no" / "such" / "tmp";
  steps_.temp_root = temp;
  steps_.download = [&](const std::string&) -> status::Result<std::vector<uint8_t>> {
    EXPECT_EQ(fs::status(temp / "nelvo-setup-payload").permissions(), fs::perms::owner_all);
    return status::Error{"download: stop"};
  };
  EXPECT_EQ(run().error(), "download: stop");
  EXPECT_TRUE(fs::is_directory(temp));
}

// Deleting the old payload folder needs no descriptor per level, so a deep tree left by an
// earlier run cannot block every later one.
TEST_F(InstallJobTest, NextRunDeletesADeepTreeAnEarlierOneLeft) {
  testkit::make_deep_tree(payload_folder(), 1100);
  const testkit::ResourceLimit files(RLIMIT_NOFILE, 256);
  steps_.download = [this](const std::string&) -> status::Result<std::vector<uint8_t>> {
    EXPECT_TRUE(fs::is_empty(payload_folder()));
    return status::Error{"download: stop"};
  };
  EXPECT_EQ(run().error(), "download: stop");
}

TEST_F(InstallJobTest, SecondRunDeletesWhatAFailedRunLeft) {
  steps_.launch_program = [](const os::Path&, const os::Path&) -> status::Status {
    return status::Error{"launch: no"};
  };
  ASSERT_FALSE(run());
  touch(payload_folder() / "left-over");

  steps_.download = [this](const std::string&) -> status::Result<std::vector<uint8_t>> {
    EXPECT_TRUE(fs::is_empty(payload_folder()));
    return status::Error{"download: again"};
  };
  app_ = std::make_shared<RecordingApp>();
  EXPECT_EQ(run().error(), "download: again");
  EXPECT_EQ(app_->events(), (std::vector<Event>{progress(2, "fetch"), progress(4, "download")}));
}

TEST_F(InstallJobTest, MissingMainWindowStillExitsWithSuccess) {
  app_ = std::make_shared<RecordingApp>(/*has_main_window=*/false);
  ASSERT_TRUE(run());
  EXPECT_TRUE(app_->closed_windows().empty());
  EXPECT_EQ(app_->exit_code(), 0);
}

TEST_F(InstallJobTest, PlainFileUnderThePayloadNameFailsAndStays) {
  touch(payload_folder());
  EXPECT_EQ(run().error(), "tmp: File exists (os error 17)");
  EXPECT_TRUE(fs::is_regular_file(payload_folder()));
  EXPECT_EQ(app_->events(), (std::vector<Event>{progress(2, "fetch"), progress(4, "download")}));
  EXPECT_TRUE(calls_.empty());
}

TEST(Progress, CompactPayloadUnderTheNameProgress) {
  RecordingApp app;
  nelvo::install::emit_progress(app, 8, "files");
  EXPECT_EQ(app.events(), (std::vector<Event>{{"progress", R"({"pct":8,"stage":"files"})"}}));
}

TEST(Progress, EntryPercentages) {
  using nelvo::install::entry_percentage;
  struct Case {
    uint32_t count;
    std::vector<uint32_t> expected;  // for indexes 0, 1, …
  };
  for (const Case& c : {Case{1, {65}}, Case{2, {37, 65}}, Case{3, {28, 46, 65}},
                        Case{4, {23, 37, 51, 65}}, Case{5, {21, 32, 43, 54, 65}}}) {
    for (uint32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(entry_percentage(i, c.count), c.expected[i]) << i << " of " << c.count;
    }
  }
  EXPECT_EQ(entry_percentage(0, 100), 10u);
  EXPECT_EQ(entry_percentage(99, 100), 65u);
  EXPECT_EQ(entry_percentage(0, 0), 65u);  // max(n, 1)
}

}  // namespace
