#pragma once
// CRC-32 of the ZIP application note (zlib's), folded with carry-less multiplication where the
// processor has it: the check runs over every decoded byte, so its speed shows in the unpack.
#include <cstddef>
#include <cstdint>

namespace zip {

// `crc` extended over `size` bytes at `data`; crc32_update(0, ...) starts a new check.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace zip
