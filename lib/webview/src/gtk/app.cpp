// The GTK backend's event loop: its queue of jobs from other threads, its life, and the window
// table the application handle reads.
#include "state.h"

namespace webview::detail {

status::Status LoopQueue::post(std::function<void()> job) {
  os::MutexLock lock(mutex_);
  if (closed_) return status::Error{"event loop closed"};
  jobs_.push_back(std::move(job));
  if (!wake_pending_) {
    wake_pending_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &LoopQueue::drain, this, nullptr);
  }
  return {};
}

void LoopQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    os::MutexLock lock(mutex_);
    closed_ = true;
    dropped.swap(jobs_);
  }
}

gboolean LoopQueue::drain(gpointer self) {
  auto& queue = *static_cast<LoopQueue*>(self);
  std::deque<std::function<void()>> jobs;
  {
    os::MutexLock lock(queue.mutex_);
    queue.wake_pending_ = false;
    jobs.swap(queue.jobs_);
  }
  for (auto& job : jobs) job();
  return G_SOURCE_REMOVE;
}

status::Status run_on_loop(GtkAppState& app, std::function<void()> job) {
  if (app.on_loop_thread()) {
    job();
    return {};
  }
  return app.queue.post(std::move(job));
}

namespace {

status::Result<std::shared_ptr<AppState>> open_gtk() {
  if (!gtk_init_check(nullptr, nullptr)) {
    return status::Error{"failed to initialise GTK: cannot open the display"};
  }
  return std::shared_ptr<AppState>(std::make_shared<GtkAppState>());
}

gboolean on_ready(gpointer data) {
  start(**static_cast<std::shared_ptr<GtkAppState>*>(data));
  return G_SOURCE_REMOVE;
}

}  // namespace

int GtkAppState::run_impl() {
  loop_thread = std::this_thread::get_id();
  loop = g_main_loop_new(nullptr, FALSE);
  // Kept for the life of the process: the ready event and late queued jobs may still reach it.
  auto* held = new std::shared_ptr<GtkAppState>(self());
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, &on_ready, held, nullptr);
  g_main_loop_run(loop);
  // The loop has ended: no request reaches it any more; the windows go with their events.
  queue.close();
  std::vector<std::shared_ptr<WindowState>> open;
  {
    os::MutexLock lock(windows_mutex);
    for (auto& [label, window] : windows) open.push_back(window);
  }
  for (auto& window : open) {
    if (!window->destroyed) gtk_widget_destroy(GTK_WIDGET(window->window));
  }
  // Dropping the web context closes its storage session, which writes local storage to disk;
  // the loop runs on a little so that the word gets out.
  web_context.reset();
  gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (g_main_context_pending(nullptr) && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
  return exit_code;
}

status::Status GtkAppState::exit_impl(int code) {
  std::shared_ptr<GtkAppState> state = self();
  return queue.post([state, code] {
    state->exit_code = code;
    state->exiting = true;
    g_main_loop_quit(state->loop);
  });
}

status::Status GtkAppState::open_impl() {
  return create_web_context(*this);
}

status::Status GtkAppState::create_window_impl(const WindowConfig& window) {
  return create_window(self(), window);
}

std::shared_ptr<WindowState> GtkAppState::find_window(std::string_view label) const {
  os::MutexLock lock(windows_mutex);
  auto found = windows.find(label);
  return found == windows.end() ? nullptr : found->second;
}

std::optional<Window> GtkAppState::window_impl(std::string_view label) const {
  if (std::shared_ptr<WindowState> window = find_window(label)) return Window(std::move(window));
  return std::nullopt;
}

std::vector<std::string> GtkAppState::window_labels_impl() const {
  os::MutexLock lock(windows_mutex);
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows) labels.push_back(label);
  return labels;
}

std::vector<PageTarget> GtkAppState::pages_impl() const {
  os::MutexLock lock(windows_mutex);
  std::vector<PageTarget> pages;
  for (const auto& [label, window] : windows) {
    pages.push_back({label, [window = window](const std::string& script) {
                       return run_script(window, script);
                     }});
  }
  return pages;
}

}  // namespace webview::detail

namespace webview {

status::Result<App> Builder::build(Context context) {
  return detail::build_app(std::move(context), std::move(plugins_), std::move(setup_),
                           std::move(handler_), &detail::open_gtk);
}

}  // namespace webview
