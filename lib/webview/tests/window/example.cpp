// A small application on the framework for the window tests: one window from configuration, a
// page served from memory, a few commands, and a line protocol with the test.
//
// Standard input, one request a line:
//   other OP       window request OP from this (non-loop) thread
//   loop OP        the same from the loop thread, through the page: the event "do" makes the
//                  page invoke "act" with OP
//   emit NAME JSON emit an event to the application (the page acts on "go" ADDRESS and
//                  "popup" ADDRESS by trying to navigate there or to open a window)
//   hold on|off    whether the window's handler holds close requests back
//   quit [CODE]    exit(CODE), 0 by default
// With the argument --fail-setup the set-up hook fails.
// OP: minimize, maximize, unmaximize, is_maximized, close, start_dragging.
// Standard output: one JSON object a line, for what the application saw.
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "webview/app.h"
#include "webview/dialog.h"
#include "webview/tasks.h"

namespace {

// The transparent body lets the transparent window show through. The relative "app.js" resolves
// beside the page, to the key "/app.js".
constexpr std::string_view kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>example</title>
<style>html, body { background: transparent; margin: 0; }</style>
<script src="app.js"></script></head>
<body><p>example</p></body></html>
)HTML";

// The listeners are registered before "ready" is reported, so a test that waits for it can emit at
// once. `outcome` turns a rejection into a plain value, which keeps a refused call from ending the
// script. The storage entry is read before it is overwritten, so it shows what an earlier run
// left. The forged message goes straight to the channel with a wrong key, past the interface that
// would add the right one.
constexpr std::string_view kScript = R"JS(
const api = window.__webview__;
const report = (what, value) => api.invoke('report', { what: what, value: value });
const outcome = (promise) =>
  promise.then((value) => ({ ok: value }), (error) => ({ error: error }));

(async () => {
  await api.listen('ping', (event) => report('event', event));
  const unlisten = await api.listen('gone', (event) => report('gone', event));
  await unlisten();
  await api.listen('do', (event) => api.invoke('act', { op: event.payload }));
  // Attempts to leave the page; the framework refuses them and the page stays.
  await api.listen('go', (event) => { location.href = event.payload; });
  await api.listen('popup', (event) => report('popup', window.open(event.payload) === null));
  await api.listen('ask', async (event) => report('confirm', await window.confirm(event.payload)));
  await api.listen('open', async (event) =>
    report('opened', await outcome(api.invoke('plugin:dialog|open', { title: event.payload }))));
  report('storage', localStorage.getItem('example-key'));
  const stored = 'stored-' + Date.now();
  localStorage.setItem('example-key', stored);
  report('stored', stored);
  report('greet', await outcome(api.invoke('greet', { name: 'page' })));
  report('unknown', await outcome(api.invoke('nope')));
  report('acl', await outcome(api.invoke('plugin:window|minimize')));
  report('reject', await outcome(api.invoke('fail')));
  report('save', await outcome(api.invoke('plugin:dialog|save', {})));
  report('alert', String(window.alert).includes('plugin:dialog|message'));
  const forged = window.webkit.messageHandlers.__webview__.postMessage(
    { cmd: 'report', args: { what: 'forged' }, key: 'not-the-key' });
  report('forged', await outcome(forged.then((text) => JSON.parse(text))));
  report('ready', api.os);
})();
)JS";

class MemoryAssets : public webview::AssetProvider {
 public:
  void setup(webview::Application&) override {}
  // Keys carry a leading slash. The bytes are copied out for the caller, and an unknown key gives
  // an empty optional.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
    auto found = files_.find(std::string(key));
    if (found == files_.end()) return std::nullopt;
    return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
  }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list() const override {
    return {};
  }
  std::vector<webview::CspHash> hashes(std::string_view) const override { return {}; }

 private:
  std::map<std::string, std::string_view> files_{{"/index.html", kPage}, {"/app.js", kScript}};
};

// Lines are printed from the loop thread and from the thread reading standard input; the lock
// keeps each one whole.
std::mutex output_mutex;
// Atomic because the input thread sets it while the window's handler reads it.
std::atomic<bool> hold_close{false};

