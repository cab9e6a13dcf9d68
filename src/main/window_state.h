#pragma once
// Window-state reporting: every resize of the window "main" tells the page whether the window is
// maximized ("win-max", true or false).
#include "status/result.h"
#include "webview/app.h"

namespace nelvo::main {

// The set-up hook: attaches report_maximized_state to the window "main", when there is one.
// Always succeeds.
status::Status setup_main_window(webview::Application& app);

// The window-event handler of `window`.
void report_maximized_state(const webview::Window& window, const webview::WindowEvent& event);

}  // namespace nelvo::main
