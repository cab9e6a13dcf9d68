#pragma once
// Permission tables for the framework's own commands ("plugin:NAME|COMMAND") and their lookup.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace webview {

// One grant of a command: who may call it. Patterns are globs over labels: "*" stands for any
// run of characters, "?" for one; everything else matches itself.
struct Grant {
  bool local = true;  // granted to the application's own content only
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

// Command key ("plugin:event|listen") → its grants, in byte order of the keys.
using GrantTable = std::map<std::string, std::vector<Grant>, std::less<>>;

struct PermissionTables {
  GrantTable allowed;
  GrantTable denied;
};

// True when `label` matches the glob `pattern`.
bool label_matches(std::string_view pattern, std::string_view label);

// True when `grant` covers a caller: local content when the grant asks for it, and the window
// label matching one of the window patterns or the web-view label one of the web-view patterns.
bool grant_covers(const Grant& grant, bool local, std::string_view window,
                  std::string_view webview);

// True when some grant of `key` in `allowed` covers the caller and none in `denied` does.
bool command_allowed(const PermissionTables& tables, std::string_view key, bool local,
                     std::string_view window, std::string_view webview);

}  // namespace webview
