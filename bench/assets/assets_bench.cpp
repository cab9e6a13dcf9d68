// Prints the cost of the embedded set's two operations beside a peer for each:
// - lookup: the compile-time map against std::unordered_map over the same keys;
// - get: the provider's windowed decode into a fresh buffer against a one-shot
//   BrotliDecoderDecompress into a buffer already of the plain size.
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/asset_set.h"

namespace {

using Clock = std::chrono::steady_clock;

// Median time of one call of `work` in nanoseconds, over `runs` runs.
template <class Work>
double median_ns(int runs, Work&& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[runs / 2];
}

volatile std::size_t sink;

}  // namespace

int main() {
  const nelvo::assets::AssetSet set = nelvo::assets::embedded_asset_set();
  const auto provider = nelvo::assets::make_asset_provider(set);

  std::vector<std::string> keys;
  std::unordered_map<std::string_view, std::span<const std::uint8_t>> peer;
  for (const auto& entry : set.entries.slots) {
    keys.emplace_back(entry.key);
    peer.emplace(entry.key, entry.value);
  }
  const std::vector<std::string> misses = {"/App.js", "/favicon.ico", "/index", "/fonts/x.woff2"};

  constexpr int kLookups = 100'000;
  const auto lookups = [&](auto&& find) {
    return median_ns(21,
                     [&] {
                       std::size_t found = 0;
                       for (int i = 0; i < kLookups; ++i) {
                         found += find(keys[i % keys.size()]) + find(misses[i % misses.size()]);
                       }
                       sink = found;
                     }) /
           (2.0 * kLookups);
  };
  const double map_ns =
      lookups([&](const std::string& key) { return set.entries.find(key) != nullptr; });
  const double peer_ns = lookups([&](const std::string& key) { return peer.contains(key); });
  std::printf(
      "lookup (hit and miss alternating): compile-time map %.1f ns, unordered_map %.1f ns\n",
      map_ns, peer_ns);

  std::printf("%-46s %9s %9s %11s %11s\n", "get", "stored", "plain", "get us", "one-shot us");
  double total_get = 0;
  double total_peer = 0;
  for (const auto& entry : provider->list()) {
    const std::string_view key = entry.first;
    const std::span<const std::uint8_t> stored = entry.second;
    const std::size_t plain_size = provider->get(key)->size();
    const double get_ns = median_ns(31, [&] { sink = provider->get(key)->size(); });
    const double peer_one_shot_ns = median_ns(31, [&] {
      std::vector<std::uint8_t> out(plain_size);
      std::size_t size = out.size();
      BrotliDecoderDecompress(stored.size(), stored.data(), &size, out.data());
      sink = size;
    });
    total_get += get_ns;
    total_peer += peer_one_shot_ns;
    std::printf("%-46.*s %9zu %9zu %11.1f %11.1f\n", static_cast<int>(key.size()), key.data(),
                stored.size(), plain_size, get_ns / 1e3, peer_one_shot_ns / 1e3);
  }
  std::printf("%-46s %9s %9s %11.1f %11.1f\n", "all assets", "", "", total_get / 1e3,
              total_peer / 1e3);
  return 0;
}
