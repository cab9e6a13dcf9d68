/*
 * Reads the head of an HTTP/1 response from a buffered stream: the status line, then header fields
 * up to the first empty line. Lines are consumed only through their LF, so body bytes that arrived
 * together with the head stay in the reader's buffer. A read failure, a bad status line or an
 * exceeded limit ends the whole read with finished transport text, while a malformed header field
 * is dropped and reading goes on. The two parsers work on a single line and do no I/O.
 */
#include "net/http_head.h"

#include <algorithm>

#include "error.h"
#include "text/ascii.h"

namespace net {
namespace {

using detail::kBadHeader;
using detail::kBadStatus;
using detail::kNetworkError;
using detail::transport_error;

bool is_token_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

// Bytes from 0x80 up pass, so non-ASCII values are kept; control bytes other than tab are refused,
// and so is DEL. The parameter must be unsigned: as a signed char, a byte such as 0xe9 would be
// negative and fail the range test.
bool is_value_char(unsigned char c) {
  return c == ' ' || c == '\t' || (c >= 0x21 && c != 0x7f);
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Shows raw bytes as decimal numbers, so that control bytes stay readable in an error: "HT"
// becomes "[72, 84]".
std::string byte_list(std::string_view bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out + "]";
}

// One line without its LF (and without a CR before it), or the finished error text.
status::Result<std::string> read_line(BufferedReader& reader, std::string_view context) {
  std::string line;
  for (;;) {
    auto available = reader.fill();
    if (!available) {
      return status::Error{transport_error(
          kNetworkError,
          transport_error(kNetworkError, "Error encountered in " + std::string(context),
                          available.error()))};
    }
    // An empty fill is the end of the stream. With nothing gathered the peer stopped between
    // lines; otherwise it stopped inside one, and the error shows the partial bytes.
    if (available->empty()) {
      if (line.empty()) return status::Error{transport_error(kNetworkError, "Unexpected EOF")};
      return status::Error{
          transport_error(kNetworkError, "Header field didn't end with \\n: " + byte_list(line))};
    }
    const auto* begin = reinterpret_cast<const char*>(available->data());
    std::string_view chunk(begin, available->size());
    const std::size_t lf = chunk.find('\n');
    const std::size_t take = lf == std::string_view::npos ? chunk.size() : lf;
    // Checked before the append, so the line never grows past the limit, even when no LF comes. A
    // CR before the LF still counts here, because it is removed later.
    if (line.size() + take > kMaxHeadLine) {
      return status::Error{transport_error(
          kNetworkError, "header field longer than " + std::to_string(kMaxHeadLine) + " bytes")};
    }
    line.append(chunk.substr(0, take));
    if (lf != std::string_view::npos) {
      reader.consume(lf + 1);
      // Looks at the gathered line and not at the chunk, since the CR can end one fill and the LF
      // begin the next.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    reader.consume(take);
  }
}

}  // namespace

// The first match wins when a name is repeated. The pointer leads into headers, so it is valid
// only until that vector changes.
const std::string* ResponseHead::find(std::string_view name) const {
  for (const auto& header : headers) {
    if (text::equals_ignoring_ascii_case(header.name, name)) return &header.value;
  }
  return nullptr;
}

// In "HTTP/1.1 200 OK" the spaces at 8 and 12 give the version, "200" and "OK". A reason may hold
// more spaces, and without a second space none is stored. Errors are bare text that
// read_response_head wraps as a bad status.
status::Result<StatusLine> parse_status_line(std::string_view line) {
  if (std::any_of(line.begin(), line.end(), [](char c) { return (unsigned char)c >= 0x80; })) {
    return status::Error{"Status line not ASCII"};
  }
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos)
    return status::Error{"Wrong number of tokens in status line"};
  const std::size_t second = line.find(' ', first + 1);
  StatusLine parsed;
  parsed.version = std::string(line.substr(0, first));
  const std::string_view status = second == std::string_view::npos
                                      ? line.substr(first + 1)
                                      : line.substr(first + 1, second - first - 1);
  if (second != std::string_view::npos) parsed.reason = std::string(line.substr(second + 1));

  const std::string_view version = parsed.version;
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (version.substr(0, 5) != "HTTP/")
    return status::Error{"HTTP version did not start with HTTP/"};
  if (version.size() != 8) return status::Error{"HTTP version was wrong length"};
  if (!is_digit(version[5]) || !is_digit(version[7])) {
    return status::Error{"HTTP version did not match format"};
  }
  if (status.size() != 3) return status::Error{"Status code was wrong length"};
  // As a number parser would: an optional "+" sign, then decimal digits.
  std::string_view digits = status.front() == '+' ? status.substr(1) : status;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) {
    return status::Error{"unable to parse status as u16 (" + std::string(status) + ")"};
  }
  // Three characters at most give 999, which fits in 16 bits; "+20" passes the checks and reads as
  // 20.
  for (char c : digits) parsed.status = std::uint16_t(parsed.status * 10 + (c - '0'));
  return parsed;
}

std::optional<Header> parse_header_field(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  const std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  // The name is tested untrimmed, so "Host : a" and a continuation line that begins with a space
  // are refused. The value may be empty.
  if (!std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(c); }) ||
      !std::all_of(value.begin(), value.end(), [](char c) { return is_value_char(c); })) {
    return std::nullopt;
  }
  while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
  return Header{std::string(name), std::string(value)};
}

status::Result<ResponseHead> read_response_head(BufferedReader& reader) {
  auto first = read_line(reader, "the status line");
  if (!first) return std::move(first).take_error();
  auto status = parse_status_line(*first);
  if (!status) return status::Error{transport_error(kBadStatus, status.error())};

  ResponseHead head{std::move(*status), {}};
  std::size_t lines = 1;
  // Adds one for the LF; a removed CR is not counted. "HTTP/1.1 200 OK" adds 16, although 17 bytes
  // came with CRLF.
  std::size_t bytes = first->size() + 1;
  for (;;) {
    auto line = read_line(reader, "a header");
    if (!line) return std::move(line).take_error();
    if (line->empty()) return head;
    if (++lines > kMaxHeadLines) {
      return status::Error{transport_error(
          kBadHeader, "more than " + std::to_string(kMaxHeadLines) + " lines in response head")};
    }
    if ((bytes += line->size() + 1) > kMaxHeadBytes) {
      return status::Error{transport_error(
          kBadHeader, "response head longer than " + std::to_string(kMaxHeadBytes) + " bytes")};
    }
    // A refused field leaves no entry, but its line has already counted towards the line and byte
    // limits.
    if (auto field = parse_header_field(*line)) head.headers.push_back(std::move(*field));
    if (head.headers.size() > kMaxHeaderFields) {
      return status::Error{transport_error(
          kBadHeader,
          "more than " + std::to_string(kMaxHeaderFields) + " header fields in response")};
    }
  }
}

}  // namespace net
