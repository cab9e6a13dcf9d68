// The chunked and gzip decoders, fed in pieces of every size.
#include <gtest/gtest.h>
#include <zlib.h>

#include "net/chunked.h"
#include "net/gzip.h"
#include "testkit/gzip.h"

namespace net {
namespace {

std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Feeds `input` `piece` bytes at a time through an output window of `room` bytes; gives the
// payload, or "error " and the text. `done` tells whether the decoder saw the end.
template <class Decoder>
std::string run(Decoder& decoder, const std::string& input, std::size_t piece, std::size_t room,
                std::size_t* left_over = nullptr) {
  std::string out;
  std::vector<std::uint8_t> window(room);
  std::size_t at = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    const std::size_t size = std::min(piece, input.size() - at);
    auto step = decoder.decode(bytes(input).subspan(at, size), window);
    if (!step) return "error " + step.error();
    at += step->consumed;
    out.append(window.begin(), window.begin() + long(step->produced));
    if (step->consumed == 0 && step->produced == 0) break;
  }
  if (left_over) *left_over = input.size() - at;
  return out;
}

TEST(Chunked, DecodesInAnyPieces) {
  const std::string body =
      "4\r\nWiki\r\n5;name=value\r\npedia\r\nE \r\n in\r\n\r\nchunks.\r\n0\r\nTrailer: x\r\n\r\n";
  for (std::size_t piece : {1, 2, 7, 100}) {
    for (std::size_t room : {1, 3, 64}) {
      ChunkedDecoder decoder;
      std::size_t left = 99;
      EXPECT_EQ(run(decoder, body + "NEXT", piece, room, &left), "Wikipedia in\r\n\r\nchunks.")
          << piece << " " << room;
      EXPECT_TRUE(decoder.done());
      EXPECT_EQ(left, 4u);  // what follows the body is not taken
    }
  }
}

TEST(Chunked, AcceptsBareLineFeeds) {
  ChunkedDecoder decoder;
  EXPECT_EQ(run(decoder, "3\nabc\n0\n\n", 1, 8), "abc");
  EXPECT_TRUE(decoder.done());
}

TEST(Chunked, RefusesMalformedStreams) {
  for (const std::string& bad : std::vector<std::string>{
           "x\r\n", "\r\n", "3\r\nabcX\r\n", "3\rX", "1234567890abcdef0\r\n", "3 x\r\n", "0\r\n\rX",
           std::string("1;") + std::string(9000, 'e') + "\r\n"}) {
    ChunkedDecoder decoder;
    EXPECT_EQ(run(decoder, bad, 1, 8), std::string("error ") + kChunkError) << bad;
  }
}

TEST(Chunked, WaitsForMoreWhenCutShort) {
  ChunkedDecoder decoder;
  EXPECT_EQ(run(decoder, "5\r\nab", 100, 8), "ab");
  EXPECT_FALSE(decoder.done());
}

TEST(Gzip, InflatesInAnyPieces) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  const std::string packed = testkit::gzip(text);
  for (std::size_t piece : {1, 13, 100000}) {
    for (std::size_t room : {1, 500, 100000}) {
      GzipDecoder decoder;
      EXPECT_EQ(run(decoder, packed, piece, room), text) << piece << " " << room;
      EXPECT_TRUE(decoder.finish());
    }
  }
}

TEST(Gzip, DecodesMembersInTurn) {
  GzipDecoder decoder;
  EXPECT_EQ(run(decoder, testkit::gzip("first ") + testkit::gzip("second"), 5, 4), "first second");
  EXPECT_TRUE(decoder.finish());
}

// Gzip members put together by hand, for the header fields and trailers a compressor seldom
// writes.
std::string le32(std::uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += char(value >> (8 * i));
  return out;
}