void print(const nlohmann::json& line) {
  std::lock_guard lock(output_mutex);
  // std::endl flushes, so a test reading through a pipe sees the line at once.
  std::cout << line.dump() << std::endl;
}

// Runs OP on the window and prints what came of it.
void act(const webview::Application& app, const std::string& op, const char* thread) {
  // Looked up anew for each request, so one that comes when the window is gone prints "no window"
  // instead of using an old handle.
  std::optional<webview::Window> window = app.window("main");
  if (!window) return print({{"op", op}, {"error", "no window"}});
  // Handled apart because it returns a value, which the table of plain requests below has no room
  // for.
  if (op == "is_maximized") {
    status::Result<bool> maximized = window->is_maximized();
    if (!maximized) return print({{"op", op}, {"thread", thread}, {"error", maximized.error()}});
    return print({{"op", op}, {"thread", thread}, {"maximized", *maximized}});
  }
  using Request = status::Status (webview::Window::*)() const;
  // Built on first use and then shared. C++ makes that initialisation thread-safe, which matters
  // because both the loop and the input thread come here.
  static const std::map<std::string, Request> requests = {
      {"minimize", &webview::Window::minimize},
      {"maximize", &webview::Window::maximize},
      {"unmaximize", &webview::Window::unmaximize},
      {"close", &webview::Window::close},
      {"start_dragging", &webview::Window::start_dragging},
  };
  auto request = requests.find(op);
  // An unknown name becomes an error status, so the end iterator is not dereferenced.
  status::Status done = request == requests.end() ? status::Status(status::Error{"unknown op"})
                                                  : ((*window).*(request->second))();
  print({{"op", op}, {"thread", thread}, {"ok", done.ok()}});
}

// The window must exist by now, otherwise nothing is attached and nothing is printed. The handler
// keeps its own copy of the application because it outlives this call.
void watch_window(const webview::Application& app) {
  std::optional<webview::Window> window = app.window("main");
  if (!window) return;
  auto attached = window->on_window_event([app](const webview::WindowEvent& event) {
    using Kind = webview::WindowEvent::Kind;
    switch (event.kind) {
      case Kind::kResized: {
        status::Result<bool> maximized = app.window("main")->is_maximized();
        // A failed query is printed as not maximized.
        print({{"window", "resized"},
               {"width", event.width},
               {"height", event.height},
               {"maximized", maximized.ok() && *maximized}});
        break;
      }
      case Kind::kMoved:
        print({{"window", "moved"}, {"x", event.x}, {"y", event.y}});
        break;
      case Kind::kCloseRequested:
        if (hold_close) event.hold_close();
        print({{"window", "close_requested"}, {"held", hold_close.load()}});
        break;
      case Kind::kDestroyed:
        print({{"window", "destroyed"}});
        break;
      case Kind::kDragEntered:
        print({{"window", "drag_entered"}, {"paths", event.paths}, {"x", event.x}, {"y", event.y}});
        break;
      case Kind::kDragOver:
        print({{"window", "drag_over"}, {"x", event.x}, {"y", event.y}});
        break;
      case Kind::kDropped:
        print({{"window", "dropped"}, {"paths", event.paths}, {"x", event.x}, {"y", event.y}});
        break;
      case Kind::kDragLeft:
        print({{"window", "drag_left"}});
        break;
      default:
        break;
    }
  });
  if (!attached) print({{"error", attached.error()}});
}

