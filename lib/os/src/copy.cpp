#include "os/copy.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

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

}  // namespace

Status copy_file(const Path& from, const Path& to) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return Error{last_error_text()};
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return Error{last_error_text()};
  if (S_ISDIR(st.st_mode)) return Error{error_text(EISDIR)};

  const mode_t mode = st.st_mode & 0777;
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!out) return Error{last_error_text()};
  // open() keeps a replaced file's old mode and puts the umask on a new one; the copy carries
  // the source's bits either way, so a program keeps its execute bits.
  if (::fchmod(out.get(), mode) != 0) return Error{last_error_text()};
  if (const int error = copy_contents(in.get(), out.get())) return Error{error_text(error)};
  if (::close(out.release()) != 0) return Error{last_error_text()};
  return {};
}

}  // namespace os
