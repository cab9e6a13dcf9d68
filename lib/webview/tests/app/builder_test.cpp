// What the builder refuses before it opens the backend. Linked without GTK: the backend here is
// one that counts its openings and refuses them.
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "webview/app.h"

namespace webview {
namespace {

int backend_openings = 0;

status::Result<std::shared_ptr<detail::AppState>> refusing_backend() {
  ++backend_openings;
  return status::Error{"no backend in this test"};
}

status::Result<App> build(Context context) {
  return detail::build_app(std::move(context), {}, {}, {}, &refusing_backend);
}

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
  EXPECT_TRUE(builder.plugin(Plugin{"dialog", {}, {}, {}}));
  status::Status again = builder.plugin(Plugin{"dialog", {}, {}, {}});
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
    status::Result<App> app = build(std::move(context));
    ASSERT_FALSE(app) << c.error;
    EXPECT_EQ(app.error(), c.error);
  }
  EXPECT_EQ(backend_openings, 0);
}

TEST(Builder, OpensTheBackendForAContextItCanRun) {
  Context context;
  context.config.windows = {WindowConfig{}};
  context.assets = std::make_unique<NoAssets>();
  const int before = backend_openings;
  status::Result<App> app = build(std::move(context));
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "no backend in this test");  // the backend's own error, unchanged
  EXPECT_EQ(backend_openings, before + 1);
}

}  // namespace
}  // namespace webview
