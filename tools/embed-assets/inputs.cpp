/*
 * Loads whole files into memory and gives each a key. read_tree walks a folder and passes every
 * regular file to read_input, deriving the key from its relative path; sort_by_key then orders the
 * combined list and rejects repeated keys. The first failure ends the work and is returned with
 * the path or key concerned.
 */
#include "inputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "os/error.h"
#include "os/fd.h"

namespace embed {
namespace {

status::Error path_error(const os::Path& path, int code) {
  return status::prefixed(path.string() + ": ", os::system_error(code));
}

status::Result<std::vector<std::uint8_t>> read_bytes(const os::Path& path) {
  os::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return path_error(path, errno);
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    // A signal interrupted the read before it got any data; try again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return path_error(path, errno);
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

// "/" + the path of `file` below `root`, with "/" between its components.
std::string key_below(const os::Path& root, const os::Path& file) {
  // Root "web" and file "web/fonts/a.woff2" give "/fonts/a.woff2".
  std::string key;
  for (const auto& component : file.lexically_relative(root)) key += "/" + component.string();
  return key;
}

}  // namespace

status::Result<InputFile> read_input(std::string key, const os::Path& path) {
  auto bytes = read_bytes(path);
  if (!bytes) return std::move(bytes).take_error();
  return InputFile{std::move(key), path, std::move(*bytes)};
}

status::Result<std::vector<InputFile>> read_tree(const os::Path& root) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(root, error), end;
  std::vector<InputFile> files;
  for (; !error && it != end; it.increment(error)) {
    // Folders are skipped as entries, but the iterator still descends into them, though not into
    // linked ones.
    if (!it->is_regular_file(error)) continue;
    auto file = read_input(key_below(root, it->path()), it->path());
    if (!file) return std::move(file).take_error();
    files.push_back(std::move(*file));
  }
  // A failed step can leave the iterator at its end, with no entry to name; the root is named
  // instead.
  if (error) return path_error(it == end ? root : it->path(), error.value());
  return files;
}

status::Result<std::vector<InputFile>> sort_by_key(std::vector<InputFile> files) {
  std::sort(files.begin(), files.end(),
            [](const InputFile& a, const InputFile& b) { return a.key < b.key; });
  // Sorting has made equal keys neighbours, so comparing adjacent pairs finds every duplicate.
  const auto twin =
      std::adjacent_find(files.begin(), files.end(),
                         [](const InputFile& a, const InputFile& b) { return a.key == b.key; });
  if (twin != files.end()) return status::Error{"duplicate key " + twin->key};
  return files;
}

}  // namespace embed
