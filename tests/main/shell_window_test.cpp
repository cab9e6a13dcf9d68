// The installer's application in a real window, Xvfb with openbox started here: the page's
// commands, the "win-max" reports, the window as configured and the embedded assets as the web
// view receives them through the application scheme.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "harness.h"
#include "source_files.h"
#include "user_environment.h"

namespace {

namespace source_files = nelvo::assets::source_files;
using harness::Clock;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;  // the harness's Xvfb screen

using harness::Geometry;

// nelvo-main-probe under the test's display, with a home of its own.
class Probe {
 public:
  // `overrides` (NAME=VALUE) replace the entries of the same name.
  Probe(const harness::Display& display, const std::string& home,
        const std::vector<std::string>& overrides)
      : child_({NELVO_MAIN_PROBE}, environment(display, home, overrides), true, -1, true) {}

  // The first line from now on that `wanted` accepts, within `limit`; every line read is kept.
  std::optional<json> await(const std::function<bool(const json&)>& wanted,
                            std::chrono::seconds limit = 30s) {
    return harness::await_line(child_, seen, wanted, limit);
  }

  std::optional<json> page(const std::string& what) {
    return await([&](const json& line) { return line.value("page", "") == what; });
  }

  std::optional<json> window_event(const std::function<bool(const json&)>& wanted,
                                   std::chrono::seconds limit = 30s) {
    return await([&](const json& line) { return line.contains("window") && wanted(line); }, limit);
  }

  // The first "win-max" report of `maximized` from line `from` of `seen` on, read or to come.
  std::optional<json> win_max(bool maximized, std::size_t from) {
    auto wanted = [&](const json& line) {
      return line.value("page", "") == "win-max" && line["value"] == maximized;
    };
    for (std::size_t i = from; i < seen.size(); ++i) {
      if (wanted(seen[i])) return seen[i];
    }
    return await(wanted);
  }

  // Sends `request` to the page; gives its id, or 0 when it could not be sent.
  int send(json request) {
    const int id = ++last_id_;
    request["id"] = id;
    return child_.send(request.dump()) ? id : 0;
  }

  // Sends `request` to the page and gives what the page reported for it.
  std::optional<json> ask(const json& request) {
    const int id = send(request);
    if (id == 0) return std::nullopt;
    auto result = await([&](const json& line) {
      return line.value("page", "") == "result" && line["value"].value("id", 0) == id;
    });
    if (!result) return std::nullopt;
    return (*result)["value"]["value"];
  }

  std::optional<json> invoke(const std::string& command, const json& args = json::object()) {
    return ask({{"op", "invoke"}, {"cmd", command}, {"args", args}});
  }

  // Sends a request of the application scheme for `path` and gives the page's report of it.
  std::optional<json> fetch(const std::string& path) {
    return ask({{"op", "fetch"}, {"path", path}});
  }

  // A round trip through the page: whatever the page reported before it has been read.
  bool ping() {
    auto pong = ask({{"op", "ping"}});
    return pong && *pong == "pong";
  }

  // The lines read since `from` (an index into `seen`) that `wanted` accepts.
  std::vector<json> since(std::size_t from, const std::function<bool(const json&)>& wanted) const {
    std::vector<json> found;
    for (std::size_t i = from; i < seen.size(); ++i) {
      if (wanted(seen[i])) found.push_back(seen[i]);
    }
    return found;
  }

  std::optional<int> exit_code(std::chrono::seconds limit = 20s) {
    return child_.wait(Clock::now() + limit);
  }

  std::vector<json> seen;

 private:
  static std::vector<std::string> environment(const harness::Display& display,
                                              const std::string& home,
                                              const std::vector<std::string>& overrides) {
    std::vector<std::string> env = {"DISPLAY=" + display.name()};
    env.insert(env.end(), overrides.begin(), overrides.end());
    return user_environment(home, env);
  }

