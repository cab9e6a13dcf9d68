/*
 * Turns the central directory that an end record points at into a list of entries.
 * read_central_directory() checks the location, then calls read_header() once per recorded entry,
 * with a shared position that each call moves past its header. read_header() fills an Entry from
 * the fixed fields first and lets the extra fields override sizes, offset, name and method
 * afterwards. The process is all or nothing: one bad header or extra field makes the whole
 * directory unreadable, and the caller moves on to another candidate.
 */
#include "central_directory.h"

#include <zlib.h>

#include <limits>
#include <string_view>
#include <unordered_map>

#include "names.h"
#include "text/utf8.h"

namespace zip {
namespace {

constexpr std::size_t kHeaderSize = 46;
constexpr std::uint16_t kUtf8NameFlag = 1 << 11;
constexpr std::uint16_t kAesMethod = 99;
constexpr std::uint8_t kUnixHost = 3;
constexpr std::uint8_t kMacOsHost = 19;

constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::uint16_t kNtfsField = 0x000a;
constexpr std::uint16_t kTimestampField = 0x5455;
constexpr std::uint16_t kUnicodeCommentField = 0x6375;
constexpr std::uint16_t kUnicodePathField = 0x7075;
constexpr std::uint16_t kAesField = 0x9901;

std::string_view as_text(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Same zlib CRC-32 as the entry data uses, here taken over a raw header name.
std::uint32_t crc32_of(Bytes bytes) {
  return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

// The 64-bit values of a ZIP64 field, present only for the 32-bit fields that hold all ones.
bool apply_zip64(Bytes field, bool disk_marked, Entry& entry) {
  std::size_t at = 0;
  // The order is fixed by the format, and a value that is not all ones takes no space in the
  // field. If only the compressed size and the offset are marked, they sit at bytes 0 and 8 of a
  // 16-byte field.
  for (std::uint64_t* value :
       {&entry.uncompressed_size, &entry.compressed_size, &entry.local_header}) {
    if (*value != 0xFFFFFFFF) continue;
    if (field.size() - at < 8) return false;
    *value = read_u64(field, at);
    at += 8;
  }
  // A marked disk number adds 4 more bytes after the 64-bit values; their presence is checked but
  // the number is not used.
  return !disk_marked || field.size() - at >= 4;
}

// NTFS times: 4 reserved bytes, then tagged attributes; tag 1 holds three 8-byte times.
bool valid_ntfs(Bytes field) {
  if (field.size() < 4) return false;
  // at never passes field.size(), because each attribute is checked against the remaining bytes
  // before it is skipped, so the unsigned subtraction cannot wrap. A usual field is 4 + 4 + 24 =
  // 32 bytes; up to 3 bytes left over are ignored.
  for (std::size_t at = 4; field.size() - at >= 4;) {
    const std::uint16_t tag = read_u16(field, at);
    const std::uint16_t size = read_u16(field, at + 2);
    if (field.size() - at - 4 < size || (tag == 1 && size != 24)) return false;
    at += 4 + size;
  }
  return true;
}

// Extended timestamp: a flags byte, then the modification time when bit 0 is set (the central
// directory carries no other time).
bool valid_timestamp(Bytes field) {
  return !field.empty() && ((field[0] & 1) == 0 || field.size() >= 5);
}

// Info-ZIP Unicode path: a version byte, the CRC-32 of the header's raw name, the UTF-8 name.
bool apply_unicode_path(Bytes field, Bytes raw_name, Entry& entry) {
  // The CRC ties the field to the raw name, before any conversion to UTF-8. A mismatch means the
  // name was changed without the field, and it fails the whole header rather than falling back to
  // the raw name.
  if (field.size() < 5 || read_u32(field, 1) != crc32_of(raw_name)) return false;
  const std::string_view text = as_text(field.subspan(5));
  if (!text::is_valid_utf8(text)) return false;
  entry.name = text;
  return true;
}

// AES: version 1 or 2, vendor "AE", strength 1 to 3, and the method the data was compressed
// with before it was encrypted.
bool apply_aes(Bytes field, std::uint16_t raw_method, Entry& entry) {
  if (field.size() != 7) return false;
  const std::uint16_t version = read_u16(field, 0);
  if ((version != 1 && version != 2) || field[2] != 'A' || field[3] != 'E' || field[4] < 1 ||
      field[4] > 3) {
    return false;
  }
  entry.has_aes_field = true;
  // The flag is set whatever the header's method is, but the method is taken from the field only
  // when the header holds the AES marker 99.
  if (raw_method == kAesMethod) entry.method = read_u16(field, 5);
  return true;
}

// Walks the fields as id, size and content, handing each known id to its check and skipping
// unknown ones. Later fields work on what earlier ones left in the entry, so a repeated Unicode
// path field sets the name again.
bool apply_extra_fields(Bytes extra, Bytes raw_name, bool disk_marked, std::uint16_t raw_method,
                        Entry& entry) {
  // Fewer than four bytes left cannot hold a field; they are padding.
  while (extra.size() >= 4) {
    const std::uint16_t id = read_u16(extra, 0);
    const std::uint16_t size = read_u16(extra, 2);
    // The size is compared with what remains before subspan() is called, as a span does no such
    // check itself.
    if (extra.size() - 4 < size) return false;
    const Bytes field = extra.subspan(4, size);
    extra = extra.subspan(4 + size);
    bool valid = true;
    switch (id) {
      case kZip64Field:
        valid = apply_zip64(field, disk_marked, entry);
        break;
      case kNtfsField:
        valid = valid_ntfs(field);
        break;
      case kTimestampField:
        valid = valid_timestamp(field);
        break;
      case kUnicodeCommentField:
        valid = field.size() >= 5;
        break;
      case kUnicodePathField:
        valid = apply_unicode_path(field, raw_name, entry);
        break;
      case kAesField:
        valid = apply_aes(field, raw_method, entry);
        break;
      default:
        break;
    }
    if (!valid) return false;
  }
  return true;
}

// One header at `at`; advances `at` past it.
std::optional<Entry> read_header(Bytes data, std::uint64_t& at, std::uint64_t base_offset,
                                 std::uint64_t directory_start) {
  // Testing at against the size first keeps data.size() - at from wrapping when the recorded
  // directory offset lies beyond the data.
  if (at > data.size() || data.size() - at < kHeaderSize ||
      !has_signature(data, at, kCentralHeaderSignature)) {
    return std::nullopt;
  }
  const Bytes header = data.subspan(at, kHeaderSize);
  const std::size_t name_length = read_u16(header, 28);
  const std::size_t extra_length = read_u16(header, 30);
  const std::size_t comment_length = read_u16(header, 32);
  // The three lengths are 16-bit values, so their sum cannot overflow.
  if (data.size() - at - kHeaderSize < name_length + extra_length + comment_length) {
    return std::nullopt;
  }
  const Bytes raw_name = data.subspan(at + kHeaderSize, name_length);
  const Bytes extra = data.subspan(at + kHeaderSize + name_length, extra_length);
  at += kHeaderSize + name_length + extra_length + comment_length;

  Entry entry;
  entry.flags = read_u16(header, 8);
  const std::uint16_t raw_method = read_u16(header, 10);
  entry.method = raw_method;
  entry.crc32 = read_u32(header, 16);
  entry.compressed_size = read_u32(header, 20);
  entry.uncompressed_size = read_u32(header, 24);
  entry.local_header = read_u32(header, 42);
  entry.name = (entry.flags & kUtf8NameFlag) ? text::utf8_lossy(as_text(raw_name))
                                             : cp437_to_utf8(as_text(raw_name));
  const std::uint8_t host = header[5];
  // The high half of the external attributes holds the Unix mode, and it means that only for the
  // hosts tested below. A mode of 0 counts as not recorded.
  const std::uint32_t mode = read_u32(header, 38) >> 16;
  if ((host == kUnixHost || host == kMacOsHost) && mode != 0) entry.unix_mode = mode;

  const bool disk_marked = read_u16(header, 34) == 0xFFFF;
  // Must run before the base offset is added: apply_zip64() looks for all ones in the recorded
  // offset and replaces it with another recorded one.
  if (!apply_extra_fields(extra, raw_name, disk_marked, raw_method, entry)) return std::nullopt;
  if (entry.local_header > std::numeric_limits<std::uint64_t>::max() - base_offset) {
    return std::nullopt;
  }
  entry.local_header += base_offset;
  // Local headers come before the directory, so an offset at or past its start shows that this
  // candidate is wrong.
  if (entry.local_header >= directory_start) return std::nullopt;
  if (raw_method == kAesMethod && !entry.has_aes_field) return std::nullopt;
  return entry;
}

}  // namespace

std::optional<std::vector<Entry>> read_central_directory(Bytes data,
                                                         const DirectoryLocation& location) {
  std::vector<Entry> entries;
  // An empty archive is accepted before its disk numbers or offset are looked at.
  if (location.entry_count == 0) return entries;
  // The sum below must not wrap, and the count is capped by how many 46-byte headers the data
  // could hold. The cap also keeps a forged count from causing a huge reserve().
  if (!location.disks_match ||
      location.recorded_offset > std::numeric_limits<std::uint64_t>::max() - location.base_offset ||
      location.entry_count > data.size() / kHeaderSize) {
    return std::nullopt;
  }
  const std::uint64_t start = location.recorded_offset + location.base_offset;
  const auto count = static_cast<std::size_t>(location.entry_count);
  entries.reserve(count);
  std::unordered_map<std::string, std::size_t> index_of_name;
  index_of_name.reserve(count);

  std::uint64_t at = start;
  for (std::size_t i = 0; i < count; ++i) {
    auto entry = read_header(data, at, location.base_offset, start);
    if (!entry) return std::nullopt;
    // Names are compared in their final UTF-8 form. For the names a, b, a the list is a, b, where
    // a carries the third header's data.
    const auto [slot, inserted] = index_of_name.try_emplace(entry->name, entries.size());
    if (inserted) {
      entries.push_back(std::move(*entry));
    } else {
      entries[slot->second] = std::move(*entry);
    }
  }
  return entries;
}

}  // namespace zip
