// The compiled-in application context: identity, the window "main", package information and the
// permission tables the framework is handed.
#include <gtest/gtest.h>

#include "assets/asset_set.h"
#include "context/application_context.h"
#include "context/permission_grant.h"
#include "context/window_icon.h"

namespace nelvo::context {
namespace {

class ApplicationContext : public ::testing::Test {
 protected:
  webview::Context context = build_application_context(assets::embedded_asset_set());
};

TEST_F(ApplicationContext, CarriesTheIdentity) {
  EXPECT_EQ(context.config.product_name, "nelvo-setup");
  EXPECT_EQ(context.config.version, "0.1.0");
  EXPECT_EQ(context.config.identifier, "com.nelvo.installer");
}

TEST_F(ApplicationContext, DefinesOneFramelessCentredWindow) {
  ASSERT_EQ(context.config.windows.size(), 1u);
  const webview::WindowConfig& window = context.config.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "nelvo setup");
  EXPECT_EQ(window.width, 940);
  EXPECT_EQ(window.height, 620);
  EXPECT_EQ(window.min_width, 760);
  EXPECT_EQ(window.min_height, 520);
  EXPECT_FALSE(window.max_width);
  EXPECT_FALSE(window.max_height);
  EXPECT_FALSE(window.x);
  EXPECT_FALSE(window.y);
  EXPECT_TRUE(window.center);
  EXPECT_FALSE(window.decorations);
  EXPECT_TRUE(window.transparent);
  EXPECT_TRUE(window.drag_drop);
  EXPECT_TRUE(window.create);
  EXPECT_TRUE(window.resizable);
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(window.focus);
  EXPECT_FALSE(window.maximized);
  EXPECT_FALSE(window.fullscreen);
  EXPECT_FALSE(window.always_on_top);
  EXPECT_FALSE(window.skip_taskbar);
  EXPECT_FALSE(window.zoom_hotkeys);
}

TEST_F(ApplicationContext, CarriesThePackageInformation) {
  EXPECT_EQ(context.package.name, "nelvo-setup");
  EXPECT_EQ(context.package.version, (webview::SemVer{0, 1, 0, "", ""}));
  EXPECT_EQ(context.package.authors, "");
  EXPECT_EQ(context.package.description,
            "nelvo setup - language pick, client detect, install to AppData nelvo");
  EXPECT_EQ(context.package.description.size(), 68u);
  EXPECT_EQ(context.package.program_name, "nelvo-installer");
}

TEST_F(ApplicationContext, GrantsTheTableToLocalContentOfMainOnly) {
  const webview::PermissionTables& tables = context.permissions;
  EXPECT_TRUE(tables.denied.empty());
  ASSERT_EQ(tables.allowed.size(), kAllowedCommands.size());
  auto key = kAllowedCommands.begin();
  for (const auto& [command, grants] : tables.allowed) {
    EXPECT_EQ(command, *key++);
    ASSERT_EQ(grants.size(), 1u) << command;
    EXPECT_TRUE(grants[0].local);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
  }
  for (std::string_view command : {"plugin:event|listen", "plugin:dialog|open"}) {
    EXPECT_TRUE(webview::command_allowed(tables, command, true, "main", "main")) << command;
    // Another window, or content that is not the application's own, gets nothing.
    EXPECT_FALSE(webview::command_allowed(tables, command, true, "main2", "main2")) << command;
    EXPECT_FALSE(webview::command_allowed(tables, command, true, "other", "main")) << command;
    EXPECT_FALSE(webview::command_allowed(tables, command, false, "main", "main")) << command;
  }
  EXPECT_FALSE(webview::command_allowed(tables, "plugin:window|minimize", true, "main", "main"));
}

TEST_F(ApplicationContext, ServesTheEmbeddedFrontEndAndAddsNoScripts) {
  ASSERT_NE(context.assets, nullptr);
  auto page = context.assets->get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->empty());
  EXPECT_TRUE(context.page_scripts.empty());
}

TEST_F(ApplicationContext, CarriesTheEmblemAsA32PixelWindowIcon) {
  ASSERT_TRUE(context.default_icon);
  const webview::Icon& icon = *context.default_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // A picture on a transparent ground: clear corners, opaque violet somewhere inside.
  EXPECT_EQ(icon.rgba[3], 0);
  bool opaque_violet = false;
  for (size_t i = 0; i < icon.rgba.size(); i += 4) {
    const auto* p = &icon.rgba[i];
    opaque_violet |= p[3] == 255 && p[2] > p[1] + 40 && p[0] > p[1];
  }
  EXPECT_TRUE(opaque_violet);
}

// A front end whose "/icon.svg" is missing or not a drawing.
class OneFileAssets : public webview::AssetProvider {
 public:
  explicit OneFileAssets(std::string icon) : icon_(std::move(icon)) {}
  void setup(webview::Application&) override {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
    if (key != "/icon.svg" || icon_.empty()) return std::nullopt;
    return std::vector<std::uint8_t>(icon_.begin(), icon_.end());
  }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list() const override {
    return {};
  }
  std::vector<webview::CspHash> hashes(std::string_view) const override { return {}; }

 private:
  std::string icon_;
};

TEST(DefaultWindowIcon, IsLeftOutWhenTheDrawingIsMissingOrBroken) {
  EXPECT_FALSE(load_default_window_icon(OneFileAssets("")));
  EXPECT_FALSE(load_default_window_icon(OneFileAssets("<svg broken")));
  EXPECT_FALSE(load_default_window_icon(OneFileAssets("not a drawing at all")));
}

}  // namespace
}  // namespace nelvo::context
