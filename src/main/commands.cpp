#include "main/commands.h"

#include <string_view>
#include <system_error>
#include <thread>

#include "main/install_command.h"
#include "names.h"
#include "webview/fatal.h"

namespace nelvo::main {
namespace {

struct Command {
  std::string_view name;
  void (*run)(webview::Invocation call);
};

constexpr Command kCommands[] = {
    {"install", spawn_install_command}, {"win_minimize", win_minimize},
    {"win_maximize", win_maximize},     {"win_close", win_close},
    {"win_dragging", win_dragging},
};

}  // namespace

bool dispatch_command(webview::Invocation& call) {
  for (const Command& command : kCommands) {
    if (call.command() == command.name) {
      command.run(std::move(call));
      return true;
    }
  }
  return false;
}

std::optional<webview::Window> get_main_window(const webview::Application& app) {
  auto window = app.webview_window(kMainWindowLabel);
  if (!window) return std::nullopt;
  for (const std::string& label : window->webview_labels()) {
    if (label != window->label()) return std::nullopt;
  }
  return window;
}

void win_minimize(webview::Invocation call) {
  if (auto window = get_main_window(call.app())) (void)window->minimize();
  call.resolve("null");
}

void win_maximize(webview::Invocation call) {
  if (auto window = get_main_window(call.app())) {
    const auto maximized = window->is_maximized();
    if (maximized && *maximized) {
      (void)window->unmaximize();
    } else {
      (void)window->maximize();
    }
  }
  call.resolve("null");
}

void win_close(webview::Invocation call) {
  if (auto window = get_main_window(call.app())) (void)window->close();
  call.resolve("null");
}

void win_dragging(webview::Invocation call) {
  try {
    std::thread(start_window_drag, call.app()).detach();
  } catch (const std::system_error& error) {
    webview::fatal("failed to spawn thread: " + webview::os_error_debug(error.code().value()));
  }
  call.resolve("null");
}

void start_window_drag(webview::Application app) {
  if (auto window = get_main_window(app)) (void)window->start_dragging();
}

}  // namespace nelvo::main
