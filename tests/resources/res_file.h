// A reader for the RES format that the resource compiler writes: a sequence of records, each a
// RESOURCEHEADER followed by its data, both padded to 4 bytes; the first record is an empty one
// that marks the format. Also reads the nested blocks of a version resource. Only ordinal types
// and names are accepted, since the executable's resources use no others.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nelvo::resources {

struct ResRecord {
  std::uint16_t type = 0;  // ordinal: 3 icon, 14 icon group, 16 version, 24 manifest
  std::uint16_t name = 0;  // ordinal id
  std::uint32_t data_version = 0;
  std::uint16_t memory_flags = 0;
  std::uint16_t language = 0;
  std::uint32_t version = 0;
  std::uint32_t characteristics = 0;
  std::string data;
};

// The records after the leading empty one, or an error text for a malformed file.
struct ResFile {
  std::vector<ResRecord> records;
  std::string error;  // empty when the file was read whole
};
ResFile read_res(std::string_view bytes);

// One block of a version resource: wLength, wValueLength, wType, a NUL-terminated UTF-16 key,
// the value, then child blocks, each part aligned to 4 bytes from the resource's start.
struct VersionBlock {
  std::u16string key;
  std::uint16_t type = 0;  // 1 text, 0 binary
  std::string value;       // raw bytes; text is UTF-16, its terminator included
  std::vector<VersionBlock> children;
};
std::optional<VersionBlock> read_version_block(std::string_view resource);

// A text value up to its first NUL.
std::u16string utf16_text(std::string_view value);

std::uint16_t le16(std::string_view bytes, std::size_t at);
std::uint32_t le32(std::string_view bytes, std::size_t at);

}  // namespace nelvo::resources
