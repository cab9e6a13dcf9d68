#pragma once
// The task runtime: worker threads for tasks and a pool of threads for blocking calls, built on
// first use and kept for the life of the process.
//
// Every task, of either kind, gets a number from one process-wide counter starting at 1. A task's
// join result is its value or one of these texts:
//   "task N panicked with message \"…\""  it threw an exception derived from std::exception; the
//                                          what() text in quoted form (see quote_debug)
//   "task N panicked"                     it threw anything else
//   "task N was cancelled"                its handle aborted it before it started
//   "OS can't spawn worker thread: <os error>"  no thread could be started for it
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "os/mutex.h"
#include "status/result.h"

namespace webview::tasks {

// `text` in double quotes with a backslash before every '"' and '\', and escapes for characters
// that cannot be printed: \n, \r, \t, \0, any other as \u{HEX}. Other characters, non-ASCII
// letters too, stay as they are; bytes that are not UTF-8 become U+FFFD first.
std::string quote_debug(std::string_view text);

std::string panic_text(std::uint64_t task, const std::exception* error);
std::string cancelled_text(std::uint64_t task);

namespace detail {

std::uint64_t next_task_number();

template <class T>
struct TaskState {
  explicit TaskState(std::uint64_t number) : id(number) {}
  const std::uint64_t id;
  os::Mutex mutex;
  std::condition_variable done_cv;
  bool started OS_GUARDED_BY(mutex) = false;
  bool cancelled OS_GUARDED_BY(mutex) = false;
  std::optional<status::Result<T>> result OS_GUARDED_BY(mutex);
  std::function<void(status::Result<T>)> continuation OS_GUARDED_BY(mutex);

  // Stores the result once and wakes whoever waits; runs the continuation outside the lock.
  void finish(status::Result<T> value) {
    std::function<void(status::Result<T>)> then;
    {
      os::MutexLock lock(mutex);
      if (result) return;
      if (continuation) {
        then = std::move(continuation);
      } else {
        result.emplace(std::move(value));
      }
    }
    done_cv.notify_all();
    // NOLINTNEXTLINE(bugprone-use-after-move): `value` was kept when there is a continuation.
    if (then) then(std::move(value));
  }
};

// Queues `job` on a worker thread or on a blocking-pool thread; the error is the spawn text.
status::Status submit_worker(std::function<void()> job);
status::Status submit_blocking(std::function<void()> job);

template <class T, class F>
void run_task(TaskState<T>& state, F& body) {
  {
    os::MutexLock lock(state.mutex);
    if (state.cancelled) return;
    state.started = true;
  }
  try {
    if constexpr (std::is_void_v<T>) {
      body();
      state.finish(status::Status());
    } else {
      state.finish(status::Result<T>(body()));
    }
  } catch (const std::exception& error) {
    state.finish(status::Error{panic_text(state.id, &error)});
  } catch (...) {
    state.finish(status::Error{panic_text(state.id, nullptr)});
  }
}

}  // namespace detail

// The handle of a started task. Dropping it detaches the task. Copyable; all copies share it.
template <class T>
class JoinHandle {
 public:
  explicit JoinHandle(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

  std::uint64_t id() const { return state_->id; }

  // Waits, without a time limit, for the task's result (see the texts above). Once only: a
  // result taken by join() or by a continuation is gone.
  status::Result<T> join() {
    os::MutexLock lock(state_->mutex);
    while (!state_->result) lock.wait(state_->done_cv);
    status::Result<T> value = std::move(*state_->result);
    // A second join gets this in place of waiting for ever.
    state_->result.emplace(status::Error{"task " + std::to_string(state_->id) + " joined twice"});
    return value;
  }

  // Calls `then` with the result when it arrives, on the thread that ends the task (at once, on
  // this thread, when the result is already there), instead of waiting for it: a task can wait
  // for another without holding its thread. Set it once, and not together with join().
  void on_done(std::function<void(status::Result<T>)> then) {
    os::MutexLock lock(state_->mutex);
    if (state_->result) {
      status::Result<T> value = std::move(*state_->result);
      state_->result.reset();
      lock.unlock();
      then(std::move(value));
      return;
    }
    state_->continuation = std::move(then);
  }

  // Cancels the task when it has not started yet; a running task runs to its end.
  void abort() {
    {
      os::MutexLock lock(state_->mutex);
      if (state_->started || state_->cancelled) return;
      state_->cancelled = true;
    }
    state_->finish(status::Error{cancelled_text(state_->id)});
  }

 private:
  std::shared_ptr<detail::TaskState<T>> state_;
};

namespace detail {

template <class F, class T = std::invoke_result_t<F&>>
JoinHandle<T> start(F body, status::Status (*submit)(std::function<void()>)) {
  auto state = std::make_shared<TaskState<T>>(next_task_number());
  auto shared_body = std::make_shared<F>(std::move(body));
  status::Status queued = submit([state, shared_body] { run_task(*state, *shared_body); });
  if (!queued) state->finish(std::move(queued).take_error());
  return JoinHandle<T>(state);
}

}  // namespace detail

// Runs `task` on one of the runtime's worker threads. Tasks should not block for long; hand
// blocking work to spawn_blocking and wait for it with on_done.
template <class F>
auto spawn(F task) {
  return detail::start(std::move(task), &detail::submit_worker);
}

// Runs `call` on an idle thread of the blocking pool, or on a new one; idle pool threads end
// after a while.
template <class F>
auto spawn_blocking(F call) {
  return detail::start(std::move(call), &detail::submit_blocking);
}

}  // namespace webview::tasks
