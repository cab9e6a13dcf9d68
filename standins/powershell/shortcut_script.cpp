#include "shortcut_script.h"

#include <array>

namespace standin {
namespace {

constexpr std::string_view kBeforeTarget =
    R"($d=[Environment]::GetFolderPath('Desktop'); $s=New-Object -ComObject WScript.Shell; )"
    R"($l=$s.CreateShortcut("$d\nelvo.lnk"); $l.TargetPath=')";
constexpr std::string_view kBeforeWorkingDirectory = R"('; $l.WorkingDirectory=')";
constexpr std::string_view kBeforeIconLocation = R"('; $l.IconLocation=')";

constexpr std::array<std::string_view, 5> kSingleQuotes = {"'", "\u2018", "\u2019", "\u201A",
                                                           "\u201B"};

// The length of the quote character at the start of `text`, or 0.
size_t quote_at(std::string_view text) {
  for (std::string_view quote : kSingleQuotes) {
    if (text.starts_with(quote)) return quote.size();
  }
  return 0;
}

// Reads the content of a single-quoted string up to its closing quote, which is left in
// `rest`; two quote characters in a row stand for the second of them, as in PowerShell.
std::string read_quoted(std::string_view& rest) {
  std::string value;
  while (!rest.empty()) {
    const size_t quote = quote_at(rest);
    if (quote == 0) {
      value.push_back(rest.front());
      rest.remove_prefix(1);
      continue;
    }
    const size_t second = quote_at(rest.substr(quote));
    if (second == 0) break;  // the closing quote
    value.append(rest.substr(quote, second));
    rest.remove_prefix(quote + second);
  }
  return value;
}

bool consume(std::string_view& rest, std::string_view expected) {
  if (!rest.starts_with(expected)) return false;
  rest.remove_prefix(expected.size());
  return true;
}

}  // namespace

std::optional<ShortcutScript> parse_shortcut_script(std::string_view script) {
  std::string_view rest = script;
  ShortcutScript parsed;
  if (!consume(rest, kBeforeTarget)) return std::nullopt;
  parsed.target_path = read_quoted(rest);
  if (!consume(rest, kBeforeWorkingDirectory)) return std::nullopt;
  parsed.working_directory = read_quoted(rest);
  if (!consume(rest, kBeforeIconLocation)) return std::nullopt;
  std::string icon = read_quoted(rest);
  // The ",0" lies inside the quotes; the quote after it must be the last one.
  if (!icon.ends_with(",0") || !consume(rest, "'; $l.Save()") || !rest.empty()) {
    return std::nullopt;
  }
  icon.resize(icon.size() - 2);
  parsed.icon_location = std::move(icon);
  return parsed;
}

}  // namespace standin
