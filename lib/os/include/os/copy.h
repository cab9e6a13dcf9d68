#pragma once
// File copy by the kernel: the contents never pass through the program's memory.
#include "os/path.h"
#include "status/result.h"

namespace os {

// Copies the contents of `from` (followed through symbolic links) over `to`, which is created
// or replaced: the copy is written to a temporary name beside `to` and renamed over it once
// complete, so on failure `to` (a file, or a link, which is replaced and never followed) stays as
// it was and the temporary file is removed. `to` takes the permission bits of `from` (rwx for
// owner, group and others; no setuid, setgid or sticky bit). Uses copy_file_range, falling back to
// sendfile where the file systems refuse it. The error is the system's text, e.g.
// "No such file or directory (os error 2)"; a folder as `from` is "Is a directory (os error 21)".
status::Status copy_file(const Path& from, const Path& to);

}  // namespace os
