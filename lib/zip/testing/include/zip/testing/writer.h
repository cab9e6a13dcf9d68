#pragma once
// A small ZIP writer for tests: container cases (stubs, ZIP64, duplicates, extra fields, names)
// and entries of methods that the usual tools do not write (Zstandard, xz).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zip::testing {

std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);
std::string le64(std::uint64_t value);

// An extra field: header ID, length, body.
std::string extra_field(std::uint16_t id, std::string_view body);

// `data` compressed for `method`: 0 stored, 8 raw deflate, 12 bzip2, 14 LZMA with its ZIP
// header and end marker, 93 one Zstandard frame, 95 one xz stream.
std::string compress(std::uint16_t method, std::string_view data);

std::uint32_t crc32_of(std::string_view data);

struct EntrySpec {
  std::string name;  // raw name bytes
  std::string data;  // uncompressed
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::string central_extra;  // appended after the ZIP64 field, if any
  std::string local_extra;
  std::optional<std::string> compressed;   // in place of compress(method, data)
  std::optional<std::uint32_t> crc;        // in place of crc32_of(data)
  std::optional<std::uint32_t> unix_mode;  // recorded with a Unix host
  bool zip64 = false;  // sizes and offset as all ones, their values in a ZIP64 field
};

struct ArchiveSpec {
  std::string stub;  // bytes in front of the archive
  std::vector<EntrySpec> entries;
  bool zip64 = false;  // a ZIP64 end record and locator before the end record
  std::string comment;
};

// The archive's bytes and where its records landed.
struct Written {
  std::string bytes;
  std::vector<std::size_t> local_headers;
  std::size_t directory = 0;
  std::size_t zip64_end = 0;  // when ArchiveSpec::zip64
  std::size_t locator = 0;
  std::size_t end = 0;
};

Written write_zip(const ArchiveSpec& spec);

}  // namespace zip::testing
