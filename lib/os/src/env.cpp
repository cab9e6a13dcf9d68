/*
 * Looks up a variable and copies its value, so the result outlives later environment changes.
 */
#include "os/env.h"

#include <cstdlib>

#include "text/utf8.h"

namespace os {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !text::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace os
