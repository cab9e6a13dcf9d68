// The chunked and gzip decoders, fed in pieces of every size.
#include <gtest/gtest.h>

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

TEST(Gzip, ReportsCorruptAndTruncatedStreams) {
  const std::string packed = testkit::gzip("some text that is long enough");
  std::string bad_crc = packed;
  bad_crc[bad_crc.size() - 6] ^= 1;
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "error incorrect header check"},
      {bad_crc, "error incorrect data check"},
  };
  for (const auto& [input, expected] : cases) {
    GzipDecoder decoder;
    EXPECT_EQ(run(decoder, input, 4, 64), expected);
  }
  GzipDecoder cut;
  EXPECT_EQ(run(cut, packed.substr(0, packed.size() - 3), 4, 64), "some text that is long enough");
  EXPECT_EQ(cut.finish().error(), "truncated gzip stream");
  GzipDecoder empty;
  EXPECT_EQ(empty.finish().error(), "truncated gzip stream");
}

}  // namespace
}  // namespace net
