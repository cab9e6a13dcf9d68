/*
 * Starts real programs, mostly small shell scripts, to check how os::run_process,
 * os::start_detached and os::find_program behave. For run_process the captured output is the
 * evidence; a detached program has no pipe back for its output, so it leaves a marker file that
 * the test waits for. Signal settings, PATH and the current folder belong to the whole test
 * process, so tests that change them put them back.
 */
#include "os/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

#include "test_support.h"

namespace fs = std::filesystem;
using os_test::TempDir;
using os_test::write_file;

namespace {

// Returns void because ASSERT_EQ requires it; a failure there ends this helper, not the test that
// called it.
void write_script(const fs::path& path, const std::string& body, mode_t mode = 0755) {
  write_file(path, "#!/bin/sh\n" + body + "\n");
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Waits, bounded, until `path` holds a line ending in "\n".
std::string wait_for_line(const fs::path& path) {
  // The steady clock keeps the 20 second limit independent of changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = read_file(path);
    // A file that does not exist yet reads as empty, so both that and a half-written line mean
    // another round.
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

// `status` holds the "SigBlk:" and "SigIgn:" lines of /proc/PID/status. Signals the C library
// keeps for itself (32 and 33 in glibc) are its own business.
void expect_default_signals(const std::string& status) {
  unsigned long long blocked = 1, ignored = 1;
  // Both values are hexadecimal masks in which signal n is bit n - 1: an ignored SIGPIPE (13)
  // would show as 1000. The format relies on SigBlk standing before SigIgn.
  ASSERT_EQ(sscanf(status.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2)
      << status;
  const unsigned long long ordinary = (1ull << 31) - 1;  // signals 1 to 31
  EXPECT_EQ(blocked & ordinary, 0u) << status;
  EXPECT_EQ(ignored & ordinary, 0u) << status;
}

os::ProcessOutput run_sh(const std::string& command) {
  // The first argument is the program's own name, argv[0], since run_process adds none itself.
  auto output = os::run_process("/bin/sh", {"sh", "-c", command});
  EXPECT_TRUE(output) << output.error();
  // If the start failed there is no output to take; the exit code -1 then matches none that the
  // tests expect.
  return output ? *output : os::ProcessOutput{-1, "", ""};
}

TEST(RunProcess, CapturesBothStreamsAndTheExitCode) {
  const auto output = run_sh("printf out; printf 'err\\n' >&2; printf more; exit 3");
  EXPECT_EQ(output.exit_code, 3);
  EXPECT_EQ(output.out, "outmore");
  EXPECT_EQ(output.err, "err\n");
}

// Both amounts are far above what a pipe holds (64 KiB by default on Linux), so the child can
// finish only while both pipes are being emptied.
TEST(RunProcess, ReadsBothPipesTogether) {
  // Reading standard output to its end first would leave the child blocked on a full stderr.
  const auto output = run_sh("head -c 1000000 /dev/zero >&2; head -c 700000 /dev/zero");
  EXPECT_EQ(output.exit_code, 0);
  EXPECT_EQ(output.err.size(), 1000000u);
  EXPECT_EQ(output.out.size(), 700000u);
}

TEST(RunProcess, StandardInputIsEmpty) {
  // cat sees the end of its input at once because the child's standard input is /dev/null; with an
  // inherited terminal it would wait.
  const auto output = run_sh("cat; echo done");
  EXPECT_EQ(output.out, "done\n");
}

TEST(RunProcess, ChildSeesExactlyItsArgumentVector) {
  // In /proc the arguments are separated by NUL bytes, which tr turns into bars. The empty
  // argument thus shows as two bars in a row, and argv[0] is the given name, not /bin/sh.
  auto output = os::run_process(
      "/bin/sh", {"custom-name", "-c", "tr '\\0' '|' < /proc/$$/cmdline", "a b", "", "\"q\""});
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->out, "custom-name|-c|tr '\\0' '|' < /proc/$$/cmdline|a b||\"q\"|");
}

TEST(RunProcess, SignalEndIsReportedAsCode128PlusSignal) {
  // The shell kills itself with signal 9, so the code is 128 + 9 = 137.
  EXPECT_EQ(run_sh("kill -9 $$").exit_code, 128 + SIGKILL);
}

TEST(RunProcess, ChildStartsWithDefaultSignals) {
  // An ignored signal and the blocked mask both survive exec, so without the reset in run_process
  // the child would show SIGPIPE as ignored and SIGTERM as blocked.
  signal(SIGPIPE, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  // The reading process is the one started (exec), not a shell caught in the middle of a fork,
  // when shells block every signal for a moment.
  const auto output = run_sh("exec grep -E '^Sig(Ign|Blk)' /proc/self/status");
  // The test's own signal state is restored before the checks, so a failed one cannot leave it
  // changed for later tests.
  pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
  signal(SIGPIPE, SIG_DFL);
  expect_default_signals(output.out);
}

TEST(RunProcess, StartFailuresAreTheSystemsText) {
  TempDir dir;
  write_script(dir.path() / "not-executable", "exit 0", 0644);
  EXPECT_EQ(os::run_process(dir.path() / "absent", {"absent"}).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(os::run_process(dir.path() / "not-executable", {"x"}).error(),
            "Permission denied (os error 13)");
}

TEST(StartDetached, RunsInTheFolderWithoutArgumentsAndLeavesNoChild) {
  TempDir dir;
  fs::create_directory(dir.path() / "work");
  // The script writes under a temporary name and renames at the end, so "marker" appears only when
  // complete. Both names are relative, which puts the file in the working folder.
  write_script(dir.path() / "program",
               "{ pwd; echo \"$# $0\"; grep -E '^Sig(Ign|Blk)' /proc/self/status; } > marker.tmp\n"
               "mv marker.tmp marker");
  signal(SIGPIPE, SIG_IGN);
  const auto started = os::start_detached(dir.path() / "program", dir.path() / "work");
  signal(SIGPIPE, SIG_DFL);
  ASSERT_TRUE(started) << started.error();

  // The intermediate process is reaped and the program is not our child.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  // ECHILD means that no child is left at all; a zombie or a running child would have given
  // another result.
  EXPECT_EQ(errno, ECHILD);

  const std::string marker = wait_for_line(dir.path() / "work" / "marker");
  // The expected lines are the working folder, then "0" for no arguments and the path the program
  // was started by.
  const std::string head =
      (dir.path() / "work").string() + "\n0 " + (dir.path() / "program").string() + "\n";
  ASSERT_TRUE(marker.starts_with(head)) << marker;
  expect_default_signals(marker.substr(head.size()));
}

TEST(StartDetached, FailuresAreTheSystemsText) {
  TempDir dir;
  write_script(dir.path() / "program", "exit 0");
  write_script(dir.path() / "not-executable", "exit 0", 0644);
  struct Case {
    fs::path program, folder;
    const char* error;
  };
  // These errors arise in the grandchild, from chdir or execve, and reach the caller as a number
  // through the report pipe. A folder given as the program exists, but execve refuses it with
  // EACCES.
  for (const Case& c : {
           Case{dir.path() / "absent", dir.path(), "No such file or directory (os error 2)"},
           Case{dir.path() / "not-executable", dir.path(), "Permission denied (os error 13)"},
           Case{dir.path() / "program", dir.path() / "absent",
                "No such file or directory (os error 2)"},
           Case{dir.path(), dir.path(), "Permission denied (os error 13)"},
       }) {
    EXPECT_EQ(os::start_detached(c.program, c.folder).error(), c.error) << c.program;
  }
  // The intermediate child must be reaped on the failure path as well.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

class FindProgram : public testing::Test {
 protected:
  void SetUp() override {
    const char* path = getenv("PATH");
    // An unset PATH is kept apart from an empty one, so that TearDown can restore either exactly.
    saved_ = path ? std::optional<std::string>(path) : std::nullopt;
  }
  void TearDown() override {
    if (saved_)
      setenv("PATH", saved_->c_str(), 1);
    else
      unsetenv("PATH");
  }
  std::optional<std::string> saved_;
};

TEST_F(FindProgram, FirstAbsoluteFolderHoldingAFileWins) {
  TempDir dir;
  for (const char* folder : {"none", "has-folder", "first", "second"}) {
    fs::create_directory(dir.path() / folder);
  }
  fs::create_directory(dir.path() / "has-folder" / "tool");
  write_script(dir.path() / "first" / "tool", "exit 0");
  write_script(dir.path() / "second" / "tool", "exit 0");
  const std::string d = dir.path().string();
  // The entries are tried from left to right: the empty ones, "." and "first" are skipped as not
  // absolute, "none" holds no tool, and in "has-folder" the tool is a folder. "first/" wins before
  // "second" is reached, and its trailing slash is not doubled in the result.
  setenv(
      "PATH",
      (":.:first:" + d + "/none::" + d + "/has-folder:" + d + "/first/:" + d + "/second").c_str(),
      1);
  EXPECT_EQ(os::find_program("tool"), dir.path() / "first" / "tool");
}

TEST_F(FindProgram, RelativeEntriesAndTheCurrentFolderAreNeverSearched) {
  TempDir dir;
  write_script(dir.path() / "tool", "exit 0");
  const fs::path old_cwd = fs::current_path();
  // The tool now lies in the current folder, so a search that honoured "." or an empty entry would
  // find it.
  fs::current_path(dir.path());
  for (const char* path : {".", "", ":", "./", "tool-folder", ".:"}) {
    setenv("PATH", path, 1);
    EXPECT_FALSE(os::find_program("tool")) << '"' << path << '"';
  }
  unsetenv("PATH");
  EXPECT_FALSE(os::find_program("tool"));
  // The checks above are EXPECTs, which do not leave the test, so this line is reached even when
  // one fails.
  fs::current_path(old_cwd);
}

}  // namespace
