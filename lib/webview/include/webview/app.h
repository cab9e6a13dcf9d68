#pragma once
// The desktop web-view framework: build an application from a context, run its event loop, and
// reach its windows, events and commands through reference-counted handles usable from any
// thread.
//
//   webview::Builder builder;
//   builder.plugin(webview::dialog_plugin());
//   builder.setup([](webview::Application& app) -> status::Status { ... });
//   builder.invoke_handler([](webview::Invocation& call) { ...; return accepted; });
//   auto app = builder.build(std::move(context));   // on the main thread
//   if (!app) { report app.error(); exit(101); }
//   app->run();                                      // never returns
//
// Threads: run() makes the calling thread the event-loop thread. Every toolkit call happens
// there. A window request made on that thread runs at once; made on another it is queued and the
// loop is woken. Once the loop has ended, requests fail with "event loop closed".
//
// Pages: every window's web view loads "webview://localhost/" + its url, answered from the
// context's asset provider through serve_asset. Before the page's own script it gets the page
// interface (window.__webview__.invoke / listen, see bridge.h) with this run's key, then the
// context's page scripts, then the plug-ins'. A page's command, checked for the key:
//   "plugin:NAME|COMMAND"  must be allowed by the context's permission tables for the calling
//                          window, else "Command <name> not allowed by ACL"; then goes to the
//                          plug-in NAME ("event" is the framework's own: listen, unlisten)
//   any other name         from the application's own content, to the command handler
// and is rejected with "Command <name> not found" when nobody takes it. A page can listen only
// when the tables allow "plugin:event|listen" (and "plugin:event|unlisten") for its window.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "status/result.h"
#include "webview/context.h"
#include "webview/events.h"
#include "webview/responder.h"

namespace webview {

namespace detail {
class AppState;
struct WindowState;
}  // namespace detail

class Window;

// The name the framework keeps for itself; it and "core" cannot name a plug-in.
inline constexpr std::string_view kFrameworkName = "webview";
// The scheme and origin of the application's own content.
inline constexpr std::string_view kAppScheme = "webview";
inline constexpr std::string_view kAppOrigin = "webview://localhost";

struct WindowEvent {
  enum class Kind {
    kResized,             // width, height: the new inner size in logical pixels
    kMoved,               // x, y: the new position in logical pixels
    kCloseRequested,      // hold_close() keeps the window open
    kDestroyed,           // the last event of a window
    kFocused,             // focused: gained (true) or lost (false)
    kScaleFactorChanged,  // scale_factor
    kThemeChanged,        // dark
    // Files dragged over the window and dropped on it (with the window's drag_drop): the
    // framework takes them, never the page, which stays where it is.
    kDragEntered,  // paths (local files of the drag; none for other data), x, y
    kDragOver,     // x, y
    kDropped,      // paths, x, y
    kDragLeft,     // the drag went away without a drop
  };
  Kind kind;
  int width = 0, height = 0;
  // moved: the window's position; drag events: the pointer's, inside the window.
  int x = 0, y = 0;
  std::vector<std::string> paths;
  bool focused = false;
  double scale_factor = 1;
  bool dark = false;

  // For close_requested: the reply that holds the close back. Does nothing for other kinds.
  void hold_close() const {
    if (close_held) *close_held = true;
  }
  std::shared_ptr<bool> close_held;
};

using WindowEventHandler = std::function<void(const WindowEvent&)>;

// The running application. Copies share it.
class Application {
 public:
  explicit Application(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}

  // The window labelled `label`, or nothing.
  std::optional<Window> window(std::string_view label) const;
  // The window holding the web view labelled `webview`, or nothing.
  std::optional<Window> webview_window(std::string_view webview) const;
  // The labels of every open window.
  std::vector<std::string> window_labels() const;

  // Delivers the event `name` with the JSON text `payload` to every web view whose page
  // listens, then to the native listeners (see EventHub::emit for the order and the errors).
  // From another thread the page deliveries are queued; they fail once the loop is gone.
  status::Status emit(std::string_view name, std::string_view payload) const;
  // A native listener of `name`, called on the emitting thread; gives its id.
  std::uint64_t listen(std::string_view name, NativeListener listener) const;
  bool unlisten(std::uint64_t id) const;

  // Ends the event loop with `code` (queued); the process then exits with it. When the request
  // cannot reach the loop, the process exits at once with `code` after flushing its streams.
  void exit(int code) const;

  bool on_loop_thread() const;
  const Config& config() const;
  const PackageInfo& package() const;
  const AssetProvider& assets() const;

