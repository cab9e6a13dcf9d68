#pragma once
// The desktop shortcut "nelvo.lnk", written by PowerShell through WScript.Shell.
#include <string>

#include "os/path.h"
#include "status/result.h"

namespace nelvo::install {

// `path` as the content of a single-quoted PowerShell string: invalid UTF-8 replaced by U+FFFD,
// then each character PowerShell reads as a single quote (' and U+2018 to U+201B) doubled.
std::string path_to_text(const os::Path& path);

// Runs "powershell -NoProfile -NonInteractive -Command SCRIPT", found in the absolute folders of
// PATH, with a script that points the desktop's "nelvo.lnk" at `program`, working in
// `install_folder`, with the program's first icon. Errors: "shortcut: program not found",
// "shortcut: {}" with the system's text when it cannot be run or read, and on a non-zero exit
// "shortcut: {}" with its standard error (lossy UTF-8, Unicode white space trimmed at both ends).
status::Status create_desktop_shortcut(const os::Path& program, const os::Path& install_folder);

}  // namespace nelvo::install
