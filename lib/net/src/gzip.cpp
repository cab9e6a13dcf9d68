#include "net/gzip.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>

namespace net {
namespace {

constexpr const char* kBadHeader = "invalid gzip header";
constexpr const char* kBadChecksum = "corrupt gzip stream does not have a matching checksum";

// A member's header, read here rather than by ISA-L: ISA-L waits for ten bytes before it looks at
// the magic, and gets the header CRC wrong when the header arrives in pieces.
class HeaderReader {
 public:
  bool done() const { return field_ == Field::kDone; }

  // Takes header bytes from the front of `in`; gives how many.
  status::Result<std::size_t> read(std::span<const std::uint8_t> in) {
    std::size_t taken = 0;
    while (!done() && taken < in.size()) {
      if (auto fault = take(in[taken++])) return status::Error{fault};
    }
    return taken;
  }

 private:
  // The fields in the order they appear; each optional one is there when its flag is set.
  enum class Field { kFixed, kExtraLength, kExtra, kName, kComment, kCrc, kDone };
  static constexpr std::uint8_t kFhcrc = 0x02, kFextra = 0x04, kFname = 0x08, kFcomment = 0x10;
  static constexpr std::uint8_t kReserved = 0xe0;

  // The fault the byte shows, or none.
  const char* take(std::uint8_t byte) {
    if (field_ != Field::kCrc) crc_ = crc32_gzip_refl(crc_, &byte, 1);
    switch (field_) {
      case Field::kFixed:
        if ((at_ == 0 && byte != 0x1f) || (at_ == 1 && byte != 0x8b) || (at_ == 2 && byte != 8) ||
            (at_ == 3 && (byte & kReserved) != 0)) {
          return kBadHeader;
        }
        if (at_ == 3) flags_ = byte;
        if (++at_ == 10) next_after(Field::kFixed);
        break;
      case Field::kExtraLength:
        value_ |= std::uint32_t(byte) << (8 * at_);
        if (++at_ == 2) value_ == 0 ? next_after(Field::kExtra) : enter(Field::kExtra, value_);
        break;
      case Field::kExtra:
        if (--value_ == 0) next_after(Field::kExtra);
        break;
      case Field::kName:
      case Field::kComment:
        if (byte == 0) next_after(field_);
        break;
      case Field::kCrc:
        value_ |= std::uint32_t(byte) << (8 * at_);
        if (++at_ == 2) {
          if (value_ != (crc_ & 0xffff)) return kBadChecksum;
          enter(Field::kDone);
        }
        break;
      case Field::kDone:
        break;
    }
    return nullptr;
  }

  void enter(Field field, std::uint32_t value = 0) {
    field_ = field;
    at_ = 0;
    value_ = value;
  }

  void next_after(Field field) {
    const auto present = [&](Field f) {
      switch (f) {
        case Field::kExtraLength:
          return (flags_ & kFextra) != 0;
        case Field::kName:
          return (flags_ & kFname) != 0;
        case Field::kComment:
          return (flags_ & kFcomment) != 0;
        case Field::kCrc:
          return (flags_ & kFhcrc) != 0;
        default:
          return f == Field::kDone;
      }
    };
    Field next = Field(int(field) + 1);
    while (!present(next)) next = Field(int(next) + 1);
    enter(next);
  }

  Field field_ = Field::kFixed;
  std::uint32_t at_ = 0;     // bytes of the field read so far
  std::uint32_t value_ = 0;  // the field's number, or the extra bytes still to skip
  std::uint8_t flags_ = 0;
  std::uint32_t crc_ = 0;  // of the header bytes before the header CRC
};

}  // namespace

struct GzipDecoder::Stream {
  HeaderReader header;
  inflate_state state{};

  void begin_member() {
    header = {};
    isal_inflate_reset(&state);
    // Raw deflate, then the trailer's CRC-32 and ISIZE checked.
    state.crc_flag = ISAL_GZIP_NO_HDR_VER;
  }

  // What a call can change: ISA-L may take input into its own buffers, decode the bits it holds
  // or flush output it buffered.
  struct Progress {
    std::uint32_t avail_in;
    std::uint32_t avail_out;
    std::int32_t read_in_length;
    isal_block_state block_state;
    std::int16_t tmp_in_size;
    std::int32_t tmp_out_valid;
    std::int32_t tmp_out_processed;
    bool operator==(const Progress&) const = default;
  };
  Progress progress() const {
    return {state.avail_in,    state.avail_out,     state.read_in_length,   state.block_state,
            state.tmp_in_size, state.tmp_out_valid, state.tmp_out_processed};
  }
};

GzipDecoder::GzipDecoder() : z_(std::make_unique<Stream>()) {
  isal_inflate_init(&z_->state);
  z_->begin_member();
}
GzipDecoder::~GzipDecoder() = default;

status::Result<GzipDecoder::Step> GzipDecoder::decode(std::span<const std::uint8_t> in,
                                                      std::span<std::uint8_t> out) {
  Step step;
  inflate_state& state = z_->state;
  // Runs on with no input left too: ISA-L may still hold output that did not fit last time.
  while (step.produced < out.size()) {
    if (at_member_end_) {
      if (step.consumed == in.size()) break;
      z_->begin_member();  // a further member begins
      at_member_end_ = false;
    }
    if (!z_->header.done()) {
      auto taken = z_->header.read(in.subspan(step.consumed));
      if (!taken) return std::move(taken).take_error();
      step.consumed += *taken;
      if (!z_->header.done()) break;  // the input is used up
    }
    constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
    const std::size_t in_size = std::min(in.size() - step.consumed, kMax);
    const std::size_t out_size = std::min(out.size() - step.produced, kMax);
    state.next_in = const_cast<std::uint8_t*>(in.data() + step.consumed);
    state.avail_in = std::uint32_t(in_size);
    state.next_out = out.data() + step.produced;
    state.avail_out = std::uint32_t(out_size);
    const Stream::Progress before = z_->progress();
    const int status = isal_inflate(&state);
    step.consumed += in_size - state.avail_in;
    step.produced += out_size - state.avail_out;
    if (status == ISAL_INCORRECT_CHECKSUM) return status::Error{kBadChecksum};
    if (status < 0) return status::Error{"corrupt deflate stream"};
    if (state.block_state == ISAL_BLOCK_FINISH) {
      at_member_end_ = true;
    } else if (z_->progress() == before) {
      break;  // no progress possible without more input
    }
  }
  return step;
}

status::Status GzipDecoder::finish() const {
  if (!at_member_end_) return status::Error{"truncated gzip stream"};
  return {};
}

}  // namespace net
