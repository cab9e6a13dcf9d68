#include <gtest/gtest.h>

#include <set>

#include "webview/bridge.h"

namespace webview {
namespace {

TEST(Z85, EncodesKnownVectors) {
  // ZeroMQ RFC 32's own example, and the edges of one group.
  const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  const std::uint8_t zeros[] = {0, 0, 0, 0};
  EXPECT_EQ(z85_encode(zeros), "00000");
  const std::uint8_t ones[] = {0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(z85_encode(ones), "%nSc0");
  EXPECT_EQ(z85_encode({}), "");
}

TEST(Z85, RefusesLengthsThatAreNotWholeGroups) {
  const std::uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(z85_encode(bytes), std::nullopt);
}

TEST(BridgeKey, IsTwentyZ85CharactersDrawnAfresh) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    status::Result<std::string> key = make_bridge_key();
    ASSERT_TRUE(key) << key.error();
    ASSERT_EQ(key->size(), 20u);
    EXPECT_EQ(
        key->find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               ".-:+=^!/*?&<>()[]{}@%$#"),
        std::string::npos);
    keys.insert(*key);
  }
  EXPECT_EQ(keys.size(), 8u);
}

TEST(BridgeKey, MatchesOnlyTheSameText) {
  EXPECT_TRUE(key_matches("abcdefghij0123456789", "abcdefghij0123456789"));
  EXPECT_FALSE(key_matches("abcdefghij0123456789", "abcdefghij012345678"));
  EXPECT_FALSE(key_matches("abcdefghij0123456789", "abcdefghij012345678A"));
  EXPECT_FALSE(key_matches("abcdefghij0123456789", ""));
}

TEST(BridgeScript, CarriesKeyOsAndChannelAsScriptStrings) {
  std::string script = bridge_script("k\"ey</script>", "linux", "__webview__");
  EXPECT_NE(script.find(R"(const KEY = "k\"ey</script>";)"), std::string::npos);
  EXPECT_NE(script.find(R"(const OS = "linux";)"), std::string::npos);
  EXPECT_NE(script.find(R"(messageHandlers["__webview__"])"), std::string::npos);
  EXPECT_NE(script.find(R"("plugin:event|listen")"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos);
}

TEST(BridgeMessage, ParsesCommandArgsAndKey) {
  auto message = parse_bridge_message(R"({"cmd":"install","args":{"a":1},"key":"K"})");
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->command, "install");
  EXPECT_EQ(message->args, nlohmann::json({{"a", 1}}));
  EXPECT_EQ(message->key, "K");
  auto bare = parse_bridge_message(R"({"cmd":"x","key":"K"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->args, nlohmann::json::object());
}

TEST(BridgeMessage, RefusesMalformedMessages) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"{", "invalid bridge message: not JSON"},
      {"[]", "invalid bridge message: not an object"},
      {R"({"key":"K"})", "invalid bridge message: no command name"},
      {R"({"cmd":1,"key":"K"})", "invalid bridge message: no command name"},
      {R"({"cmd":"x"})", "invalid bridge message: no key"},
      {R"({"cmd":"x","key":null})", "invalid bridge message: no key"},
  };
  for (const Case& c : cases) {
    auto message = parse_bridge_message(c.text);
    ASSERT_FALSE(message) << c.text;
    EXPECT_EQ(message.error(), c.error) << c.text;
  }
}

class RouteTest : public ::testing::Test {
 protected:
  RouteTest() {
    tables.allowed["plugin:event|listen"] = {Grant{true, {"main"}, {}}};
    tables.allowed["plugin:dialog|open"] = {Grant{true, {"main"}, {}}};
  }
  PermissionTables tables;
};

TEST_F(RouteTest, SendsAllowedPluginCommandsToTheirPlugin) {
  Route route = route_command("plugin:event|listen", {true, "main", "main"}, tables);
  EXPECT_EQ(route.kind, Route::Kind::kPlugin);
  EXPECT_EQ(route.plugin, "event");
  EXPECT_EQ(route.command, "listen");
}

TEST_F(RouteTest, SendsOwnCommandsOfLocalContentToTheHandler) {
  Route route = route_command("install", {true, "other", "other"}, tables);
  EXPECT_EQ(route.kind, Route::Kind::kHandler);
  EXPECT_EQ(route.command, "install");
}

TEST_F(RouteTest, RefusesWhatTheTablesDoNotAllow) {
  struct Case {
    const char* name;
    Caller caller;
  } cases[] = {
      {"plugin:window|minimize", {true, "main", "main"}},  // not in the table
      {"plugin:dialog|save", {true, "main", "main"}},
      {"plugin:event|listen", {true, "other", "other"}},  // another window
      {"plugin:event|listen", {false, "main", "main"}},   // remote content
      {"plugin:event|Listen", {true, "main", "main"}},
      {"plugin:event", {true, "main", "main"}},
      {"install", {false, "main", "main"}},
  };
  for (const Case& c : cases) {
    Route route = route_command(c.name, c.caller, tables);
    EXPECT_EQ(route.kind, Route::Kind::kRefused) << c.name;
    EXPECT_EQ(route.error, std::string("Command ") + c.name + " not allowed by ACL");
  }
}

TEST(BridgeTexts, AnswersAndDispatchScripts) {
  EXPECT_EQ(not_found_text("win_Close"), "Command win_Close not found");
  EXPECT_EQ(answer_json(true, "null"), R"({"ok":true,"value":null})");
  EXPECT_EQ(answer_json(false, R"("boom")"), R"({"ok":false,"error":"boom"})");
  EXPECT_EQ(event_dispatch_script("win-max", "true"),
            R"(window.__webview__.__dispatch("win-max", true);)");
}

}  // namespace
}  // namespace webview
