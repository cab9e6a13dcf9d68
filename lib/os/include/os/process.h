#pragma once
// Child processes: run one to its end with its output captured, or start one and let it go.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/path.h"
#include "status/result.h"

namespace os {

struct ProcessOutput {
  int exit_code = 0;  // the child's exit status; 128 + N when signal N ended it
  std::string out;    // everything it wrote to standard output
  std::string err;    // everything it wrote to standard error
};

// Runs `program` with the argument vector `args` (args[0] is the name the child sees) and the
// caller's environment and current folder. Standard input is /dev/null; standard output and
// standard error are two pipes read together to their end, then the child is waited for without
// a time limit. Signal mask and dispositions start at their defaults in the child. The error is
// the system's text when the child cannot be started ("No such file or directory (os error 2)",
// "Permission denied (os error 13)", …) or its output cannot be read.
status::Result<ProcessOutput> run_process(const Path& program,
                                          const std::vector<std::string>& args);

// Starts `program` with no arguments in `working_folder`, with the caller's environment and
// standard streams, and returns once it runs; it is never waited for, and the intermediate
// process it is started through is reaped, so no zombie remains. The error is the system's text
// when the folder cannot be entered or the program cannot be executed.
status::Status start_detached(const Path& program, const Path& working_folder);

// The first existing file (through links, not a folder) named `name` in the folders of PATH, in
// order. Only non-empty absolute entries are searched: a relative one such as "." would make the
// current folder a search place. Nothing else (the program's own folder, the current folder) is
// searched. Nothing when PATH is unset or no folder holds the file.
std::optional<Path> find_program(std::string_view name);

}  // namespace os
