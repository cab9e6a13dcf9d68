// The installer's application, built as nelvo-setup builds it, with a test-only page script and
// a line protocol so that the window tests can drive the real commands and assets from the page.
//
// Standard input, one JSON object a line, handed to the page as the event "probe":
//   {"id": N, "op": "invoke", "cmd": NAME, "args": ANY}   invoke NAME, report its outcome
//   {"id": N, "op": "fetch", "path": PATH}                 fetch PATH of the application scheme
//   {"id": N, "op": "ping"}                                answered "pong", for ordering
// Standard output, one JSON object a line:
//   {"setup": [labels]}                          the set-up hook ran
//   {"page": WHAT, "value": V}                   a report of the page ("ready", "win-max",
//   "result")
//   {"dispatched": NAME, "accepted": B, "answered_in_call": B}
//                                                what the command handler did with a command
//   {"answer": NAME, "json": TEXT}               the answer handed to the page, when it is given
//   {"window": KIND, ...}                        the window's events, as the framework reports them
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "assets/asset_set.h"
#include "context/application_context.h"
#include "main/commands.h"
#include "main/window_state.h"
#include "webview/app.h"
#include "webview/dialog.h"

namespace {

constexpr const char* kProbeScript = R"JS(
(() => {
  const api = window.__webview__;
  const report = (what, value) => api.invoke('report', { what: what, value: value });
  const hex = (buffer) =>
    Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');

  async function fetched(path) {
    const response = await fetch(path, { cache: 'no-store' });
    const body = await response.arrayBuffer();
    return {
      status: response.status,
      type: response.headers.get('Content-Type'),
      origin: response.headers.get('Access-Control-Allow-Origin'),
      csp: response.headers.get('Content-Security-Policy'),
      length: body.byteLength,
      sha256: hex(await crypto.subtle.digest('SHA-256', body)),
    };
  }

  async function run(request) {
    if (request.op === 'ping') return 'pong';
    if (request.op === 'fetch') return fetched(request.path);
    if (request.op === 'invoke') {
      return api.invoke(request.cmd, request.args).then(
        (value) => ({ ok: value === undefined ? 'undefined' : value }),
        (error) => ({ error: error }));
    }
    return { error: 'unknown op ' + request.op };
  }

  (async () => {
    await api.listen('win-max', (event) => report('win-max', event.payload));
    await api.listen('progress', (event) => report('progress', event.payload));
    await api.listen('probe', async (event) => {
      let value;
      try {
        value = await run(event.payload);
      } catch (error) {
        value = { thrown: String(error) };
      }
      report('result', { id: event.payload.id, value: value });
    });
    let evaluated;
    try {
      evaluated = eval('6 * 7');
    } catch (error) {
      evaluated = String(error);
    }
    report('ready', { eval: evaluated });
  })();
})();
)JS";

std::mutex output_mutex;

void print(const nlohmann::json& line) {
  std::lock_guard lock(output_mutex);
  std::cout << line.dump() << std::endl;
}

// The same invocation, with an answer that is printed when it is given and then passed on.
webview::Invocation watched(const webview::Invocation& call) {
  webview::Responder page = call.responder();
  webview::Responder responder([page, name = call.command()](std::optional<std::string> answer) {
    if (!answer) return;  // dropped unanswered: so is the page's
    print({{"answer", name}, {"json", *answer}});
    nlohmann::json parsed = nlohmann::json::parse(*answer);
    if (parsed["ok"] == true) {
      page.resolve(parsed["value"].dump());
    } else {
      page.reject(parsed["error"]);
    }
  });
  return webview::Invocation(call.command(), call.args(), call.webview_label(), call.app(),
                             responder);
}

bool handle(webview::Invocation& call) {
  if (call.command() == "report") {
    print({{"page", call.args().value("what", "")}, {"value", call.args()["value"]}});
    call.resolve("null");
    return true;
  }
  webview::Invocation seen = watched(call);
  const webview::Responder answer = seen.responder();  // `seen` is the handler's once taken
  bool accepted = nelvo::main::dispatch_command(seen);
  print({{"dispatched", call.command()},
         {"accepted", accepted},
         {"answered_in_call", answer.answered()}});
  return accepted;
}

void watch_window(const webview::Application& app) {
  std::optional<webview::Window> window = app.window("main");
  if (!window) return;
  (void)window->on_window_event([](const webview::WindowEvent& event) {
    using Kind = webview::WindowEvent::Kind;
    switch (event.kind) {
      case Kind::kResized:
        print({{"window", "resized"}, {"width", event.width}, {"height", event.height}});
        break;
      case Kind::kMoved:
        print({{"window", "moved"}, {"x", event.x}, {"y", event.y}});
        break;
      case Kind::kFocused:
        print({{"window", "focused"}, {"focused", event.focused}});
        break;
      case Kind::kCloseRequested:
        print({{"window", "close_requested"}});
        break;
      case Kind::kDestroyed:
        print({{"window", "destroyed"}});
        break;
      default:
        break;
    }
  });
}

void read_requests(webview::Application app) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (status::Status sent = app.emit("probe", line); !sent) print({{"error", sent.error()}});
  }
}

}  // namespace

int main() {
  webview::Context context =
      nelvo::context::build_application_context(nelvo::assets::embedded_asset_set());
  context.page_scripts.push_back(kProbeScript);

  webview::Builder builder;
  if (status::Status added = builder.plugin(webview::dialog_plugin()); !added) {
    std::fprintf(stderr, "%s\n", added.error().c_str());
    return 101;
  }
  builder.setup([](webview::Application& app) -> status::Status {
    status::Status done = nelvo::main::setup_main_window(app);
    // After the installer's own handler, so that its events come first.
    watch_window(app);
    std::thread(read_requests, app).detach();
    print({{"setup", app.window_labels()}});
    return done;
  });
  builder.invoke_handler(&handle);
  status::Result<webview::App> app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "error while running nelvo setup: %s\n", app.error().c_str());
    return 101;
  }
  app->run();
}
