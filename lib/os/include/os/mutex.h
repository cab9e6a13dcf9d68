#pragma once
// A mutex and its scoped lock that clang's thread-safety analysis (-Wthread-safety) can follow:
// libstdc++'s std::mutex carries no capability attributes. Members a mutex guards are marked
// OS_GUARDED_BY(mutex_); functions that expect it held, OS_REQUIRES(mutex_). On compilers
// without the analysis the attributes expand to nothing.
#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define OS_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define OS_THREAD_ANNOTATION(x)
#endif

#define OS_CAPABILITY(x) OS_THREAD_ANNOTATION(capability(x))
#define OS_SCOPED_CAPABILITY OS_THREAD_ANNOTATION(scoped_lockable)
#define OS_GUARDED_BY(x) OS_THREAD_ANNOTATION(guarded_by(x))
#define OS_REQUIRES(...) OS_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define OS_ACQUIRE(...) OS_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define OS_RELEASE(...) OS_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define OS_EXCLUDES(...) OS_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace os {

class OS_CAPABILITY("mutex") Mutex {
 public:
  void lock() OS_ACQUIRE() { mutex_.lock(); }
  void unlock() OS_RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex for its scope. It may let go early and take it again, and waits on condition
// variables with it; a wait returns with the mutex held again. Waits take no predicate: the
// caller loops on its condition, so the analysis sees the guarded reads under the lock.
class OS_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) OS_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() OS_RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void lock() OS_ACQUIRE() { lock_.lock(); }
  void unlock() OS_RELEASE() { lock_.unlock(); }

  void wait(std::condition_variable& changed) { changed.wait(lock_); }
  // False when `deadline` came first.
  bool wait_until(std::condition_variable& changed,
                  std::chrono::steady_clock::time_point deadline) {
    return changed.wait_until(lock_, deadline) == std::cv_status::no_timeout;
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace os