  harness::Child child_;
  int last_id_ = 0;
};

bool is_win_max(const json& line) {
  return line.value("page", "") == "win-max";
}

std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

class ShellWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "no X display with a window manager";
    ASSERT_FALSE(home.path().empty());
    probe.emplace(display, home.path(), environment_overrides());
    auto ready = probe->page("ready");
    ASSERT_TRUE(ready) << "the page did not report ready";
    // The page runs without a content-security policy, which would refuse eval.
    EXPECT_EQ((*ready)["value"]["eval"], 42);
    id = window_id();
    ASSERT_FALSE(id.empty()) << "no window titled \"nelvo setup\"";
  }

  virtual std::vector<std::string> environment_overrides() const { return {}; }

  std::string run(const std::vector<std::string>& argv) {
    return harness::capture(argv, display.env());
  }

  // The installer's window, once the window manager shows it.
  std::string window_id() { return harness::find_window("^nelvo setup$", display.env()); }

  Geometry geometry() { return harness::window_geometry(id, display.env()); }

  std::string property(const char* name) { return run({"xprop", "-id", id, name}); }

  bool has_state(const char* state) {
    return property("_NET_WM_STATE").find(state) != std::string::npos;
  }

  // Waits until `done` holds, for at most ten seconds.
  bool eventually(const std::function<bool()>& done) {
    auto deadline = Clock::now() + 10s;
    while (!done()) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }

  harness::Display display;
  harness::TempDir home;
  std::optional<Probe> probe;
  std::string id;
};

TEST_F(ShellWindow, OpensAsConfigured) {
  Geometry at = geometry();
  EXPECT_EQ(at.width, 940);
  EXPECT_EQ(at.height, 620);
  EXPECT_EQ(at.x, (kScreenWidth - 940) / 2);
  EXPECT_EQ(at.y, (kScreenHeight - 620) / 2);
  EXPECT_NE(property("WM_NAME").find("\"nelvo setup\""), std::string::npos);
  // No frame: the toolkit asks for none and the window manager draws none.
  EXPECT_NE(property("_MOTIF_WM_HINTS").find("= 0x2, 0x0"), std::string::npos)
      << property("_MOTIF_WM_HINTS");
  EXPECT_NE(property("_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0"), std::string::npos)
      << property("_NET_FRAME_EXTENTS");
  std::string hints = property("WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("minimum size: 760 by 520"), std::string::npos) << hints;
  EXPECT_EQ(hints.find("maximum size"), std::string::npos) << hints;
  // Transparent: a visual with an alpha channel.
  EXPECT_NE(run({"xwininfo", "-id", id}).find("Depth: 32"), std::string::npos);
}

TEST_F(ShellWindow, NamesCloseToACommandAreNotFound) {
  const std::size_t from = probe->seen.size();
  for (const char* name : {"Win_minimize", "WIN_MAXIMIZE", "win_Close", "Install", "win_close ",
                           "win_maximize ", " win_minimize", "win_dragging\t", "win_minimiz",
                           "win_clos", "instal", "win_draggin", ""}) {
    SCOPED_TRACE(std::string("\"") + name + "\"");
    auto outcome = probe->invoke(name);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, json({{"error", std::string("Command ") + name + " not found"}}));
  }
  ASSERT_TRUE(probe->ping());
  // Declined by the handler, unanswered by it, and no window control ran.
  for (const json& line :
       probe->since(from, [](const json& l) { return l.contains("dispatched"); }))
    EXPECT_EQ(line["accepted"], false) << line;
  EXPECT_TRUE(probe->since(from, [](const json& l) { return l.contains("answer"); }).empty());
  EXPECT_TRUE(probe->since(from, [](const json& l) { return l.contains("window"); }).empty());
  EXPECT_TRUE(probe->since(from, is_win_max).empty());
  EXPECT_FALSE(has_state("_NET_WM_STATE_HIDDEN"));
  EXPECT_FALSE(has_state("_NET_WM_STATE_MAXIMIZED"));
  EXPECT_EQ(geometry().width, 940);
}

