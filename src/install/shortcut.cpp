#include "install/shortcut.h"

#include <array>
#include <string_view>
#include <vector>

#include "os/process.h"
#include "text/utf8.h"

namespace nelvo::install {
namespace {

constexpr std::string_view kPowerShell = "powershell";

// Filled in order with the program, the install folder and the program again. "\n" here is a
// backslash and an "n": the path separator before "nelvo.lnk".
constexpr std::string_view kScript =
    R"($d=[Environment]::GetFolderPath('Desktop'); $s=New-Object -ComObject WScript.Shell; )"
    R"($l=$s.CreateShortcut("$d\nelvo.lnk"); $l.TargetPath='{}'; $l.WorkingDirectory='{}'; )"
    R"($l.IconLocation='{},0'; $l.Save())";

// The characters PowerShell ends a single-quoted string at: ' and U+2018 to U+201B.
constexpr std::array<std::string_view, 5> kSingleQuotes = {"'", "\u2018", "\u2019", "\u201A",
                                                           "\u201B"};

// Unicode White_Space, UTF-8 encoded.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

// Each "{}" of `pattern` replaced by the next value; values are never scanned again.
std::string fill(std::string_view pattern, const std::vector<std::string>& values) {
  std::string text;
  size_t next = 0;
  while (true) {
    const size_t slot = pattern.find("{}");
    if (slot == std::string_view::npos || next == values.size()) break;
    text.append(pattern.substr(0, slot)).append(values[next++]);
    pattern.remove_prefix(slot + 2);
  }
  return text.append(pattern);
}

// Valid UTF-8 is self-synchronising, so a whole encoded character can match only at a
// character boundary.
std::string trim_white_space(std::string_view text) {
  const auto strip_one = [&text]() {
    for (std::string_view space : kWhiteSpace) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        return true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        return true;
      }
    }
    return false;
  };
  while (strip_one()) {
  }
  return std::string(text);
}

}  // namespace

std::string path_to_text(const os::Path& path) {
  const std::string text = text::utf8_lossy(path.native());
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    for (std::string_view quote : kSingleQuotes) {
      if (std::string_view(text).substr(i).starts_with(quote)) {
        escaped.append(quote);
        length = quote.size();
        break;
      }
    }
    escaped.append(text, i, length);
    i += length;
  }
  return escaped;
}

status::Status create_desktop_shortcut(const os::Path& program, const os::Path& install_folder) {
  const std::string program_text = path_to_text(program);
  const std::string script =
      fill(kScript, {program_text, path_to_text(install_folder), program_text});

  const auto powershell = os::find_program(kPowerShell);
  if (!powershell) return status::Error{"shortcut: program not found"};
  auto run = os::run_process(
      *powershell, {std::string(kPowerShell), "-NoProfile", "-NonInteractive", "-Command", script});
  if (!run) return status::prefixed("shortcut: ", run.error());
  if (run->exit_code == 0) return {};
  return status::prefixed("shortcut: ", trim_white_space(text::utf8_lossy(run->err)));
}

}  // namespace nelvo::install
