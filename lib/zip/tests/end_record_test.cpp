// Opening: the end-record search, ZIP64, the base offset, and which failure is reported.
#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"

namespace {

using namespace zip::testing;
using zip_test::open_text;
using zip_test::patch;

// The returned Written holds the archive's bytes together with the offsets of its parts, so a case
// can damage one field by position. Any stub goes in front of the archive.
Written one_entry(bool zip64 = false, std::string stub = "") {
  ArchiveSpec spec;
  spec.stub = std::move(stub);
  spec.zip64 = zip64;
  spec.entries = {{.name = "a.txt", .data = "alpha", .method = 8}};
  return write_zip(spec);
}

// Builds a bare 22-byte end record: both disk numbers and the directory size are zero, and the
// same count fills both entry fields. No comment bytes are appended, so a nonzero comment_length
// only claims bytes that the caller must supply or leave missing.
std::string end_record(std::uint16_t entries, std::uint32_t directory_offset,
                       std::uint16_t comment_length = 0) {
  return le32(0x06054b50) + le16(0) + le16(0) + le16(entries) + le16(entries) + le32(0) +
         le32(directory_offset) + le16(comment_length);
}

// make is a function, so an archive is built when its test runs and not when the table is set up.
// label becomes part of the test's name, so it must be unique within its instantiation and hold
// only letters, digits and underscores.
struct Case {
  const char* label;
  std::function<std::string()> make;
  std::string expected;
};

class OpenFailureTest : public testing::TestWithParam<Case> {};

// open_text gives "ok" on success, so an archive that opens against expectation fails here with a
// readable difference.
TEST_P(OpenFailureTest, ReportsTheStatedText) {
  EXPECT_EQ(open_text(GetParam().make()), GetParam().expected);
}

// Also the result when end records were found but every one was abandoned without a failure being
// remembered.
const std::string kNoEocd = "invalid Zip archive: Could not find EOCD";

// Fields patched below, counted from w.end: disk number at 4, entry counts at 8 and 10, directory
// offset at 16, comment length at 20.
INSTANTIATE_TEST_SUITE_P(
    Plain, OpenFailureTest,
    testing::Values(
        Case{"empty", [] { return std::string(); }, kNoEocd},
        Case{"error_page", [] { return std::string("<html>Not Found</html>"); }, kNoEocd},
        Case{"cut_before_end_record",
             [] {
               auto w = one_entry();
               // Keeps three of the four signature bytes, so nothing matches.
               return w.bytes.substr(0, w.end + 3);
             },
             kNoEocd},
        Case{"record_cut_short",
             [] {
               auto w = one_entry();
               // Keeps the whole signature but 21 of the record's 22 bytes. The match succeeds and
               // reading the record then runs out of data, which gives a different error from
               // finding no record.
               return w.bytes.substr(0, w.end + 21);
             },
             "i/o error"},
        Case{"comment_past_end",
             [] {
               auto w = one_entry();
               // The record claims ten comment bytes and "short" supplies five.
               patch(w.bytes, w.end + 20, le16(10));
               return w.bytes + "short";
             },
             "invalid Zip archive: EOCD comment exceeds file boundary"},
        Case{"directory_offset_at_record",
             [] {
               auto w = one_entry();
               // The directory has to start before the end record, so an offset equal to the
               // record's own position is the smallest one refused.
               patch(w.bytes, w.end + 16, le32(static_cast<std::uint32_t>(w.end)));
               return w.bytes;
             },
             "invalid Zip archive: Invalid CDFH offset in EOCD"},
        Case{"no_directory_header",
             [] {
               auto w = one_entry();
               // The offset stays valid here; only the signature it leads to is gone, and with a
               // single entry there is no other header to find.
               patch(w.bytes, w.directory, "PK\x09\x09");
               return w.bytes;
             },
             "invalid Zip archive: No CDFH found"},
        // A record failure does not replace a directory failure remembered before it...
        Case{"record_failure_after_directory_failure",
             [] {
               // The search works from the end backwards, so the record appended last is examined
               // first. Its directory offset of 1000 lies beyond the 44 bytes present, and that
               // failure is kept when the earlier record then claims a 65535-byte comment.
               const std::string overlong_comment = end_record(0, 0, 0xFFFF);
               return overlong_comment + end_record(1, 1000);
             },
             "invalid Zip archive: Invalid CDFH offset in EOCD"},
        // ...but a directory failure replaces a record failure.
        Case{"directory_failure_after_record_failure",
             [] { return end_record(1, 1000) + "PK\x05\x06" + std::string(10, '\0'); },
             "invalid Zip archive: Invalid CDFH offset in EOCD"},
        Case{"record_failure_alone", [] { return "xx" + end_record(0, 0, 5); },
             "invalid Zip archive: EOCD comment exceeds file boundary"},
        // An invalid header abandons its candidate; with none before it, nothing is remembered.
        Case{"bad_second_header",
             [] {
               ArchiveSpec spec;
               spec.entries = {{.name = "a", .data = "1"}, {.name = "b", .data = "2"}};
               auto w = write_zip(spec);
               // Searching from directory + 4 steps over the first header's signature and lands on
               // the second's. The first header stays valid, so the directory is found and the
               // failure comes while walking it.
               patch(w.bytes, w.bytes.find("PK\x01\x02", w.directory + 4), "PK\x01\x09");
               return w.bytes;
             },
             kNoEocd},
        Case{"directory_runs_past_data",
             [] {
               auto w = one_entry();
               // Both counts are raised together so that they still agree, leaving the missing
               // second header as the only fault.
               patch(w.bytes, w.end + 10, le16(2));
               patch(w.bytes, w.end + 8, le16(2));
               return w.bytes;
             },
             kNoEocd},
        Case{"disk_numbers_differ",
             [] {
               auto w = one_entry();
               // The directory's disk number at offset 6 stays 0, so the two disagree.
               patch(w.bytes, w.end + 4, le16(1));
               return w.bytes;
             },
             kNoEocd}),
    [](const auto& test) { return std::string(test.param.label); });

// These cases patch the 56-byte ZIP64 end record at w.zip64_end or the 20-byte locator behind it
// at w.locator, which stores the record's position at offset 8 and the number of disks at 16.
INSTANTIATE_TEST_SUITE_P(
    Zip64, OpenFailureTest,
    testing::Values(Case{"locator_offset_at_locator",
                         [] {
                           auto w = one_entry(true);
                           patch(w.bytes, w.locator + 8, le64(w.locator));
                           return w.bytes;
                         },
                         "invalid Zip archive: Invalid EOCD64 Locator CD offset"},
                    Case{"two_disks",
                         [] {
                           auto w = one_entry(true);
                           patch(w.bytes, w.locator + 16, le32(2));
                           return w.bytes;
                         },
                         "invalid Zip archive: Multi-disk ZIP files are not supported"},
                    Case{"record_size_low",
                         [] {
                           auto w = one_entry(true);
                           // The size field leaves out the signature and itself, 12 bytes in all,
                           // so a 56-byte record states 44 and 43 is the first value too low.
                           patch(w.bytes, w.zip64_end + 4, le64(43));
                           return w.bytes;
                         },
                         "invalid Zip archive: Low EOCD64 record size"},
                    Case{"record_past_locator",
                         [] {
                           auto w = one_entry(true);
                           // 12 + 45 = 57, one byte into the locator that directly follows the
                           // record.
                           patch(w.bytes, w.zip64_end + 4, le64(45));
                           return w.bytes;
                         },
                         "invalid Zip archive: EOCD64 extends beyond EOCD64 locator"},
                    Case{"record_size_overflows",
                         [] {
                           auto w = one_entry(true);
                           // The value is 2^64 - 5, and adding 12 in 64 bits wraps to 7. A plain
                           // sum would make the record look short, so this pins that the overflow
                           // is reported as running past the locator.
                           patch(w.bytes, w.zip64_end + 4, le64(~std::uint64_t{0} - 4));
                           return w.bytes;
                         },
                         "invalid Zip archive: EOCD64 extends beyond EOCD64 locator"},
                    Case{"disk_differs_from_locator",
                         [] {
                           auto w = one_entry(true);
                           // Offset 20 is the disk on which the directory starts; the locator
                           // still names disk 0.
                           patch(w.bytes, w.zip64_end + 20, le32(1));
                           return w.bytes;
                         },
                         "invalid Zip archive: Invalid EOCD64: inconsistency with Locator data"},
                    Case{"gap_before_locator",
                         [] {
                           auto w = one_entry(true);
                           // The record now ends four bytes before the locator, so a size that is
                           // too small for the space is refused like one that is too large. insert
                           // returns a reference, but the lambda's deduced return type is a plain
                           // string, so a copy leaves.
                           return w.bytes.insert(w.locator, "gap!");
                         },
                         "invalid Zip archive: Invalid EOCD64: inconsistent length"},
                    Case{"too_many_entries",
                         [] {
                           auto w = one_entry(true);
                           patch(w.bytes, w.zip64_end + 32, le64(1000));
                           return w.bytes;
                         },
                         "invalid Zip archive: Invalid EOCD64: inconsistent number of files"},
                    Case{"entry_count_saturates",
                         [] {
                           auto w = one_entry(true);
                           // 2^63 - 1 entries, each needing a header of at least 46 bytes, come to
                           // more than 64 bits can hold. The error must be the same as for 1000
                           // entries.
                           patch(w.bytes, w.zip64_end + 32, le64(~std::uint64_t{0} / 2));
                           return w.bytes;
                         },
                         "invalid Zip archive: Invalid EOCD64: inconsistent number of files"},
                    Case{"no_record_signature",
                         [] {
                           auto w = one_entry(true);
                           patch(w.bytes, w.zip64_end, "PK\x06\x09");
                           return w.bytes;
                         },
                         "invalid Zip archive: Could not find EOCD64"},
                    // A signature whose 56-byte record would run past the data.
                    Case{"record_cut_short",
                         [] {
                           auto w = one_entry(true);
                           // From ten bytes before the locator, 10 + 20 + 22 = 52 bytes remain,
                           // four fewer than a record needs. The locator is pointed there as well,
                           // so that the search starts past the real record.
                           patch(w.bytes, w.locator - 10, "PK\x06\x06");
                           patch(w.bytes, w.locator + 8, le64(w.locator - 10));
                           return w.bytes;
                         },
                         "i/o error"},
                    // The later occurrence is examined after a failing earlier one.
                    Case{"last_failure_of_the_occurrences",
                         [] {
                           // A first occurrence inside the entry's data, too long; the real one too
                           // short.
                           ArchiveSpec spec;
                           spec.zip64 = true;
                           spec.entries = {
                               {.name = "a",
                                .data = "PK\x06\x06" + le64(1000) + std::string(60, '\0')}};
                           auto w = write_zip(spec);
                           patch(w.bytes, w.zip64_end + 4, le64(40));
                           // The local header takes 30 bytes and the name one, so + 31 is where
                           // the entry's data, and with it the false signature, begins. That one
                           // claims 12 + 1000 bytes and would run past the locator; the expected
                           // text belongs to the real record, whose size of 40 is below 44.
                           patch(w.bytes, w.locator + 8, le64(w.local_headers[0] + 31));
                           return w.bytes;
                         },
                         "invalid Zip archive: Low EOCD64 record size"}),
    [](const auto& test) { return std::string(test.param.label); });

// No entries is a valid archive, not a missing directory.
TEST(OpenTest, EmptyArchiveHasNoEntries) {
  auto opened = zip::Archive::open(zip_test::as_bytes(write_zip({}).bytes));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opened->entries().empty());
}

