#pragma once
// The operating system's error text: "<system message> (os error N)".
#include <string>

#include "status/result.h"

namespace os {

// The error for error number `code`, e.g. system_error(ENOENT) is "No such file or directory
// (os error 2)"; system_error(errno) right after the failed call. A step puts its prefix in front
// with status::prefixed.
status::Error system_error(int code);

// The text of system_error(code), for a cause that is not yet an Error.
std::string error_text(int code);

// error_text(errno), read at the call.
std::string last_error_text();

}  // namespace os
