#pragma once
// The reader's failure texts by kind, made where the failure arises.
#include <string>
#include <string_view>

#include "os/result.h"

namespace zip {

inline os::Error invalid_archive(std::string_view detail) {
  return os::Error{"invalid Zip archive: " + std::string(detail)};
}
inline os::Error unsupported_archive(std::string_view detail) {
  return os::Error{"unsupported Zip archive: " + std::string(detail)};
}
inline os::Error wrong_password() {
  return os::Error{"provided password is incorrect"};
}
inline os::Error io_error() {
  return os::Error{"i/o error"};
}

}  // namespace zip
