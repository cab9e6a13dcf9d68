#pragma once
// Shared helpers of the reader's tests.
#include <cstdint>
#include <span>
#include <string>

#include "zip/archive.h"
#include "zip/testing/writer.h"

namespace zip_test {

inline std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The open's error text, or "ok".
inline std::string open_text(const std::string& archive) {
  auto opened = zip::Archive::open(as_bytes(archive));
  return opened ? "ok" : opened.error();
}

// Every decoded byte of entry `index`, read through a small buffer; or "error: <text>".
inline std::string read_entry(zip::Archive& archive, std::size_t index,
                              std::size_t buffer_size = 8192) {
  auto reader = archive.open_entry(index);
  if (!reader) return "error: " + reader.error();
  std::string out;
  std::string buffer(buffer_size, '\0');
  while (true) {
    auto count =
        reader->read(std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()));
    if (!count) return "error: " + count.error();
    if (*count == 0) return out;
    out.append(buffer.data(), *count);
  }
}

inline std::uint16_t read_u16(const std::string& text, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(text[at]) |
                                    static_cast<unsigned char>(text[at + 1]) << 8);
}

// Overwrites bytes of `text` at `at`.
inline void patch(std::string& text, std::size_t at, const std::string& bytes) {
  text.replace(at, bytes.size(), bytes);
}

}  // namespace zip_test
