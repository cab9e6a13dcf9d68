#include "install/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "os/error.h"
#include "os/fd.h"
#include "os/fs.h"
#include "zip/archive.h"

namespace nelvo::install {
namespace {

constexpr std::size_t kCopyBufferSize = 8192;
constexpr mode_t kExecuteBits = 0111;

os::Error zip_error(std::string_view cause) {
  return os::Error{"zip: " + std::string(cause)};
}

// The entry's name as a path relative to the target, or nothing when it could leave the target.
std::optional<std::string> relative_path(std::string_view name) {
  if (name.find("..") != std::string_view::npos) return std::nullopt;
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if ((!path.empty() && path[0] == '/') || drive) return std::nullopt;
  return path;
}

os::Status write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return zip_error(os::last_error_text());
    }
    if (written == 0) return zip_error("failed to write whole buffer");
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

// Execute bits are what a Unix program needs to run; nothing else of the mode is applied.
os::Status apply_execute_bits(int fd, const zip::Entry& entry) {
  if (!entry.unix_mode) return {};
  const mode_t type = *entry.unix_mode & S_IFMT;
  if (type != 0 && type != S_IFREG) return {};
  struct stat st;
  if (::fstat(fd, &st) != 0) return zip_error(os::last_error_text());
  const mode_t wanted = (st.st_mode & 0666) | (*entry.unix_mode & kExecuteBits);
  if ((st.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0) {
    return zip_error(os::last_error_text());
  }
  return {};
}

// Creates the folders above `path`. Entries of one folder usually follow one another, so the
// folder made last is remembered and not looked up again.
os::Status make_parent(const os::Path& path, os::Path& last_made) {
  if (!path.has_parent_path()) return {};
  os::Path parent = path.parent_path();
  if (parent == last_made) return {};
  if (auto made = os::create_directory_tree(parent); !made) return zip_error(made.error());
  last_made = std::move(parent);
  return {};
}

os::Status write_file(const os::Path& path, zip::EntryReader& reader) {
  os::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file) return zip_error(os::last_error_text());
  if (auto applied = apply_execute_bits(file.get(), reader.entry()); !applied) return applied;

  std::uint8_t buffer[kCopyBufferSize];
  std::memset(buffer, 0, sizeof buffer);
  while (true) {
    auto count = reader.read(buffer);
    if (!count) return zip_error(count.error());
    if (*count == 0) return {};
    if (auto written = write_all(file.get(), buffer, *count); !written) return written;
  }
}

}  // namespace

os::Status unpack_archive(std::span<const std::uint8_t> archive, const os::Path& target) {
  auto opened = zip::Archive::open(archive);
  if (!opened) return zip_error(opened.error());
  zip::Archive& zip = *opened;
  os::Path last_parent;
  for (std::size_t i = 0; i < zip.entries().size(); ++i) {
    auto reader = zip.open_entry(i);
    if (!reader) return zip_error(reader.error());
    const zip::Entry& entry = reader->entry();
    const auto relative = relative_path(entry.name);
    if (!relative) return zip_error("unsafe path");
    const os::Path path = os::join(target, *relative);
    if (entry.is_folder()) {
      if (auto made = os::create_directory_tree(path); !made) return zip_error(made.error());
      continue;
    }
    if (auto made = make_parent(path, last_parent); !made) return made;
    if (auto written = write_file(path, *reader); !written) return written;
  }
  return {};
}

}  // namespace nelvo::install
