// Whole-job benchmark: nelvo-job against the shell pipelines
//   curl -o archive && unzip -q archive -d tmp && cp -r tmp/. dest && start the program
//   curl -o archive && bsdtar -xf archive -C tmp && cp -r tmp/. dest && start the program
// on one payload of about 160 MiB (64 binaries of 2 MiB, 6,000 small text files, one program
// file), archived with deflate and served by nginx over HTTPS on 127.0.0.1. nelvo-job runs with
// and without its 600 ms closing pause; the runs alternate within each round, each into fresh
// folders after a sync. The figures are the median wall time over the rounds, the median time
// until the installed program has started (where the user's wait ends; the program writes the
// clock's time), and the largest peak RSS (the largest of the process and its children, from GNU
// time). The goal: nelvo-job's time to the started program at most 0.8 x the faster pipeline's.
// Exits 0 whether or not this run met it.
//
//   nelvo_bench_job [WORK_FOLDER] [ROUNDS]   (default: $TMPDIR/nelvo-bench-job, 5 rounds)
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "payload.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zip::testing::EntrySpec;

constexpr double kGoalRatio = 0.8;

// A loopback port that was free a moment ago.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Run {
  bool ok = false;
  double seconds = 0;
  long peak_rss_kib = 0;
};

// Runs `args` with `env` to its end, standard output into `out`, standard error to /dev/null.
struct Spawned {
  bool ok = false;
  double seconds = 0;
};
Spawned spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const fs::path& out) {
  std::vector<char*> argv, envp;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return {};
  const auto end = std::chrono::steady_clock::now();
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0,
          std::chrono::duration<double>(end - start).count()};
}

// `spawn` under GNU time for the peak RSS: the kernel would charge a child started from this
// process with this process's own payload-sized peak when the child executes its program.
Run run(const std::vector<std::string>& command, const std::vector<std::string>& env,
        const fs::path& out) {
  const fs::path rss_file = out.string() + ".rss";
  std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", rss_file.string()};
  args.insert(args.end(), command.begin(), command.end());
  const Spawned spawned = spawn(args, env, out);
  return {spawned.ok, spawned.seconds, std::atol(read_file(rss_file).c_str())};
}

// One function of https-host.sh with `args`, through bash; its output goes to `log`.
bool host_command(const std::vector<std::string>& call, const fs::path& log) {
  std::vector<std::string> args = {"bash", "-c", "source \"$0\" && \"$@\" 2>&1",
                                   NELVO_HTTPS_HOST_LIB};
  args.insert(args.end(), call.begin(), call.end());
  return spawn(args, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, log).ok;
}

// nginx serving `root` over HTTPS on 127.0.0.1:`port` for as long as this object lives.
class HttpsHost {
 public:
  HttpsHost(fs::path tls, const fs::path& root, int port, fs::path log)
      : tls_(std::move(tls)), log_(std::move(log)) {
    started_ = host_command({"make_throwaway_ca", tls_.string()}, log_) &&
               host_command(
                   {"start_https_host", tls_.string(), root.string(), std::to_string(port)}, log_);
  }
  ~HttpsHost() { host_command({"stop_https_host", tls_.string()}, log_); }
  HttpsHost(const HttpsHost&) = delete;
  HttpsHost& operator=(const HttpsHost&) = delete;
  bool started() const { return started_; }

 private:
  fs::path tls_, log_;
  bool started_ = false;
};

struct Contender {
  std::string name;
  std::vector<std::string> command;
  // Whether the run's output shows that it did the whole install.
  bool (*succeeded)(const std::string& out, const fs::path& home);
  // Where the installed program, once started, writes the time.
  fs::path (*started_file)(const fs::path& home);
  bool is_peer = false;
  std::vector<double> times;
  std::vector<double> started_times;
  long peak_rss_kib = 0;
  bool failed = false;
};

// The payload's last binary, under the folder it was installed or copied into.
fs::path last_binary(const fs::path& folder) {
  return folder / "bin" / ("module" + std::to_string(bench::kBinaries - 1) + ".dll");
}

