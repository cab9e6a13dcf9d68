// Reading entries: each method's decoding, its failure texts, and the CRC-32 check.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "decoder.h"
#include "test_support.h"

namespace {

using namespace zip::testing;
using zip_test::as_bytes;
using zip_test::read_entry;

// Some kilobytes that compress, with runs and noise, spanning several read buffers.
std::string sample(std::size_t size) {
  // The fixed seed makes the bytes repeatable within a build, so a failure can be reproduced. A
  // shorter sample is a prefix of a longer one.
  std::mt19937 random(7);
  std::string out;
  while (out.size() < size) {
    out += "entry " + std::to_string(out.size()) + " ";
    out.append(random() % 40, static_cast<char>('a' + random() % 26));
    out.push_back(static_cast<char>(random()));
  }
  // The last round can run past the wanted size, so the text is cut back. For size 0 the loop does
  // not run and the result is empty.
  out.resize(size);
  return out;
}

// Reads the one entry of an archive built from `entry`.
std::string read_single(EntrySpec entry, std::size_t buffer_size = 8192) {
  ArchiveSpec spec;
  spec.entries = {std::move(entry)};
  const std::string bytes = write_zip(spec).bytes;
  auto opened = zip::Archive::open(as_bytes(bytes));
  // Failures come back as text, like the data itself, so a test can state either outcome as one
  // expected string. The "open: " prefix keeps a rejected archive apart from a failed read.
  if (!opened) return "open: " + opened.error();
  return read_entry(*opened, 0, buffer_size);
}

class RoundTripTest : public testing::TestWithParam<std::uint16_t> {};

TEST_P(RoundTripTest, DecodesWhatWasWritten) {
  // Covers the empty entry, the smallest one, sizes just below and exactly at the 8,192-byte
  // buffer, and one that takes many reads.
  for (const std::size_t size : {0, 1, 8191, 8192, 100000}) {
    const std::string data = sample(size);
    for (const std::size_t buffer : {1, 4096, 8192}) {
      // Skips only the pair of 100,000 bytes and a one-byte buffer, which would need 100,000
      // reads. The sizes up to 8,192 still run one byte at a time.
      if (size > 10000 && buffer == 1) continue;
      EXPECT_EQ(read_single({.name = "f", .data = data, .method = GetParam()}, buffer), data)
          << "size " << size << ", buffer " << buffer;
    }
  }
}

// Method 9 is absent because compress has no encoder for it; the Deflate64 tests below supply
// their streams themselves.
INSTANTIATE_TEST_SUITE_P(Methods, RoundTripTest, testing::Values(0, 8, 12, 14, 93, 95),
                         [](const auto& method) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique within the suite, which the method number ensures.
                           return "method_" + std::to_string(method.param);
                         });

TEST(DecoderTest, ZstandardFramesFollowOneAnother) {
  // The middle frame holds no data. A decoder that took the end of a frame, or a frame without
  // output, for the end of the entry would lose "second".
  const std::string data = compress(93, "first ") + compress(93, "") + compress(93, "second");
  EXPECT_EQ(read_single({.name = "f", .data = "first second", .method = 93, .compressed = data}),
            "first second");
}

TEST(DecoderTest, BytesAfterTheStreamAreIgnored) {
  for (const std::uint16_t method : {8, 12}) {
    // The garbage is part of the override, so the recorded compressed size includes it and the
    // reader does get those bytes. Deflate and bzip2 mark their own end, and the CRC-32 covers
    // only the decoded data.
    const std::string data = sample(3000);
    EXPECT_EQ(read_single({.name = "f",
                           .data = data,
                           .method = method,
                           .compressed = compress(method, data) + "trailing garbage"}),
              data)
        << method;
  }
}

TEST(DecoderTest, RecordedSizeIsNeverCompared) {
  ArchiveSpec spec;
  spec.entries = {{.name = "f", .data = "12345", .method = 8}};
  auto w = write_zip(spec);
  // Offset 24 of a central record is the uncompressed size, after 4 signature bytes, six 16-bit
  // fields, the CRC-32 and the compressed size. It now says 999 while the data is five bytes long,
  // and the read must still succeed.
  zip_test::patch(w.bytes, w.directory + 24, le32(999));
  auto opened = zip::Archive::open(as_bytes(w.bytes));
  ASSERT_TRUE(opened);
  EXPECT_EQ(read_entry(*opened, 0), "12345");
}

