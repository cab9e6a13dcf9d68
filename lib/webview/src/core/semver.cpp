/*
 * Turns text such as 1.4.0-rc.1+7 into a SemVer, or into an error that quotes the whole input. The
 * optional tails are cut off from the right, first the build and then the pre-release, and what
 * remains must be exactly three numbers. The helpers judge a single number and a dotted identifier
 * list.
 */
#include <charconv>

#include "webview/context.h"

namespace webview {
namespace {

// A numeric identifier: digits without a leading zero (except "0" itself).
bool parse_number(std::string_view text, std::uint64_t& value) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  // An unsigned from_chars takes no sign or space and reports overflow as an error; the end check
  // refuses leftovers, as in 3x.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-]; numeric ones of the pre-release part
// have no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_rule) {
  while (true) {
    std::size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    if (part.empty()) return false;
    bool numeric = true;
    for (char c : part) {
      bool digit = c >= '0' && c <= '9';
      bool alnum = digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!alnum) return false;
      numeric = numeric && digit;
    }
    // With the rule on, 01 fails while 0 and 0a pass.
    if (numeric_rule && numeric && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

status::Result<SemVer> parse_semver(std::string_view text) {
  status::Error invalid{"invalid semantic version: " + std::string(text)};
  SemVer version;
  std::string_view rest = text;
  // The plus is looked for first because build data may hold dashes: in 1.0.0+a-b the dash starts
  // no pre-release.
  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = std::string(rest.substr(plus + 1));
    if (!valid_identifiers(version.build, false)) return invalid;
    rest = rest.substr(0, plus);
  }
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(rest.substr(dash + 1));
    if (!valid_identifiers(version.pre, true)) return invalid;
    rest = rest.substr(0, dash);
  }
  std::size_t first = rest.find('.');
  std::size_t second = first == std::string_view::npos ? first : rest.find('.', first + 1);
  if (second == std::string_view::npos) return invalid;
  if (!parse_number(rest.substr(0, first), version.major) ||
      !parse_number(rest.substr(first + 1, second - first - 1), version.minor) ||
      !parse_number(rest.substr(second + 1), version.patch)) {
    return invalid;
  }
  return version;
}

}  // namespace webview
