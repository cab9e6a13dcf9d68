// The example application in a real window: Xvfb with openbox, both started here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "harness.h"

namespace {

using harness::Clock;
using nlohmann::json;
using namespace std::chrono_literals;

using harness::Geometry;

class Example {
 public:
  Example(const harness::Display& display, const std::string& home,
          const std::vector<std::string>& args = {})
      : child_(with_program(args),
               {"DISPLAY=" + display.name(), "HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                "XDG_CACHE_HOME=" + home + "/cache", "XDG_CONFIG_HOME=" + home + "/config",
                "XDG_RUNTIME_DIR=" + home, "TMPDIR=" + home, "NO_AT_BRIDGE=1",
                "WEBKIT_DISABLE_COMPOSITING_MODE=1", "DBUS_SESSION_BUS_ADDRESS=disabled:"},
               true, -1, true) {}

  // The first line from now on that `wanted` accepts, within `limit`; every line read is kept.
  std::optional<json> await(const std::function<bool(const json&)>& wanted,
                            std::chrono::seconds limit = 30s) {
    return harness::await_line(child_, seen, wanted, limit);
  }
  std::optional<json> page(const std::string& what) {
    return await([&](const json& line) { return line.value("page", "") == what; });
  }
  std::optional<json> window_event(const std::string& kind) {
    return await([&](const json& line) { return line.value("window", "") == kind; });
  }
  std::optional<json> op(const std::string& name, const std::string& thread) {
    return await([&](const json& line) {
      return line.value("op", "") == name && line.value("thread", "") == thread;
    });
  }
  bool send(const std::string& line) { return child_.send(line); }
  std::optional<int> exit_code(std::chrono::seconds limit = 20s) {
    return child_.wait(Clock::now() + limit);
  }

  // Its next line of output as it is, JSON or not.
  std::optional<std::string> raw_line() { return child_.read_line(Clock::now() + 30s); }

  std::vector<json> seen;

 private:
  static std::vector<std::string> with_program(std::vector<std::string> args) {
    args.insert(args.begin(), WEBVIEW_EXAMPLE);
    return args;
  }
  harness::Child child_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "no X display with a window manager";
    ASSERT_FALSE(home.path().empty());
  }

  // The example's window, once the window manager shows it.
  std::string window_id() { return harness::find_window("^webview example$", display.env()); }

  Geometry geometry(const std::string& id) { return harness::window_geometry(id, display.env()); }

  std::string property(const std::string& id, const char* name) {
    return harness::capture({"xprop", "-id", id, name}, display.env());
  }

  harness::Display display;
  harness::TempDir home;
};

