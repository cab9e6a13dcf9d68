#include "os/error.h"

#include <cerrno>
#include <cstring>

namespace os {

std::string error_text(int code) {
  char buffer[256];
  // The GNU strerror_r returns the message, which may or may not live in `buffer`.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  std::string text = message ? message : "";
  while (!text.empty() && std::strchr(" \t\n\f\r", text.back())) text.pop_back();
  return text + " (os error " + std::to_string(code) + ")";
}

std::string last_error_text() {
  return error_text(errno);
}

status::Error system_error(int code) {
  return status::Error{error_text(code)};
}

}  // namespace os
