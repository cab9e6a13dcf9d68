#include "os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "os/error.h"
#include "os/fd.h"
#include "os/fs.h"

extern char** environ;

namespace os {
namespace {

// A child that is reaped when its owner goes; one never waited for is killed first, so an
// error path cannot leave it running or a zombie behind.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    (void)wait();
  }

  // The raw wait status, or -1 with errno set.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

struct SpawnActions {
  SpawnActions() { ::posix_spawn_file_actions_init(&value); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&value); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t value;
};

struct SpawnAttributes {
  SpawnAttributes() { ::posix_spawnattr_init(&value); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&value); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t value;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Moves `fd` above the standard descriptors, so that putting a child's 0, 1 and 2 in place can
// never close it first; keeps close-on-exec.
int above_stdio(UniqueFd& fd) {
  if (fd.get() > STDERR_FILENO) return 0;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return errno;
  fd.reset(moved);
  return 0;
}

status::Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return system_error(errno);
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  if (const int error = above_stdio(pipe.read)) return system_error(error);
  if (const int error = above_stdio(pipe.write)) return system_error(error);
  return pipe;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Reads both pipes as data arrives on either, until both are at their end; 0 or an errno value.
int drain(UniqueFd& out, UniqueFd& err, ProcessOutput& output) {
  UniqueFd* fds[2] = {&out, &err};
  std::string* sinks[2] = {&output.out, &output.err};
  pollfd polls[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
  char buffer[65536];
  while (out || err) {
    if (::poll(polls, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (int i = 0; i < 2; ++i) {
      if (polls[i].fd < 0 || polls[i].revents == 0) continue;
      const ssize_t n = ::read(polls[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0) {
        fds[i]->reset();
        polls[i].fd = -1;  // poll() skips it from now on
      } else if (errno != EINTR && errno != EAGAIN) {
        return errno;
      }
    }
  }
  return 0;
}

// In a forked child: the error number for the parent, then the end. Async-signal-safe.
[[noreturn]] void report_and_exit(int fd, int code) {
  (void)!::write(fd, &code, sizeof code);
  ::_exit(127);
}

// In a forked child: the signal state a freshly started program expects. Async-signal-safe.
void reset_signals() {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &standard, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

status::Result<ProcessOutput> run_process(const Path& program,
                                          const std::vector<std::string>& args) {
  auto out = make_pipe();
  if (!out) return std::move(out).take_error();
  auto err = make_pipe();
  if (!err) return std::move(err).take_error();

  SpawnActions actions;
  ::posix_spawn_file_actions_addopen(&actions.value, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions.value, out->write.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions.value, err->write.get(), STDERR_FILENO);
  SpawnAttributes attributes;
  sigset_t all, none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attributes.value, &all);
  ::posix_spawnattr_setsigmask(&attributes.value, &none);
  ::posix_spawnattr_setflags(&attributes.value, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), &actions.value, &attributes.value, argv.data(), environ);
  if (spawned != 0) return system_error(spawned);
  ChildProcess child(pid);
  // Only the child may hold the write ends, or the reads below would never see their end.
  out->write.reset();
  err->write.reset();

  ProcessOutput output;
  if (const int error = drain(out->read, err->read, output)) return system_error(error);
  const int status = child.wait();
  if (status < 0) return system_error(errno);
  output.exit_code = exit_code_of(status);
  return output;
}

status::Status start_detached(const Path& program, const Path& working_folder) {
  // Everything the children need is made before fork(): after it, only async-signal-safe calls.
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const char* folder = working_folder.c_str();
  auto report = make_pipe();
  if (!report) return std::move(report).take_error();
  const int report_fd = report->write.get();

  // The intermediate child starts the program and ends at once; the program, left without a
  // parent, is adopted and reaped by init (or the nearest subreaper), never our zombie.
  const pid_t pid = ::fork();
  if (pid < 0) return system_error(errno);
  if (pid == 0) {
    const pid_t grandchild = ::fork();
    if (grandchild < 0) report_and_exit(report_fd, errno);
    if (grandchild > 0) ::_exit(0);
    reset_signals();
    if (::chdir(folder) != 0) report_and_exit(report_fd, errno);
    ::execve(argv[0], argv, environ);
    report_and_exit(report_fd, errno);
  }
  ChildProcess intermediate(pid);
  report->write.reset();
  if (intermediate.wait() < 0) return system_error(errno);

  // The pipe closes on exec: no bytes means the program runs.
  int code = 0;
  ssize_t n;
  while ((n = ::read(report->read.get(), &code, sizeof code)) < 0 && errno == EINTR) {
  }
  if (n == sizeof code) return system_error(code);
  if (n < 0) return system_error(errno);
  return {};
}

std::optional<Path> find_program(std::string_view name) {
  const char* value = std::getenv("PATH");
  if (value == nullptr) return std::nullopt;
  std::string_view rest = value;
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      Path candidate = join(Path(folder), name);
      if (os::is_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace os