TEST_F(WindowTest, OpensAsConfigured) {
  Example app(display, home.path());
  ASSERT_TRUE(app.page("ready"));
  std::string id = window_id();
  ASSERT_FALSE(id.empty());
  Geometry at = geometry(id);
  EXPECT_EQ(at.width, 640);
  EXPECT_EQ(at.height, 480);
  // Centred on the 1280 × 1024 screen.
  EXPECT_EQ(at.x, (1280 - 640) / 2);
  EXPECT_EQ(at.y, (1024 - 480) / 2);
  // No frame: the toolkit asks for none and the window manager draws none.
  EXPECT_NE(property(id, "_MOTIF_WM_HINTS").find("= 0x2, 0x0"), std::string::npos)
      << property(id, "_MOTIF_WM_HINTS");
  EXPECT_NE(property(id, "_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0"), std::string::npos)
      << property(id, "_NET_FRAME_EXTENTS");
  EXPECT_NE(property(id, "WM_NORMAL_HINTS").find("minimum size: 400 by 300"), std::string::npos);
  // The context's default icon, pixel for pixel (ARGB: red, green, blue, white).
  EXPECT_NE(harness::capture({"xprop", "-id", id, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"},
                             display.env())
                .find("= 2, 2, 4294901760, 4278255360, 4278190335, 4294967295"),
            std::string::npos);
  // Transparent: a visual with an alpha channel.
  EXPECT_NE(harness::capture({"xwininfo", "-id", id}, display.env()).find("Depth: 32"),
            std::string::npos);
}

TEST_F(WindowTest, ResizesWithinTheMinimumSize) {
  Example app(display, home.path());
  ASSERT_TRUE(app.page("ready"));
  std::string id = window_id();
  ASSERT_FALSE(id.empty());
  harness::capture({"xdotool", "windowsize", id, "700", "500"}, display.env());
  auto grown = app.await([](const json& line) {
    return line.value("window", "") == "resized" && line.value("width", 0) == 700;
  });
  ASSERT_TRUE(grown);
  EXPECT_EQ((*grown)["height"], 500);
  EXPECT_EQ((*grown)["maximized"], false);
  harness::capture({"xdotool", "windowsize", id, "100", "100"}, display.env());
  auto shrunk = app.await([](const json& line) {
    return line.value("window", "") == "resized" && line.value("width", 0) != 700;
  });
  ASSERT_TRUE(shrunk);
  EXPECT_EQ((*shrunk)["width"], 400);
  EXPECT_EQ((*shrunk)["height"], 300);
  Geometry at = geometry(id);
  EXPECT_EQ(at.width, 400);
  EXPECT_EQ(at.height, 300);
}

TEST_F(WindowTest, RequestsFromEitherThreadTakeEffect) {
  Example app(display, home.path());
  ASSERT_TRUE(app.page("ready"));
  auto maximized_resize = [&](bool maximized) {
    return app.await([maximized](const json& line) {
      return line.value("window", "") == "resized" && line["maximized"] == maximized;
    });
  };
  struct Step {
    const char* thread;
    const char* op;
    bool maximized;
  } steps[] = {
      {"other", "maximize", true},
      {"loop", "unmaximize", false},
      {"loop", "maximize", true},
      {"other", "unmaximize", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.thread) + " " + step.op);
    ASSERT_TRUE(app.send(std::string(step.thread) + " " + step.op));
    auto done = app.op(step.op, step.thread);
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["ok"], true);
    auto resized = maximized_resize(step.maximized);
    ASSERT_TRUE(resized);
    EXPECT_EQ((*resized)["width"], step.maximized ? 1280 : 640);
    for (const char* thread : {"loop", "other"}) {
      ASSERT_TRUE(app.send(std::string(thread) + " is_maximized"));
      auto answer = app.op("is_maximized", thread);
      ASSERT_TRUE(answer);
      EXPECT_EQ((*answer)["maximized"], step.maximized) << thread;
    }
  }
  ASSERT_TRUE(app.send("other minimize"));
  ASSERT_TRUE(app.op("minimize", "other"));
  std::string id = window_id();
  auto deadline = Clock::now() + 10s;
  while (property(id, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") == std::string::npos &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_NE(property(id, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN"), std::string::npos);
}

TEST_F(WindowTest, StartDraggingMovesTheWindowWithThePointer) {
  Example app(display, home.path());
  ASSERT_TRUE(app.page("ready"));
  std::string id = window_id();
  ASSERT_FALSE(id.empty());
  // The first button held inside the window, as on a page's title bar; then the request, and
  // nudges until the window manager's move follows the pointer. A loaded machine can let the
  // window manager miss the start of a gesture, so a gesture that moved nothing is tried again.
  for (int gesture = 0; gesture < 3 && geometry(id).x == 320; ++gesture) {
    harness::capture({"xdotool", "mouseup", "1", "mousemove", "400", "300", "mousedown", "1"},
                     display.env());
    ASSERT_TRUE(app.send("other start_dragging"));
    auto done = app.op("start_dragging", "other");
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["ok"], true);
    auto deadline = Clock::now() + 5s;
    for (int step = 1; geometry(id).x == 320 && Clock::now() < deadline; ++step) {
      harness::capture({"xdotool", "mousemove", std::to_string(400 + 10 * step),
                        std::to_string(300 + 10 * step)},
                       display.env());
      std::this_thread::sleep_for(100ms);
    }
  }
  harness::capture({"xdotool", "mousemove", "500", "400"}, display.env());
  std::this_thread::sleep_for(200ms);
  harness::capture({"xdotool", "mouseup", "1"}, display.env());
  // Where the move began depends on when the window manager took over; along the pointer's
  // diagonal it went in any case.
  Geometry at = geometry(id);
  EXPECT_GT(at.x, 320);
  EXPECT_EQ(at.x - 320, at.y - 272);
  auto moved = app.await([&](const json& line) {
    return line.value("window", "") == "moved" && line.value("x", 0) == at.x;
  });
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)["y"], at.y);
}

