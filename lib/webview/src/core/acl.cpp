/*
 * Decides whether a web view may run a command, from tables that map a command key to grants.
 * command_allowed looks for a covering grant among the allowed and the denied ones; grant_covers
 * tests one grant, matching its patterns through label_matches. Nothing is stored between calls.
 */
#include "webview/acl.h"

namespace webview {

bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with one backtrack point: the last "*" seen.
  std::size_t p = 0, l = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
      ++p;
      ++l;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (star != std::string_view::npos) {
      // The star takes one more character and matching restarts behind it. With "a*c" and "abcc",
      // resume goes from 1 to 2, where c fits too early, then to 3, where the last c ends both
      // texts.
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool grant_covers(const Grant& grant, bool local, std::string_view window,
                  std::string_view webview) {
  if (grant.local && !local) return false;
  for (const std::string& pattern : grant.windows) {
    if (label_matches(pattern, window)) return true;
  }
  for (const std::string& pattern : grant.webviews) {
    if (label_matches(pattern, webview)) return true;
  }
  return false;
}

namespace {

bool any_covers(const GrantTable& table, std::string_view key, bool local, std::string_view window,
                std::string_view webview) {
  auto found = table.find(key);
  if (found == table.end()) return false;
  for (const Grant& grant : found->second) {
    if (grant_covers(grant, local, window, webview)) return true;
  }
  return false;
}

}  // namespace

bool command_allowed(const PermissionTables& tables, std::string_view key, bool local,
                     std::string_view window, std::string_view webview) {
  // A denial outweighs any grant, and a key missing from the allowed table is refused.
  return any_covers(tables.allowed, key, local, window, webview) &&
         !any_covers(tables.denied, key, local, window, webview);
}

}  // namespace webview
