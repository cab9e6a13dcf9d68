#pragma once
// An application handle that records what the install pipeline asks of it, for tests and for
// the nelvo-job support program.
#include <optional>
#include <string>
#include <vector>

#include "install/app_handle.h"
#include "os/mutex.h"

namespace support {

class RecordingApp : public nelvo::install::AppHandle {
 public:
  struct Event {
    std::string name;
    std::string payload;
    bool operator==(const Event&) const = default;
  };

  explicit RecordingApp(bool has_main_window = true) : has_main_window_(has_main_window) {}

  status::Status emit(std::string_view name, std::string_view payload) override {
    os::MutexLock lock(mutex_);
    events_.push_back({std::string(name), std::string(payload)});
    return {};
  }
  status::Status close_window(std::string_view label) override {
    os::MutexLock lock(mutex_);
    if (has_main_window_ && label == "main") closed_.push_back(std::string(label));
    return {};
  }
  void exit(int code) override {
    os::MutexLock lock(mutex_);
    exit_code_ = code;
  }

  std::vector<Event> events() const {
    os::MutexLock lock(mutex_);
    return events_;
  }
  std::vector<std::string> closed_windows() const {
    os::MutexLock lock(mutex_);
    return closed_;
  }
  std::optional<int> exit_code() const {
    os::MutexLock lock(mutex_);
    return exit_code_;
  }

 private:
  mutable os::Mutex mutex_;
  const bool has_main_window_;
  std::vector<Event> events_ OS_GUARDED_BY(mutex_);
  std::vector<std::string> closed_ OS_GUARDED_BY(mutex_);
  std::optional<int> exit_code_ OS_GUARDED_BY(mutex_);
};

}  // namespace support
