#pragma once
// Bodies compressed by zlib, for tests, fuzz seeds and benchmarks that serve or decode them.
#include <zlib.h>

#include <string>

namespace testkit {

// `data` deflated in one go; `window_bits` as deflateInit2 takes it (16 + MAX_WBITS: one gzip
// member, -MAX_WBITS: raw deflate). `header`, for a gzip member, sets its optional fields.
inline std::string zlib_deflate(const std::string& data, int window_bits,
                                gz_header* header = nullptr) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  if (header) deflateSetHeader(&z, header);
  std::string out(deflateBound(&z, uLong(data.size())) + 256, '\0');  // room for header fields
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string gzip(const std::string& data) {
  return zlib_deflate(data, 16 + MAX_WBITS);
}
inline std::string raw_deflate(const std::string& data) {
  return zlib_deflate(data, -MAX_WBITS);
}

}  // namespace testkit