// With 22 bytes of record behind the signature's start, the eleven comment lengths move it one
// byte at a time from 2062 to 2072 bytes before the end.
TEST(OpenTest, SignatureAcrossWindowBoundaryIsFound) {
  // Comments push the end record so that its signature straddles the first window's start.
  for (std::size_t comment = 2040; comment <= 2050; ++comment) {
    ArchiveSpec spec;
    spec.entries = {{.name = "a", .data = "x"}};
    spec.comment = std::string(comment, 'c');
    EXPECT_EQ(open_text(write_zip(spec).bytes), "ok") << comment;
  }
}

TEST(OpenTest, StubInFrontIsTolerated) {
  for (const bool zip64 : {false, true}) {
    auto w = one_entry(zip64, std::string(5000, 'S'));
    auto opened = zip::Archive::open(zip_test::as_bytes(w.bytes));
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_EQ(opened->entries().size(), 1u);
    // The position counts from the start of the whole buffer, stub included, with and without
    // ZIP64.
    EXPECT_EQ(opened->entries()[0].local_header, 5000u);
    EXPECT_EQ(zip_test::read_entry(*opened, 0), "alpha");
  }
}

TEST(OpenTest, UnreadableDirectoryFallsBackToAnEarlierEndRecord) {
  ArchiveSpec first;
  first.entries = {{.name = "first.txt", .data = "one"}};
  ArchiveSpec second;
  second.entries = {{.name = "second.txt", .data = "two"}};
  const std::string head = write_zip(first).bytes;
  auto tail = write_zip(second);
  // The second archive's header carries a Unicode path field whose CRC-32 does not match.
  std::string bytes = head + tail.bytes;
  const std::size_t directory = head.size() + tail.directory;
  const std::string bad_field = extra_field(0x7075, "\x01" + le32(0) + "x");
  // Offset 30 of a directory header is its extra-field length, which must match the bytes inserted
  // next. The field belongs after the 46 fixed bytes and the ten of "second.txt". The last end
  // record is tried first, and its directory fails, so the first archive is the one opened.
  patch(bytes, directory + 30, le16(static_cast<std::uint16_t>(bad_field.size())));
  bytes.insert(directory + 46 + 10, bad_field);
  auto opened = zip::Archive::open(zip_test::as_bytes(bytes));
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_EQ(opened->entries().size(), 1u);
  EXPECT_EQ(opened->entries()[0].name, "first.txt");
}

TEST(OpenTest, Zip64FieldsGiveSizesAndOffsets) {
  ArchiveSpec spec;
  spec.zip64 = true;
  spec.entries = {{.name = "a", .data = "first", .method = 8, .zip64 = true},
                  {.name = "b", .data = "second", .zip64 = true}};
  const std::string bytes = write_zip(spec).bytes;
  auto opened = zip::Archive::open(zip_test::as_bytes(bytes));
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_EQ(opened->entries().size(), 2u);
  // The second entry is stored uncompressed, so its compressed size is known to be the six bytes
  // of "second"; the deflated size of the first is not pinned.
  EXPECT_EQ(opened->entries()[1].compressed_size, 6u);
  EXPECT_EQ(zip_test::read_entry(*opened, 0), "first");
  EXPECT_EQ(zip_test::read_entry(*opened, 1), "second");
}

}  // namespace
