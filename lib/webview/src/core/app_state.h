#pragma once
// The application's state as the platform-free core holds it, and the hooks each backend fills
// in. The core owns what is decided: the builder's checks, the page's messages and where their
// commands go, the start-up order, events. A backend owns the toolkit: windows, the event loop,
// scripts run in pages, dialogs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "status/result.h"
#include "webview/app.h"
#include "webview/bridge.h"
#include "webview/events.h"

namespace webview::detail {

class AppState : public std::enable_shared_from_this<AppState> {
 public:
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  virtual ~AppState() = default;

  // Set by the builder before the backend runs; never changed afterwards.
  Config config;
  std::unique_ptr<AssetProvider> assets;
  std::optional<Icon> icon;
  PackageInfo package;
  PermissionTables permissions;
  std::vector<std::string> page_scripts;
  std::vector<Plugin> plugins;
  SetupHook setup;
  InvokeHandler handler;
  std::string key;

  std::atomic<std::uint64_t> ids{0};
  EventHub events{ids};

  // The backend's part. Unless said otherwise, callable from any thread.
  virtual bool on_loop_thread_impl() const = 0;
  // Queues `job` on the event loop; error "event loop closed" once the loop has ended.
  virtual status::Status post_impl(std::function<void()> job) = 0;
  // Runs the event loop on the calling thread, calling start() once it is ready; gives the code
  // the loop ended with. The process ends with it.
  virtual int run_impl() = 0;
  // Asks the loop to end with `code`; the error when the request cannot reach it.
  virtual status::Status exit_impl(int code) = 0;
  // Loop thread: what the pages need before the first window (the web context with its data
  // folder and the application's scheme).
  virtual status::Status open_impl() = 0;
  // Loop thread: one window with its web view.
  virtual status::Status create_window_impl(const WindowConfig& window) = 0;
  virtual std::optional<Window> window_impl(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels_impl() const = 0;
  // Every open web view, with the way to run a script in its page.
  virtual std::vector<PageTarget> pages_impl() const = 0;
};

// Makes a backend's state, before anything of the context is moved into it: the toolkit's
// initialisation and its error.
using OpenBackend = status::Result<std::shared_ptr<AppState>> (*)();

// The builder's work, for the backend's Builder::build: checks `context` (see Builder::build for
// the errors), draws the bridge key, then opens the backend with `open` and moves the context
// and the builder's parts into it.
status::Result<App> build_app(Context context, std::vector<Plugin> plugins, SetupHook setup,
                              InvokeHandler handler, OpenBackend open);

// Loop thread, once the loop is ready: the backend's open_impl, the asset provider's and the
// plug-ins' set-up, every configured window, then the set-up hook. A failure is fatal: "Failed
// to setup app: <error>".
void start(AppState& app);

// One message posted by a page of the web view `caller.webview`: checks it (JSON, key, the
// permission tables) and hands its command to the event plug-in, a plug-in or the command handler.
// Every refusal answers through `responder`: the parse error, "invalid bridge key", the ACL text,
// "Command <name> not found". Loop thread.
void receive_message(AppState& app, std::string_view json_text, const Caller& caller,
                     Responder responder);

// Flushes the standard streams and ends the process with `code`.
[[noreturn]] void end_process(int code);

}  // namespace webview::detail
