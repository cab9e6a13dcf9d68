#pragma once
// The operating system's error text: "<system message> (os error N)".
#include <string>

#include "status/result.h"

namespace os {

// The text for error number `code`, e.g. "No such file or directory (os error 2)".
std::string error_text(int code);

// error_text(errno), read at the call.
std::string last_error_text();

// An Error whose text is `prefix` + error_text(code), e.g. system_error("tmp: ", EEXIST).
status::Error system_error(std::string_view prefix, int code);

}  // namespace os
