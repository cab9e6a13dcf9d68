/*
 * Writes bytes to a descriptor in a loop, which write_file runs on a file it opens and closes
 * itself.
 */
#include "os/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/error.h"
#include "os/fd.h"

namespace os {

status::Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    if (written == 0) return status::Error{"failed to write whole buffer"};
    // If 4 of 10 bytes were taken, the next call gets the remaining 6.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

status::Status write_file(const Path& path, std::span<const std::uint8_t> bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) return system_error(errno);
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  // Releasing first keeps the destructor from closing the same number again.
  if (::close(fd.release()) != 0) return system_error(errno);
  return {};
}

}  // namespace os
