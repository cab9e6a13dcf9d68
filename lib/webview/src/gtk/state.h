#pragma once
// The GTK backend's state behind the public handles. Fields marked "loop thread" are touched only
// on the event-loop thread; everything else is safe from any thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "os/mutex.h"
#include "webview/app.h"

namespace webview::detail {

// Owns one reference of a GObject.
struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Jobs handed to the event loop from any thread; the loop is woken for them.
class LoopQueue {
 public:
  // Queues `job`; error "event loop closed" once the loop has ended.
  status::Status post(std::function<void()> job) OS_EXCLUDES(mutex_);
  // Ends the queue: later posts fail and pending jobs are dropped (on the calling thread).
  void close() OS_EXCLUDES(mutex_);

 private:
  static gboolean drain(gpointer self);
  os::Mutex mutex_;
  std::deque<std::function<void()>> jobs_ OS_GUARDED_BY(mutex_);
  bool closed_ OS_GUARDED_BY(mutex_) = false;
  bool wake_pending_ OS_GUARDED_BY(mutex_) = false;
};

class GtkAppState;

// A drag over the window, from its first motion to its drop or its leaving.
struct DragState {
  enum class Phase { kIdle, kFetching, kEntered } phase = Phase::kIdle;
  std::vector<std::string> paths;
  int x = 0, y = 0;
  bool drop_pending = false;  // dropped before its data came
  guint leave_source = 0;
};

struct WindowState {
  WindowState(std::shared_ptr<GtkAppState> owner, std::string name)
      : app(std::move(owner)), label(std::move(name)) {}
  const std::shared_ptr<GtkAppState> app;
  const std::string label;  // the web view carries the same label
  std::atomic<bool> destroyed{false};

  // Loop thread.
  GtkWindow* window = nullptr;  // the toolkit owns the toplevel; destroyed in its destroy signal
  WebKitWebView* view = nullptr;
  std::map<std::uint64_t, WindowEventHandler> handlers;
  int width = -1, height = -1, x = INT32_MIN, y = INT32_MIN;
  bool resize_pending = false, move_pending = false;
  guint flush_source = 0;
  gulong theme_signals[2] = {0, 0};
  DragState drag;
};

class GtkAppState final : public AppState {
 public:
  LoopQueue queue;
  std::atomic<std::thread::id> loop_thread{};

  mutable os::Mutex windows_mutex;
  std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows
      OS_GUARDED_BY(windows_mutex);

  // Loop thread.
  GMainLoop* loop = nullptr;
  int exit_code = 0;
  bool exiting = false;
  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<JSCContext> answer_context;

  bool on_loop_thread() const { return loop_thread.load() == std::this_thread::get_id(); }
  std::shared_ptr<GtkAppState> self() {
    return std::static_pointer_cast<GtkAppState>(shared_from_this());
  }
  // The window labelled `label`, or null.
  std::shared_ptr<WindowState> find_window(std::string_view label) const OS_EXCLUDES(windows_mutex);

  bool on_loop_thread_impl() const override { return on_loop_thread(); }
  status::Status post_impl(std::function<void()> job) override {
    return queue.post(std::move(job));
  }
  int run_impl() override;
  status::Status exit_impl(int code) override;
  status::Status open_impl() override;
  status::Status create_window_impl(const WindowConfig& window) override;
  std::optional<Window> window_impl(std::string_view label) const override;
  std::vector<std::string> window_labels_impl() const override;
  std::vector<PageTarget> pages_impl() const override;
};

// Runs `job` now when on the loop thread, else queues it.
status::Status run_on_loop(GtkAppState& app, std::function<void()> job);

// window.cpp
status::Status create_window(const std::shared_ptr<GtkAppState>& app, const WindowConfig& config);
void request_close(const std::shared_ptr<WindowState>& window);
// Hands `event` to each of the window's handlers, on the loop thread.
void deliver(WindowState& state, const WindowEvent& event);

// drop.cpp: the window's handlers, not the page, get what is dragged over and dropped on `view`.
void take_drops(const std::shared_ptr<WindowState>& window, WebKitWebView* view);
void forget_drag(WindowState& state);

// webview.cpp
status::Status create_web_context(GtkAppState& app);
WebKitWebView* create_web_view(const std::shared_ptr<WindowState>& window,
                               const WindowConfig& config);
status::Status run_script(const std::shared_ptr<WindowState>& window, const std::string& script);

}  // namespace webview::detail
