#pragma once
// The unpack step: every entry of the payload archive written under the target folder, and the
// choice of the unpacked folder whose entries are installed.
#include <cstdint>
#include <span>
#include <vector>

#include "os/listing.h"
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

// The folder whose entries are copied: `temp` itself when it holds "nelvo.exe" or when it holds
// no folder or several; its one folder otherwise (files beside that folder are not copied).
// Error: "unpack: {}" with the system's text when `temp` cannot be listed.
status::Result<os::Path> choose_source_root(const os::Path& temp);

// The paths of the entries of `listing` that are folders through links, in listing order.
std::vector<os::Path> list_subdirectories(const std::vector<os::ListingEntry>& listing);

}  // namespace nelvo::install
