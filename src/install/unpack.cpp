#include "install/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "names.h"
#include "os/error.h"
#include "os/fd.h"
#include "os/file.h"
#include "os/fs.h"
#include "zip/archive.h"

namespace nelvo::install {
namespace {

constexpr std::size_t kCopyBufferSize = 8192;
constexpr mode_t kExecuteBits = 0111;

// The entry's name as a path relative to the target, or nothing when it could leave the target.
std::optional<std::string> relative_path(std::string_view name) {
  // A NUL would cut the name short at the system call, so two entries could land on one file.
  if (name.find("..") != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if ((!path.empty() && path[0] == '/') || drive) return std::nullopt;
  return path;
}

// Execute bits are what a Unix program needs to run; nothing else of the mode is applied.
status::Status apply_execute_bits(int fd, const zip::Entry& entry) {
  if (!entry.unix_mode) return {};
  const mode_t type = *entry.unix_mode & S_IFMT;
  if (type != 0 && type != S_IFREG) return {};
  struct stat st;
  if (::fstat(fd, &st) != 0) return status::prefixed("zip: ", os::system_error(errno));
  const mode_t wanted = (st.st_mode & 0666) | (*entry.unix_mode & kExecuteBits);
  if ((st.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0) {
    return status::prefixed("zip: ", os::system_error(errno));
  }
  return {};
}

// The open folder that file entries are written into: folders are made and opened beneath the
// target without following a link, so no entry can reach outside it. Entries of one folder
// usually follow one another, so the folder opened last is kept.
class EntryFolders {
 public:
  explicit EntryFolders(const os::Path& target) : target_path_(target) {}

  // The folder `relative` (created when missing), open. The target itself is created, with its
  // missing parents, when the first entry needs it.
  status::Result<int> folder(std::string_view relative) {
    if (last_ && relative == last_relative_) return last_.get();
    // The walk sees one name at a time, so the system's limit on a whole path is applied here.
    if (target_path_.native().size() + 1 + relative.size() >= PATH_MAX) {
      return status::prefixed("zip: ", os::system_error(ENAMETOOLONG));
    }
    if (!target_) {
      if (auto made = os::create_directory_tree(target_path_); !made)
        return status::prefixed("zip: ", made.error());
      target_.reset(::open(target_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!target_) return status::prefixed("zip: ", os::system_error(errno));
    }
    auto opened = os::open_directories_beneath(target_.get(), relative);
    if (!opened) return status::prefixed("zip: ", opened.error());
    last_ = std::move(*opened);
    last_relative_ = relative;
    return last_.get();
  }

 private:
  os::Path target_path_;
  os::UniqueFd target_;
  os::UniqueFd last_;
  std::string last_relative_;
};

// The entry's folder and its file name; an empty file name is the folder itself, which then fails
// to open as a file.
std::pair<std::string_view, std::string> split_file_path(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "" : relative.substr(0, slash);
  const std::string_view name =
      slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  return {folder, name.empty() ? std::string(".") : std::string(name)};
}

// A link standing under the file's name is refused, never written through.
status::Status write_file(int folder, const std::string& name, zip::EntryReader& reader) {
  os::UniqueFd file(
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file) return status::prefixed("zip: ", os::system_error(errno));
  if (auto applied = apply_execute_bits(file.get(), reader.entry()); !applied) return applied;

  std::uint8_t buffer[kCopyBufferSize];
  std::memset(buffer, 0, sizeof buffer);
  while (true) {
    auto count = reader.read(buffer);
    if (!count) return status::prefixed("zip: ", count.error());
    if (*count == 0) return {};
    if (auto written = os::write_all(file.get(), {buffer, *count}); !written) {
      return status::prefixed("zip: ", std::move(written).take_error());
    }
  }
}

}  // namespace

status::Status unpack_archive(std::span<const std::uint8_t> archive, const os::Path& target) {
  auto opened = zip::Archive::open(archive);
  if (!opened) return status::prefixed("zip: ", opened.error());
  zip::Archive& zip = *opened;
  EntryFolders folders(target);
  for (std::size_t i = 0; i < zip.entries().size(); ++i) {
    auto reader = zip.open_entry(i);
    if (!reader) return status::prefixed("zip: ", reader.error());
    const zip::Entry& entry = reader->entry();
    const auto relative = relative_path(entry.name);
    if (!relative) return status::prefixed("zip: ", "unsafe path");
    if (entry.is_folder()) {
      if (auto made = folders.folder(*relative); !made) return std::move(made).take_error();
      continue;
    }
    const auto [folder_path, name] = split_file_path(*relative);
    auto folder = folders.folder(folder_path);
    if (!folder) return std::move(folder).take_error();
    if (auto written = write_file(*folder, name, *reader); !written) return written;
  }
  return {};
}

status::Result<os::Path> choose_source_root(const os::Path& temp) {
  if (os::is_file(os::join(temp, kProgramName))) return temp;
  auto listing = os::list_directory(temp);
  if (!listing) return status::prefixed("unpack: ", listing.error());
  std::vector<os::Path> folders = list_subdirectories(*listing);
  if (folders.size() == 1) return std::move(folders.front());
  return temp;
}

std::vector<os::Path> list_subdirectories(const std::vector<os::ListingEntry>& listing) {
  std::vector<os::Path> folders;
  for (const os::ListingEntry& entry : listing) {
    if (os::is_directory(entry.path)) folders.push_back(entry.path);
  }
  return folders;
}

}  // namespace nelvo::install