TEST_F(ShellWindow, MaximizeTogglesWhateverTheArguments) {
  struct Step {
    json args;
    bool maximized;
  } steps[] = {
      {json::object(), true},
      {{{"maximize", true}}, false},
      {json::array({false, "restore"}), true},
      {"unmaximize", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.args.dump());
    const std::size_t from = probe->seen.size();
    auto outcome = probe->invoke("win_maximize", step.args);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, json({{"ok", nullptr}}));
    auto reported = probe->win_max(step.maximized, from);
    ASSERT_TRUE(reported) << "no win-max " << step.maximized << " in " << json(probe->seen);
    EXPECT_TRUE((*reported)["value"].is_boolean());
    EXPECT_TRUE(
        eventually([&] { return geometry().width == (step.maximized ? kScreenWidth : 940); }));
    EXPECT_EQ(has_state("_NET_WM_STATE_MAXIMIZED_VERT"), step.maximized);
    EXPECT_EQ(has_state("_NET_WM_STATE_MAXIMIZED_HORZ"), step.maximized);
  }
  auto dispatched = probe->since(0, [](const json& l) { return l.contains("dispatched"); });
  ASSERT_EQ(dispatched.size(), std::size(steps));
  for (const json& line : dispatched) {
    EXPECT_EQ(
        line,
        json({{"dispatched", "win_maximize"}, {"accepted", true}, {"answered_in_call", true}}));
  }
}

TEST_F(ShellWindow, ResizeByTheWindowManagerReportsNotMaximized) {
  struct Case {
    int width, height;          // asked of the window manager
    int got_width, got_height;  // never below the minimum size
  } cases[] = {{1000, 700, 1000, 700}, {300, 200, 760, 520}, {800, 10, 800, 520}};
  for (const Case& size : cases) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const std::size_t from = probe->seen.size();
    run({"xdotool", "windowsize", id, std::to_string(size.width), std::to_string(size.height)});
    auto resized = probe->window_event([&](const json& line) {
      return line["window"] == "resized" && line["width"] == size.got_width &&
             line["height"] == size.got_height;
    });
    ASSERT_TRUE(resized);
    ASSERT_TRUE(probe->ping());
    // The installer's handler runs before the probe's, so its report is already in.
    auto reports = probe->since(from, is_win_max);
    ASSERT_FALSE(reports.empty());
    for (const json& report : reports) EXPECT_EQ(report["value"], false);
    Geometry at = geometry();
    EXPECT_EQ(at.width, size.got_width);
    EXPECT_EQ(at.height, size.got_height);
  }
}

TEST_F(ShellWindow, MovingOrFocusingSendsNothing) {
  const std::size_t from = probe->seen.size();
  run({"xdotool", "windowmove", id, "40", "30"});
  ASSERT_TRUE(probe->window_event([](const json& line) {
    return line["window"] == "moved" && line["x"] == 40 && line["y"] == 30;
  }));
  // Another client takes the focus, then the installer's window gets it back.
  harness::Child other({"xmessage", "-geometry", "+600+600", "focus thief"}, display.env(), false);
  ASSERT_TRUE(other.started());
  ASSERT_TRUE(probe->window_event(
      [](const json& line) { return line["window"] == "focused" && line["focused"] == false; }));
  run({"xdotool", "windowactivate", id});
  ASSERT_TRUE(probe->window_event(
      [](const json& line) { return line["window"] == "focused" && line["focused"] == true; }));
  ASSERT_TRUE(probe->ping());
  EXPECT_TRUE(
      probe->since(from, [](const json& l) { return l.value("window", "") == "resized"; }).empty());
  EXPECT_TRUE(probe->since(from, is_win_max).empty());
}

TEST_F(ShellWindow, MinimizeAnswersNull) {
  auto outcome = probe->invoke("win_minimize", {{"ignored", true}});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, json({{"ok", nullptr}}));
  EXPECT_TRUE(eventually([&] { return has_state("_NET_WM_STATE_HIDDEN"); }));
}

