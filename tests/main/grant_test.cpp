// The resolved permission grant: which framework commands the page may call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>

#include "context/permission_grant.h"
#include "names.h"

namespace nelvo::context {
namespace {

TEST(PermissionGrant, KeysAreSortedUniqueAndWellFormed) {
  EXPECT_TRUE(std::is_sorted(kAllowedCommands.begin(), kAllowedCommands.end()));
  EXPECT_EQ(std::adjacent_find(kAllowedCommands.begin(), kAllowedCommands.end()),
            kAllowedCommands.end());
  const std::regex form(R"(plugin:[a-z]+\|[a-z_]+)");
  for (std::string_view key : kAllowedCommands) {
    EXPECT_TRUE(std::regex_match(key.begin(), key.end(), form)) << key;
  }
}

TEST(PermissionGrant, HoldsEachPluginsDefaultSetAndTheTwoExtras) {
  std::map<std::string, int> per_plugin;
  for (std::string_view key : kAllowedCommands) {
    std::string_view plugin = key.substr(7, key.find('|') - 7);
    ++per_plugin[std::string(plugin)];
  }
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 8},
                                                    {"dialog", 1},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"path", 9},
                                                    {"resources", 1},
                                                    {"tray", 16},
                                                    {"webview", 4},
                                                    {"window", 29}}));
}

TEST(PermissionGrant, AllowsListeningAndDraggingButNoWindowChange) {
  auto has = [](std::string_view key) {
    return std::binary_search(kAllowedCommands.begin(), kAllowedCommands.end(), key);
  };
  for (const char* key :
       {"plugin:event|listen", "plugin:event|unlisten", "plugin:window|start_dragging",
        "plugin:dialog|open", "plugin:window|is_maximized", "plugin:app|webview_version"}) {
    EXPECT_TRUE(has(key)) << key;
  }
  for (const char* key :
       {"plugin:window|minimize", "plugin:window|maximize", "plugin:window|unmaximize",
        "plugin:window|close", "plugin:window|set_size", "plugin:window|toggle_maximize",
        "plugin:dialog|save", "plugin:dialog|message", "plugin:webview|create_webview", "install",
        "win_minimize"}) {
    EXPECT_FALSE(has(key)) << key;
  }
  EXPECT_EQ(nelvo::kMainWindowLabel, "main");  // the one window the grant covers
}

}  // namespace
}  // namespace nelvo::context
