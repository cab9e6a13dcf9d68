#pragma once
// The install steps' tests: a folder of the test's own, with HOME, XDG_DESKTOP_DIR and PATH
// pointing into it, and the file helpers they share.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/saved_environment.h"
#include "testkit/temp_dir.h"

namespace support {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A shell script that finds the system's tools whatever PATH the test gives the installer.
inline void write_script(const fs::path& path, const std::string& body, mode_t mode = 0755) {
  write_file(path, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body + "\n");
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// The contents of `path` once it exists, waiting at most 20 s; empty when it never appears.
inline std::string wait_for_file(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return read_file(path);
}

class Sandbox : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"payload", "appdata", "desktop", "bin", "home"}) {
      fs::create_directory(root_ / folder);
    }
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", desktop().c_str(), 1);
    setenv("PATH", bin().c_str(), 1);
    old_cwd_ = fs::current_path();
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  fs::path payload() const { return root_ / "payload"; }
  fs::path install() const { return root_ / "appdata" / "nelvo"; }
  fs::path desktop() const { return root_ / "desktop"; }
  fs::path bin() const { return root_ / "bin"; }

  const testkit::TempDir dir_{"nelvo-copy"};
  const fs::path& root_ = dir_.path();
  fs::path old_cwd_;
  testkit::SavedEnvironment saved_env_{"HOME", "XDG_DESKTOP_DIR", "PATH"};
};

}  // namespace support
