#pragma once
// Environment variables as text.
#include <optional>
#include <string>

namespace os {

// The value of `name`, or nothing when it is unset or its value is not valid UTF-8.
std::optional<std::string> env_text(const char* name);

}  // namespace os
