#pragma once
// The one script the installer hands PowerShell, read back into its three values.
#include <optional>
#include <string>
#include <string_view>

namespace standin {

struct ShortcutScript {
  std::string target_path;
  std::string working_directory;
  std::string icon_location;  // the icon file; the script always asks for its first icon
};

// The values of `script` when it is exactly the installer's form, each single-quoted string
// with its doubled quote characters (' and U+2018 to U+201B) undone; nothing otherwise.
std::optional<ShortcutScript> parse_shortcut_script(std::string_view script);

}  // namespace standin
