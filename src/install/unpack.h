#pragma once
// The unpack step: every entry of the payload archive written under the target folder.
#include <cstdint>
#include <span>

#include "os/path.h"
#include "status/result.h"

namespace nelvo::install {

// Writes the archive's entries under `target` in entry-list order and stops at the first
// failure, keeping what was written. Gives success or "zip: " followed by the cause: the
// reader's texts, "unsafe path" for a name holding ".." or a NUL byte or one that, with "/" and
// "\" both taken as separators, begins with a separator or with a letter and ":", the
// operating-system error text of a failed folder, file or write, "failed to write whole buffer".
//
// A name ending in "/" makes a folder; any other a file, created or truncated. Of an entry's
// recorded Unix permissions only the execute bits are applied. No link under the target is
// followed: a link where a folder is needed is "File exists (os error 17)", one where the file
// is needed "Too many levels of symbolic links (os error 40)". A path too long for the system
// fails with "File name too long (os error 36)" before anything of it is created.
status::Status unpack_archive(std::span<const std::uint8_t> archive, const os::Path& target);

}  // namespace nelvo::install
