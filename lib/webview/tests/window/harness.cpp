/*
 * Runs programs as child processes and builds an X display for the window tests on top of them.
 * Child starts a program in its own process group, exchanges lines with it over pipes and stops it
 * when destroyed. The helper that collects a command's output uses Child, and the display, pointer
 * and window helpers use both. Waiting for output is bound by a deadline, so a silent program
 * leads to an empty result rather than a hang.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <thread>

extern char** environ;

namespace harness {
namespace {

// Clamped at 0 because poll takes a negative timeout as a wait without end.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool pipes,
             int inherit_fd, bool with_errors) {
  // Ours, with `env` replacing or adding entries by name.
  std::vector<std::string> environment;
  // "DISPLAY=:5" gives "DISPLAY"; the cut is at the first "=", so a value may contain more of
  // them.
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** at = environ; *at; ++at) {
    std::string entry = *at;
    bool replaced = false;
    for (const auto& extra : env) replaced = replaced || name_of(extra) == name_of(entry);
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> args, envp;
  // These pointers refer to the strings in `argv` and `environment`, which must stay unchanged
  // until the spawn.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  int input[2] = {-1, -1}, output[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The original descriptors close on exec and the child keeps just the duplicates on 0, 1 and
  // perhaps 2. If it also held the write end of its own input, it would not see the end when we
  // close ours.
  if (pipes && pipe2(input, O_CLOEXEC) == 0 && pipe2(output, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (with_errors) posix_spawn_file_actions_adddup2(&actions, output[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // Duplicating a descriptor onto itself in a spawn action clears its close-on-exec flag, so the
  // child keeps it under the same number.
  if (inherit_fd >= 0) posix_spawn_file_actions_adddup2(&actions, inherit_fd, inherit_fd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so that it and its children go together.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 stands for the child's own pid, which is why the destructor can signal the group as
  // -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  if (posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // Our copies of the child's ends must go: while we held the write end of its output, reading
  // would not come to an end after the child exits.
  if (input[0] >= 0) close(input[0]);
  if (output[1] >= 0) close(output[1]);
  // Without pipes both stay -1, which makes send return false and read_line return nothing.
  in_ = input[1];
  out_ = output[0];
}

Child::~Child() {
  // Once the status is known the process has been reaped and its pid may belong to another, so no
  // signal is sent.
  if (pid_ > 0 && !status_) {
    kill(-pid_, SIGTERM);
    if (!wait(Clock::now() + std::chrono::seconds(3))) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

bool Child::send(const std::string& line) {
  std::string text = line + "\n";
  // A partial write counts as failure too.
  return in_ >= 0 && write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::optional<std::string> Child::read_line(Clock::time_point deadline) {
  while (true) {
    // Text beyond the line stays buffered: after reading "a\nb\nc" the next two calls return "a"
    // and "b" without touching the pipe, and "c" waits for its newline.
    if (std::size_t end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    pollfd ready{out_, POLLIN, 0};
    if (out_ < 0 || poll(&ready, 1, remaining_ms(deadline)) <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<int> Child::wait(Clock::time_point deadline) {
  // A process can be reaped once, so the status is kept and later calls return it.
  while (!status_) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Death by signal follows the shell's convention: SIGTERM, number 15, gives 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // Checked after waitpid, so even a deadline already past allows one look.
    if (done < 0 || Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

std::optional<nlohmann::json> await_line(Child& child, std::vector<nlohmann::json>& seen,
                                         const std::function<bool(const nlohmann::json&)>& wanted,
                                         std::chrono::seconds limit) {
  // One deadline covers the whole search, so a stream of unwanted lines cannot extend it. Lines
  // that are not JSON are skipped; the others go into `seen`, the wanted one included.
  const auto deadline = Clock::now() + limit;
  while (auto line = child.read_line(deadline)) {
    nlohmann::json parsed = nlohmann::json::parse(*line, nullptr, false);
    if (parsed.is_discarded()) continue;
    seen.push_back(parsed);
    if (wanted(parsed)) return parsed;
  }
  return std::nullopt;
}

std::string capture(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  Child child(argv, env, true);
  if (!child.started()) return "";
  std::string text;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (auto line = child.read_line(deadline)) text += *line + "\n";
  // Lets the child end by itself, so that the destructor normally finds nothing to stop.
  child.wait(deadline);
  return text;
}

Display::Display() {
  // Servers starting side by side may race for a display number; another try settles it.
  for (int attempt = 0; attempt < 3 && name_.empty(); ++attempt) start();
}

void Display::start() {
  // The window manager is a client of the server, so it is stopped first.
  manager_.reset();
  server_.reset();
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  // The server is to inherit the write end alone.
  fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  // With -displayfd the server picks a free display number itself and writes it, with a newline,
  // to the given descriptor.
  server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipe_fds[1]),
                                           "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                  std::vector<std::string>{}, false, pipe_fds[1]);
  // With our copy closed, a server that dies ends the read at once instead of after the full 15
  // seconds.
  close(pipe_fds[1]);
  std::string number;
  auto deadline = Clock::now() + std::chrono::seconds(15);
  pollfd ready{pipe_fds[0], POLLIN, 0};
  // The number may arrive in pieces, so the newline marks it as complete: "1" and then "2\n" make
  // ":12".
  while (number.find('\n') == std::string::npos && poll(&ready, 1, remaining_ms(deadline)) > 0) {
    char chunk[32];
    ssize_t got = read(pipe_fds[0], chunk, sizeof chunk);
    if (got <= 0) break;
    number.append(chunk, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  if (number.find('\n') == std::string::npos) return;
  std::string display = ":" + number.substr(0, number.find('\n'));
  manager_.emplace(std::vector<std::string>{"openbox"},
                   std::vector<std::string>{"DISPLAY=" + display}, false);
  // The manager is in charge once it has announced itself on the root window.
  while (Clock::now() < deadline) {
    std::string check =
        capture({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {"DISPLAY=" + display});
    if (check.find("window id") != std::string::npos) {
      // Set on success alone; while it is empty the constructor tries again.
      name_ = display;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void drag_pointer(const std::vector<std::string>& display_env, int from_x, int from_y, int to_x,
                  int to_y) {
  auto move = [&](int x, int y) {
    capture({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, display_env);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  move(from_x, from_y);
  capture({"xdotool", "mousedown", "1"}, display_env);
  constexpr int kSteps = 20;
  for (int step = 1; step <= kSteps; ++step) {
    // Multiplying before dividing keeps the integer steps even: from 10 to 110, step 1 gives 15
    // and step 20 exactly 110.
    move(from_x + (to_x - from_x) * step / kSteps, from_y + (to_y - from_y) * step / kSteps);
  }
  // A last nudge at the target, so that it has taken the drag's position before the drop.
  move(to_x + 1, to_y + 1);
  move(to_x, to_y);
  capture({"xdotool", "mouseup", "1"}, display_env);
}

Geometry window_geometry(const std::string& id, const std::vector<std::string>& display_env) {
  std::string info = capture({"xwininfo", "-id", id}, display_env);
  auto number = [&](const char* label) {
    std::smatch match;
    std::regex pattern(std::string(label) + ":\\s+(-?\\d+)");
    // A label that is not found, as when the tool printed nothing, gives -1.
    return std::regex_search(info, match, pattern) ? std::stoi(match[1]) : -1;
  };
  return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
          number("Height")};
}

std::string find_window(const std::string& title_pattern,
                        const std::vector<std::string>& display_env) {
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    std::string ids = capture({"xdotool", "search", "--name", title_pattern}, display_env);
    // Several windows may match, one id a line; the first is taken.
    if (!ids.empty()) return ids.substr(0, ids.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

}  // namespace harness
