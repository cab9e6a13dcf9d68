#include <gtest/gtest.h>

#include "webview/acl.h"

namespace webview {
namespace {

TEST(LabelPattern, MatchesGlobs) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"main", "main", true},    {"main", "Main", false}, {"main", "main2", false},
      {"main", "mai", false},    {"*", "", true},         {"*", "any", true},
      {"m*n", "main", true},     {"m*n", "mains", false}, {"ma?n", "main", true},
      {"ma?n", "man", false},    {"*-*", "a-b", true},    {"*x", "abxab", false},
      {"a*b*c", "aXbYbc", true}, {"", "", true},          {"", "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " / " << c.label;
  }
}

TEST(Acl, AllowsByWindowOrWebviewAndOrigin) {
  PermissionTables tables;
  tables.allowed["plugin:event|listen"] = {Grant{true, {"main"}, {}}};
  tables.allowed["plugin:app|name"] = {Grant{false, {}, {"panel-*"}}};
  EXPECT_TRUE(command_allowed(tables, "plugin:event|listen", true, "main", "main"));
  EXPECT_FALSE(command_allowed(tables, "plugin:event|listen", false, "main", "main"));
  EXPECT_FALSE(command_allowed(tables, "plugin:event|listen", true, "other", "main"));
  EXPECT_TRUE(command_allowed(tables, "plugin:app|name", false, "x", "panel-1"));
  EXPECT_FALSE(command_allowed(tables, "plugin:app|name", true, "panel-1", "x"));
  EXPECT_FALSE(command_allowed(tables, "plugin:app|version", true, "main", "main"));
}

TEST(Acl, DenialWins) {
  PermissionTables tables;
  tables.allowed["plugin:dialog|open"] = {Grant{true, {"*"}, {}}};
  tables.denied["plugin:dialog|open"] = {Grant{true, {"secret"}, {}}};
  EXPECT_TRUE(command_allowed(tables, "plugin:dialog|open", true, "main", "main"));
  EXPECT_FALSE(command_allowed(tables, "plugin:dialog|open", true, "secret", "secret"));
}

}  // namespace
}  // namespace webview