struct FailureCase {
  // Becomes the test's name, so it must be unique and made of letters, digits and underscores.
  const char* label;
  std::uint16_t method;
  // Gets the intact compressed sample and returns the bytes the entry will hold; it may ignore its
  // argument and return fixed bytes.
  std::function<std::string(const std::string& compressed)> damage;
  std::string expected;
};

class DecoderFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(DecoderFailureTest, ReportsTheMethodsText) {
  const std::string data = sample(20000);
  const std::string damaged = GetParam().damage(compress(GetParam().method, data));
  // The size and CRC-32 still describe the undamaged data, so damage that a decoder lets through
  // is caught by the checksum.
  const std::string got =
      read_single({.name = "f", .data = data, .method = GetParam().method, .compressed = damaged});
  // Compares the first line only. Without a newline, find returns npos and substr keeps the whole
  // text.
  EXPECT_EQ(got.substr(0, got.find('\n')), GetParam().expected);
}

std::string cut(const std::string& bytes, std::size_t keep) {
  return bytes.substr(0, keep);
}
std::string flip(const std::string& bytes, std::size_t at) {
  std::string out = bytes;
  // XOR with 0x55 inverts four bits, so the byte is sure to change. A position past the end leaves
  // the bytes as they are.
  if (at < out.size()) out.replace(at, 1, 1, static_cast<char>(out[at] ^ 0x55));
  return out;
}

// Stored data has no end mark, so 100 of 20,000 bytes decode without complaint and only the
// checksum objects. The bytes FF FF open a deflate block of the reserved type 3. Six bytes of an
// LZMA entry hold the 4-byte prefix and two of the five properties bytes. The properties size case
// keeps the version, replaces the length with 6 and leaves the rest. Offset 9 in "lzma_damaged" is
// the first byte after the LZMA header. The cuts near the end remove the part by which a stream
// shows that it is complete.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecoderFailureTest,
    testing::Values(
        FailureCase{"stored_cut", 0, [](auto& c) { return cut(c, 100); },
                    "error: Invalid checksum"},
        FailureCase{"deflate_invalid_block", 8, [](auto&) { return std::string("\xff\xff"); },
                    "error: corrupt deflate stream"},
        FailureCase{"deflate_cut", 8, [](auto& c) { return cut(c, c.size() / 2); },
                    "error: incomplete deflate stream"},
        FailureCase{"deflate_empty", 8, [](auto&) { return std::string(); },
                    "error: incomplete deflate stream"},
        FailureCase{"bzip2_no_header", 12, [](auto&) { return std::string("not bzip2 data"); },
                    "error: bzip2: bz2 header missing"},
        FailureCase{"bzip2_damaged", 12, [](auto& c) { return flip(c, 20); },
                    "error: bzip2: invalid data"},
        FailureCase{"bzip2_cut", 12, [](auto& c) { return cut(c, c.size() - 10); },
                    "error: decompression not finished but EOF reached"},
        FailureCase{"lzma_header_cut", 14, [](auto& c) { return cut(c, 6); },
                    "error: LZMA header is incomplete"},
        FailureCase{"lzma_properties_size", 14,
                    [](auto& c) { return c.substr(0, 2) + le16(6) + c.substr(4); },
                    "error: unsupported LZMA properties size"},
        FailureCase{"lzma_damaged", 14, [](auto& c) { return flip(flip(c, 9), 30); },
                    "error: lzma data error"},
        FailureCase{"zstd_not_a_frame", 93, [](auto&) { return std::string("garbage!garbage!"); },
                    "error: Unknown frame descriptor"},
        FailureCase{"zstd_cut", 93, [](auto& c) { return cut(c, c.size() - 3); },
                    "error: incomplete frame"},
        FailureCase{"xz_not_xz", 95, [](auto&) { return std::string("garbage!garbage!"); },
                    "error: stream/file format not recognized"},
        FailureCase{"xz_cut", 95, [](auto& c) { return cut(c, c.size() - 20); },
                    "error: premature eof"},
        FailureCase{"xz_check_damaged", 95, [](auto& c) { return flip(c, c.size() - 20); },
                    "error: lzma data error"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(DecoderTest, WrongCrcFailsAtTheEnd) {
  for (const std::uint16_t method : {0, 8, 12, 14, 93, 95}) {
    // The compressed data is intact and only the recorded CRC-32 is wrong, so decoding runs to its
    // end before the comparison fails.
    EXPECT_EQ(read_single({.name = "f", .data = "data", .method = method, .crc = 1234}),
              "error: Invalid checksum")
        << method;
  }
}

TEST(DecoderTest, LzmaFaultIsFollowedByInvalidStream) {
  ArchiveSpec spec;
  // Five bytes cannot fill the nine-byte LZMA header.
  spec.entries = {{.name = "f", .data = "x", .method = 14, .compressed = "short"}};
  const std::string bytes = write_zip(spec).bytes;
  auto opened = zip::Archive::open(as_bytes(bytes));
  ASSERT_TRUE(opened);
  auto reader = opened->open_entry(0);
  ASSERT_TRUE(reader);
  std::uint8_t buffer[64];
  auto first = reader->read(buffer);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "LZMA header is incomplete");
  // Reads on after the failure, which is why this test drives the reader by hand: a reader that
  // has failed must fail again, here with another text, and not report the end of the data.
  auto second = reader->read(buffer);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Invalid LZMA stream");
}

// Deflate64: hand-made streams for what its encoder rarely shows, and the 7z fixture.
// Bits are listed in stream order: Huffman codes with their first bit first, extra bits lowest
// first.
std::string pack_bits(const std::string& bits) {
  std::string packed;
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    int byte = 0;
    // Bits fill a byte from bit 0 upwards, and a last partial byte is padded with zeros: "110"
    // becomes 0x03.
    for (std::size_t j = 0; j < 8 && i + j < bits.size(); ++j) {
      if (bits[i + j] == '1') byte |= 1 << j;
    }
    packed.push_back(static_cast<char>(byte));
  }
  return packed;
}

