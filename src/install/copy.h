#pragma once
// The payload copy: from the unpacked archive into the install folder.
#include "install/app_handle.h"
#include "os/path.h"
#include "status/result.h"

namespace nelvo::install {

// Creates `install_folder` with its missing parents and deletes its old "emu" folder (links
// inside it removed, never followed; failures ignored). Error: "mkdir: {}".
status::Status prepare_install_folder(const os::Path& install_folder);

// Copies the entries of `source_root` into `install_folder` in the byte order of their names,
// skipping "emu" and "winhostclientx64.dll" (ASCII letters in any case), and emits one "files"
// progress event per copied entry. A name that is not valid UTF-8 counts as the empty name.
// Errors: "payload read: {}", "copy {name}: {}", or copy_directory_tree's text unchanged.
status::Status copy_payload(const os::Path& source_root, const os::Path& install_folder,
                            AppHandle& app);

// Copies the folder `source` into `destination` recursively, in listing order, taking each
// entry's own type from the listing (a symbolic link is copied as a file, through the link). Each
// folder's listing is read whole and closed before its entries are copied.
// Errors: "mkdir: {}", "read: {}", "copy: {}", from whichever level they arose.
status::Status copy_directory_tree(const os::Path& source, const os::Path& destination);

}  // namespace nelvo::install
