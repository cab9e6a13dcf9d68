// Builder, the event loop's life and the application handle.
#include <cstdio>
#include <set>

#include "state.h"
#include "webview/bridge.h"
#include "webview/fatal.h"

namespace webview {
namespace detail {

status::Status LoopQueue::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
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
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(jobs_);
  }
}

gboolean LoopQueue::drain(gpointer self) {
  auto& queue = *static_cast<LoopQueue*>(self);
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard lock(queue.mutex_);
    queue.wake_pending_ = false;
    jobs.swap(queue.jobs_);
  }
  for (auto& job : jobs) job();
  return G_SOURCE_REMOVE;
}

status::Status run_on_loop(AppState& app, std::function<void()> job) {
  if (app.on_loop_thread()) {
    job();
    return {};
  }
  return app.queue.post(std::move(job));
}

void end_process(int code) {
  // Not fflush(nullptr): it would wait for a thread blocked reading standard input.
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

namespace {

bool valid_label(std::string_view label) {
  return is_valid_event_name(label);
}

[[noreturn]] void fail_setup(const std::string& error) {
  fatal("Failed to setup app: " + error);
}

// The loop's ready event: set-up of the assets and plug-ins, the windows, then the hook.
gboolean on_ready(gpointer data) {
  auto& app_state = *static_cast<std::shared_ptr<AppState>*>(data);
  Application app(app_state);
  if (status::Status context = create_web_context(*app_state); !context)
    fail_setup(context.error());
  app_state->assets->setup(app);
  for (Plugin& plugin : app_state->plugins) {
    if (!plugin.setup) continue;
    if (status::Status done = plugin.setup(app); !done) fail_setup(done.error());
  }
  for (const WindowConfig& config : app_state->config.windows) {
    if (!config.create) continue;
    if (status::Status made = create_window(app_state, config); !made) fail_setup(made.error());
  }
  if (app_state->setup) {
    if (status::Status done = app_state->setup(app); !done) fail_setup(done.error());
  }
  return G_SOURCE_REMOVE;
}

}  // namespace
}  // namespace detail

using detail::AppState;

status::Status Builder::plugin(Plugin plugin) {
  if (plugin.name == kFrameworkName || plugin.name == "core") {
    return status::Error{"plugin name " + plugin.name + " is reserved"};
  }
  for (const Plugin& known : plugins_) {
    if (known.name == plugin.name)
      return status::Error{"plugin " + plugin.name + " is already registered"};
  }
  plugins_.push_back(std::move(plugin));
  return {};
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

status::Result<App> Builder::build(Context context) {
  if (!context.assets) return status::Error{"the application context has no asset provider"};
  std::set<std::string_view> labels;
  for (const WindowConfig& window : context.config.windows) {
    if (!detail::valid_label(window.label))
      return status::Error{"invalid window label: " + window.label};
    if (!labels.insert(window.label).second) {
      return status::Error{"duplicate window label: " + window.label};
    }
  }
  status::Result<std::string> key = make_bridge_key();
  if (!key) return std::move(key).take_error();
  if (!gtk_init_check(nullptr, nullptr)) {
    return status::Error{"failed to initialise GTK: cannot open the display"};
  }
  auto state = std::make_shared<AppState>();
  state->config = std::move(context.config);
  state->assets = std::move(context.assets);
  state->icon = std::move(context.default_icon);
  state->package = std::move(context.package);
  state->permissions = std::move(context.permissions);
  state->page_scripts = std::move(context.page_scripts);
  state->plugins = std::move(plugins_);
  state->setup = std::move(setup_);
  state->handler = std::move(handler_);
  state->key = std::move(*key);
  return App(Application(std::move(state)));
}

void App::run() {
  const std::shared_ptr<AppState>& state = app_.state();
  state->loop_thread = std::this_thread::get_id();
  state->loop = g_main_loop_new(nullptr, FALSE);
  // Kept for the life of the process: the ready event and late queued jobs may still reach it.
  auto* held = new std::shared_ptr<AppState>(state);
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, &detail::on_ready, held, nullptr);
  g_main_loop_run(state->loop);
  // The loop has ended: no request reaches it any more; the windows go with their events.
  state->queue.close();
  std::vector<std::shared_ptr<detail::WindowState>> open;
  {
    std::lock_guard lock(state->windows_mutex);
    for (auto& [label, window] : state->windows) open.push_back(window);
  }
  for (auto& window : open) {
    if (!window->destroyed) gtk_widget_destroy(GTK_WIDGET(window->window));
  }
  // Dropping the web context closes its storage session, which writes local storage to disk;
  // the loop runs on a little so that the word gets out.
  state->web_context.reset();
  gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (g_main_context_pending(nullptr) && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
  detail::end_process(state->exit_code);
}

std::optional<Window> Application::window(std::string_view label) const {
  std::lock_guard lock(state_->windows_mutex);
  auto found = state_->windows.find(label);
  if (found == state_->windows.end()) return std::nullopt;
  return Window(found->second);
}

std::optional<Window> Application::webview_window(std::string_view webview) const {
  // Each window holds one web view of its own label.
  return window(webview);
}

std::vector<std::string> Application::window_labels() const {
  std::lock_guard lock(state_->windows_mutex);
  std::vector<std::string> labels;
  for (const auto& [label, window] : state_->windows) labels.push_back(label);
  return labels;
}

status::Status Application::emit(std::string_view name, std::string_view payload) const {
  std::vector<PageTarget> pages;
  {
    std::lock_guard lock(state_->windows_mutex);
    for (const auto& [label, window] : state_->windows) {
      pages.push_back({label, [window = window](const std::string& script) {
                         return detail::run_script(window, script);
                       }});
    }
  }
  return state_->events.emit(name, payload, pages);
}

std::uint64_t Application::listen(std::string_view name, NativeListener listener) const {
  return state_->events.listen_native(name, std::move(listener));
}

bool Application::unlisten(std::uint64_t id) const {
  return state_->events.unlisten_native(id);
}

void Application::exit(int code) const {
  std::shared_ptr<AppState> state = state_;
  status::Status queued = state->queue.post([state, code] {
    state->exit_code = code;
    state->exiting = true;
    g_main_loop_quit(state->loop);
  });
  if (!queued) detail::end_process(code);
}

bool Application::on_loop_thread() const {
  return state_->on_loop_thread();
}
const Config& Application::config() const {
  return state_->config;
}
const PackageInfo& Application::package() const {
  return state_->package;
}
const AssetProvider& Application::assets() const {
  return *state_->assets;
}

}  // namespace webview