TEST(Deflate64Test, StoredAndFixedBlocks) {
  // A stored block "abc", then a fixed block with literal 'd' (code 0x30 + 0x64), a match of
  // length 3 (code 257) at distance 4 (code 3) and the end of block (code 256).
  const std::string stored =
      std::string("\x00", 1) + le16(3) + le16(static_cast<std::uint16_t>(~3)) + "abc";
  // The stored block ends on a byte boundary, so the packed bits can simply be appended. The match
  // reaches back over the block border: four bytes back from the end of "abcd" lies 'a', and three
  // bytes from there give "abc".
  const std::string fixed =
      pack_bits(std::string("1") + "10" + "10010100" + "0000001" + "00011" + "0000000");
  EXPECT_EQ(
      read_single({.name = "f", .data = "abcdabc", .method = 9, .compressed = stored + fixed}),
      "abcdabc");
}

TEST(Deflate64Test, LengthCode285TakesSixteenExtraBits) {
  // Literal 'a', then code 285 with extra 997 (length 1,000) at distance 1, then the end.
  const std::string fixed = pack_bits(std::string("1") + "10" + "10010001" + "11000101" +
                                      "1010011111000000" + "00000" + "0000000");
  // One literal and 1,000 copies. The extra bits are listed lowest first, so bits 0, 2 and 5 to 9
  // are set: 1 + 4 + 32 + 64 + 128 + 256 + 512 = 997, and the code adds 3. In plain deflate, code
  // 285 has no extra bits and means 258.
  const std::string expected(1001, 'a');
  EXPECT_EQ(read_single({.name = "f", .data = expected, .method = 9, .compressed = fixed}),
            expected);
}

TEST(Deflate64Test, InvalidData) {
  // 0x07 sets the final bit and both type bits, which is the reserved block type 3.
  EXPECT_EQ(read_single({.name = "f", .data = "x", .method = 9, .compressed = "\x07"}),
            "error: invalid deflate64");
  // A match before any output.
  EXPECT_EQ(read_single({.name = "f", .data = "x", .method = 9, .compressed = "\x03\x02"}),
            "error: invalid deflate64");
}

// A file that cannot be opened yields an empty string and no exception; the tests notice it later
// through their own checks.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// The compressed bytes of entry `name` in a fixture, and its data from the stored fixture.
struct FixtureEntry {
  std::string compressed;
  std::string data;
};