TEST_F(WindowTest, CloseFromAHandlerWaitsForItsReturn) {
  Example app(display, home.path());
  ASSERT_TRUE(app.page("ready"));
  ASSERT_TRUE(app.send("loop close"));
  ASSERT_TRUE(app.window_event("destroyed"));
  std::vector<std::string> order;
  for (const json& line : app.seen) {
    if (line.contains("handler")) order.push_back("handler returned");
    if (line.value("op", "") == "close") order.push_back("close requested");
    if (line.contains("window") && line["window"] != "moved" && line["window"] != "resized") {
      order.push_back(line["window"]);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"close requested", "handler returned",
                                             "close_requested", "destroyed"}));
  // The last window gone, the loop ends and the process with it.
  EXPECT_EQ(app.exit_code(), 0);
}

TEST_F(WindowTest, HandlerCanHoldACloseBack) {
  Example app(display, home.path());
  ASSERT_TRUE(app.page("ready"));
  ASSERT_TRUE(app.send("hold on"));
  ASSERT_TRUE(app.send("other close"));
  auto held = app.window_event("close_requested");
  ASSERT_TRUE(held);
  EXPECT_EQ((*held)["held"], true);
  // Still there and answering.
  ASSERT_TRUE(app.send("other is_maximized"));
  auto answer = app.op("is_maximized", "other");
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["maximized"], false);
  ASSERT_TRUE(app.send("hold off"));
  ASSERT_TRUE(app.send("other close"));
  ASSERT_TRUE(app.window_event("destroyed"));
  EXPECT_EQ(app.exit_code(), 0);
}

TEST_F(WindowTest, ExitEndsTheProcessWithItsCode) {
  Example app(display, home.path());
  ASSERT_TRUE(app.page("ready"));
  ASSERT_TRUE(app.send("quit 3"));
  EXPECT_EQ(app.exit_code(), 3);
}

TEST_F(WindowTest, FailedSetupIsFatal) {
  Example app(display, home.path(), {"--fail-setup"});
  // The main thread's failure report: where it failed, then the message.
  std::optional<std::string> line;
  do {
    line = app.raw_line();
  } while (line && !line->starts_with("thread 'main' failed at "));
  ASSERT_TRUE(line);
  EXPECT_TRUE(std::regex_match(*line, std::regex("thread 'main' failed at .*/app\\.cpp:[0-9]+:")))
      << *line;
  EXPECT_EQ(app.raw_line(), "Failed to setup app: the example was asked to fail");
  EXPECT_EQ(app.exit_code(), 101);
}