TEST_F(ShellWindow, DraggingAnswersAtOnceAndMovesTheWindow) {
  // The first button held inside the window, as on the page's title bar.
  run({"xdotool", "mousemove", "600", "400", "mousedown", "1"});
  auto outcome = probe->invoke("win_dragging");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, json({{"ok", nullptr}}));
  auto dispatched = probe->since(0, [](const json& l) { return l.contains("dispatched"); });
  ASSERT_FALSE(dispatched.empty());
  EXPECT_EQ(dispatched.front(),
            json({{"dispatched", "win_dragging"}, {"accepted", true}, {"answered_in_call", true}}));
  // The move takes over once the window manager has the drag thread's request.
  const int start_x = geometry().x;
  for (int step = 1; step <= 50 && geometry().x == start_x; ++step) {
    run({"xdotool", "mousemove", std::to_string(600 + 4 * step), std::to_string(400 + 2 * step)});
    std::this_thread::sleep_for(100ms);
  }
  run({"xdotool", "mouseup", "1"});
  EXPECT_NE(geometry().x, start_x) << "the window did not follow the pointer";
}

TEST_F(ShellWindow, CloseAnswersNullBeforeTheWindowGoesAndTheProcessEnds) {
  // The page's own report of the answer need not outlive the window; the probe's record of it
  // is what counts.
  ASSERT_NE(probe->send({{"op", "invoke"}, {"cmd", "win_close"}}), 0);
  ASSERT_TRUE(probe->window_event([](const json& line) { return line["window"] == "destroyed"; }));
  std::vector<std::string> order;
  for (const json& line : probe->seen) {
    if (line.value("answer", "") == "win_close") {
      EXPECT_EQ(line["json"], R"({"ok":true,"value":null})");
      order.push_back("answered");
    }
    if (line.value("dispatched", "") == "win_close") {
      EXPECT_EQ(line["answered_in_call"], true);
      order.push_back("returned");
    }
    if (line.value("window", "") == "close_requested" || line.value("window", "") == "destroyed")
      order.push_back(line["window"]);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"answered", "returned", "close_requested", "destroyed"}));
  EXPECT_EQ(probe->exit_code(), 0);
}

TEST_F(ShellWindow, CloseByTheWindowManagerIsNotHeldBack) {
  // The key reaches the window manager only once it has made the window active; a slow machine
  // may need another press.
  bool destroyed = false;
  for (int press = 0; press < 5 && !destroyed; ++press) {
    run({"xdotool", "windowactivate", "--sync", id});
    run({"xdotool", "key", "alt+F4"});
    destroyed =
        probe->window_event([](const json& line) { return line["window"] == "destroyed"; }, 6s)
            .has_value();
  }
  ASSERT_TRUE(destroyed);
  auto closing = probe->since(0, [](const json& line) {
    return line.value("window", "") == "close_requested" || line.value("window", "") == "destroyed";
  });
  EXPECT_EQ(closing,
            (std::vector<json>{{{"window", "close_requested"}}, {{"window", "destroyed"}}}));
  EXPECT_EQ(probe->exit_code(), 0);
}

TEST_F(ShellWindow, FrameworkCommandsFollowTheGrant) {
  auto listened = probe->invoke("plugin:event|listen", {{"event", "probe-listen"}});
  ASSERT_TRUE(listened);
  EXPECT_TRUE((*listened)["ok"].is_number_unsigned()) << *listened;
  for (const char* name : {"plugin:window|minimize", "plugin:dialog|save", "plugin:window|set_size",
                           "plugin:dialog|message"}) {
    SCOPED_TRACE(name);
    auto outcome = probe->invoke(name);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, json({{"error", std::string("Command ") + name + " not allowed by ACL"}}));
  }
  ASSERT_TRUE(probe->ping());
  // The installer's handler never sees the framework's commands.
  EXPECT_TRUE(probe->since(0, [](const json& l) { return l.contains("dispatched"); }).empty());
  EXPECT_FALSE(has_state("_NET_WM_STATE_HIDDEN"));
}

