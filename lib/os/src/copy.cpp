#include "os/copy.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>

#include "os/error.h"
#include "os/fd.h"

namespace os {
namespace {

constexpr size_t kChunk = size_t{1} << 30;

// Errors with which copy_file_range declines a pair of files that sendfile can still copy.
bool copy_range_unsupported(int code) {
  return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EPERM;
}

// Copies from the current offset of `in` to its end; 0 or an errno value. Both calls move the
// file offsets, so the fallback may take over at any point.
int copy_contents(int in, int out) {
  bool use_sendfile = false;
  while (true) {
    const ssize_t n = use_sendfile ? ::sendfile(out, in, nullptr, kChunk)
                                   : ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
    if (n > 0) continue;
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if (!use_sendfile && copy_range_unsupported(errno)) {
      use_sendfile = true;
      continue;
    }
    return errno;
  }
}

// A file being written beside its target under a name of its own; removed unless committed.
class PendingFile {
 public:
  // Creates the file in the folder of `target`; the error is the system's text.
  static status::Result<PendingFile> create(const Path& target) {
    Path path = target.parent_path();
    path /= ".nelvo-copy-XXXXXX";
    std::string name = path.native();
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) return system_error(errno);
    return PendingFile(std::move(name), std::move(fd));
  }
  PendingFile(PendingFile&& other) noexcept
      : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_.get(); }

  // Closes the file and renames it over `target`; 0 or an errno value.
  int commit(const Path& target) {
    if (::close(fd_.release()) != 0) return errno;
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    path_.clear();
    return 0;
  }

 private:
  PendingFile(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  std::string path_;
  UniqueFd fd_;
};

}  // namespace

status::Status copy_file(const Path& from, const Path& to) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return system_error(errno);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return system_error(errno);
  if (S_ISDIR(st.st_mode)) return system_error(EISDIR);
  // A folder under the target name would refuse the rename only after the whole copy.
  struct stat target;
  if (::stat(to.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
    return system_error(EISDIR);
  }

  // The target changes only by the final rename: a copy that fails half-way (a full disk) leaves
  // whatever stood there before, and no half-written file.
  auto out = PendingFile::create(to);
  if (!out) return std::move(out).take_error();
  // The copy carries the source's permission bits, so a program keeps its execute bits.
  if (::fchmod(out->fd(), st.st_mode & 0777) != 0) return system_error(errno);
  if (const int error = copy_contents(in.get(), out->fd())) return system_error(error);
  if (const int error = out->commit(to)) return system_error(error);
  return {};
}

}  // namespace os
