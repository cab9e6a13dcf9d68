#pragma once
// The page's five commands: the handler the framework calls for every command outside its own
// "plugin:" names, and the four window controls.
#include <optional>

#include "webview/app.h"

namespace nelvo::main {

// Takes the invocation when its name is one of `install`, `win_minimize`, `win_maximize`,
// `win_close`, `win_dragging` (exact bytes) and answers it; otherwise declines, and the framework
// rejects the page's promise with "Command <name> not found".
bool dispatch_command(webview::Invocation& call);

// The window "main", when it is a plain window-with-web-view (every web view it holds carries its
// own label).
std::optional<webview::Window> get_main_window(const webview::Application& app);

// Each acts on the window "main" when there is one, ignores a failed request and answers null.
void win_minimize(webview::Invocation call);
void win_maximize(webview::Invocation call);
void win_close(webview::Invocation call);
// Starts the window's move from a short-lived thread and answers null at once.
void win_dragging(webview::Invocation call);

// The drag thread's body.
void start_window_drag(webview::Application app);

}  // namespace nelvo::main
