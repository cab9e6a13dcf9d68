#pragma once
// The benchmarks' payloads, the same bytes on every run, and their ZIP archives: the mixed one of
// about 160 MiB in 64 code-like binaries of 2 MiB and 6,000 small text files, and one of large
// binaries, about 400 MiB in 32 binaries of 12 MiB and 100 documentation pages of 64 KiB.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zip/testing/writer.h"

namespace bench {

inline constexpr int kBinaries = 64;
inline constexpr std::size_t kBinarySize = 2 << 20;
inline constexpr int kTextFiles = 6000;
inline constexpr int kLargeBinaries = 32;
inline constexpr std::size_t kLargeBinarySize = 12 << 20;
inline constexpr int kManualPages = 100;
inline constexpr std::size_t kManualPageSize = 64 << 10;

// The payload's entries, every name under `folder` ("" or e.g. "nelvo/"): bin/moduleN.dll and
// share/F/textN.txt, a hundred text files per folder, folder after folder, as archivers write
// them.
std::vector<zip::testing::EntrySpec> payload_entries(std::string_view folder);

// The large binaries' entries: lib/libpartN.so and doc/manualN.html.
std::vector<zip::testing::EntrySpec> large_binary_entries();

// The archive of `entries` with compression `method`, compressed on several threads.
std::string payload_archive(std::vector<zip::testing::EntrySpec> entries, std::uint16_t method);

double median(std::vector<double> values);

}  // namespace bench