bool job_succeeded(const std::string& out, const fs::path& home) {
  return out.ends_with("{\"result\":\"ok\"}\n") &&
         fs::is_regular_file(last_binary(home / "appdata" / "nelvo")) &&
         fs::is_regular_file(home / "desktop" / "nelvo.lnk");
}

bool pipeline_succeeded(const std::string&, const fs::path& home) {
  return fs::is_regular_file(last_binary(home / "pipe" / "dest" / "nelvo"));
}

fs::path job_started_file(const fs::path& home) {
  return home / "appdata" / "nelvo" / "started";
}

fs::path pipeline_started_file(const fs::path& home) {
  return home / "pipe" / "dest" / "nelvo" / "started";
}

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The program's time from `file`, once it is written: the job does not wait for the program it
// starts, so the mark may come a moment after the job's end.
std::optional<std::int64_t> started_ns(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = read_file(file);
    if (text.ends_with("\n")) return std::atoll(text.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

// The fresh folders a run installs into.
void reset(const fs::path& home) {
  for (const char* folder : {"tmp", "appdata", "desktop", "pipe"}) {
    fs::remove_all(home / folder);
    fs::create_directories(home / folder);
  }
}

// `rounds` rounds of every contender, alternating: each round starts with the next one.
void measure(std::vector<Contender>& contenders, int rounds, const std::vector<std::string>& env,
             const fs::path& home, const fs::path& out) {
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      Contender& c = contenders[(k + static_cast<std::size_t>(round)) % contenders.size()];
      if (c.failed) continue;
      reset(home);
      sync();  // no write-back of the previous run inside this one
      const std::int64_t start = now_ns();
      const Run result = run(c.command, env, out);
      const std::string output = read_file(out);
      const auto started = started_ns(c.started_file(home));
      if (!result.ok || !c.succeeded(output, home) || !started) {
        std::fprintf(stderr, "%s failed:\n%s\n", c.name.c_str(), output.c_str());
        c.failed = true;
        continue;
      }
      c.times.push_back(result.seconds);
      c.started_times.push_back(static_cast<double>(*started - start) / 1e9);
      c.peak_rss_kib = std::max(c.peak_rss_kib, result.peak_rss_kib);
    }
  }
}

// "median (fastest, slowest)" of `times`.
std::string spread(const std::vector<double>& times) {
  const auto [low, high] = std::minmax_element(times.begin(), times.end());
  char text[64];
  std::snprintf(text, sizeof text, "%6.3f s (%.3f, %.3f)", bench::median(times), *low, *high);
  return text;
}

