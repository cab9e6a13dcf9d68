// The whole install job with every production step: the payload archive comes from a loopback
// HTTPS server, the shortcut is written by the powershell stand-in, the program really starts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install/download.h"
#include "install/job.h"
#include "os/process.h"
#include "shell_link.h"
#include "support/recording_app.h"
#include "support/test_server.h"
#include "testkit/saved_environment.h"
#include "testkit/temp_dir.h"
#include "zip/testing/writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Event = support::RecordingApp::Event;
using zip::testing::EntrySpec;

const support::CertificateAuthority& test_ca() {
  static const support::CertificateAuthority ca("nelvo whole-job test root");
  return ca;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// The contents of `path` once it exists, waiting at most 20 s; nothing when it never appears.
std::optional<std::string> wait_for_file(const fs::path& path) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!fs::exists(path)) {
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return read_file(path);
}

Event progress(int pct, const char* stage) {
  return {"progress", "{\"pct\":" + std::to_string(pct) + ",\"stage\":\"" + stage + "\"}"};
}

// The program reports its folder and argument count through a marker that appears at once whole.
constexpr char kProgram[] =
    "#!/bin/sh\n"
    "PATH=/usr/bin:/bin\n"
    "printf '%s %s\\n' \"$(pwd)\" \"$#\" > started.tmp && mv started.tmp started\n";

// One top-level folder, as a packer makes it: folder entries, a nested folder, an "emu" folder
// that must stay behind, names whose byte order differs from their case-blind order.
std::vector<EntrySpec> payload_entries() {
  return {
      {.name = "nelvo/", .unix_mode = 040755},
      {.name = "nelvo/nelvo.exe", .data = kProgram, .method = 8, .unix_mode = 0100755},
      {.name = "nelvo/README.txt", .data = "read me\n", .method = 8, .unix_mode = 0100644},
      {.name = "nelvo/B.txt", .data = "bee\n"},
      {.name = "nelvo/data/", .unix_mode = 040755},
      {.name = "nelvo/data/config.json", .data = "{\"lang\":\"en\"}\n", .method = 8},
      {.name = "nelvo/data/deep/blob.bin", .data = std::string(70000, '\x5a'), .method = 8},
      {.name = "nelvo/emu/", .unix_mode = 040755},
      {.name = "nelvo/emu/rom.bin", .data = "emulator"},
  };
}

std::string payload_archive() {
  zip::testing::ArchiveSpec spec;
  spec.entries = payload_entries();
  return zip::testing::write_zip(spec).bytes;
}

support::Reply http_reply(const std::string& status, const std::string& body) {
  return {"HTTP/1.1 " + status + "\r\ncontent-length: " + std::to_string(body.size()) + "\r\n\r\n" +
              body,
          support::Reply::End::kKeepOpen};
}

// Serves the archive at /payload/nelvo.zip; every other target gets a 404.
support::TestServer payload_server(std::string archive) {
  return support::TestServer(
      support::ServerOptions{.certificate = test_ca().issue({"localhost"}, {"127.0.0.1"})},
      [archive = std::move(archive)](const support::Request& request) {
        if (request.target == "/payload/nelvo.zip") return http_reply("200 OK", archive);
        return http_reply("404 Not Found", "");
      });
}

// The production steps with the test's address, and a download that also trusts the test root.
nelvo::install::InstallSteps steps_for(const std::string& address) {
  auto steps = nelvo::install::default_install_steps();
  steps.payload_address = address;
  steps.download = [](const std::string& url) {
    net::ClientOptions options;
    options.extra_root_pem = test_ca().cert_pem();
    options.io_timeout = std::chrono::seconds(10);
    return nelvo::install::download_payload(url, options);
  };
  return steps;
}

// A recording handle that also notes when "done" went out and when the close was asked for.
class ClockedApp : public support::RecordingApp {
 public:
  status::Status emit(std::string_view name, std::string_view payload) override {
    if (payload.find("\"done\"") != std::string_view::npos) done_at = Clock::now();
    return RecordingApp::emit(name, payload);
  }
  status::Status close_window(std::string_view label) override {
    close_at = Clock::now();
    exit_before_close = exit_code().has_value();
    return RecordingApp::close_window(label);
  }

  std::optional<Clock::time_point> done_at, close_at;
  bool exit_before_close = false;
};

