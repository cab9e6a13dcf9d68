// nelvo-setup itself failing to start, and failing to start a drag thread: each failure's report
// on standard error and exit code 101. The failures the machine gives no way to cause are made by
// the nelvo-faults library, preloaded.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "harness.h"
#include "user_environment.h"

namespace {

using harness::Clock;
using namespace std::chrono_literals;

struct Outcome {
  std::vector<std::string> lines;  // standard output and error together
  std::optional<int> exit_code;
};

// nelvo-setup with a home of its own, `env` (NAME=VALUE) replacing entries of the same name; `act`
// runs while it does.
Outcome run_setup(const harness::TempDir& home, const std::vector<std::string>& env,
                  const std::function<void(harness::Child&)>& act = {}) {
  const std::vector<std::string> environment = user_environment(home.path(), env);
  harness::Child setup({NELVO_SETUP}, environment, true, -1, true);
  if (act) act(setup);
  Outcome outcome;
  const auto deadline = Clock::now() + 60s;
  while (auto line = setup.read_line(deadline)) outcome.lines.push_back(*line);
  outcome.exit_code = setup.wait(Clock::now() + 10s);
  return outcome;
}

std::string preload_fault(const char* fault) {
  return std::string("NELVO_FAULT=") + fault;
}

// The lines from the first failure report on: "thread 'NAME' failed at FILE:LINE:" of a source
// file ending in `source`, then the message.
testing::AssertionResult reports(const Outcome& outcome, const std::string& thread,
                                 const std::string& source,
                                 const std::vector<std::string>& message) {
  const std::regex heading("thread '" + thread + "' failed at (.*):[1-9][0-9]*:");
  for (std::size_t i = 0; i < outcome.lines.size(); ++i) {
    std::smatch match;
    if (!std::regex_match(outcome.lines[i], match, heading)) continue;
    if (!match[1].str().ends_with(source)) {
      return testing::AssertionFailure() << "reported at " << match[1] << ", not " << source;
    }
    std::vector<std::string> rest(outcome.lines.begin() + static_cast<long>(i) + 1,
                                  outcome.lines.end());
    if (rest != message) {
      return testing::AssertionFailure() << "the message is " << testing::PrintToString(rest);
    }
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "no report of thread '" << thread << "' in " << testing::PrintToString(outcome.lines);
}

const std::string kWouldBlock = R"(Os { code: 11, message: "Resource temporarily unavailable" })";

TEST(StartUpFailure, EachIsReportedAndEndsWith101) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string thread, source;
    std::vector<std::string> message;
  } cases[] = {
      {"configuration thread not created",
       {"LD_PRELOAD=" NELVO_FAULTS, preload_fault("big-stack-thread"), "DISPLAY="},
       "main",
       "src/main/main.cpp",
       {"unable to create thread with 8MiB stack: " + kWouldBlock}},
      {"configuration thread out of memory",
       {"LD_PRELOAD=" NELVO_FAULTS, preload_fault("gen-context-memory"), "DISPLAY="},
       "gen-context",
       "src/main/main.cpp",
       {"std::bad_alloc", "the generated application context failed to be created"}},
      {"no display",
       {"DISPLAY="},
       "main",
       "src/main/main.cpp",
       {"error while running nelvo setup: failed to initialise GTK: cannot open the display"}},
  };
  harness::TempDir home;
  for (const Case& failure : cases) {
    SCOPED_TRACE(failure.name);
    Outcome outcome = run_setup(home, failure.env);
    EXPECT_TRUE(reports(outcome, failure.thread, failure.source, failure.message));
    EXPECT_EQ(outcome.exit_code, 101);
  }
}

class WindowFailure : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(display.ready()) << "no X display with a window manager"; }
  harness::Display display;
  harness::TempDir home;
};

TEST_F(WindowFailure, WindowThatCannotBeCreatedFailsTheSetUp) {
  // Without a data folder the web view has nowhere to keep its storage.
  Outcome outcome = run_setup(home, {"DISPLAY=" + display.name(), "HOME=", "XDG_DATA_HOME="});
  EXPECT_TRUE(reports(outcome, "main", "lib/webview/src/core/app.cpp",
                      {"Failed to setup app: no data folder: neither XDG_DATA_HOME nor HOME is "
                       "set"}));
  EXPECT_EQ(outcome.exit_code, 101);
}

TEST_F(WindowFailure, DragThreadThatCannotBeStartedIsFatal) {
  Outcome outcome = run_setup(
      home,
      {"DISPLAY=" + display.name(), "LD_PRELOAD=" NELVO_FAULTS, preload_fault("plain-thread")},
      [&](harness::Child& setup) {
        std::string id;
        for (auto deadline = Clock::now() + 30s; id.empty() && Clock::now() < deadline;) {
          id = harness::capture({"xdotool", "search", "--name", "^nelvo setup$"}, display.env());
          std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(id.empty()) << "no window";
        // Pressing the page's title bar and moving asks for a drag; the page may not listen
        // yet at first, so the gesture is made again until the program ends.
        for (auto deadline = Clock::now() + 30s;
             !setup.wait(Clock::now() + 500ms) && Clock::now() < deadline;) {
          harness::capture({"xdotool", "mousemove", "470", "220", "mousedown", "1", "mousemove",
                            "480", "225", "mousemove", "490", "230", "mouseup", "1"},
                           display.env());
        }
      });
  EXPECT_TRUE(reports(outcome, "main", "src/main/commands.cpp",
                      {"failed to spawn thread: " + kWouldBlock}));
  EXPECT_EQ(outcome.exit_code, 101);
}

}  // namespace
