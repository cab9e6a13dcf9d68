#include "os/path.h"

#include <cstdlib>
#include <system_error>

#include "os/error.h"

namespace os {

Path join(const Path& folder, std::string_view component) {
  std::string text = folder.native();
  if (text.empty() || text.back() != '/') text.push_back('/');
  text.append(component);
  return Path(std::move(text));
}

// Like GetTempPath, the folder is named, not checked: the caller creates what is missing.
Path temp_directory() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? Path(folder) : Path("/tmp");
}

status::Result<Path> absolute(const Path& path) {
  if (path.is_absolute()) return path;
  std::error_code error;
  Path current = std::filesystem::current_path(error);
  if (error) return system_error(error.value());
  return current / path;
}

}  // namespace os
