#pragma once
// Tests at the edges of the system: a lowered resource limit for one test, and a folder chain
// deeper than a descriptor per level would allow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testkit {

// Lowers the soft limit `resource` to `value` for as long as it lives.
class ResourceLimit {
 public:
  ResourceLimit(int resource, rlim_t value) : resource_(resource) {
    EXPECT_EQ(getrlimit(resource_, &saved_), 0);
    rlimit lowered = saved_;
    lowered.rlim_cur = value;
    EXPECT_EQ(setrlimit(resource_, &lowered), 0);
  }
  ~ResourceLimit() { setrlimit(resource_, &saved_); }
  ResourceLimit(const ResourceLimit&) = delete;
  ResourceLimit& operator=(const ResourceLimit&) = delete;

 private:
  int resource_;
  rlimit saved_{};
};

// "a/a/…/a" with `levels` components.
inline std::string nested_path(int levels) {
  std::string path = "a";
  for (int i = 1; i < levels; ++i) path += "/a";
  return path;
}

// `levels` nested folders "a" under `root`, with the file "leaf" holding "deep" at the bottom.
// Made one folder at a time from the one above, as std::filesystem cannot take such a depth.
inline void make_deep_tree(const std::filesystem::path& root, int levels) {
  std::filesystem::create_directories(root);
  int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(mkdirat(folder, "a", 0777), 0);
    const int next = openat(folder, "a", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    ASSERT_GE(next, 0);
    folder = next;
  }
  const int leaf = openat(folder, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  close(folder);
  ASSERT_GE(leaf, 0);
  EXPECT_EQ(write(leaf, "deep", 4), 4);
  close(leaf);
}

}  // namespace testkit
