#pragma once
// The unpack of an archive given as bytes, and the files it wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "install/unpack.h"

namespace unpack_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_text(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// "ok" or the error text.
inline std::string unpack(const std::string& archive, const fs::path& target) {
  const status::Status status = nelvo::install::unpack_archive(
      {reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()}, target);
  return status ? "ok" : status.error();
}

// Every file and folder under `root`: relative path to contents, "<dir>" for a folder.
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(item.path(), root).string();
    out[relative] = item.is_directory() ? "<dir>" : read_file(item.path());
  }
  return out;
}

}  // namespace unpack_test
