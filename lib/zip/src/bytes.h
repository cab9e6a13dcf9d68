#pragma once
// Little-endian fields of ZIP records, read from the archive in place.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zip {

using Bytes = std::span<const std::uint8_t>;

inline std::uint16_t read_u16(Bytes data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}
inline std::uint32_t read_u32(Bytes data, std::size_t at) {
  return static_cast<std::uint32_t>(read_u16(data, at)) |
         static_cast<std::uint32_t>(read_u16(data, at + 2)) << 16;
}
inline std::uint64_t read_u64(Bytes data, std::size_t at) {
  return static_cast<std::uint64_t>(read_u32(data, at)) |
         static_cast<std::uint64_t>(read_u32(data, at + 4)) << 32;
}

// Whether the four bytes at `at` (which must lie in `data`) are the signature 50 4B hi lo.
inline bool has_signature(Bytes data, std::size_t at, std::uint32_t signature) {
  return data.size() >= 4 && at <= data.size() - 4 && read_u32(data, at) == signature;
}

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

}  // namespace zip
