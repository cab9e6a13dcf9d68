#pragma once
// Texts of liblzma's failures, shared by the LZMA and xz decoders.
#include <lzma.h>

#include <string>

namespace zip {

inline std::string lzma_failure_text(lzma_ret status) {
  switch (status) {
    case LZMA_DATA_ERROR:
      return "lzma data error";
    case LZMA_FORMAT_ERROR:
      return "stream/file format not recognized";
    case LZMA_OPTIONS_ERROR:
      return "invalid options";
    case LZMA_MEM_ERROR:
      return "out of memory";
    case LZMA_BUF_ERROR:
      return "premature eof";
    case LZMA_UNSUPPORTED_CHECK:
      return "unsupported integrity check";
    default:
      return "lzma error " + std::to_string(static_cast<int>(status));
  }
}

}  // namespace zip
