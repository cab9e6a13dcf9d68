// The builder's checks, the start-up order and the application handle, over the backend's hooks.
#include <cstdio>
#include <set>

#include "app_state.h"
#include "webview/bridge.h"
#include "webview/fatal.h"

namespace webview {
namespace detail {
namespace {

[[noreturn]] void fail_setup(const std::string& error) {
  fatal("Failed to setup app: " + error);
}

}  // namespace

// The order matters: each step may use what the earlier ones made. fail_setup does not return, so
// no step runs after a failed one.
void start(AppState& state) {
  // shared_from_this needs a state that is already owned by a shared_ptr, as build_app gets it
  // from `open`.
  Application app(state.shared_from_this());
  if (status::Status opened = state.open_impl(); !opened) fail_setup(opened.error());
  state.assets->setup(app);
  for (Plugin& plugin : state.plugins) {
    if (!plugin.setup) continue;
    if (status::Status done = plugin.setup(app); !done) fail_setup(done.error());
  }
  for (const WindowConfig& config : state.config.windows) {
    if (!config.create) continue;
    if (status::Status made = state.create_window_impl(config); !made) fail_setup(made.error());
  }
  // The hook comes last, so it can already look up the windows made from the configuration.
  if (state.setup) {
    if (status::Status done = state.setup(app); !done) fail_setup(done.error());
  }
}

void end_process(int code) {
  // Not fflush(nullptr): it would wait for a thread blocked reading standard input.
  std::fflush(stdout);
  std::fflush(stderr);
  // std::exit does not unwind the stack: local objects of the callers are not destroyed, so
  // nothing may rely on their destructors at the end of the process.
  std::exit(code);
}

}  // namespace detail

status::Status Builder::plugin(Plugin plugin) {
  if (plugin.name == kFrameworkName || plugin.name == "core") {
    return status::Error{"plugin name " + plugin.name + " is reserved"};
  }
  // Names must be unique because dispatch picks a plug-in by name and stops at the first that
  // fits.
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

namespace detail {

// All checks of the context and the drawing of the key come before `open`, so a refused context
// never starts the toolkit. The context is moved from only after `open` has succeeded.
status::Result<App> build_app(Context context, std::vector<Plugin> plugins, SetupHook setup,
                              InvokeHandler handler, OpenBackend open) {
  if (!context.assets) return status::Error{"the application context has no asset provider"};
  // The set holds views into the labels of context.config. It must not be searched or added to
  // once the config has been moved into the state.
  std::set<std::string_view> labels;
  for (const WindowConfig& window : context.config.windows) {
    // Web view labels follow the event-name rule.
    if (!is_valid_event_name(window.label))
      return status::Error{"invalid window label: " + window.label};
    if (!labels.insert(window.label).second) {
      return status::Error{"duplicate window label: " + window.label};
    }
  }
  status::Result<std::string> key = make_bridge_key();
  if (!key) return std::move(key).take_error();
  status::Result<std::shared_ptr<AppState>> opened = open();
  if (!opened) return std::move(opened).take_error();
  // The reference stays good when `opened` is moved at the end: only the pointer changes hands,
  // the state object stays where it is.
  AppState& state = **opened;
  state.config = std::move(context.config);
  state.assets = std::move(context.assets);
  state.icon = std::move(context.default_icon);
  state.package = std::move(context.package);
  state.permissions = std::move(context.permissions);
  state.page_scripts = std::move(context.page_scripts);
  state.plugins = std::move(plugins);
  state.setup = std::move(setup);
  state.handler = std::move(handler);
  state.key = std::move(*key);
  return App(Application(std::move(*opened)));
}

}  // namespace detail

void App::run() {
  // end_process does not return, so code placed after run() in the caller is not reached.
  detail::end_process(app_.state()->run_impl());
}

std::optional<Window> Application::window(std::string_view label) const {
  return state_->window_impl(label);
}

std::optional<Window> Application::webview_window(std::string_view webview) const {
  // Each window holds one web view of its own label.
  return window(webview);
}

std::vector<std::string> Application::window_labels() const {
  return state_->window_labels_impl();
}

status::Status Application::emit(std::string_view name, std::string_view payload) const {
  // pages_impl gives the list of pages before the hub takes its lock, so the backend is not asked
  // while that lock is held.
  return state_->events.emit(name, payload, state_->pages_impl());
}

std::uint64_t Application::listen(std::string_view name, NativeListener listener) const {
  return state_->events.listen_native(name, std::move(listener));
}

bool Application::unlisten(std::uint64_t id) const {
  return state_->events.unlisten_native(id);
}

void Application::exit(int code) const {
  // When the request reaches the loop, this call returns and the process ends through App::run
  // once the loop is over. When it cannot, there is no loop to wait for and the process ends here.
  if (!state_->exit_impl(code)) detail::end_process(code);
}

bool Application::on_loop_thread() const {
  return state_->on_loop_thread_impl();
}
const Config& Application::config() const {
  return state_->config;
}
const PackageInfo& Application::package() const {
  return state_->package;
}
// The pointer is set because build_app refuses a context without a provider.
const AssetProvider& Application::assets() const {
  return *state_->assets;
}

}  // namespace webview
