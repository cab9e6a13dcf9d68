#include "res_file.h"

namespace nelvo::resources {
namespace {

constexpr std::size_t align4(std::size_t at) {
  return (at + 3) & ~std::size_t{3};
}

// TYPE or NAME field: 0xFFFF then a 16-bit ordinal.
std::optional<std::uint16_t> read_ordinal(std::string_view bytes, std::size_t at) {
  if (at + 4 > bytes.size() || le16(bytes, at) != 0xFFFF) return std::nullopt;
  return le16(bytes, at + 2);
}

std::optional<std::u16string> read_key(std::string_view bytes, std::size_t& at, std::size_t end) {
  std::u16string key;
  for (; at + 2 <= end; at += 2) {
    const char16_t unit = le16(bytes, at);
    if (unit == 0) {
      at += 2;
      return key;
    }
    key += unit;
  }
  return std::nullopt;
}

std::optional<VersionBlock> read_block(std::string_view bytes, std::size_t start,
                                       std::size_t limit) {
  if (start + 6 > limit) return std::nullopt;
  const std::size_t end = start + le16(bytes, start);
  const std::size_t value_length = le16(bytes, start + 2);
  VersionBlock block;
  block.type = le16(bytes, start + 4);
  if (end > limit || end < start + 6) return std::nullopt;
  std::size_t at = start + 6;
  auto key = read_key(bytes, at, end);
  if (!key) return std::nullopt;
  block.key = std::move(*key);
  at = align4(at);
  // Text values count UTF-16 units, their terminator included; binary values count bytes.
  const std::size_t value_bytes = block.type == 1 ? value_length * 2 : value_length;
  if (at + value_bytes > end) return std::nullopt;
  block.value = std::string(bytes.substr(at, value_bytes));
  at = align4(at + value_bytes);
  while (at < end) {
    auto child = read_block(bytes, at, end);
    if (!child) return std::nullopt;
    at = align4(at + le16(bytes, at));
    block.children.push_back(std::move(*child));
  }
  return block;
}

}  // namespace

std::uint16_t le16(std::string_view bytes, std::size_t at) {
  return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
}

std::uint32_t le32(std::string_view bytes, std::size_t at) {
  return std::uint32_t(le16(bytes, at)) | std::uint32_t(le16(bytes, at + 2)) << 16;
}

std::u16string utf16_text(std::string_view value) {
  std::u16string text;
  for (std::size_t at = 0; at + 2 <= value.size(); at += 2) {
    const char16_t unit = le16(value, at);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

ResFile read_res(std::string_view bytes) {
  ResFile file;
  bool first = true;
  for (std::size_t at = 0; at < bytes.size();) {
    if (at + 32 > bytes.size()) return {{}, "truncated header"};
    const std::uint32_t data_size = le32(bytes, at);
    const std::uint32_t header_size = le32(bytes, at + 4);
    const auto type = read_ordinal(bytes, at + 8);
    const auto name = read_ordinal(bytes, at + 12);
    if (header_size != 32 || !type || !name) return {{}, "header without ordinal type and name"};
    if (std::size_t{data_size} > bytes.size() - at - header_size) return {{}, "truncated data"};
    ResRecord record;
    record.type = *type;
    record.name = *name;
    record.data_version = le32(bytes, at + 16);
    record.memory_flags = le16(bytes, at + 20);
    record.language = le16(bytes, at + 22);
    record.version = le32(bytes, at + 24);
    record.characteristics = le32(bytes, at + 28);
    record.data = std::string(bytes.substr(at + header_size, data_size));
    at = align4(at + header_size + data_size);
    if (first) {
      if (data_size != 0 || record.type != 0 || record.name != 0)
        return {{}, "no leading empty record"};
      first = false;
      continue;
    }
    file.records.push_back(std::move(record));
  }
  if (first) return {{}, "empty file"};
  return file;
}

std::optional<VersionBlock> read_version_block(std::string_view resource) {
  return read_block(resource, 0, resource.size());
}

}  // namespace nelvo::resources
