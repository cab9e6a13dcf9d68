#pragma once
// The application context: everything the framework builds an application from. Plain data,
// made once before the application is built and never changed afterwards.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "status/result.h"
#include "webview/acl.h"
#include "webview/assets.h"

namespace webview {

// One window with its web view. Sizes are logical pixels.
struct WindowConfig {
  std::string label = "main";      // letters, digits, "-", "/", ":", "_"; the web view has it too
  std::string url = "index.html";  // a path in the application's own assets
  std::string title = "webview";
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height;
  std::optional<double> max_width, max_height;
  std::optional<double> x, y;  // the position; when absent, `center` decides
  bool create = true;          // created when the application starts
  bool center = false;
  bool resizable = true;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool transparent = false;  // RGBA visual where the screen has one, transparent page background
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool zoom_hotkeys = false;  // Ctrl with +, - and 0 zoom the page
  // The framework takes what is dropped on the window and reports it as window events; else the
  // page gets the drag (it never navigates away for it either way).
  bool drag_drop = true;
};

struct Config {
  std::string product_name;
  std::string version;
  // Names the application's data folder: $XDG_DATA_HOME/<identifier> (else
  // $HOME/.local/share/<identifier>), where the web views keep their local storage.
  std::string identifier;
  std::vector<WindowConfig> windows;
};

struct Icon {
  std::vector<std::uint8_t> rgba;  // 8-bit RGBA, row by row, width × height × 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // pre-release identifiers after "-", empty when none
  std::string build;  // build metadata after "+", empty when none
  bool operator==(const SemVer&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" (Semantic Versioning 2.0.0). Errors:
// "invalid semantic version: <text>".
status::Result<SemVer> parse_semver(std::string_view text);

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string program_name;  // the package name of the native program, not the product's
};

struct Context {
  Config config;
  std::unique_ptr<AssetProvider> assets;
  std::optional<Icon> default_icon;  // every window's icon
  PackageInfo package;
  PermissionTables permissions;
  // Scripts of the application injected into every page after the framework's page interface
  // and before the plug-ins' scripts and the page's own script.
  std::vector<std::string> page_scripts;
};

}  // namespace webview
