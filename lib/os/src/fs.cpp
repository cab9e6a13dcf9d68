#include "os/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "os/error.h"
#include "os/fd.h"

namespace os {
namespace {

Error errno_error(int code) { return Error{error_text(code)}; }

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Removes everything inside the open folder `dir_fd` (which it takes over), depth first.
int remove_contents(UniqueFd dir_fd) {
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(dir_fd.get()));
  if (!dir) return errno;
  const int fd = dir_fd.release();  // now owned by `dir`
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) return errno;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
      is_dir = S_ISDIR(st.st_mode);
    }
    if (is_dir) {
      UniqueFd sub(openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub) return errno;
      if (const int error = remove_contents(std::move(sub))) return error;
      if (unlinkat(fd, entry->d_name, AT_REMOVEDIR) != 0) return errno;
    } else if (unlinkat(fd, entry->d_name, 0) != 0) {
      return errno;
    }
  }
}

}  // namespace

bool is_directory(const Path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const Path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

Status create_directory_tree(const Path& path) {
  if (path.empty() || os::is_directory(path)) return {};
  const Path parent = path.parent_path();
  if (parent != path && !parent.empty()) {
    if (auto made = create_directory_tree(parent); !made) return made;
  }
  // A folder that appeared meanwhile is as good as one we made; anything else under the name is
  // the error that mkdir reported.
  if (::mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && os::is_directory(path))) {
    return errno_error(errno);
  }
  return {};
}

Status create_private_directory(const Path& path) {
  const Path parent = path.parent_path();
  if (!parent.empty()) {
    if (auto made = create_directory_tree(parent); !made) return made;
  }
  if (::mkdir(path.c_str(), 0700) != 0) return errno_error(errno);
  return {};
}

Status remove_tree(const Path& path) {
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return errno_error(errno == ELOOP ? ENOTDIR : errno);
  if (const int error = remove_contents(std::move(dir))) return errno_error(error);
  if (::rmdir(path.c_str()) != 0) return errno_error(errno);
  return {};
}

}  // namespace os