TEST_F(ShellWindow, FileDialogOpensAndAnswersNullWhenCancelled) {
  const int request = probe->send({{"op", "invoke"}, {"cmd", "plugin:dialog|open"}});
  ASSERT_NE(request, 0);
  // The dialog takes the focus over the window; Escape cancels it.
  std::string active;
  EXPECT_TRUE(eventually([&] {
    active = run({"xdotool", "getactivewindow"});
    active = active.substr(0, active.find('\n'));
    return !active.empty() && active != id;
  }));
  run({"xdotool", "key", "Escape"});
  auto result = probe->await([&](const json& line) {
    return line.value("page", "") == "result" && line["value"].value("id", 0) == request;
  });
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["value"]["value"], json({{"ok", nullptr}}));
}

// A temporary folder that is a file fails the install before anything is downloaded: its
// creation meets the file.
class ShellWindowWithoutTempFolder : public ShellWindow {
 protected:
  std::vector<std::string> environment_overrides() const override {
    return {"TMPDIR=" + home.path() + "/not-a-folder"};
  }
  void SetUp() override {
    std::FILE* file = std::fopen((home.path() + "/not-a-folder").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    ShellWindow::SetUp();
  }
};

TEST_F(ShellWindowWithoutTempFolder, FailedInstallAnswersTheJobsTextAndMayRunAgain) {
  const std::string text = "tmp: File exists (os error 17)";
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    const std::size_t from = probe->seen.size();
    auto outcome = probe->invoke("install");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, json({{"error", text}}));
    // Each attempt is a job of its own, from its first progress event.
    std::vector<json> progress;
    for (const json& line :
         probe->since(from, [](const json& l) { return l.value("page", "") == "progress"; })) {
      progress.push_back(line["value"]);
    }
    EXPECT_EQ(progress, (std::vector<json>{{{"pct", 2}, {"stage", "fetch"}},
                                           {{"pct", 4}, {"stage", "download"}}}));
    auto dispatched = probe->since(from, [](const json& l) { return l.contains("dispatched"); });
    ASSERT_EQ(dispatched.size(), 1u);
    // Whether the answer came before the handler returned is a race with this quick a job.
    EXPECT_EQ(dispatched[0]["accepted"], true);
  }
}

TEST_F(ShellWindow, EveryAssetIsItsSourceFileByteForByte) {
  for (const auto& asset : source_files::kAssets) {
    SCOPED_TRACE(asset.key);
    auto source = source_files::read_source(asset.key);
    ASSERT_TRUE(source) << source_files::source_path(asset.key);
    auto got = probe->fetch(std::string(asset.key));
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["status"], 200) << *got;
    EXPECT_EQ((*got)["type"], asset.content_type);
    EXPECT_EQ((*got)["length"], source->size());
    EXPECT_EQ((*got)["sha256"], sha256_hex(*source));
    // Headers reach the page (the origin shows it); a policy would too, and there is none.
    EXPECT_EQ((*got)["origin"], "webview://localhost");
    EXPECT_TRUE((*got)["csp"].is_null()) << (*got)["csp"];
  }
}

TEST_F(ShellWindow, OtherPathsReachTheirAssetOrThePage) {
  const std::string page = sha256_hex(*source_files::read_source("/index.html"));
  const std::string flag = sha256_hex(*source_files::read_source("/gb-flag.svg"));
  struct Case {
    const char* path;
    const std::string& sha256;
    std::string_view content_type;
  } cases[] = {
      {"/", page, "text/html"},
      {"/index.html/", page, "text/html"},
      {"/index", page, "text/html"},
      {"/gb%2Dflag.svg", flag, "image/svg+xml"},
      {"/gb-flag.svg?v=2#top", flag, "image/svg+xml"},
      {"/App.js", page, "text/html"},
      {"/favicon.ico", page, "text/html"},
      {"/fonts/", page, "text/html"},
      {"/no/such/file.css", page, "text/html"},
  };
  for (const Case& request : cases) {
    SCOPED_TRACE(request.path);
    auto got = probe->fetch(request.path);
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["status"], 200) << *got;
    EXPECT_EQ((*got)["sha256"], request.sha256);
    EXPECT_EQ((*got)["type"], request.content_type);
    EXPECT_TRUE((*got)["csp"].is_null()) << (*got)["csp"];
  }
}

}  // namespace