// TMPDIR, APPDATA, HOME and the desktop in a folder of the test's own; the stand-in first on PATH.
class WholeJob : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"tmp", "appdata", "home", "desktop"}) {
      fs::create_directory(root_ / folder);
    }
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    setenv("APPDATA", (root_ / "appdata").c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", desktop().c_str(), 1);
    const char* path = getenv("PATH");
    setenv("PATH",
           (std::string(NELVO_STANDIN_BIN_DIR) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  }
  fs::path payload_folder() const { return root_ / "tmp" / "nelvo-setup-payload"; }
  fs::path install() const { return root_ / "appdata" / "nelvo"; }
  fs::path desktop() const { return root_ / "desktop"; }

  const testkit::TempDir dir_{"nelvo-whole-job"};
  const fs::path& root_ = dir_.path();
  testkit::SavedEnvironment saved_env_{"TMPDIR", "APPDATA", "HOME", "XDG_DESKTOP_DIR", "PATH"};
};

TEST_F(WholeJob, InstallsLinksLaunchesAndCloses) {
  auto server = payload_server(payload_archive());
  // What an earlier install left: an old emulator folder goes, a file of the user's stays, a
  // stale payload folder is replaced.
  write_file(install() / "emu" / "old.bin", "old");
  write_file(install() / "user.cfg", "mine");
  write_file(payload_folder() / "stale.txt", "stale");

  auto app = std::make_shared<ClockedApp>();
  auto steps = steps_for(server.url("/payload/nelvo.zip"));
  // The real pause, watched: what it was asked for and what had happened by then.
  std::optional<std::chrono::milliseconds> pause_asked;
  bool payload_folder_at_pause = true;
  steps.sleep = [&, real_sleep = steps.sleep](std::chrono::milliseconds pause) {
    pause_asked = pause;
    payload_folder_at_pause = fs::exists(payload_folder());
    real_sleep(pause);
  };
  const auto result = nelvo::install::run_install_job(app, steps);
  ASSERT_TRUE(result) << result.error();

  // Five top-level entries B.txt, README.txt, data, emu, nelvo.exe; emu sends nothing.
  EXPECT_EQ(app->events(),
            (std::vector<Event>{progress(2, "fetch"), progress(4, "download"), progress(8, "files"),
                                progress(21, "files"), progress(32, "files"), progress(43, "files"),
                                progress(65, "files"), progress(70, "shortcut"),
                                progress(90, "launch"), progress(100, "done")}));
  ASSERT_EQ(server.requests().size(), 1u);

  EXPECT_EQ(read_file(install() / "README.txt"), "read me\n");
  EXPECT_EQ(read_file(install() / "B.txt"), "bee\n");
  EXPECT_EQ(read_file(install() / "data" / "config.json"), "{\"lang\":\"en\"}\n");
  EXPECT_EQ(read_file(install() / "data" / "deep" / "blob.bin"), std::string(70000, '\x5a'));
  EXPECT_EQ(read_file(install() / "nelvo.exe"), kProgram);
  EXPECT_NE(fs::status(install() / "nelvo.exe").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(read_file(install() / "user.cfg"), "mine");
  EXPECT_FALSE(fs::exists(install() / "emu"));
  EXPECT_FALSE(fs::exists(install() / "nelvo"));  // the top-level folder's entries, not itself

  const std::string link_bytes = read_file(desktop() / "nelvo.lnk");
  const auto link =
      standin::decode_shell_link(std::vector<std::uint8_t>(link_bytes.begin(), link_bytes.end()));
  ASSERT_TRUE(link) << "no readable nelvo.lnk on the desktop";
  EXPECT_EQ(link->target, (install() / "nelvo.exe").string());
  EXPECT_EQ(link->working_directory, install().string());
  EXPECT_EQ(link->icon_location, (install() / "nelvo.exe").string());
  EXPECT_EQ(link->icon_index, 0);

  EXPECT_EQ(wait_for_file(install() / "started"), install().string() + " 0\n");

  EXPECT_FALSE(fs::exists(payload_folder()));
  EXPECT_FALSE(payload_folder_at_pause);
  EXPECT_EQ(pause_asked, std::chrono::milliseconds(600));
  EXPECT_EQ(app->closed_windows(), std::vector<std::string>{"main"});
  EXPECT_EQ(app->exit_code(), 0);
  EXPECT_FALSE(app->exit_before_close);
  ASSERT_TRUE(app->done_at && app->close_at);
  const auto pause = *app->close_at - *app->done_at;
  EXPECT_GE(pause, std::chrono::milliseconds(600));
  EXPECT_LT(pause, std::chrono::seconds(5));
}

TEST_F(WholeJob, FailedDownloadStopsAfterTheFirstTwoEvents) {
  auto server = payload_server(payload_archive());
  const std::string address = server.url("/missing/nelvo.zip");
  auto app = std::make_shared<support::RecordingApp>();
  const auto result = nelvo::install::run_install_job(app, steps_for(address));
  EXPECT_EQ(result.error(), "download: " + address + ": status code 404");
  EXPECT_EQ(app->events(), (std::vector<Event>{progress(2, "fetch"), progress(4, "download")}));
  EXPECT_TRUE(fs::is_directory(payload_folder()));
  EXPECT_TRUE(fs::is_empty(payload_folder()));
  EXPECT_TRUE(fs::is_empty(root_ / "appdata"));
  EXPECT_TRUE(fs::is_empty(desktop()));
  EXPECT_TRUE(app->closed_windows().empty());
  EXPECT_FALSE(app->exit_code());
}

// The job's inputs come from the environment as the steps are made, a value that is not UTF-8 as
// none; the job itself reads no variable.
TEST_F(WholeJob, DefaultStepsTakeTheTemporaryRootAndAppDataFromTheEnvironment) {
  auto steps = nelvo::install::default_install_steps();
  EXPECT_EQ(steps.temp_root, root_ / "tmp");
  EXPECT_EQ(steps.app_data, (root_ / "appdata").string());

  setenv("APPDATA", "/bad\xFF", 1);
  unsetenv("TMPDIR");
  steps = nelvo::install::default_install_steps();
  EXPECT_EQ(steps.temp_root, "/tmp");
  EXPECT_FALSE(steps.app_data);
}

// nelvo-job: the same job from the command line, one JSON line per event and one for the result.
class NelvoJob : public WholeJob {
 protected:
  // The program's output lines as JSON, and its exit code.
  std::pair<std::vector<nlohmann::json>, int> run(const std::vector<std::string>& args) {
    const fs::path pem = root_ / "root.pem";
    write_file(pem, test_ca().cert_pem());
    std::vector<std::string> argv = {"nelvo-job"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--extra-root", pem.string()});
    auto ran = os::run_process(NELVO_JOB_PROGRAM, argv);
    if (!ran) {
      ADD_FAILURE() << ran.error();
      return {};
    }
    std::vector<nlohmann::json> lines;
    std::istringstream out(ran->out);
    for (std::string line; std::getline(out, line);) {
      lines.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return {lines, ran->exit_code};
  }

  static nlohmann::json event(int pct, const char* stage) {
    return {{"event", "progress"}, {"payload", {{"pct", pct}, {"stage", stage}}}};
  }
};

TEST_F(NelvoJob, PrintsEveryEventThenOk) {
  auto server = payload_server(payload_archive());
  const auto [lines, code] = run({server.url("/payload/nelvo.zip")});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(lines, (std::vector<nlohmann::json>{event(2, "fetch"),
                                                event(4, "download"),
                                                event(8, "files"),
                                                event(21, "files"),
                                                event(32, "files"),
                                                event(43, "files"),
                                                event(65, "files"),
                                                event(70, "shortcut"),
                                                event(90, "launch"),
                                                event(100, "done"),
                                                {{"result", "ok"}}}));
  EXPECT_TRUE(fs::exists(desktop() / "nelvo.lnk"));
  EXPECT_EQ(wait_for_file(install() / "started"), install().string() + " 0\n");
}

TEST_F(NelvoJob, PrintsTheErrorTextAndExitsWithOne) {
  auto server = payload_server(payload_archive());
  const std::string address = server.url("/missing/nelvo.zip");
  const auto [lines, code] = run({address});
  EXPECT_EQ(code, 1);
  EXPECT_EQ(lines,
            (std::vector<nlohmann::json>{
                event(2, "fetch"),
                event(4, "download"),
                {{"result", "error"}, {"text", "download: " + address + ": status code 404"}}}));
}

}  // namespace
