#pragma once
// Writing files: every byte or an error, never a silent short write. Error texts are the
// operating system's ("<message> (os error N)") without a prefix; callers add theirs.
#include <cstdint>
#include <span>

#include "os/path.h"
#include "status/result.h"

namespace os {

// Writes all of `bytes` to the open descriptor `fd`, calling again after an interrupted or short
// write. A write that takes nothing is "failed to write whole buffer".
status::Status write_all(int fd, std::span<const std::uint8_t> bytes);

// Creates `path` (mode 0666 less the umask) or empties it, writes all of `bytes` and closes it.
// A failed close is an error too: some file systems report a full disk only there. A link at
// `path` is followed.
status::Status write_file(const Path& path, std::span<const std::uint8_t> bytes);

}  // namespace os
