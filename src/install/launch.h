#pragma once
// Starting the installed program.
#include "os/path.h"
#include "status/result.h"

namespace nelvo::install {

// Starts `program` with no arguments in `install_folder`, with the installer's environment and
// standard streams, and never waits for it. Error: "launch: {}" with the system's text.
status::Status launch_program(const os::Path& program, const os::Path& install_folder);

}  // namespace nelvo::install
