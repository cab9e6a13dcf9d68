#include "context/application_context.h"

#include "context/permission_grant.h"
#include "context/window_icon.h"
#include "names.h"

namespace nelvo::context {
namespace {

constexpr char kProductName[] = "nelvo-setup";
constexpr char kVersion[] = "0.1.0";
constexpr char kIdentifier[] = "com.nelvo.installer";

webview::WindowConfig main_window() {
  webview::WindowConfig window;
  window.label = kMainWindowLabel;
  window.url = "index.html";
  window.title = "nelvo setup";
  window.width = 940;
  window.height = 620;
  window.min_width = 760;
  window.min_height = 520;
  window.center = true;
  window.decorations = false;
  window.transparent = true;
  window.zoom_hotkeys = false;
  window.drag_drop = true;
  return window;
}

webview::PermissionTables permission_tables() {
  webview::PermissionTables tables;
  for (std::string_view key : kAllowedCommands) {
    tables.allowed[std::string(key)].push_back(
        webview::Grant{.local = true, .windows = {std::string(kMainWindowLabel)}, .webviews = {}});
  }
  return tables;
}

}  // namespace

webview::Context build_application_context(const assets::AssetSet& assets) {
  webview::Context context;
  context.config.product_name = kProductName;
  context.config.version = kVersion;
  context.config.identifier = kIdentifier;
  context.config.windows = {main_window()};
  context.assets = assets::make_asset_provider(assets);
  context.default_icon = load_default_window_icon(*context.assets);
  context.package.name = kProductName;
  // The literal always parses; value() on a failure would end the configuration thread.
  context.package.version = webview::parse_semver(kVersion).value();
  context.package.authors = "";
  context.package.description =
      "nelvo setup - language pick, client detect, install to AppData nelvo";
  context.package.program_name = "nelvo-installer";
  context.permissions = permission_tables();
  return context;
}

}  // namespace nelvo::context
