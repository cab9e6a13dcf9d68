#include "shell_link.h"

#include <algorithm>
#include <array>

#include "text/utf8.h"

namespace standin {
namespace {

// 00021401-0000-0000-C000-000000000046, as stored.
constexpr std::array<std::uint8_t, 16> kLinkClsid = {
    0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr std::uint32_t kLinkInfoHeaderSize = 0x24;  // with the Unicode path offsets
constexpr std::uint32_t kVolumeIdSize = 0x11;        // the fixed part and an empty label
constexpr std::uint32_t kDriveFixed = 3;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;

enum LinkFlag : std::uint32_t {
  kHasLinkTargetIdList = 0x1,
  kHasLinkInfo = 0x2,
  kHasName = 0x4,
  kHasRelativePath = 0x8,
  kHasWorkingDir = 0x10,
  kHasArguments = 0x20,
  kHasIconLocation = 0x40,
  kIsUnicode = 0x80,
  kForceNoLinkInfo = 0x100,
};

// --- The code page ----------------------------------------------------------------------------

// The system code page cannot be known here; ASCII survives, anything else becomes "?", as
// Windows does for characters its code page lacks.
std::string to_ansi(std::string_view text) {
  std::string out;
  for (char16_t unit : text::utf8_to_utf16(text)) {
    if (unit >= 0xDC00 && unit < 0xE000) continue;  // second half of a pair: one "?" is enough
    out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return out;
}

// --- Writing ----------------------------------------------------------------------------------

class Writer {
 public:
  void u16(std::uint32_t v) { le(v, 2); }
  void u32(std::uint32_t v) { le(v, 4); }
  void u64(std::uint64_t v) { le(v, 8); }
  void bytes(std::span<const std::uint8_t> data) {
    out_.insert(out_.end(), data.begin(), data.end());
  }
  void ansi_z(std::string_view text) {
    out_.insert(out_.end(), text.begin(), text.end());
    out_.push_back(0);
  }
  void utf16(std::u16string_view text) {
    for (char16_t unit : text) u16(unit);
  }
  size_t size() const { return out_.size(); }
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  void le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> out_;
};

void write_link_info(Writer& w, const std::string& target) {
  const std::string ansi = to_ansi(target);
  const std::u16string wide = text::utf8_to_utf16(target);
  const std::uint32_t volume = kLinkInfoHeaderSize;
  const std::uint32_t base = volume + kVolumeIdSize;
  const std::uint32_t suffix = base + static_cast<std::uint32_t>(ansi.size()) + 1;
  const std::uint32_t base_wide = suffix + 1;
  const std::uint32_t suffix_wide = base_wide + 2 * static_cast<std::uint32_t>(wide.size() + 1);
  const std::uint32_t total = suffix_wide + 2;

  w.u32(total);
  w.u32(kLinkInfoHeaderSize);
  w.u32(kVolumeIdAndLocalBasePath);
  w.u32(volume);
  w.u32(base);
  w.u32(0);  // no network location
  w.u32(suffix);
  w.u32(base_wide);
  w.u32(suffix_wide);
  // VolumeID: a fixed drive with serial number 0 and an empty label.
  w.u32(kVolumeIdSize);
  w.u32(kDriveFixed);
  w.u32(0);
  w.u32(0x10);
  w.ansi_z("");
  w.ansi_z(ansi);
  w.ansi_z("");
  w.utf16(wide);
  w.u16(0);
  w.u16(0);
}

// --- Reading ----------------------------------------------------------------------------------

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  void seek(size_t pos) {
    if (pos > data_.size()) ok_ = false;
    pos_ = std::min(pos, data_.size());
  }
  std::uint64_t le(int n) {
    if (data_.size() - pos_ < static_cast<size_t>(n)) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{data_[pos_++]} << (8 * i);
    return v;
  }
  std::uint32_t u16() { return static_cast<std::uint32_t>(le(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
  std::span<const std::uint8_t> take(size_t n) {
    if (data_.size() - pos_ < n) {
      ok_ = false;
      return {};
    }
    auto part = data_.subspan(pos_, n);
    pos_ += n;
    return part;
  }
  // A string of `units` UTF-16 units, or of bytes in the code page.
  std::string string(size_t units, bool unicode) {
    if (!unicode) {
      auto raw = take(units);
      return text::utf8_lossy(std::string(raw.begin(), raw.end()));
    }
    std::u16string wide;
    for (size_t i = 0; i < units && ok_; ++i) wide.push_back(static_cast<char16_t>(u16()));
    return text::utf16_to_utf8(wide);
  }
  std::string string_z(bool unicode) {
    std::u16string wide;
    std::string narrow;
    while (ok_) {
      const std::uint32_t unit = unicode ? u16() : static_cast<std::uint32_t>(le(1));
      if (!ok_ || unit == 0) break;
      if (unicode)
        wide.push_back(static_cast<char16_t>(unit));
      else
        narrow.push_back(static_cast<char>(unit));
    }
    return unicode ? text::utf16_to_utf8(wide) : text::utf8_lossy(narrow);
  }

 private:
  std::span<const std::uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The LinkInfo's local path (base + common suffix), or nothing when it has none.
std::optional<std::string> read_link_info(Reader& r) {
  const size_t start = r.position();
  const std::uint32_t size = r.u32();
  const std::uint32_t header_size = r.u32();
  const std::uint32_t flags = r.u32();
  r.u32();  // VolumeID offset
  const std::uint32_t base = r.u32();
  r.u32();  // network location offset
  const std::uint32_t suffix = r.u32();
  std::uint32_t base_wide = 0, suffix_wide = 0;
  if (header_size >= kLinkInfoHeaderSize) {
    base_wide = r.u32();
    suffix_wide = r.u32();
  }
  if (!r.ok() || size < header_size || header_size < 0x1C) return std::nullopt;
  std::string path;
  if (flags & kVolumeIdAndLocalBasePath) {
    const bool wide = base_wide != 0;
    r.seek(start + (wide ? base_wide : base));
    path = r.string_z(wide);
    r.seek(start + (wide && suffix_wide != 0 ? suffix_wide : suffix));
    path += r.string_z(wide && suffix_wide != 0);
  }
  r.seek(start + size);
  if (!r.ok()) return std::nullopt;
  return path;
}

}  // namespace

status::Result<std::vector<std::uint8_t>> encode_shell_link(const ShellLink& link) {
  const std::u16string strings[] = {
      text::utf8_to_utf16(link.description), text::utf8_to_utf16(link.working_directory),
      text::utf8_to_utf16(link.arguments), text::utf8_to_utf16(link.icon_location)};
  for (const std::u16string& s : strings) {
    if (s.size() > 0xFFFF)
      return status::Error{"a shortcut string is longer than 65535 characters"};
  }

  std::uint32_t flags = kHasLinkInfo | kHasWorkingDir | kHasIconLocation | kIsUnicode;
  if (!link.description.empty()) flags |= kHasName;
  if (!link.arguments.empty()) flags |= kHasArguments;

  Writer w;
  w.u32(kHeaderSize);
  w.bytes(kLinkClsid);
  w.u32(flags);
  w.u32(link.file_attributes);
  w.u64(link.creation_time);
  w.u64(link.access_time);
  w.u64(link.write_time);
  w.u32(link.file_size);
  w.u32(static_cast<std::uint32_t>(link.icon_index));
  w.u32(link.show_command);
  w.u16(link.hot_key);
  w.u16(0);
  w.u32(0);
  w.u32(0);

  write_link_info(w, link.target);

  // String data, in the format's order: name, working folder, arguments, icon location.
  const std::uint32_t string_flags[] = {kHasName, kHasWorkingDir, kHasArguments, kHasIconLocation};
  for (int i = 0; i < 4; ++i) {
    if (!(flags & string_flags[i])) continue;
    w.u16(static_cast<std::uint32_t>(strings[i].size()));
    w.utf16(strings[i]);
  }
  w.u32(0);  // terminal block: no extra data
  return w.take();
}

std::optional<ShellLink> decode_shell_link(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  if (r.u32() != kHeaderSize) return std::nullopt;
  auto clsid = r.take(kLinkClsid.size());
  if (!r.ok() || !std::equal(clsid.begin(), clsid.end(), kLinkClsid.begin())) return std::nullopt;

  ShellLink link;
  const std::uint32_t flags = r.u32();
  link.file_attributes = r.u32();
  link.creation_time = r.le(8);
  link.access_time = r.le(8);
  link.write_time = r.le(8);
  link.file_size = r.u32();
  link.icon_index = static_cast<std::int32_t>(r.u32());
  link.show_command = r.u32();
  link.hot_key = static_cast<std::uint16_t>(r.u16());
  r.take(10);  // reserved

  if (flags & kHasLinkTargetIdList) r.take(r.u16());
  if ((flags & kHasLinkInfo) && !(flags & kForceNoLinkInfo)) {
    auto target = read_link_info(r);
    if (!target) return std::nullopt;
    link.target = std::move(*target);
  }
  const bool unicode = flags & kIsUnicode;
  std::string relative_path;
  std::string* const fields[] = {&link.description, &relative_path, &link.working_directory,
                                 &link.arguments, &link.icon_location};
  const std::uint32_t field_flags[] = {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments,
                                       kHasIconLocation};
  for (int i = 0; i < 5; ++i) {
    if (flags & field_flags[i]) *fields[i] = r.string(r.u16(), unicode);
  }
  if (!r.ok()) return std::nullopt;
  return link;
}

}  // namespace standin
