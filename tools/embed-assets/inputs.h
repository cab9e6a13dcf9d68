#pragma once
// The files that make up the asset set, each under its key.
#include <cstdint>
#include <string>
#include <vector>

#include "os/path.h"
#include "status/result.h"

namespace embed {

struct InputFile {
  std::string key;  // "/"-rooted, "/" between folder names: "/fonts/a.woff2"
  os::Path path;
  std::vector<std::uint8_t> bytes;
};

// Every regular file under `root` (through links to files), keyed by its path below `root`.
// Errors: "<path>: <os error text>" for a folder or file that cannot be read.
status::Result<std::vector<InputFile>> read_tree(const os::Path& root);

// The file `path` under `key`. Errors as read_tree's.
status::Result<InputFile> read_input(std::string key, const os::Path& path);

// `files` sorted by key, so that the output does not depend on listing order. Error
// "duplicate key <key>" when two files share a key.
status::Result<std::vector<InputFile>> sort_by_key(std::vector<InputFile> files);

}  // namespace embed