TEST_F(WindowTest, PageInvokesCommandsAndReceivesEvents) {
  Example app(display, home.path());
  auto answer = [&](const char* what) {
    auto line = app.page(what);
    return line ? (*line)["value"] : json("no report");
  };
  // Answered from a blocking-pool thread.
  EXPECT_EQ(answer("greet"), json({{"ok", "hello, page"}}));
  EXPECT_EQ(answer("unknown"), json({{"error", "Command nope not found"}}));
  EXPECT_EQ(answer("acl"), json({{"error", "Command plugin:window|minimize not allowed by ACL"}}));
  EXPECT_EQ(answer("reject"), json({{"error", {{"code", 7}}}}));
  EXPECT_EQ(answer("save"), json({{"error", "Command plugin:dialog|save not allowed by ACL"}}));
  EXPECT_EQ(answer("alert"), true);  // the dialog plug-in's page script is in
  // A message without the bridge key is refused before any command runs.
  EXPECT_EQ(answer("forged"), json({{"ok", {{"ok", false}, {"error", "invalid bridge key"}}}}));
  EXPECT_EQ(answer("ready"), "linux");

  // An event the page stopped listening to reaches nobody; the next one still arrives.
  ASSERT_TRUE(app.send("emit gone 1"));
  ASSERT_TRUE(app.send(R"(emit ping {"n":[1,"two"]})"));
  auto event = app.page("event");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["value"]["event"], "ping");
  EXPECT_EQ((*event)["value"]["payload"], json({{"n", {1, "two"}}}));
  EXPECT_TRUE((*event)["value"]["id"].is_number_unsigned());
  for (const json& line : app.seen) EXPECT_NE(line.value("page", ""), "gone");

  ASSERT_TRUE(app.send("emit bad.name 1"));
  auto refused = app.await([](const json& line) { return line.contains("emitted"); });
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["error"], "invalid event name: bad.name");
}

// Waits until a window other than those of `known` (a new dialog) has the focus; gives its id.
std::string new_window_with_focus(const harness::Display& display,
                                  const std::vector<std::string>& known) {
  auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    std::string active = harness::capture({"xdotool", "getactivewindow"}, display.env());
    active = active.substr(0, active.find('\n'));
    if (!active.empty() && std::find(known.begin(), known.end(), active) == known.end()) {
      return active;
    }
    std::this_thread::sleep_for(100ms);
  }
  return "";
}

TEST_F(WindowTest, ConfirmAsksThroughTheDialogPlugin) {
  Example app(display, home.path());
  ASSERT_TRUE(app.page("ready"));
  std::string main_window = window_id();
  ASSERT_FALSE(main_window.empty());
  std::vector<std::string> known{main_window};
  for (auto [key, answer] : {std::pair{"Return", true}, std::pair{"Escape", false}}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(app.send(R"(emit ask "Proceed?")"));
    // The message box takes the focus over the window; then the key answers it.
    std::string dialog = new_window_with_focus(display, known);
    ASSERT_FALSE(dialog.empty());
    known.push_back(dialog);
    harness::capture({"xdotool", "key", key}, display.env());
    auto confirmed = app.page("confirm");
    ASSERT_TRUE(confirmed);
    EXPECT_EQ((*confirmed)["value"], answer);
  }
}

TEST_F(WindowTest, CancelledOpenDialogAnswersNull) {
  Example app(display, home.path());
  ASSERT_TRUE(app.page("ready"));
  std::string main_window = window_id();
  ASSERT_FALSE(main_window.empty());
  ASSERT_TRUE(app.send(R"(emit open "Pick a file")"));
  ASSERT_FALSE(new_window_with_focus(display, {main_window}).empty());
  EXPECT_FALSE(
      harness::capture({"xdotool", "search", "--name", "^Pick a file$"}, display.env()).empty());
  harness::capture({"xdotool", "key", "Escape"}, display.env());
  auto opened = app.page("opened");
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["value"], json({{"ok", nullptr}}));
}

// Whether the page still answers: each of `rounds` events it listens to comes back from it.
bool page_answers(Example& app, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    if (!app.send("emit ping " + std::to_string(round))) return false;
    auto echo = app.await([&](const json& line) {
      return line.value("page", "") == "event" && line["value"]["payload"] == round;
    });
    if (!echo) return false;
  }
  return true;
}

bool write_file(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  bool written = std::fputs(text.c_str(), file) >= 0;
  return std::fclose(file) == 0 && written;
}

