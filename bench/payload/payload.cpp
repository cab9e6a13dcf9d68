#include "payload.h"

#include <algorithm>
#include <future>
#include <iterator>
#include <random>

namespace bench {
namespace {

// Code-like bytes: runs drawn from a small vocabulary of instruction-like words, mixed with
// stretches of noise, so that deflate gets about half of it away.
std::string binary_file(std::mt19937_64& random, std::size_t size) {
  std::vector<std::string> words;
  for (int i = 0; i < 512; ++i) {
    std::string word(2 + random() % 7, '\0');
    for (char& c : word) c = static_cast<char>(random());
    words.push_back(word);
  }
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    if (random() % 4 == 0) {
      for (int i = 0; i < 64; ++i) out.push_back(static_cast<char>(random()));
    } else {
      for (int i = 0; i < 16; ++i) out += words[random() % words.size()];
    }
  }
  out.resize(size);
  return out;
}

std::string text_file(std::mt19937_64& random, std::size_t size) {
  static const char* const kWords[] = {"install", "payload", "folder", "entry",  "stream",
                                       "buffer",  "window",  "nelvo",  "config", "value",
                                       "string",  "return",  "const",  "path",   "error"};
  std::string out;
  while (out.size() < size) {
    out += kWords[random() % std::size(kWords)];
    out += random() % 12 == 0 ? "\n" : " ";
  }
  return out;
}

}  // namespace

std::vector<zip::testing::EntrySpec> payload_entries(std::string_view folder) {
  const std::string prefix(folder);
  std::mt19937_64 random(2026);
  std::vector<zip::testing::EntrySpec> entries;
  for (int i = 0; i < kBinaries; ++i) {
    entries.push_back({.name = prefix + "bin/module" + std::to_string(i) + ".dll",
                       .data = binary_file(random, kBinarySize)});
  }
  for (int i = 0; i < kTextFiles; ++i) {
    entries.push_back(
        {.name = prefix + "share/" + std::to_string(i / 100) + "/text" + std::to_string(i) + ".txt",
         .data = text_file(random, 500 + random() % 9000)});
  }
  return entries;
}

std::vector<zip::testing::EntrySpec> large_binary_entries() {
  std::mt19937_64 random(2027);
  std::vector<zip::testing::EntrySpec> entries;
  for (int i = 0; i < kLargeBinaries; ++i) {
    entries.push_back({.name = "lib/libpart" + std::to_string(i) + ".so",
                       .data = binary_file(random, kLargeBinarySize)});
  }
  for (int i = 0; i < kManualPages; ++i) {
    entries.push_back({.name = "doc/manual" + std::to_string(i) + ".html",
                       .data = text_file(random, kManualPageSize)});
  }
  return entries;
}

std::string payload_archive(std::vector<zip::testing::EntrySpec> entries, std::uint16_t method) {
  std::vector<std::future<void>> jobs;
  const std::size_t threads = 6;
  for (std::size_t t = 0; t < threads; ++t) {
    jobs.push_back(std::async(std::launch::async, [&entries, method, t] {
      for (std::size_t i = t; i < entries.size(); i += threads) {
        entries[i].method = method;
        entries[i].compressed = zip::testing::compress(method, entries[i].data);
      }
    }));
  }
  for (auto& job : jobs) job.get();
  zip::testing::ArchiveSpec spec;
  spec.entries = std::move(entries);
  return zip::testing::write_zip(spec).bytes;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace bench