FixtureEntry fixture_entry(const std::string& archive_name, const std::string& name) {
  const std::string bytes = read_file(NELVO_FIXTURES "/" + archive_name);
  const std::string stored = read_file(NELVO_FIXTURES "/infozip-stored.zip");
  auto archive = zip::Archive::open(as_bytes(bytes));
  auto plain = zip::Archive::open(as_bytes(stored));
  // ASSERT_TRUE works only in functions returning void, so the failure is recorded here and the
  // next line returns two empty strings. A name that is not found gives empty strings too, without
  // a failure being recorded.
  EXPECT_TRUE(archive && plain);
  if (!archive || !plain) return {};
  FixtureEntry out;
  for (std::size_t i = 0; i < archive->entries().size(); ++i) {
    const zip::Entry& entry = archive->entries()[i];
    if (entry.name != name) continue;
    const auto at = static_cast<std::size_t>(entry.local_header);
    // The data follows the 30 fixed bytes of the local header, its name and its extra field, whose
    // lengths stand at offsets 26 and 28. They have to come from the local header, since the
    // central record may carry an extra field of another length.
    const std::size_t start =
        at + 30 + zip_test::read_u16(bytes, at + 26) + zip_test::read_u16(bytes, at + 28);
    out.compressed = bytes.substr(start, static_cast<std::size_t>(entry.compressed_size));
  }
  for (std::size_t i = 0; i < plain->entries().size(); ++i) {
    if (plain->entries()[i].name == name) out.data = read_entry(*plain, i);
  }
  return out;
}

// data.bin repeats a block 39 KiB back: Deflate64's distance codes 30 and 31.
TEST(Deflate64Test, SevenZipStreamWithLongDistancesAndItsTruncation) {
  const FixtureEntry entry = fixture_entry("7z-deflate64.zip", "bin/data.bin");
  // Also stops the test when the fixture or the entry was not found, since the data is then empty.
  ASSERT_GT(entry.data.size(), 50000u);
  EXPECT_EQ(
      read_single({.name = "f", .data = entry.data, .method = 9, .compressed = entry.compressed}),
      entry.data);
  // Compressed data that ends early ends the output; the CRC-32 then differs.
  EXPECT_EQ(read_single({.name = "f",
                         .data = entry.data,
                         .method = 9,
                         .compressed = entry.compressed.substr(0, entry.compressed.size() / 2)}),
            "error: Invalid checksum");
}

// Deflate: hand-made streams where decoders can differ in what they accept, each through the
// reader (ISA-L) and through zlib, the reference. Fixed codes: literal 'a' 10010001, length 3
// (code 257) 0000001, end of block 0000000; distance codes take 5 bits.
struct DeflateCase {
  // Used as the test's name, so it must be unique and free of spaces and dashes.
  const char* label;
  std::string compressed;
  std::string expected;  // the data, or "error: <text>"
};

// The reference's outcome in read_entry's form.
std::string zlib_outcome(const std::string& compressed) {
  // Runs the decoder directly on the stream, with no archive around it and therefore no CRC-32
  // check.
  auto decoder = zip::make_zlib_deflate_decoder();
  if (!decoder) return "error: " + decoder.error();
  zip::Input input(as_bytes(compressed));
  std::string out;
  std::uint8_t buffer[8192];
  while (true) {
    auto count = (*decoder)->decode(input, buffer);
    if (!count) return "error: " + count.error();
    // A count of zero means the end of the stream, so a decoder may return it only once all output
    // has been delivered.
    if (*count == 0) return out;
    out.append(reinterpret_cast<const char*>(buffer), *count);
  }
}

std::string stored_block(bool final, const std::string& data) {
  const auto size = static_cast<std::uint16_t>(data.size());
  // The first byte holds the final flag in bit 0 and block type 0 above it; the rest is padding.
  // The length and its complement follow, so data must stay within 65,535 bytes. The result ends
  // on a byte boundary, and another block can be appended to it.
  return std::string(1, final ? '\x01' : '\x00') + le16(size) +
         le16(static_cast<std::uint16_t>(~size)) + data;
}

// As long as deflate's window, so a match right after it can use the largest distance there is.
const std::string kWindow = sample(32768);