// True means that the command is taken, even if its answer comes later as for "greet"; false
// leaves it to the framework, which is how the page's "nope" becomes an error.
bool handle(webview::Invocation& call) {
  const std::string& name = call.command();
  if (name == "report") {
    print({{"page", call.args().value("what", "")}, {"value", call.args()["value"]}});
    call.resolve("null");
  } else if (name == "greet") {
    // Answered from a blocking-pool thread.
    std::string who = call.args().value("name", "");
    // This function returns before the answer exists, so the name and the call are captured by
    // value. The callback then resolves its copy of the call.
    webview::tasks::spawn_blocking([who] {
      return "hello, " + who;
    }).on_done([call](status::Result<std::string> text) {
      // Dumping adds the quotes and escapes that a JSON answer needs: for "page" the text is
      // "hello, page" with its quotes.
      call.resolve(nlohmann::json(text ? *text : text.error()).dump());
    });
  } else if (name == "fail") {
    // The page receives this object itself as the error, not a text.
    call.reject({{"code", 7}});
  } else if (name == "act") {
    std::string op = call.args().value("op", "");
    act(call.app(), op, "loop");
    // A close from a handler waits until the handler has returned.
    if (op == "close") print({{"handler", "returned"}});
    // An answer must be JSON, so a command with nothing to return says null.
    call.resolve("null");
  } else {
    return false;
  }
  return true;
}

// Takes its own copy of the application since it runs on a detached thread. The loop ends when
// standard input closes.
void read_requests(webview::Application app) {
  std::string line;
  while (std::getline(std::cin, line)) {
    // Without a space the whole line is the word and the rest is empty: "quit" gives "quit" and
    // "", "loop close" gives "loop" and "close".
    std::string word = line.substr(0, line.find(' '));
    std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
    if (word == "other") {
      act(app, rest, "other");
    } else if (word == "loop") {
      // A payload has to be JSON, so the bare word minimize is sent as "minimize" in quotes.
      status::Status sent = app.emit("do", nlohmann::json(rest).dump());
      if (!sent) print({{"error", sent.error()}});
    } else if (word == "emit") {
      std::string name = rest.substr(0, rest.find(' '));
      // The payload is all that follows the space after the name, so JSON with spaces in it stays
      // whole.
      status::Status sent = app.emit(name, rest.substr(name.size() + 1));
      print({{"emitted", name}, {"ok", sent.ok()}, {"error", sent.ok() ? "" : sent.error()}});
    } else if (word == "hold") {
      // Any word other than "on" turns holding off.
      hold_close = rest == "on";
      print({{"hold", hold_close.load()}});
    } else if (word == "quit") {
      app.exit(rest.empty() ? 0 : std::stoi(rest));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool fail_setup = argc > 1 && std::string_view(argv[1]) == "--fail-setup";
  webview::Context context;
  context.config.product_name = "webview-example";
  context.config.version = "0.1.0";
  context.config.identifier = "org.example.webview";
  webview::WindowConfig window;
  window.title = "webview example";
  window.width = 640;
  window.height = 480;
  window.min_width = 400;
  window.min_height = 300;
  window.center = true;
  window.decorations = false;
  window.transparent = true;
  context.config.windows.push_back(window);
  context.assets = std::make_unique<MemoryAssets>();
  // A 2 × 2 icon: red, green, blue, white.
  context.default_icon =
      webview::Icon{{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}, 2, 2};
  // The page also tries to minimize the window and to call the dialog plug-in's save. Neither is
  // granted here, so those calls show the refusal; adding them would change what the page reports.
  for (const char* command : {"plugin:event|listen", "plugin:event|unlisten",
                              "plugin:dialog|message", "plugin:dialog|open"}) {
    context.permissions.allowed[command] = {webview::Grant{true, {"main"}, {}}};
  }

  webview::Builder builder;
  // The condition holds when adding has failed, since a status converts to true on success.
  if (status::Status added = builder.plugin(webview::dialog_plugin()); !added) {
    std::fprintf(stderr, "%s\n", added.error().c_str());
    return 101;
  }
  builder.invoke_handler(&handle);
  builder.setup([fail_setup](webview::Application& app) -> status::Status {
    if (fail_setup) return status::Error{"the example was asked to fail"};
    // Attached before the input thread starts, so events caused by the first request are not
    // missed.
    watch_window(app);
    // Detached because it may sit waiting for a line that never comes, and joining it would then
    // block the exit.
    std::thread(read_requests, app).detach();
    print({{"setup", app.window_labels()}});
    return {};
  });
  // The context owns its assets through a unique_ptr, so it can be moved but not copied.
  status::Result<webview::App> app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "error while running webview-example: %s\n", app.error().c_str());
    return 101;
  }
  app->run();
}
