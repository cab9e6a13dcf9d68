/*
 * Closes the held descriptor before storing the new one; negative means none.
 */
#include "os/fd.h"

#include <unistd.h>

namespace os {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace os