void report(const std::vector<Contender>& contenders, int rounds) {
  std::printf(
      "\n%d rounds: median (fastest, slowest) of the time to the started program and of "
      "the whole run; largest peak RSS\n",
      rounds);
  const Contender* fastest_peer = nullptr;
  for (const Contender& c : contenders) {
    if (c.failed) {
      std::printf("  %-20s failed\n", c.name.c_str());
      continue;
    }
    std::printf("  %-20s started %s  whole %s  peak RSS %6.1f MiB\n", c.name.c_str(),
                spread(c.started_times).c_str(), spread(c.times).c_str(), c.peak_rss_kib / 1024.0);
    if (c.is_peer && (!fastest_peer || bench::median(c.started_times) <
                                           bench::median(fastest_peer->started_times))) {
      fastest_peer = &c;
    }
  }
  std::printf(
      "\ngoal: nelvo-job's time to the started program at most %.2f x the fastest peer "
      "pipeline's\n",
      kGoalRatio);
  if (!fastest_peer) {
    std::printf("  NOT met: no peer pipeline ran\n");
    return;
  }
  const double peer_started = bench::median(fastest_peer->started_times);
  const double peer_whole = bench::median(fastest_peer->times);
  std::printf("  fastest peer: %s\n", fastest_peer->name.c_str());
  for (const Contender& c : contenders) {
    if (c.is_peer) continue;
    if (c.failed) {
      std::printf("  %-20s failed: NOT met\n", c.name.c_str());
      continue;
    }
    const double ratio = bench::median(c.started_times) / peer_started;
    std::printf("  %-20s started %4.2f x, whole run %4.2f x the peer's: %s\n", c.name.c_str(),
                ratio, bench::median(c.times) / peer_whole,
                ratio <= kGoalRatio ? "met" : "NOT met");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work =
      fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "nelvo-bench-job");
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const fs::path site = work / "site", home = work / "home", tls = work / "tls";
  // An nginx that an interrupted run left behind goes before its pid file does.
  host_command({"stop_https_host", tls.string()}, "/dev/null");
  fs::remove_all(work);
  fs::create_directories(site);

  std::printf("making the payload and its archive in %s ...\n", work.c_str());
  std::size_t payload_size = 0, files = 0;
  {
    // One top-level folder, as the real payload comes; the program only writes the time it
    // started.
    std::vector<EntrySpec> entries = bench::payload_entries("nelvo/");
    entries.insert(entries.begin(), {.name = "nelvo/nelvo.exe",
                                     .data = "#!/bin/sh\ndate +%s%N > started\n",
                                     .unix_mode = 0100755});
    files = entries.size();
    for (const auto& entry : entries) payload_size += entry.data.size();
    const std::string bytes = bench::payload_archive(std::move(entries), 8);
    std::ofstream(site / "nelvo.zip", std::ios::binary).write(bytes.data(), bytes.size());
  }
  std::printf("payload: %zu files, %.1f MiB; archive (deflate) %.1f MiB\n", files,
              payload_size / 1048576.0, fs::file_size(site / "nelvo.zip") / 1048576.0);

  const int port = free_port();
  const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/nelvo.zip";
  const std::string ca = (tls / "ca.pem").string();
  const char* path = std::getenv("PATH");
  const std::vector<std::string> env = {
      "PATH=" + std::string(NELVO_STANDIN_BIN_DIR) + ":" + (path ? path : "/usr/bin:/bin"),
      "HOME=" + home.string(),
      "TMPDIR=" + (home / "tmp").string(),
      "APPDATA=" + (home / "appdata").string(),
      "XDG_DESKTOP_DIR=" + (home / "desktop").string(),
  };
  const std::string pipe = (home / "pipe").string();
  // The pipelines end by starting the program from its folder, as the job does.
  auto pipeline = [&](const char* name, const std::string& unpack) {
    return Contender{
        .name = name,
        .command = {"sh", "-c",
                    "curl -sS --fail --cacert \"$1\" -o \"$2/archive\" \"$3\" && " + unpack +
                        " && cp -r \"$2/tmp/.\" \"$2/dest\" && "
                        "cd \"$2/dest/nelvo\" && ./nelvo.exe",
                    "sh", ca, pipe, address},
        .succeeded = pipeline_succeeded,
        .started_file = pipeline_started_file,
        .is_peer = true};
  };
  std::vector<Contender> contenders = {
      {.name = "nelvo-job",
       .command = {NELVO_JOB_PROGRAM, address, "--extra-root", ca},
       .succeeded = job_succeeded,
       .started_file = job_started_file},
      {.name = "nelvo-job, no pause",
       .command = {NELVO_JOB_PROGRAM, address, "--extra-root", ca, "--no-closing-pause"},
       .succeeded = job_succeeded,
       .started_file = job_started_file},
      pipeline("curl+unzip+cp", "unzip -q \"$2/archive\" -d \"$2/tmp\""),
      pipeline("curl+bsdtar+cp", "mkdir \"$2/tmp\" && bsdtar -xf \"$2/archive\" -C \"$2/tmp\""),
  };
  {
    const fs::path log = work / "host.log";
    HttpsHost host(tls, site, port, log);
    if (!host.started()) {
      std::fprintf(stderr, "nginx did not start; see %s\n", log.c_str());
      return 1;
    }
    measure(contenders, rounds, env, home, work / "run.out");
  }
  report(contenders, rounds);
  // The payload and its copies go; the certificates and the host's log stay.
  fs::remove_all(site);
  fs::remove_all(home);
  return 0;
}
