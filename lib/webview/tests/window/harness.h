#pragma once
// What the window tests run: child processes with pipes, a private X display with a window
// manager, and the example application with its line protocol. Every wait is bounded.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testkit/temp_dir.h"

namespace harness {

using Clock = std::chrono::steady_clock;

// A child process; killed and reaped when the handle goes.
class Child {
 public:
  // Starts `argv` with `env` (NAME=VALUE) replacing or adding to ours. With `pipes`, its
  // standard input and output are ours to write and read (its error stream too, with
  // `with_errors`); otherwise they are /dev/null. `inherit_fd` stays open in the child.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool pipes,
        int inherit_fd = -1, bool with_errors = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  bool send(const std::string& line);
  // The next line of its output, or nothing at the deadline or at the end of the output.
  std::optional<std::string> read_line(Clock::time_point deadline);
  // Its exit code, waiting until the deadline; nothing when it is still running.
  std::optional<int> wait(Clock::time_point deadline);

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
  std::optional<int> status_;
};

// Reads `child`'s output lines until one parses as JSON and `wanted` accepts it, or `limit` has
// passed; every JSON line read is appended to `seen`.
std::optional<nlohmann::json> await_line(Child& child, std::vector<nlohmann::json>& seen,
                                         const std::function<bool(const nlohmann::json&)>& wanted,
                                         std::chrono::seconds limit);

// Runs a short command and gives its standard output (empty when it failed to start or exceeded
// ten seconds).
std::string capture(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// Presses the first button at (from_x, from_y) of the screen, moves to (to_x, to_y) in small
// steps, as a hand would, so that a drag-and-drop sees every stage, and lets go there.
void drag_pointer(const std::vector<std::string>& display_env, int from_x, int from_y, int to_x,
                  int to_y);

// A window's place and size on the screen as xwininfo gives them; -1 for what it did not say.
struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
};

// The window `id`'s geometry on the display of `display_env`.
Geometry window_geometry(const std::string& id, const std::vector<std::string>& display_env);

// The first window whose title matches `title_pattern` (xdotool's regular expression), once the
// window manager shows it; empty after twenty seconds without one.
std::string find_window(const std::string& title_pattern,
                        const std::vector<std::string>& display_env);

// Xvfb on a free display with openbox managing it.
class Display {
 public:
  Display();
  bool ready() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  std::vector<std::string> env() const { return {"DISPLAY=" + name_}; }

 private:
  void start();
  std::optional<Child> server_;
  std::optional<Child> manager_;
  std::string name_;
};

// A private folder removed at the end.
// A temporary folder named as a string, which the window suites build their paths from.
class TempDir {
 public:
  TempDir() : dir_("webview-test"), path_(dir_.path().string()) {}
  const std::string& path() const { return path_; }

 private:
  testkit::TempDir dir_;
  std::string path_;
};

}  // namespace harness
