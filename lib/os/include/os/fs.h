#pragma once
// File-system tests and folder operations of the install pipeline. Error texts are the
// operating system's ("<message> (os error N)") without a prefix; callers add theirs.
#include <string_view>

#include "os/fd.h"
#include "os/path.h"
#include "status/result.h"

namespace os {

// The folder test through links: `path` (followed through symbolic links) is a folder.
bool is_directory(const Path& path);

// The file test through links: `path` can be read and is not a folder.
bool is_file(const Path& path);

// Creates `path` and every missing parent; a folder that already exists is success. Time and
// memory are linear in the path's length; a path too long for the system fails at once.
status::Status create_directory_tree(const Path& path);

// Creates the missing parents of `path`, then `path` itself with mode 0700. Anything already
// standing under that name is an error (EEXIST), so a folder that someone else made is never
// taken over.
status::Status create_private_directory(const Path& path);

// Opens the folder `relative` (components split at "/"; "." and empty ones skipped, no "..")
// beneath the open folder `base`, creating each missing folder on the way. No link is followed on
// the way, so the result always lies inside `base`: a file or a link where a folder is needed is
// "File exists (os error 17)". The descriptor is an O_PATH one, for the *at calls.
status::Result<UniqueFd> open_directories_beneath(int base, std::string_view relative);

// Deletes the folder `path` with everything under it. Symbolic links inside are removed, never
// followed; `path` itself must be a real folder (a file or a link there is left alone, ENOTDIR).
// A few descriptors suffice for a tree of any depth.
status::Status remove_tree(const Path& path);

}  // namespace os
