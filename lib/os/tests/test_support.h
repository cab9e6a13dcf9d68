#pragma once
// A folder of one test's own, and files written into it.
#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/temp_dir.h"

namespace os_test {

using testkit::TempDir;

inline void write_file(const std::filesystem::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

}  // namespace os_test
