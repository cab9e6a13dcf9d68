#pragma once
// Paths as the pipeline builds them: one component appended to a folder at a time.
#include <filesystem>
#include <string_view>

#include "status/result.h"

namespace os {

using Path = std::filesystem::path;

// `folder` + "/" + `component`, without a second separator when `folder` already ends in one.
// An empty component leaves `folder` with a trailing separator, which still names the folder.
// Unlike path's operator/, an absolute component never replaces the folder.
Path join(const Path& folder, std::string_view component);

// The current user's temporary folder: TMPDIR when it is set and not empty, else /tmp. It is
// not required to exist.
Path temp_directory();

// `path` itself when it is absolute, else the current folder + `path`; the error is the system's
// text when the current folder cannot be read.
status::Result<Path> absolute(const Path& path);

}  // namespace os
