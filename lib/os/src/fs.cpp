#include "os/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "os/error.h"

namespace os {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// mkdir of the first `end` bytes of `text`, cut in place so no copy is made; 0 or an errno value.
// A folder that appeared meanwhile is as good as one we made; anything else under the name is
// the error that mkdir reported.
int make_prefix(std::string& text, std::size_t end) {
  const char saved = text[end];
  text[end] = '\0';
  int error = ::mkdir(text.c_str(), 0777) == 0 ? 0 : errno;
  if (error == EEXIST && os::is_directory(text.c_str())) error = 0;
  text[end] = saved;
  return error;
}

// The end of the component before `end` (the separators in front of it dropped), or 0 at the top.
std::size_t parent_end(const std::string& text, std::size_t end) {
  std::size_t slash = text.rfind('/', end - 1);
  if (slash == std::string::npos) return 0;
  while (slash > 0 && text[slash - 1] == '/') --slash;
  return slash;
}

// The end of the component after `end` (the separators in front of it skipped).
std::size_t child_end(const std::string& text, std::size_t end) {
  const std::size_t start = text.find_first_not_of('/', end);
  if (start == std::string::npos) return text.size();
  const std::size_t slash = text.find('/', start);
  return slash == std::string::npos ? text.size() : slash;
}

// One folder being emptied: its name in its parent, its parent's identity (to check the way
// back up through ".."), and the subfolders still to remove.
struct Level {
  std::string name;
  dev_t parent_device = 0;
  ino_t parent_inode = 0;
  std::vector<std::string> subfolders;
};

// Unlinks every entry of the open folder `fd` that is not a folder and collects the names of
// those that are; 0 or an errno value. The listing gets a descriptor of its own, closed here.
int unlink_files(int fd, Level& level) {
  UniqueFd own(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!own) return errno;
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(own.get()));
  if (!dir) return errno;
  own.release();  // now owned by `dir`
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
      level.subfolders.emplace_back(name);
    } else if (unlinkat(fd, entry->d_name, 0) != 0) {
      return errno;
    }
  }
}

// Removes everything inside the open folder `top`, depth first. Only the folder being worked on
// stays open, so a tree of any depth needs the same few descriptors; the way back up goes through
// "..", checked against the folder that was left.
int remove_contents(UniqueFd top) {
  UniqueFd fd = std::move(top);
  std::vector<Level> levels(1);
  if (const int error = unlink_files(fd.get(), levels.back())) return error;
  while (true) {
    Level& level = levels.back();
    if (!level.subfolders.empty()) {
      struct stat here;
      if (fstat(fd.get(), &here) != 0) return errno;
      Level child{std::move(level.subfolders.back()), here.st_dev, here.st_ino, {}};
      level.subfolders.pop_back();
      UniqueFd sub(
          openat(fd.get(), child.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub) return errno;
      fd = std::move(sub);
      levels.push_back(std::move(child));
      if (const int error = unlink_files(fd.get(), levels.back())) return error;
      continue;
    }
    if (levels.size() == 1) return 0;
    UniqueFd parent(openat(fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return errno;
    struct stat up;
    if (fstat(parent.get(), &up) != 0) return errno;
    // The tree was moved while it was being removed: stop rather than delete elsewhere.
    if (up.st_dev != level.parent_device || up.st_ino != level.parent_inode) return ENOTEMPTY;
    if (unlinkat(parent.get(), level.name.c_str(), AT_REMOVEDIR) != 0) return errno;
    fd = std::move(parent);
    levels.pop_back();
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

// Walks up from the whole path to the deepest folder that exists (a file in the way is then
// reported by its own mkdir, EEXIST), then makes the missing ones
// downwards, all on one copy of the text: time and memory stay linear in its length, and a path
// the system cannot take fails at the first mkdir.
status::Status create_directory_tree(const Path& path) {
  if (path.empty() || os::is_directory(path)) return {};
  std::string text = path.native();
  std::size_t end = text.size();
  while (true) {
    const int error = make_prefix(text, end);
    if (error == 0) break;
    const bool missing_above = error == ENOENT || error == ENOTDIR;
    const std::size_t up = missing_above ? parent_end(text, end) : 0;
    if (up == 0) return system_error(error);
    end = up;
  }
  while (end < text.size()) {
    end = child_end(text, end);
    if (const int error = make_prefix(text, end)) return system_error(error);
  }
  return {};
}

status::Status create_private_directory(const Path& path) {
  const Path parent = path.parent_path();
  if (!parent.empty()) {
    if (auto made = create_directory_tree(parent); !made) return made;
  }
  if (::mkdir(path.c_str(), 0700) != 0) return system_error(errno);
  return {};
}

status::Result<UniqueFd> open_directories_beneath(int base, std::string_view relative) {
  UniqueFd folder(::openat(base, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return system_error(errno);
  std::size_t end = 0;
  while (end < relative.size()) {
    const std::size_t start = relative.find_first_not_of('/', end);
    if (start == std::string_view::npos) break;
    end = std::min(relative.find('/', start), relative.size());
    const std::string name(relative.substr(start, end - start));
    if (name == ".") continue;
    const int made = ::mkdirat(folder.get(), name.c_str(), 0777) == 0 ? 0 : errno;
    if (made != 0 && made != EEXIST) return system_error(made);
    UniqueFd next(
        ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      // A file or a link under the name: mkdir's own answer says it best.
      const bool taken = made == EEXIST && (errno == ENOTDIR || errno == ELOOP);
      return system_error(taken ? EEXIST : errno);
    }
    folder = std::move(next);
  }
  return folder;
}

status::Status remove_tree(const Path& path) {
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return system_error(errno == ELOOP ? ENOTDIR : errno);
  if (const int error = remove_contents(std::move(dir))) return system_error(error);
  if (::rmdir(path.c_str()) != 0) return system_error(errno);
  return {};
}

}  // namespace os
