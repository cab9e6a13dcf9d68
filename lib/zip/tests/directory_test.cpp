// The central directory: names, extra fields, duplicates, and the checks of opening an entry.
#include <gtest/gtest.h>
#include <iconv.h>

#include <functional>

#include "test_support.h"

namespace {

using namespace zip::testing;
using zip_test::as_bytes;
using zip_test::open_text;
using zip_test::read_entry;

std::vector<zip::Entry> entries_of(const std::vector<EntrySpec>& entries) {
  ArchiveSpec spec;
  spec.entries = entries;
  auto opened = zip::Archive::open(as_bytes(write_zip(spec).bytes));
  // The message is streamed only when the expectation fails, which is when there is an error to
  // read.
  EXPECT_TRUE(opened) << opened.error();
  // A failed open gives an empty list, so callers check the size before they index.
  return opened ? opened->entries() : std::vector<zip::Entry>{};
}

std::string name_of(EntrySpec entry) {
  auto entries = entries_of({std::move(entry)});
  return entries.empty() ? "" : entries[0].name;
}

// The reference decoding of code page 437, from the C library's converter.
std::string iconv_cp437(const std::string& raw) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  // iconv_open signals failure with the value -1 cast to iconv_t, not with a null pointer.
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  std::string in = raw;
  // Room to spare: a CP437 character takes at most three bytes in UTF-8.
  std::string out(raw.size() * 4, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size(), out_left = out.size();
  EXPECT_NE(iconv(converter, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
  iconv_close(converter);
  // iconv lowers out_left by what it writes, so the difference is the length of the converted
  // text.
  out.resize(out.size() - out_left);
  return out;
}

TEST(NameTest, Cp437UpperHalfMatchesTheReferenceTable) {
  std::string raw;
  // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and the loop would not
  // end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) raw.push_back(static_cast<char>(byte));
  EXPECT_EQ(name_of({.name = "a" + raw}), "a" + iconv_cp437(raw));
}

TEST(NameTest, Utf8FlagDecodesWithReplacement) {
  EXPECT_EQ(name_of({.name = "caf\xC3\xA9", .flags = 1 << 11}), "caf\xC3\xA9");
  // 0xFF cannot occur in UTF-8, so it turns into U+FFFD, the bytes EF BF BD, and the name is kept
  // instead of refused.
  EXPECT_EQ(name_of({.name = "bad\xFFname", .flags = 1 << 11}), "bad\xEF\xBF\xBDname");
  // Without the flag the same bytes are CP437.
  EXPECT_EQ(name_of({.name = "caf\xC3\xA9"}), "caf\xE2\x94\x9C\xE2\x8C\x90");
}

TEST(NameTest, UnicodePathFieldReplacesTheName) {
  const std::string raw = "raw\x82.txt";
  // The field holds version 1, the CRC-32 of the raw header name and the new name in UTF-8. The
  // CRC ties it to that raw name, so both must change together.
  const std::string field = extra_field(0x7075, "\x01" + le32(crc32_of(raw)) + "unicode\xC3\xA9");
  EXPECT_EQ(name_of({.name = raw, .central_extra = field}), "unicode\xC3\xA9");
  EXPECT_EQ(name_of({.name = raw, .flags = 1 << 11, .central_extra = field}), "unicode\xC3\xA9");
}

TEST(DirectoryTest, LaterDuplicateReplacesTheEarlierInPlace) {
  ArchiveSpec spec;
  spec.entries = {{.name = "a.txt", .data = "first"},
                  {.name = "b.txt", .data = "middle"},
                  {.name = "a.txt", .data = "second", .method = 8},
                  {.name = "A.txt", .data = "case counts"}};
  const std::string bytes = write_zip(spec).bytes;
  auto opened = zip::Archive::open(as_bytes(bytes));
  ASSERT_TRUE(opened) << opened.error();
  // Four records make three entries: the second "a.txt" takes over slot 0, "b.txt" stays in slot
  // 1, and "A.txt" counts as another name because case matters.
  ASSERT_EQ(opened->entries().size(), 3u);
  EXPECT_EQ(opened->entries()[0].name, "a.txt");
  EXPECT_EQ(opened->entries()[1].name, "b.txt");
  EXPECT_EQ(opened->entries()[2].name, "A.txt");
  // Shows that the whole record was replaced, not just the name: reading must use the later local
  // header and method 8.
  EXPECT_EQ(read_entry(*opened, 0), "second");
}

TEST(DirectoryTest, UnixModeIsRecordedOnlyFromUnixHosts) {
  auto entries = entries_of({{.name = "x", .unix_mode = 0100755}, {.name = "y"}});
  ASSERT_EQ(entries.size(), 2u);
  // The writer puts the mode into the upper half of the external attributes and sets the host to
  // Unix only for "x". For "y" the host byte is 0, so no mode may be reported.
  EXPECT_EQ(entries[0].unix_mode, 0100755u);
  EXPECT_FALSE(entries[1].unix_mode);
}

struct FieldCase {
  const char* label;
  std::string extra;
  // Whether the archive as a whole opens, since one bad field makes it unreadable.
  bool valid;
};

class ExtraFieldTest : public testing::TestWithParam<FieldCase> {};

// An invalid header abandons the only end record: "Could not find EOCD".
TEST_P(ExtraFieldTest, ValidatesTheField) {
  ArchiveSpec spec;
  // The case "unicode_path_not_utf8" computes its CRC-32 from "name", so the entry must keep that
  // name for the case to reach the UTF-8 check.
  spec.entries = {{.name = "name", .data = "data", .central_extra = GetParam().extra}};
  EXPECT_EQ(open_text(write_zip(spec).bytes),
            GetParam().valid ? "ok" : "invalid Zip archive: Could not find EOCD");
}

// Seven bytes: version 2, the vendor letters, strength 3 and the actual compression method 8.
const std::string kAes = le16(2) + "AE" + "\x03" + le16(8);

// Most invalid cases break one rule. "field_past_extra_area" claims 10 bytes but has 5.
// "unicode_path_short" has 3 bytes where version and CRC-32 need 5. "timestamp_missing_time" sets
// the flag for a time that does not follow. "ntfs_short_times" has room for one of the three
// 8-byte times. An empty ZIP64 field is fine when no value in the record is all ones, because
// nothing is then looked up in it.
INSTANTIATE_TEST_SUITE_P(
    Fields, ExtraFieldTest,
    testing::Values(
        FieldCase{"unknown_field_skipped", extra_field(0xCAFE, "anything"), true},
        FieldCase{"padding_after_fields", extra_field(0xCAFE, "") + "\0\0", true},
        FieldCase{"field_past_extra_area", le16(0xCAFE) + le16(10) + "short", false},
        FieldCase{"unicode_path_crc_mismatch", extra_field(0x7075, "\x01" + le32(1) + "x"), false},
        FieldCase{"unicode_path_not_utf8",
                  extra_field(0x7075, "\x01" + le32(crc32_of("name")) + "\xFF"), false},
        FieldCase{"unicode_path_short", extra_field(0x7075, "\x01" + le16(0)), false},
        FieldCase{"unicode_comment", extra_field(0x6375, "\x01" + le32(0) + "c"), true},
        FieldCase{"unicode_comment_short", extra_field(0x6375, "\x01"), false},
        FieldCase{"timestamp", extra_field(0x5455, "\x01" + le32(0)), true},
        FieldCase{"timestamp_empty", extra_field(0x5455, ""), false},
        FieldCase{"timestamp_missing_time", extra_field(0x5455, "\x01"), false},
        FieldCase{"ntfs", extra_field(0x000a, le32(0) + le16(1) + le16(24) + std::string(24, 't')),
                  true},
        FieldCase{"ntfs_short_times",
                  extra_field(0x000a, le32(0) + le16(1) + le16(8) + std::string(8, 't')), false},
        FieldCase{"ntfs_short", extra_field(0x000a, "ab"), false},
        FieldCase{"aes", extra_field(0x9901, kAes), true},
        FieldCase{"aes_wrong_length", extra_field(0x9901, kAes + "x"), false},
        FieldCase{"aes_wrong_vendor", extra_field(0x9901, le16(2) + "XY" + "\x03" + le16(8)),
                  false},
        FieldCase{"aes_wrong_strength", extra_field(0x9901, le16(2) + "AE" + "\x04" + le16(8)),
                  false},
        FieldCase{"zip64_with_nothing_marked", extra_field(0x0001, ""), true}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(DirectoryTest, Zip64FieldTooShortForItsMarkedValues) {
  ArchiveSpec spec;
  spec.entries = {{.name = "a", .data = "x", .zip64 = true}};
  auto w = write_zip(spec);
  // Shrink the field's recorded length from 24 to 16: the offset no longer fits.
  const std::size_t field = w.directory + 46 + 1;
  zip_test::patch(w.bytes, field + 2, le16(16));
  // The 8 bytes cut off become a field of their own, 4 for its header and 4 for its body. The
  // extra area therefore still divides evenly, and the only fault left is that the marked offset
  // has no value.
  zip_test::patch(w.bytes, field + 4 + 16, extra_field(0xCAFE, le32(0)));
  EXPECT_EQ(open_text(w.bytes), "invalid Zip archive: Could not find EOCD");
}

TEST(DirectoryTest, Method99NeedsTheAesField) {
  ArchiveSpec spec;
  // The data has to be given ready-made, because compress throws for method 99.
  spec.entries = {{.name = "a", .data = "x", .method = 99, .compressed = "x"}};
  EXPECT_EQ(open_text(write_zip(spec).bytes), "invalid Zip archive: Could not find EOCD");
}

TEST(DirectoryTest, LocalHeaderAtOrAfterTheDirectoryIsInvalid) {
  ArchiveSpec spec;
  spec.entries = {{.name = "a", .data = "x"}};
  auto w = write_zip(spec);
  // Offset 42 of the central record is the local header's position. The directory's own start is
  // the first value out of range, and with no stub it equals the recorded offset.
  zip_test::patch(w.bytes, w.directory + 42, le32(static_cast<std::uint32_t>(w.directory)));
  EXPECT_EQ(open_text(w.bytes), "invalid Zip archive: Could not find EOCD");
}

// Opening an entry: encryption, then the local header, then the method, then the AES field.
struct OpenEntryCase {
  const char* label;
  // Called in the test body, so the archive is built when its case runs.
  std::function<std::string()> make;
  std::string expected;
};

class OpenEntryTest : public testing::TestWithParam<OpenEntryCase> {};

TEST_P(OpenEntryTest, ChecksInOrder) {
  const std::string bytes = GetParam().make();
  auto opened = zip::Archive::open(as_bytes(bytes));
  // The archive itself must open: the faults in these cases come to light only when the entry is
  // opened.
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(read_entry(*opened, 0), GetParam().expected);
}

std::string archive_with(EntrySpec entry, bool break_local_header = false) {
  ArchiveSpec spec;
  spec.entries = {std::move(entry)};
  auto w = write_zip(spec);
  // Without a stub, the first local header starts at byte 0. Changing the last signature byte from
  // 4 to 9 spoils it, while the central directory stays intact.
  if (break_local_header) zip_test::patch(w.bytes, 0, "PK\x03\x09");
  return w.bytes;
}

const std::string kAesField = extra_field(0x9901, kAes);

// The first three cases each combine two conditions, and the expected text tells which check runs
// first: encryption flag with a broken header, broken header with method 98, method 98 with an AES
// field. Method 98 has no decoder. The last case has the AES field and method 99 but no encryption
// flag, so it gets past the password check and fails only at the AES step.
INSTANTIATE_TEST_SUITE_P(
    Order, OpenEntryTest,
    testing::Values(
        OpenEntryCase{"encrypted_before_local_header",
                      [] { return archive_with({.name = "a", .data = "x", .flags = 1}, true); },
                      "error: unsupported Zip archive: Password required to decrypt file"},
        OpenEntryCase{"local_header_before_method",
                      [] {
                        return archive_with(
                            {.name = "a", .data = "x", .method = 98, .compressed = "x"}, true);
                      },
                      "error: invalid Zip archive: Invalid local file header"},
        OpenEntryCase{"method_before_aes",
                      [] {
                        return archive_with({.name = "a",
                                             .data = "x",
                                             .method = 98,
                                             .central_extra = kAesField,
                                             .compressed = "x"});
                      },
                      "error: unsupported Zip archive: Compression method not supported"},
        OpenEntryCase{"aes_without_encryption_flag",
                      [] {
                        return archive_with({.name = "a",
                                             .data = "x",
                                             .method = 99,
                                             .central_extra = kAesField,
                                             .compressed = "x"});
                      },
                      "error: provided password is incorrect"}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