TEST_F(WindowTest, DroppedFileReachesTheHandlersAndThePageStays) {
  Example app(display, home.path());
  ASSERT_TRUE(app.page("ready"));
  ASSERT_FALSE(window_id().empty());
  // A page of its own, which the web view would otherwise open in place of the application's.
  const std::string file = home.path() + "/dropped page #1.html";
  ASSERT_TRUE(write_file(file, "<!doctype html><title>replaced</title><p>replaced</p>"));
  harness::Child source({WEBVIEW_DRAG_SOURCE, "20", "20", file}, display.env(), true);
  ASSERT_EQ(source.read_line(Clock::now() + 20s), "ready");
  // Into the window (at 320, 272 on the screen) to 300, 200 of it. A loaded machine can let a
  // gesture go by before the drag has begun, so one that dropped nothing is tried again.
  std::optional<json> dropped;
  for (int gesture = 0; gesture < 3 && !dropped; ++gesture) {
    harness::drag_pointer(display.env(), 80, 60, 320 + 300, 272 + 200);
    dropped =
        app.await([](const json& line) { return line.value("window", "") == "dropped"; }, 10s);
  }
  ASSERT_TRUE(dropped) << json(app.seen);
  EXPECT_EQ((*dropped)["paths"], json::array({file}));
  EXPECT_EQ((*dropped)["x"], 300);
  EXPECT_EQ((*dropped)["y"], 200);
  // Entered with the file, then moved over: before the drop, and never a leave for it.
  std::vector<std::string> kinds;
  for (const json& line : app.seen) {
    const std::string kind = line.value("window", "");
    if (!kind.starts_with("drag") && kind != "dropped") continue;
    if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
    if (kind == "drag_entered") {
      EXPECT_EQ(line["paths"], json::array({file}));
    }
  }
  EXPECT_EQ(kinds.back(), "dropped");
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "drag_entered"), kinds.end());
  EXPECT_EQ(std::find(kinds.begin(), kinds.end(), "drag_left"), kinds.end());
  // The application's page is still there and answering; it never loaded again.
  EXPECT_TRUE(page_answers(app, 3));
  EXPECT_EQ(std::count_if(app.seen.begin(), app.seen.end(),
                          [](const json& line) { return line.value("page", "") == "ready"; }),
            1);
}

TEST_F(WindowTest, PageCannotLeaveTheApplicationsContent) {
  Example app(display, home.path());
  ASSERT_TRUE(app.page("ready"));
  const std::string file = home.path() + "/elsewhere.html";
  ASSERT_TRUE(write_file(file, "<!doctype html><p>elsewhere</p>"));
  for (const std::string& address :
       std::vector<std::string>{"about:blank", "http://127.0.0.1:9/", "file://" + file}) {
    SCOPED_TRACE(address);
    ASSERT_TRUE(app.send("emit go " + json(address).dump()));
    EXPECT_TRUE(page_answers(app, 5));
  }
  ASSERT_TRUE(app.send(R"(emit popup "webview://localhost/index.html")"));
  auto popup = app.page("popup");
  ASSERT_TRUE(popup);
  EXPECT_EQ((*popup)["value"], true) << "window.open gave a window";
  // Its own address it may load: the page starts again.
  ASSERT_TRUE(app.send(R"(emit go "webview://localhost/index.html?again")"));
  ASSERT_TRUE(app.page("ready"));
}

TEST_F(WindowTest, LocalStorageSurvivesARestart) {
  std::string stored;
  {
    Example first(display, home.path());
    auto before = first.page("storage");
    ASSERT_TRUE(before);
    EXPECT_TRUE((*before)["value"].is_null());
    auto written = first.page("stored");
    ASSERT_TRUE(written);
    stored = (*written)["value"];
    ASSERT_TRUE(first.page("ready"));
    ASSERT_TRUE(first.send("quit"));
    ASSERT_EQ(first.exit_code(), 0);
  }
  EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/data/org.example.webview"));
  Example second(display, home.path());
  auto after = second.page("storage");
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["value"], stored);
}

}  // namespace
