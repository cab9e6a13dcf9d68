// What the builder refuses before it touches the toolkit: no display needed.
#include <gtest/gtest.h>

#include "webview/app.h"
#include "webview/dialog.h"

namespace webview {
namespace {

struct NoAssets : AssetProvider {
  void setup(Application&) override {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view) const override { return {}; }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list() const override {
    return {};
  }
  std::vector<CspHash> hashes(std::string_view) const override { return {}; }
};

TEST(Builder, RefusesReservedAndRepeatedPluginNames) {
  Builder builder;
  for (const char* reserved : {"webview", "core"}) {
    status::Status added = builder.plugin(Plugin{reserved, {}, {}, {}});
    ASSERT_FALSE(added) << reserved;
    EXPECT_EQ(added.error(), std::string("plugin name ") + reserved + " is reserved");
  }
  EXPECT_TRUE(builder.plugin(dialog_plugin()));
  status::Status again = builder.plugin(dialog_plugin());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "plugin dialog is already registered");
  EXPECT_TRUE(builder.plugin(Plugin{"Core", {}, {}, {}}));  // names are compared exactly
}

TEST(Builder, RefusesContextsItCannotRun) {
  auto window = [](std::string label) {
    WindowConfig config;
    config.label = std::move(label);
    return config;
  };
  struct Case {
    std::vector<WindowConfig> windows;
    bool assets;
    const char* error;
  } cases[] = {
      {{window("main")}, false, "the application context has no asset provider"},
      {{window("")}, true, "invalid window label: "},
      {{window("main window")}, true, "invalid window label: main window"},
      {{window("main"), window("main")}, true, "duplicate window label: main"},
  };
  for (Case& c : cases) {
    Context context;
    context.config.windows = c.windows;
    if (c.assets) context.assets = std::make_unique<NoAssets>();
    status::Result<App> app = Builder().build(std::move(context));
    ASSERT_FALSE(app) << c.error;
    EXPECT_EQ(app.error(), c.error);
  }
}

}  // namespace
}  // namespace webview