  // The backend's own state; of no use outside it.
  const std::shared_ptr<detail::AppState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::AppState> state_;
};

// One window with its web view. Copies share it; a handle may outlive its window, and requests
// on a destroyed window fail with "window <label> is destroyed" (from the loop thread) or are
// dropped (when queued).
class Window {
 public:
  explicit Window(std::shared_ptr<detail::WindowState> state) : state_(std::move(state)) {}

  const std::string& label() const;
  // The labels of the web views the window holds (one, its own label, in this framework).
  std::vector<std::string> webview_labels() const;
  Application app() const;

  status::Status minimize() const;
  status::Status maximize() const;
  status::Status unmaximize() const;
  // On the loop thread answered at once; from another thread asked of the loop, waiting for the
  // answer: error "window state query got no answer" when the window or the loop went first.
  status::Result<bool> is_maximized() const;
  // Always queued, also on the loop thread: the window closes after the current handler
  // returns, through close_requested (which a handler may hold back) and destroyed. Closing the
  // last window ends the event loop with code 0.
  status::Status close() const;
  // Always queued: begins the window manager's move at the pointer, as if the title bar had been
  // pressed with the first button.
  status::Status start_dragging() const;
  // Attaches `handler` to the window's events (called on the loop thread); the attach itself is
  // queued, so events before the loop takes it are not seen. Gives the handler's id, from the
  // application's counter.
  status::Result<std::uint64_t> on_window_event(WindowEventHandler handler) const;

  // The backend's own state; of no use outside it.
  const std::shared_ptr<detail::WindowState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::WindowState> state_;
};

// A command from a page, handed to the command handler or a plug-in on the loop thread. Copies
// share one responder: the handler may keep or move a copy anywhere and answer from any thread;
// the answer reaches the page on the loop thread. An invocation dropped unanswered leaves the
// page's promise pending.
class Invocation {
 public:
  Invocation(std::string command, nlohmann::json args, std::string webview, Application app,
             Responder responder)
      : command_(std::move(command)),
        args_(std::move(args)),
        webview_(std::move(webview)),
        app_(std::move(app)),
        responder_(std::move(responder)) {}

  const std::string& command() const { return command_; }
  const nlohmann::json& args() const { return args_; }
  // The label of the web view the command came from.
  const std::string& webview_label() const { return webview_; }
  const Application& app() const { return app_; }
  const Responder& responder() const { return responder_; }

  // Shorthands of responder().resolve / reject.
  bool resolve(std::string_view json_text) const { return responder_.resolve(json_text); }
  bool reject(const nlohmann::json& error) const { return responder_.reject(error); }

 private:
  std::string command_;
  nlohmann::json args_;
  std::string webview_;
  Application app_;
  Responder responder_;
};

// True when the handler takes the invocation (and answers it, now or later); false leaves it
// to the framework, which rejects it with "Command <name> not found".
using InvokeHandler = std::function<bool(Invocation&)>;
using SetupHook = std::function<status::Status(Application&)>;

struct Plugin {
  std::string name;
  std::string page_script;  // injected into every page; may be empty
  SetupHook setup;          // on the loop thread, before the windows are created; may be empty
  // "plugin:NAME|COMMAND" that the permission tables allow, with COMMAND; false when unknown.
  std::function<bool(std::string_view command, Invocation&)> handle;
};

class App;

class Builder {
 public:
  // Registers a plug-in. Errors: "plugin name <name> is reserved" for "webview" and "core",
  // "plugin <name> is already registered".
  status::Status plugin(Plugin plugin);
  // The hook called on the loop thread once every configured window exists. Its error is fatal:
  // the failure report (fatal.h) of "Failed to setup app: <error>", exit code 101.
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(InvokeHandler handler);

  // Builds the runnable application; call it, and run(), on the main thread. Errors (their text
  // is the debug form): "failed to initialise GTK: cannot open the display", "the application
  // context has no asset provider", "invalid window label: <label>", "duplicate window label:
  // <label>", the bridge key's error.
  status::Result<App> build(Context context);

 private:
  std::vector<Plugin> plugins_;
  SetupHook setup_;
  InvokeHandler handler_;
};

class App {
 public:
  explicit App(Application app) : app_(std::move(app)) {}
  Application handle() const { return app_; }
  // Runs the event loop on the calling thread and ends the process with the loop's code. When
  // the loop is ready: the asset provider's and plug-ins' set-up, every configured window
  // (create = true), then the set-up hook; any failure there is reported as "Failed to setup app:
  // <error>" (fatal.h) and exits with 101.
  [[noreturn]] void run();

 private:
  Application app_;
};

}  // namespace webview
