/*
 * Checks how an HTTP response head is parsed, from the status line and single header fields up to
 * a whole head read from a stream. status_of and head_of flatten a result or its error into one
 * string, so a case is a plain text comparison and the exact error wording is under test too.
 * head_of reads through a MemoryStream, whose piece size imitates short reads and whose optional
 * error imitates a connection that breaks.
 */
#include "net/http_head.h"

#include <gtest/gtest.h>

#include "memory_stream.h"

namespace net {
namespace {

// The bars keep empty parts visible: a missing reason shows as "HTTP/1.1|204|".
std::string status_of(std::string_view line) {
  auto parsed = parse_status_line(line);
  if (!parsed) return parsed.error();
  return parsed->version + "|" + std::to_string(parsed->status) + "|" + parsed->reason;
}

// Tokens are split at single spaces, so two spaces before 200 make an empty status token of the
// wrong length. The status needs three characters that parse as an unsigned number, which lets
// "+99" through as 99 but refuses "-20".
TEST(StatusLine, ParsesOrNamesTheFault) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"HTTP/1.1 200 OK", "HTTP/1.1|200|OK"},
      {"HTTP/1.0 404 Not Found Here", "HTTP/1.0|404|Not Found Here"},
      {"HTTP/1.1 204", "HTTP/1.1|204|"},
      {"HTTP/1.1 200 ", "HTTP/1.1|200|"},
      {"HTTP/2.0 301 Moved", "HTTP/2.0|301|Moved"},
      {"HTTP/1.1 +99 Odd", "HTTP/1.1|99|Odd"},
      {"HTTP/1.1 200 Ök", "Status line not ASCII"},
      {"HTTP/1.1", "Wrong number of tokens in status line"},
      {"", "Wrong number of tokens in status line"},
      {"HTTQ/1.1 200 OK", "HTTP version did not start with HTTP/"},
      {"HTTP/1.10 200 OK", "HTTP version was wrong length"},
      {"HTTP/1 200 OK", "HTTP version was wrong length"},
      {"HTTP/x.1 200 OK", "HTTP version did not match format"},
      {"HTTP/1.y 200 OK", "HTTP version did not match format"},
      {"HTTP/1.1 2000 OK", "Status code was wrong length"},
      {"HTTP/1.1  200 OK", "Status code was wrong length"},
      {"HTTP/1.1 2x0 OK", "unable to parse status as u16 (2x0)"},
      {"HTTP/1.1 -20 OK", "unable to parse status as u16 (-20)"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(status_of(line), expected) << line;
}

TEST(HeaderField, AcceptsTokensAndTrimsValues) {
  auto field = parse_header_field("Content-Length:  42 \t");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->name, "Content-Length");
  EXPECT_EQ(field->value, "42");
  EXPECT_EQ(parse_header_field("x-empty:")->value, "");
  // Bytes above ASCII are kept unchanged in a value, while the status line refuses them.
  EXPECT_EQ(parse_header_field("x-high: caf\xc3\xa9")->value, "caf\xc3\xa9");
  // One fault each: no colon, an empty name, a space in the name, a control byte in the value, a
  // DEL in the name.
  for (std::string_view bad : {"no colon", ": no name", "sp ace: v", "x: bell\a", "x\x7f: v"}) {
    EXPECT_FALSE(parse_header_field(bad)) << bad;
  }
}

std::string head_of(std::string bytes, std::size_t piece = 1 << 20,
                    std::optional<std::string> error = std::nullopt) {
  // `piece` caps what one read returns; `error`, if given, is reported where the end of the stream
  // would be.
  net_test::MemoryStream stream(std::move(bytes), piece, std::move(error));
  BufferedReader reader(stream);
  auto head = read_response_head(reader);
  if (!head) return head.error();
  std::string text = std::to_string(head->status_line.status);
  for (const auto& h : head->headers) text += "|" + h.name + "=" + h.value;
  return text;
}

// Pieces of one byte part the CR from its LF. The line ending in a bare LF is accepted, and "bad",
// which has no colon, is skipped without failing the head.
TEST(ResponseHead, ReadsLinesInAnyPieces) {
  const std::string head = "HTTP/1.1 200 OK\r\nA: 1\nbad\r\nB: 2\r\n\r\nbody";
  for (std::size_t piece : {1, 3, 1000}) EXPECT_EQ(head_of(head, piece), "200|A=1|B=2");
}

TEST(ResponseHead, BoundsLinesAndFields) {
  const std::string status = "HTTP/1.1 200 OK\r\n";
  // The limit counts the line's bytes before its LF, CR included.
  EXPECT_EQ(head_of(status + "x: " + std::string(kMaxHeadLine - 4, 'v') + "\r\n\r\n", 777),
            "200|x=" + std::string(kMaxHeadLine - 4, 'v'));
  // One byte too many: 3 for "x: ", 102397 for the value and 1 for the CR make 102401.
  EXPECT_EQ(head_of(status + "x: " + std::string(kMaxHeadLine - 3, 'v') + "\r\n\r\n", 777),
            "Network Error: header field longer than 102400 bytes");
  // With no LF at all, the limit must still end the read; the status line shares the header
  // field's message.
  EXPECT_EQ(head_of(std::string(kMaxHeadLine + 1, 'H')),
            "Network Error: header field longer than 102400 bytes");

  std::string fields = status;
  // f0 to f99 are exactly the 100 fields allowed, so one more valid field tips it over.
  for (int i = 0; i < 100; ++i) fields += "f" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(head_of(fields + "\r\n").substr(0, 9), "200|f0=v|");
  EXPECT_EQ(head_of(fields + "one-more: v\r\n\r\n"),
            "Bad Header: more than 100 header fields in response");
  // Skipped lines do not count.
  EXPECT_EQ(head_of(fields + "not a field\r\n\r\n").substr(0, 9), "200|f0=v|");
}

TEST(ResponseHead, NamesTheWayTheStreamEnded) {
  EXPECT_EQ(head_of(""), "Network Error: Unexpected EOF");
  EXPECT_EQ(head_of("HTTP/1.1 200 OK\r\n"), "Network Error: Unexpected EOF");
  // An end inside a line lists the bytes read so far in decimal, 65 and 66 for "AB"; an end
  // between lines is a plain unexpected EOF.
  EXPECT_EQ(head_of("HTTP/1.1 200 OK\r\nAB"),
            "Network Error: Header field didn't end with \\n: [65, 66]");
  EXPECT_EQ(head_of("HTT", 1 << 20, "Connection reset by peer (os error 104)"),
            "Network Error: Network Error: Error encountered in the status line: Connection reset "
            "by peer (os error 104)");
  // The status line is complete here, so the same kind of read error is placed in a header
  // instead.
  EXPECT_EQ(head_of("HTTP/1.1 200 OK\r\n", 1 << 20, "boom"),
            "Network Error: Network Error: Error encountered in a header: boom");
  EXPECT_EQ(head_of("HTTP/1.1 20 OK\r\n\r\n"), "Bad Status: Status code was wrong length");
}

// Of several fields with the same name, find gives the first; for an absent one it gives null, so
// callers must check before dereferencing.
TEST(ResponseHead, FindsFieldsWithoutRegardToCase) {
  ResponseHead head;
  head.headers = {{"Location", "/a"}, {"location", "/b"}};
  ASSERT_NE(head.find("LOCATION"), nullptr);
  EXPECT_EQ(*head.find("LOCATION"), "/a");
  EXPECT_EQ(head.find("content-length"), nullptr);
}

}  // namespace
}  // namespace net
