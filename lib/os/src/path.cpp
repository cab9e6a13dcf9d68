#include "os/path.h"

#include <system_error>

namespace os {

Path join(const Path& folder, std::string_view component) {
  std::string text = folder.native();
  if (text.empty() || text.back() != '/') text.push_back('/');
  text.append(component);
  return Path(std::move(text));
}

Result<Path> temp_directory() {
  std::error_code error;
  Path folder = std::filesystem::temp_directory_path(error);
  if (error) return Error{error.message() + " (os error " + std::to_string(error.value()) + ")"};
  return folder;
}

}  // namespace os
