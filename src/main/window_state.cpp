#include "main/window_state.h"

#include "main/commands.h"

namespace nelvo::main {

status::Status setup_main_window(webview::Application& app) {
  auto window = get_main_window(app);
  if (!window) return {};
  // The handler keeps a handle of its own; a failure to queue the attach is ignored.
  (void)window->on_window_event([handle = *window](const webview::WindowEvent& event) {
    report_maximized_state(handle, event);
  });
  return {};
}

void report_maximized_state(const webview::Window& window, const webview::WindowEvent& event) {
  if (event.kind != webview::WindowEvent::Kind::kResized) return;  // a close is never held back
  const auto maximized = window.is_maximized();
  (void)window.app().emit("win-max", maximized && *maximized ? "true" : "false");
}

}  // namespace nelvo::main
