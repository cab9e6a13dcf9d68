#pragma once
// The reader's failure texts by kind, made where the failure arises.
#include <string_view>

#include "status/result.h"

namespace zip {

inline status::Error invalid_archive(std::string_view detail) {
  return status::prefixed("invalid Zip archive: ", detail);
}
inline status::Error unsupported_archive(std::string_view detail) {
  return status::prefixed("unsupported Zip archive: ", detail);
}
inline status::Error wrong_password() {
  return status::Error{"provided password is incorrect"};
}
inline status::Error io_error() {
  return status::Error{"i/o error"};
}

}  // namespace zip
