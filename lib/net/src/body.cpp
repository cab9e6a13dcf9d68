/*
 * Turns a response head into a reader that hands out the body's bytes. framing_of picks how the
 * body is delimited, and make_body_reader builds the matching reader over the connection's
 * BufferedReader, with a gzip stage around it when the framing asks for one. The readers keep a
 * reference to that BufferedReader, so it must outlive them. keeps_connection looks at the head
 * alone and plays no part in reading.
 */
#include "body.h"

#include <algorithm>
#include <vector>

#include "text/ascii.h"

namespace net::detail {
namespace {

class EmptyBody final : public BodyReader {
 public:
  status::Result<std::size_t> read(std::span<std::uint8_t>) override { return std::size_t{0}; }
};

class LengthBody final : public BodyReader {
 public:
  LengthBody(BufferedReader& reader, std::uint64_t length) : reader_(reader), left_(length) {}
  status::Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (left_ == 0 || out.empty()) return std::size_t{0};
    // Asks for no more than the body has left, so bytes after it stay in the reader: with 10 left
    // and a 4096-byte buffer, the request is for 10.
    auto got = reader_.read(out.first(std::min<std::uint64_t>(out.size(), left_)));
    if (!got) return got;
    // `out` has room and bytes are still owed, so a read of 0 is an early end and must not pass
    // for the end of the body.
    if (*got == 0) return status::Error{kBodyClosedEarly};
    left_ -= *got;
    return got;
  }

 private:
  BufferedReader& reader_;
  std::uint64_t left_;
};

class UntilCloseBody final : public BodyReader {
 public:
  explicit UntilCloseBody(BufferedReader& reader) : reader_(reader) {}
  status::Result<std::size_t> read(std::span<std::uint8_t> out) override {
    return reader_.read(out);
  }

 private:
  BufferedReader& reader_;
};

class ChunkedBody final : public BodyReader {
 public:
  explicit ChunkedBody(BufferedReader& reader) : reader_(reader) {}
  status::Result<std::size_t> read(std::span<std::uint8_t> out) override {
    // Input that holds only a size line or a line end produces nothing; the loop then goes on,
    // since returning 0 would tell the caller that the body is over.
    while (!decoder_.done() && !out.empty()) {
      auto input = reader_.fill();
      if (!input) return std::move(input).take_error();
      if (input->empty()) return status::Error{kChunkError};  // the stream ended inside the body
      auto step = decoder_.decode(*input, out);
      if (!step) return std::move(step).take_error();
      // Only what the decoder took is consumed, so bytes behind the last chunk stay buffered.
      reader_.consume(step->consumed);
      if (step->produced > 0) return step->produced;
    }
    return std::size_t{0};
  }

 private:
  BufferedReader& reader_;
  ChunkedDecoder decoder_;
};

class GzipBody final : public BodyReader {
 public:
  explicit GzipBody(std::unique_ptr<BodyReader> inner)
      : inner_(std::move(inner)), input_(32 * 1024) {}
  status::Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return std::size_t{0};
    for (;;) {
      // Refills only once the earlier input is used up. After the inner end, decode still runs on
      // empty input, because the decoder may hold output that did not fit before.
      if (begin_ == end_ && !inner_done_) {
        auto got = inner_->read(input_);
        if (!got) return got;
        begin_ = 0;
        end_ = *got;
        inner_done_ = *got == 0;
      }
      auto step = decoder_.decode(std::span(input_).subspan(begin_, end_ - begin_), out);
      if (!step) return std::move(step).take_error();
      begin_ += step->consumed;
      if (step->produced > 0) return step->produced;
      // The coded bytes are over and nothing more came out; finish tells a complete stream from
      // one cut off inside a member.
      if (inner_done_ && begin_ == end_) {
        if (auto ended = decoder_.finish(); !ended) return std::move(ended).take_error();
        return std::size_t{0};
      }
    }
  }

 private:
  std::unique_ptr<BodyReader> inner_;
  GzipDecoder decoder_;
  std::vector<std::uint8_t> input_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool inner_done_ = false;
};

std::optional<std::uint64_t> parse_length(std::string_view text) {
  // As a number parser would: an optional "+" sign, then decimal digits.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Nineteen digits stay below 10^19, which fits in 64 bits, so the sum below cannot wrap. Leading
  // zeros count towards the limit.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + std::uint64_t(c - '0');
  }
  return value;
}

}  // namespace

Framing framing_of(const ResponseHead& head) {
  Framing framing;
  const std::uint16_t status = head.status_line.status;
  // The default framing is empty and without gzip, whatever the other headers announce.
  if (status == 204 || status == 304) return framing;
  const std::string* encoding = head.find("content-encoding");
  framing.gzip = encoding && (*encoding == "gzip" || *encoding == "x-gzip");
  const std::string* transfer = head.find("transfer-encoding");
  // Any non-empty value selects chunked and wins over a content-length. For HTTP/1.0 the header is
  // ignored and the length decides; a missing or unparsable length means reading up to the close.
  if (transfer && !transfer->empty() &&
      !text::equals_ignoring_ascii_case(head.status_line.version, "HTTP/1.0")) {
    framing.kind = Framing::Kind::kChunked;
  } else if (const std::string* length = head.find("content-length");
             length && parse_length(*length)) {
    framing.kind = Framing::Kind::kLength;
    framing.length = *parse_length(*length);
  } else {
    framing.kind = Framing::Kind::kUntilClose;
  }
  return framing;
}

bool keeps_connection(const ResponseHead& head) {
  if (!text::equals_ignoring_ascii_case(head.status_line.version, "HTTP/1.1")) return false;
  const std::string* connection = head.find("connection");
  if (!connection) return true;
  std::string_view tokens = *connection;
  while (!tokens.empty()) {
    const std::size_t comma = tokens.find(',');
    std::string_view token = tokens.substr(0, comma);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    // One "close" among several tokens is enough: "keep-alive, Close" gives false on the second
    // token, once its blank is trimmed.
    if (text::equals_ignoring_ascii_case(token, "close")) return false;
    if (comma == std::string_view::npos) break;
    tokens.remove_prefix(comma + 1);
  }
  return true;
}

std::unique_ptr<BodyReader> make_body_reader(const Framing& framing, BufferedReader& reader) {
  std::unique_ptr<BodyReader> body;
  switch (framing.kind) {
    case Framing::Kind::kEmpty:
      // Returns before the gzip stage, which would have no stream to decode.
      return std::make_unique<EmptyBody>();
    case Framing::Kind::kChunked:
      body = std::make_unique<ChunkedBody>(reader);
      break;
    case Framing::Kind::kLength:
      body = std::make_unique<LengthBody>(reader, framing.length);
      break;
    case Framing::Kind::kUntilClose:
      body = std::make_unique<UntilCloseBody>(reader);
      break;
  }
  if (framing.gzip) return std::make_unique<GzipBody>(std::move(body));
  return body;
}

}  // namespace net::detail
