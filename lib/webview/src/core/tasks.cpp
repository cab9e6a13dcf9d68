#include "webview/tasks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <system_error>
#include <thread>

#include "os/error.h"
#include "text/utf8.h"

namespace webview::tasks {
namespace {

// Characters shown as \u{…}: controls, separators other than the space, format characters and
// private use.
bool printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
  static constexpr std::pair<char32_t, char32_t> kHidden[] = {
      {0x00a0, 0x00a0},   {0x00ad, 0x00ad},   {0x0600, 0x0605},    {0x061c, 0x061c},
      {0x06dd, 0x06dd},   {0x070f, 0x070f},   {0x1680, 0x1680},    {0x180e, 0x180e},
      {0x2000, 0x200f},   {0x2028, 0x202f},   {0x205f, 0x2064},    {0x2066, 0x206f},
      {0x3000, 0x3000},   {0xe000, 0xf8ff},   {0xfeff, 0xfeff},    {0xfff9, 0xfffb},
      {0xe0001, 0xe0001}, {0xe0020, 0xe007f}, {0xf0000, 0x10ffff},
  };
  for (auto [low, high] : kHidden) {
    if (c >= low && c <= high) return false;
  }
  return true;
}

class Pool {
 public:
  // A permanent pool starts its `limit` threads at once and keeps them; otherwise threads start
  // on demand up to `limit` and end after `idle_limit` without work. Either way a pool short of
  // its limit (a thread failed to start) tries again when work waits.
  Pool(std::size_t limit, std::chrono::seconds idle_limit, bool permanent)
      : limit_(limit), idle_limit_(idle_limit), permanent_(permanent) {
    for (std::size_t i = 0; permanent && i < limit; ++i) {
      if (!start_thread()) break;
    }
  }

  status::Status submit(std::function<void()> job) {
    os::MutexLock lock(mutex_);
    queue_.push_back(std::move(job));
    // Each waiting thread takes one queued job; more jobs than that need a new thread.
    bool grow = queue_.size() > idle_ && threads_ < limit_;
    if (!grow) {
      lock.unlock();
      wake_.notify_one();
      return {};
    }
    lock.unlock();
    std::string failure;
    if (start_thread(&failure)) return {};
    lock.lock();
    if (threads_ > 0) return {};  // a running thread takes the job when it is free
    queue_.pop_back();
    return status::prefixed("OS can't spawn worker thread: ", failure);
  }

 private:
  bool start_thread(std::string* failure = nullptr) {
    {
      os::MutexLock lock(mutex_);
      ++threads_;
    }
    try {
      std::thread([this] { work(); }).detach();
      return true;
    } catch (const std::system_error& error) {
      os::MutexLock lock(mutex_);
      --threads_;
      if (failure) *failure = os::error_text(error.code().value());
      return false;
    }
  }

  void work() {
    os::MutexLock lock(mutex_);
    while (true) {
      ++idle_;
      const auto deadline = std::chrono::steady_clock::now() + idle_limit_;
      while (queue_.empty()) {
        if (permanent_) {
          lock.wait(wake_);
        } else if (!lock.wait_until(wake_, deadline)) {
          break;
        }
      }
      const bool has_work = !queue_.empty();
      --idle_;
      if (!has_work) {
        --threads_;
        return;
      }
      std::function<void()> job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
    }
  }

  const std::size_t limit_;
  const std::chrono::seconds idle_limit_;
  const bool permanent_;
  os::Mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_ OS_GUARDED_BY(mutex_);
  std::size_t threads_ OS_GUARDED_BY(mutex_) = 0;
  std::size_t idle_ OS_GUARDED_BY(mutex_) = 0;
};

struct Runtime {
  Pool workers{std::max(1u, std::thread::hardware_concurrency()), std::chrono::seconds(0), true};
  Pool blocking{512, std::chrono::seconds(10), false};
};

// Built on first use and kept to the end of the process: threads of it may still run while the
// process exits.
Runtime& runtime() {
  static Runtime* shared = new Runtime();
  return *shared;
}

}  // namespace

std::string quote_debug(std::string_view raw) {
  std::string text = text::utf8_lossy(raw);
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t start = at;
    char32_t c = text::next_code_point(text, at);
    switch (c) {
      case '"':
        quoted += "\\\"";
        continue;
      case '\\':
        quoted += "\\\\";
        continue;
      case '\n':
        quoted += "\\n";
        continue;
      case '\r':
        quoted += "\\r";
        continue;
      case '\t':
        quoted += "\\t";
        continue;
      case '\0':
        quoted += "\\0";
        continue;
      default:
        break;
    }
    if (printable(c)) {
      quoted.append(text, start, at - start);
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
      quoted += escape;
    }
  }
  quoted += '"';
  return quoted;
}

std::string panic_text(std::uint64_t task, const std::exception* error) {
  std::string text = "task " + std::to_string(task) + " panicked";
  if (error) text += " with message " + quote_debug(error->what());
  return text;
}

std::string cancelled_text(std::uint64_t task) {
  return "task " + std::to_string(task) + " was cancelled";
}

namespace detail {

std::uint64_t next_task_number() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

status::Status submit_worker(std::function<void()> job) {
  return runtime().workers.submit(std::move(job));
}
status::Status submit_blocking(std::function<void()> job) {
  return runtime().blocking.submit(std::move(job));
}

}  // namespace detail
}  // namespace webview::tasks
