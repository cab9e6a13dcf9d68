#pragma once
// The response head: the status line and the header fields, read line by line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/stream.h"
#include "status/result.h"

namespace net {

inline constexpr std::size_t kMaxHeadLine = 102400;  // bytes of one line before its LF
inline constexpr std::size_t kMaxHeaderFields = 100;
// The whole head, valid lines or not, the status line and line ends included.
inline constexpr std::size_t kMaxHeadLines = 1000;
inline constexpr std::size_t kMaxHeadBytes = 1024 * 1024;

struct Header {
  std::string name;
  std::string value;
};

struct StatusLine {
  std::string version;  // "HTTP/1.1"
  std::uint16_t status = 0;
  std::string reason;
};

struct ResponseHead {
  StatusLine status_line;
  std::vector<Header> headers;

  // The value of the first field called `name` (compared without regard to case), if any.
  const std::string* find(std::string_view name) const;
};

// Parses the first line of a response. The error's text is the "Bad Status" message alone,
// e.g. "HTTP version was wrong length" or "unable to parse status as u16 (20x)".
status::Result<StatusLine> parse_status_line(std::string_view line);

// A header line as a field: a token name, ":", a value of visible bytes, blanks and bytes above
// 0x7f, with surrounding blanks dropped. Nothing when the line is not a valid field.
std::optional<Header> parse_header_field(std::string_view line);

// Reads the status line and the header fields up to the empty line. Errors are the finished
// transport texts: "Network Error: Unexpected EOF", "Network Error: header field longer than
// 102400 bytes", "Network Error: Header field didn't end with \n: [..]", "Network Error: Network
// Error: Error encountered in the status line: <cause>" (or "in a header"), "Bad Status: <..>",
// "Bad Header: more than 100 header fields in response", "Bad Header: more than 1000 lines in
// response head", "Bad Header: response head longer than 1048576 bytes". Invalid header lines
// are skipped, but count towards the bounds of the whole head.
status::Result<ResponseHead> read_response_head(BufferedReader& reader);

}  // namespace net