class DeflateEdgeTest : public testing::TestWithParam<DeflateCase> {};

TEST_P(DeflateEdgeTest, AgreesWithZlib) {
  const DeflateCase& c = GetParam();
  // A failing case has no data to record, so its entry gets the size and CRC-32 of an empty
  // string. The expected text must then come from the decoder, not from the checksum.
  const bool fails = c.expected.starts_with("error: ");
  EXPECT_EQ(read_single({.name = "f",
                         .data = fails ? std::string() : c.expected,
                         .method = 8,
                         .compressed = c.compressed}),
            c.expected);
  // Both decoders are held to the same text, so a failure of just one of the two expectations
  // shows where they part ways.
  EXPECT_EQ(zlib_outcome(c.compressed), c.expected);
}

// In "match_at_full_window" distance code 29 starts at 24,577 and its 13 set extra bits add 8,191,
// which makes 32,768: the match copies the window's first three bytes. "match_beyond_the_output"
// asks for distance 2 after one byte. Distance code 30 and length code 286 have bit patterns in
// the fixed code but no meaning in deflate. The stored mismatch has 0 where the complement of 5
// belongs. One-bit codes have room for two symbols, so four are too many and one leaves a gap.
// "cut_in_stored_data" keeps the five header bytes and "he".
INSTANTIATE_TEST_SUITE_P(
    Streams, DeflateEdgeTest,
    testing::Values(
        DeflateCase{"empty_final_block",
                    pack_bits("1"
                              "10"
                              "0000000"),
                    ""},
        DeflateCase{"match_after_literal",
                    pack_bits("1"
                              "10"
                              "10010001"
                              "0000001"
                              "00000"
                              "0000000"),
                    "aaaa"},
        DeflateCase{"ends_exactly_after_final_block", stored_block(true, "hello"), "hello"},
        DeflateCase{"second_stream_ignored", compress(8, "first") + compress(8, "second"), "first"},
        DeflateCase{"match_at_full_window",
                    stored_block(false, kWindow) + pack_bits("1"
                                                             "10"
                                                             "0000001"
                                                             "11101"
                                                             "1111111111111"
                                                             "0000000"),
                    kWindow + kWindow.substr(0, 3)},
        DeflateCase{"match_before_the_start",
                    pack_bits("1"
                              "10"
                              "0000001"
                              "00000"
                              "0000000"),
                    "error: corrupt deflate stream"},
        DeflateCase{"match_beyond_the_output",
                    pack_bits("1"
                              "10"
                              "10010001"
                              "0000001"
                              "00001"
                              "0000000"),
                    "error: corrupt deflate stream"},
        DeflateCase{"distance_code_30",
                    pack_bits("1"
                              "10"
                              "10010001"
                              "0000001"
                              "11110"
                              "0000000"),
                    "error: corrupt deflate stream"},
        DeflateCase{"length_code_286",
                    pack_bits("1"
                              "10"
                              "10010001"
                              "11000110"
                              "0000000"),
                    "error: corrupt deflate stream"},
        DeflateCase{"block_type_3",
                    pack_bits("1"
                              "11"
                              "00000000"),
                    "error: corrupt deflate stream"},
        DeflateCase{"stored_length_mismatch", std::string("\x01\x05\x00\x00\x00hello", 10),
                    "error: corrupt deflate stream"},
        // A dynamic header with four code-length codes of one bit each: over-subscribed.
        DeflateCase{"oversubscribed_code",
                    pack_bits("1"
                              "01"
                              "00000"
                              "00000"
                              "0000"
                              "100100100100"),
                    "error: corrupt deflate stream"},
        // ... and with one code-length code of one bit: incomplete.
        DeflateCase{"incomplete_code",
                    pack_bits("1"
                              "01"
                              "00000"
                              "00000"
                              "0000"
                              "100000000000"),
                    "error: corrupt deflate stream"},
        DeflateCase{"no_final_block", stored_block(false, "abc"),
                    "error: incomplete deflate stream"},
        DeflateCase{"cut_in_block_header",
                    pack_bits("1"
                              "01"
                              "000"),
                    "error: incomplete deflate stream"},
        DeflateCase{"cut_in_stored_data", stored_block(true, "hello").substr(0, 7),
                    "error: incomplete deflate stream"}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