std::uint32_t crc_of(const std::string& data) {
  return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

constexpr std::uint8_t kFhcrc = 2, kFextra = 4, kFname = 8, kFcomment = 16;

struct Member {
  std::string data;
  std::uint8_t flags = 0;
  std::uint8_t method = 8;
  int header_crc_flip = 0;  // xor into the header's CRC-16
  std::uint32_t crc_flip = 0;
  std::uint32_t size_add = 0;

  std::string bytes() const {
    // Magic, method, flags, a modification time, no extra flags, the Unix system.
    std::string out = std::string("\x1f\x8b") + char(method) + char(flags) + "\x01\x02\x03\x04";
    out += std::string("\x00\x03", 2);
    if (flags & kFextra)
      out += std::string(
          "\x06\x00"
          "ab\x02\x00xy",
          8);
    if (flags & kFname) out += std::string("name.txt\0", 9);
    if (flags & kFcomment) out += std::string("a comment\0", 10);
    if (flags & kFhcrc) {
      const std::uint32_t crc = crc_of(out) ^ std::uint32_t(header_crc_flip);
      out += char(crc);
      out += char(crc >> 8);
    }
    return out + testkit::raw_deflate(data) + le32(crc_of(data) ^ crc_flip) +
           le32(std::uint32_t(data.size()) + size_add);
  }
};

// ISA-L and zlib differ in what they parse themselves; each case is fed whole, in 7-byte pieces
// and a byte at a time, and must come out the same each way.
TEST(Gzip, DecodesHeaderFieldsTrailersAndMembers) {
  const std::string text = "some text that is long enough to be compressed, some text";
  const std::string all = Member{text, kFhcrc | kFextra | kFname | kFcomment}.bytes();
  constexpr const char* kHeader = "error invalid gzip header";
  constexpr const char* kChecksum = "error corrupt gzip stream does not have a matching checksum";
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"every optional header field", all, text},
      {"an extra field alone", Member{text, kFextra}.bytes(), text},
      {"a name and a comment", Member{text, kFname | kFcomment}.bytes(), text},
      {"a header CRC alone", Member{text, kFhcrc}.bytes(), text},
      {"an empty member", Member{""}.bytes(), ""},
      {"several members, one empty",
       Member{"first "}.bytes() + Member{""}.bytes() + all + testkit::gzip(" last"),
       "first " + text + " last"},
      {"not gzip at all", "plain text", kHeader},
      {"a method other than deflate", Member{text, 0, 7}.bytes(), kHeader},
      {"garbage after a member", testkit::gzip(text) + "garbage", kHeader},
      {"a zero byte after a member", testkit::gzip(text) + std::string(1, '\0'), kHeader},
      {"a wrong header CRC", Member{text, kFhcrc | kFname, 8, 1}.bytes(), kChecksum},
      {"a wrong CRC-32", Member{text, 0, 8, 0, 1}.bytes(), kChecksum},
      {"a wrong ISIZE", Member{text, 0, 8, 0, 0, 1}.bytes(), kChecksum},
      {"a wrong CRC-32 in a second member", testkit::gzip("one") + Member{text, 0, 8, 0, 4}.bytes(),
       kChecksum},
      // A block of the reserved type 3.
      {"invalid deflate data", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\x07", 11),
       "error corrupt deflate stream"},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{100000}, std::size_t{7}, std::size_t{1}}) {
      GzipDecoder decoder;
      const std::string got = run(decoder, c.input, piece, 64);
      EXPECT_EQ(got, c.expected) << c.name << ", pieces of " << piece;
      if (got == c.expected && got.rfind("error ", 0) != 0) {
        EXPECT_TRUE(decoder.finish()) << c.name << ", pieces of " << piece;
      }
    }
  }
}

// A body that stops anywhere inside a member, the second one too, is truncated and not corrupt.
TEST(Gzip, ReportsAStreamCutAnywhereAsTruncated) {
  const std::string first = testkit::gzip("first ");
  const std::string input =
      first + Member{"some text", kFhcrc | kFextra | kFname | kFcomment}.bytes();
  for (std::size_t cut = 0; cut < input.size(); ++cut) {
    if (cut == first.size()) continue;  // the end of a whole member
    for (std::size_t piece : {std::size_t{100000}, std::size_t{1}}) {
      GzipDecoder decoder;
      const std::string got = run(decoder, input.substr(0, cut), piece, 64);
      EXPECT_EQ(got.rfind("error", 0), std::string::npos) << "cut at " << cut << ": " << got;
      EXPECT_EQ(decoder.finish().error(), "truncated gzip stream") << "cut at " << cut;
    }
  }
  GzipDecoder empty;
  EXPECT_EQ(empty.finish().error(), "truncated gzip stream");
}

}  // namespace
}  // namespace net
