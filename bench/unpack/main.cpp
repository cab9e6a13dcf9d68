// Unpack benchmark: nelvo-unpack against unzip -q, 7z x and bsdtar -xf on two payloads: a mixed
// one of about 160 MiB (64 binaries of 2 MiB, 6,000 small text files), archived with deflate, zstd
// and xz, and one of large binaries of about 400 MiB (32 binaries of 12 MiB, 100 pages of
// documentation), archived with deflate and zstd.
// The tools run alternately, each into a fresh folder; the figures are the median and the best
// wall time over the rounds, their ratios to the fastest peer's, and the largest peak RSS (from
// /usr/bin/time, whose own small process is the tool's parent: a child of this large process would
// inherit its memory figure). The goals, checked for deflate on each payload: a median of at most
// 0.7 x bsdtar's, and a peak RSS of at most the archive's size + 16 MiB. Exits 0 either way.
//
//   nelvo_bench_unpack [WORK_FOLDER] [ROUNDS]
// The archives stay in WORK_FOLDER and are reused by the next run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "payload.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zip::testing::EntrySpec;

struct Tool {
  std::string name;
  // The command line with "{a}" for the archive and "{d}" for the output folder.
  std::vector<std::string> command;
};

struct Run {
  bool ok = false;
  double seconds = 0;
  long peak_rss_kib = 0;
};

Run run(const Tool& tool, const fs::path& archive, const fs::path& folder,
        const fs::path& rss_file) {
  std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", rss_file.string()};
  for (std::string arg : tool.command) {
    for (auto [key, value] : {std::pair{"{a}", archive.string()}, {"{d}", folder.string()}}) {
      if (auto at = arg.find(key); at != std::string::npos) arg.replace(at, 3, value);
    }
    args.push_back(arg);
  }
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return {};
  const auto end = std::chrono::steady_clock::now();
  long rss_kib = 0;
  std::ifstream(rss_file) >> rss_kib;
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0,
          std::chrono::duration<double>(end - start).count(), rss_kib};
}

double best(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

constexpr double kGoalRatioToBsdtar = 0.7;
constexpr double kGoalRssOverArchiveMib = 16;

const char* verdict(bool met) {
  return met ? "met" : "NOT met";
}

struct Payload {
  const char* label;
  std::vector<EntrySpec> (*entries)();
  std::vector<std::pair<const char*, std::uint16_t>> methods;
};

// The archive of `payload` with `method` in the work folder, written on its first use.
fs::path archive_of(const Payload& payload, const char* method_label, std::uint16_t method,
                    const fs::path& work, std::vector<EntrySpec>& entries) {
  const fs::path path = work / (std::string(payload.label) + "-" + method_label + ".zip");
  if (fs::exists(path)) return path;
  if (entries.empty()) {
    std::printf("making the %s payload in memory ...\n", payload.label);
    entries = payload.entries();
    std::size_t size = 0;
    for (const auto& entry : entries) size += entry.data.size();
    std::printf("payload: %zu files, %.1f MiB\n", entries.size(), size / 1048576.0);
  }
  std::printf("writing %s ...\n", path.c_str());
  const std::string bytes = bench::payload_archive(entries, method);
  std::ofstream(path.string() + ".part", std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  fs::rename(path.string() + ".part", path);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "nelvo-bench";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  fs::create_directories(work);

  const std::vector<Tool> tools = {
      {"nelvo-unpack", {NELVO_UNPACK_PROGRAM, "{a}", "{d}"}},
      {"unzip -q", {"unzip", "-q", "{a}", "-d", "{d}"}},
      {"7z x", {"7z", "x", "-y", "-bd", "-o{d}", "{a}"}},
      {"bsdtar -xf", {"bsdtar", "-xf", "{a}", "-C", "{d}"}},
  };
  constexpr std::size_t kBsdtar = 3;
  const Payload payloads[] = {
      {"payload",
       [] { return bench::payload_entries(""); },
       {{"deflate", 8}, {"zstd", 93}, {"xz", 95}}},
      {"large-binaries", bench::large_binary_entries, {{"deflate", 8}, {"zstd", 93}}},
  };
  std::vector<std::string> goals;

  for (const Payload& payload : payloads) {
    std::vector<EntrySpec> entries;
    for (const auto& [label, method] : payload.methods) {
      const fs::path archive_path = archive_of(payload, label, method, work, entries);
      const double archive_mib = fs::file_size(archive_path) / 1048576.0;

      std::vector<std::vector<double>> times(tools.size());
      std::vector<long> peak(tools.size(), 0);
      std::vector<bool> works(tools.size(), true);
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < tools.size(); ++k) {
          // Alternate: each round starts with the next tool.
          const std::size_t t = (k + static_cast<std::size_t>(round)) % tools.size();
          if (!works[t]) continue;
          const fs::path out = work / "out";
          fs::remove_all(out);
          fs::create_directories(out);
          const Run result = run(tools[t], archive_path, out, work / "rss.txt");
          if (!result.ok) {
            works[t] = false;
            continue;
          }
          times[t].push_back(result.seconds);
          peak[t] = std::max(peak[t], result.peak_rss_kib);
        }
      }
      fs::remove_all(work / "out");
      fs::remove(work / "rss.txt");

      std::optional<double> fastest_median, fastest_best;
      for (std::size_t t = 1; t < tools.size(); ++t) {
        if (!works[t]) continue;
        fastest_median = std::min(fastest_median.value_or(1e9), bench::median(times[t]));
        fastest_best = std::min(fastest_best.value_or(1e9), best(times[t]));
      }
      std::printf("%s, %s: archive %.1f MiB, %d rounds; ratios to the fastest peer\n",
                  payload.label, label, archive_mib, rounds);
      for (std::size_t t = 0; t < tools.size(); ++t) {
        if (!works[t]) {
          std::printf("  %-13s cannot unpack this archive\n", tools[t].name.c_str());
          continue;
        }
        const double seconds = bench::median(times[t]);
        const double best_seconds = best(times[t]);
        std::printf("  %-13s median %6.3f s", tools[t].name.c_str(), seconds);
        if (fastest_median) std::printf(" (%4.2f x)", seconds / *fastest_median);
        std::printf("  best %6.3f s", best_seconds);
        if (fastest_best) std::printf(" (%4.2f x)", best_seconds / *fastest_best);
        std::printf("  peak RSS %6.1f MiB\n", peak[t] / 1024.0);
      }
      std::printf("\n");
      if (method != 8) continue;
      const std::string name = std::string(payload.label) + ", deflate: ";
      if (!works[0] || !works[kBsdtar]) {
        goals.push_back(name + "NOT met: nelvo-unpack or bsdtar failed");
        continue;
      }
      char line[256];
      const double ratio = bench::median(times[0]) / bench::median(times[kBsdtar]);
      std::snprintf(line, sizeof line, "median %.2f x bsdtar's (goal at most %.2f): %s", ratio,
                    kGoalRatioToBsdtar, verdict(ratio <= kGoalRatioToBsdtar));
      goals.push_back(name + line);
      const double rss_mib = peak[0] / 1024.0;
      const double rss_goal = archive_mib + kGoalRssOverArchiveMib;
      std::snprintf(line, sizeof line, "peak RSS %.1f MiB (goal at most %.1f, archive + 16): %s",
                    rss_mib, rss_goal, verdict(rss_mib <= rss_goal));
      goals.push_back(name + line);
    }
  }
  std::printf("goals\n");
  for (const std::string& goal : goals) std::printf("  %s\n", goal.c_str());
  return 0;
}
