// Method 9: enhanced deflate (Deflate64). Deflate with a 64 KiB window, length code 285 taking
// 16 extra bits (lengths 3 to 65,538) and distance codes 30 and 31 (distances up to 65,536).
// When the compressed data ends early the output simply ends.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "../decoder.h"

namespace zip {
namespace {

constexpr std::size_t kWindowSize = 1 << 16;
constexpr std::size_t kWindowMask = kWindowSize - 1;
constexpr int kMaxBits = 15;
constexpr int kFastBits = 10;  // codes this short decode with one table look-up
// The fixed code assigns lengths to 288 symbols, although 286 and 287 never stand for a length.
constexpr int kLiteralCodes = 288;
constexpr int kDistanceCodes = 32;

// Indexed by symbol - 257. Symbol 266 gives index 9: base 13 plus one extra bit, so length 13 or
// 14.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// The last two entries reach furthest: 49153 plus 14 extra bits gives at most 65536, the full
// window.
constexpr std::uint32_t kDistanceBase[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                             17,   25,   33,   49,    65,    97,    129,   193,
                                             257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                             4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t kDistanceExtra[32] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                             4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                             10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block sends the lengths of its code length code; those not sent
// stay 0.
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code as counts per length and symbols in code order, with a table that
// maps the next kFastBits input bits to (symbol << 4 | length) for codes of up to that length.
struct Huffman {
  std::array<std::uint16_t, kMaxBits + 1> count{};
  std::array<std::uint16_t, kLiteralCodes> symbol{};
  std::array<std::uint16_t, 1 << kFastBits> fast{};

  // Gives the number of unused codes: negative when over-subscribed, 0 when complete.
  int build(const std::uint8_t* lengths, int n) {
    count.fill(0);
    fast.fill(0);
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    // No codes at all counts as complete, which lets a block of literals only leave its distance
    // code empty. Decoding with such a code finds no symbol.
    if (count[0] == n) return 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      // left is the number of codes still free at this length. Lengths {2, 1, 3, 3} give 1, 1, 0:
      // a complete code.
      left = left * 2 - count[len];
      if (left < 0) return left;
    }
    std::array<std::uint16_t, kMaxBits + 1> offset{};
    // Each length's symbols start where the shorter ones end. For lengths {2, 1, 3, 3} the symbol
    // order becomes 1, 0, 2, 3, with codes 0, 10, 110, 111.
    for (int len = 1; len < kMaxBits; ++len) offset[len + 1] = offset[len] + count[len];
    for (int i = 0; i < n; ++i) {
      if (lengths[i] != 0) symbol[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);
    }
    fill_fast_table();
    return left;
  }

  // Codes are assigned in symbol order within each length; the input holds them first bit
  // lowest, so each code indexes the table reversed, with every setting of the bits above it.
  void fill_fast_table() {
    int code = 0, index = 0;
    for (int len = 1; len <= kFastBits; ++len) {
      for (int i = 0; i < count[len]; ++i, ++code, ++index) {
        int reversed = 0;
        for (int bit = 0; bit < len; ++bit) reversed |= ((code >> bit) & 1) << (len - 1 - bit);
        // Lengths start at 1, so an entry of 0 marks bits that no short code matches. In the
        // example above, symbol 2 has code 110, reversed 3, and entry 2 << 4 | 3 = 35 goes to
        // slots 3, 11, 19 and so on.
        const auto entry = static_cast<std::uint16_t>(symbol[index] << 4 | len);
        for (int high = reversed; high < (1 << kFastBits); high += 1 << len) fast[high] = entry;
      }
      code <<= 1;
    }
  }
};

// Running out of data is kept apart from bad data because decode() treats the first as the normal
// end of the output.
enum class Step { kOk, kOutOfData, kInvalid };

// A state machine that can stop whenever the output is full and go on in the next call. Everything
// that must survive the pause is a member: the bit buffer, the window, the current block's tables
// and the unfinished part of a match or stored block.
class Deflate64Decoder final : public Decoder {
 public:
  Deflate64Decoder() : window_(kWindowSize) {}

  // The window keeps the old entry's bytes; setting written_ to 0 is what puts them out of reach.
  // The stored length, copy distance and tables need no reset, as each is set before it is used.
  status::Status reset() override {
    state_ = State::kBlockHeader;
    last_block_ = false;
    bits_ = 0;
    bit_count_ = 0;
    position_ = 0;
    written_ = 0;
    copy_length_ = 0;
    return {};
  }

  status::Result<std::size_t> decode(Input& in, std::span<std::uint8_t> out) override {
    in_ = &in;
    std::size_t done = 0;
    while (done < out.size()) {
      // A pending match goes first, since its bytes precede whatever the next symbol gives.
      if (copy_length_ > 0) {
        copy_match(out, done);
        continue;
      }
      Step step = Step::kOk;
      switch (state_) {
        case State::kFinished:
          return done;
        case State::kBlockHeader:
          step = block_header();
          break;
        case State::kStored:
          step = stored(out, done);
          break;
        case State::kCodes:
          step = codes(out, done);
          break;
      }
      if (step == Step::kInvalid) return status::Error{"invalid deflate64"};
      // The next turn of the loop sees kFinished and returns the bytes decoded so far; later calls
      // return 0.
      if (step == Step::kOutOfData) state_ = State::kFinished;
    }
    return done;
  }

 private:
  enum class State { kBlockHeader, kStored, kCodes, kFinished };

  // Makes at least n bits available, one byte at a time so that it reads no further than needed.
  // On false the bits already gathered stay in the buffer.
  bool need(int n) {
    while (bit_count_ < n) {
      const auto available = in_->peek();
      if (available.empty()) return false;
      bits_ |= static_cast<std::uint64_t>(available[0]) << bit_count_;
      bit_count_ += 8;
      in_->consume(1);
    }
    return true;
  }
  // The caller must have made sure that n bits are there, or bit_count_ would go negative. Taking
  // 0 bits is fine and gives 0, which symbols without extra bits rely on.
  std::uint32_t take(int n) {
    const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
    bits_ >>= n;
    bit_count_ -= n;
    return value;
  }

  // Tops the bit buffer up with whole bytes, as far as the input goes.
  void refill() {
    while (bit_count_ <= 56) {
      const auto available = in_->peek();
      if (available.empty()) return;
      // Only as many whole bytes as fit in 64 bits: with 13 bits held, 51 / 8 = 6 bytes go in,
      // making 61, and the loop ends.
      const std::size_t count =
          std::min<std::size_t>(available.size(), static_cast<std::size_t>(64 - bit_count_) / 8);
      for (std::size_t i = 0; i < count; ++i) {
        bits_ |= static_cast<std::uint64_t>(available[i]) << bit_count_;
        bit_count_ += 8;
      }
      in_->consume(count);
    }
  }

  // One symbol: short codes by table, longer ones (or the last bits of the input) bit by bit.
  Step decode_symbol(const Huffman& code, int& symbol) {
    if (bit_count_ < kMaxBits) refill();
    const std::uint16_t entry = code.fast[bits_ & ((1u << kFastBits) - 1)];
    const int length = entry & 0xF;
    // Past the end of the input the buffer's upper bits are zeros and could match a code by
    // chance. A match counts only if all its bits were really read.
    if (length != 0 && length <= bit_count_) {
      take(length);
      symbol = entry >> 4;
      return Step::kOk;
    }
    return decode_symbol_slowly(code, symbol);
  }

  // Codes are packed starting with their first bit.
  Step decode_symbol_slowly(const Huffman& code, int& symbol) {
    int value = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      if (!need(1)) return Step::kOutOfData;
      value |= static_cast<int>(take(1));
      const int count = code.count[len];
      // first is the first code of this length and index the place of its symbol. With codes 0,
      // 10, 110, 111 and input 110, value and first are 1 and 0, then 3 and 2, then 6 and 6; the
      // last fits within count 2 and gives symbol[2].
      if (value - count < first) {
        symbol = code.symbol[index + (value - first)];
        return Step::kOk;
      }
      index += count;
      first = (first + count) << 1;
      value <<= 1;
    }
    // No code of up to 15 bits matched, which only an incomplete or empty code allows.
    return Step::kInvalid;
  }

  void emit(std::uint8_t byte, std::span<std::uint8_t> out, std::size_t& done) {
    window_[position_] = byte;
    position_ = (position_ + 1) & kWindowMask;
    ++written_;
    out[done++] = byte;
  }

  // The match's bytes may overlap the ones they copy, so they go one at a time.
  void copy_match(std::span<std::uint8_t> out, std::size_t& done) {
    // A match may exceed the room left; the rest waits in copy_length_ for the next call.
    const std::size_t count = std::min<std::size_t>(copy_length_, out.size() - done);
    std::uint8_t* target = out.data() + done;
    std::uint8_t* window = window_.data();
    // The mask turns a wrapped subtraction into the right slot: position 10 and distance 20 give
    // 65526. At distance 65536, from equals to, which works because each byte is read before it is
    // written.
    std::size_t from = (position_ - copy_distance_) & kWindowMask;
    std::size_t to = position_;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t byte = window[from];
      window[to] = byte;
      target[i] = byte;
      from = (from + 1) & kWindowMask;
      to = (to + 1) & kWindowMask;
    }
    position_ = to;
    written_ += count;
    copy_length_ -= static_cast<std::uint32_t>(count);
    done += count;
  }

  Step block_header() {
    // Every block ends by coming back to this state, so the last one is noticed here before any
    // further bits are read.
    if (last_block_) {
      state_ = State::kFinished;
      return Step::kOk;
    }
    if (!need(3)) return Step::kOutOfData;
    last_block_ = take(1) != 0;
    switch (take(2)) {
      case 0: {
        // The buffer is filled in whole bytes, so bit_count_ % 8 is what remains of a partly used
        // byte. With 13 bits held, 5 are dropped and one whole byte stays.
        take(bit_count_ % 8);
        if (!need(32)) return Step::kOutOfData;
        const std::uint32_t length = take(16);
        // The length is followed by its complement: 5 comes with 0xFFFA, and 0xFFFA ^ 0xFFFF is 5
        // again.
        if ((take(16) ^ 0xFFFF) != length) return Step::kInvalid;
        stored_left_ = length;
        state_ = State::kStored;
        return Step::kOk;
      }
      case 1:
        fixed_tables();
        state_ = State::kCodes;
        return Step::kOk;
      case 2: {
        const Step step = dynamic_tables();
        if (step == Step::kOk) state_ = State::kCodes;
        return step;
      }
      default:
        return Step::kInvalid;
    }
  }

  Step stored(std::span<std::uint8_t> out, std::size_t& done) {
    // refill() may have read ahead into the stored bytes while the previous block's symbols were
    // decoded, so they can sit in both places.
    while (stored_left_ > 0 && done < out.size()) {
      // Whole bytes still in the bit buffer come first, then the input itself.
      if (bit_count_ >= 8) {
        emit(static_cast<std::uint8_t>(take(8)), out, done);
        --stored_left_;
        continue;
      }
      const auto available = in_->peek();
      if (available.empty()) return Step::kOutOfData;
      const std::size_t count =
          std::min({available.size(), out.size() - done, std::size_t{stored_left_}});
      for (std::size_t i = 0; i < count; ++i) emit(available[i], out, done);
      in_->consume(count);
      stored_left_ -= static_cast<std::uint32_t>(count);
    }
    // A stored block of length 0 lands here at once, without output.
    if (stored_left_ == 0) state_ = State::kBlockHeader;
    return Step::kOk;
  }

  Step codes(std::span<std::uint8_t> out, std::size_t& done) {
    // Stops as soon as a match is set up, so that decode() copies it before another symbol is
    // read.
    while (done < out.size() && copy_length_ == 0) {
      int symbol = 0;
      if (const Step step = decode_symbol(literals_, symbol); step != Step::kOk) return step;
      if (symbol < 256) {
        emit(static_cast<std::uint8_t>(symbol), out, done);
        continue;
      }
      if (symbol == 256) {
        state_ = State::kBlockHeader;
        return Step::kOk;
      }
      symbol -= 257;
      // Symbols 286 and 287 have codes in the fixed table but no length.
      if (symbol >= 29) return Step::kInvalid;
      if (!need(kLengthExtra[symbol])) return Step::kOutOfData;
      const std::uint32_t length = kLengthBase[symbol] + take(kLengthExtra[symbol]);
      int distance_symbol = 0;
      if (const Step step = decode_symbol(distances_, distance_symbol); step != Step::kOk) {
        return step;
      }
      if (distance_symbol >= kDistanceCodes) return Step::kInvalid;
      if (!need(kDistanceExtra[distance_symbol])) return Step::kOutOfData;
      const std::uint32_t distance =
          kDistanceBase[distance_symbol] + take(kDistanceExtra[distance_symbol]);
      // Compared with all output of this entry, not with the window size. Without it a match could
      // copy zeros or bytes of an earlier entry from the window.
      if (distance > written_) return Step::kInvalid;
      copy_length_ = length;
      copy_distance_ = distance;
    }
    return Step::kOk;
  }

  // Built anew for each fixed block, as a dynamic block overwrites the same two tables.
  void fixed_tables() {
    std::array<std::uint8_t, kLiteralCodes> lengths{};
    for (int i = 0; i < kLiteralCodes; ++i)
      lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    literals_.build(lengths.data(), kLiteralCodes);
    // The buffer is reused for the distance code: 32 codes of 5 bits, which is complete.
    lengths.fill(5);
    distances_.build(lengths.data(), kDistanceCodes);
  }

  Step dynamic_tables() {
    if (!need(14)) return Step::kOutOfData;
    const int literal_count = static_cast<int>(take(5)) + 257;
    const int distance_count = static_cast<int>(take(5)) + 1;
    const int length_code_count = static_cast<int>(take(4)) + 4;
    // Five bits can give up to 288, but only 286 symbols have a meaning. The distance count needs
    // no such test: its maximum of 32 is allowed here.
    if (literal_count > 286) return Step::kInvalid;

    std::array<std::uint8_t, kLiteralCodes + kDistanceCodes> lengths{};
    for (int i = 0; i < length_code_count; ++i) {
      if (!need(3)) return Step::kOutOfData;
      lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(take(3));
    }
    Huffman length_code;
    if (length_code.build(lengths.data(), 19) != 0) return Step::kInvalid;

    // Both codes' lengths come as one sequence, so a repeat may run from the literal lengths into
    // the distance lengths.
    const int total = literal_count + distance_count;
    lengths.fill(0);
    for (int i = 0; i < total;) {
      int symbol = 0;
      if (const Step step = decode_symbol(length_code, symbol); step != Step::kOk) return step;
      if (symbol < 16) {
        lengths[i++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t value = 0;
      int repeat = 0;
      if (symbol == 16) {
        // Symbol 16 repeats the previous length, and at the start there is none.
        if (i == 0) return Step::kInvalid;
        value = lengths[i - 1];
        if (!need(2)) return Step::kOutOfData;
        repeat = 3 + static_cast<int>(take(2));
      } else if (symbol == 17) {
        if (!need(3)) return Step::kOutOfData;
        repeat = 3 + static_cast<int>(take(3));
      } else {
        if (!need(7)) return Step::kOutOfData;
        // Symbols 17 and 18 both repeat zeros, 3 to 10 and 11 to 138 times.
        repeat = 11 + static_cast<int>(take(7));
      }
      // Tested before writing, so a repeat cannot run past the announced lengths: at 250 of 258, a
      // repeat of 11 is refused.
      if (i + repeat > total) return Step::kInvalid;
      while (repeat-- > 0) lengths[i++] = value;
    }
    // Symbol 256 ends the block; without a code for it the block could not end.
    if (lengths[256] == 0) return Step::kInvalid;
    // An incomplete code is allowed only when it has a single code of one bit.
    const int literal_left = literals_.build(lengths.data(), literal_count);
    if (literal_left < 0 || (literal_left > 0 && literal_count - literals_.count[0] != 1)) {
      return Step::kInvalid;
    }
    const int distance_left = distances_.build(lengths.data() + literal_count, distance_count);
    if (distance_left < 0 || (distance_left > 0 && distance_count - distances_.count[0] != 1)) {
      return Step::kInvalid;
    }
    return Step::kOk;
  }

  std::vector<std::uint8_t> window_;
  // Borrowed from the caller and set again by each decode() call.
  Input* in_ = nullptr;
  State state_ = State::kBlockHeader;
  bool last_block_ = false;
  // The next input bit is the lowest. Bits from bit_count_ up are zero, so new bytes can simply be
  // or-ed in.
  std::uint64_t bits_ = 0;
  int bit_count_ = 0;
  // The slot the next byte goes to, always below kWindowSize.
  std::size_t position_ = 0;
  std::uint64_t written_ = 0;
  std::uint32_t stored_left_ = 0;
  std::uint32_t copy_length_ = 0;
  std::uint32_t copy_distance_ = 0;
  Huffman literals_;
  Huffman distances_;
};

}  // namespace

status::Result<std::unique_ptr<Decoder>> make_deflate64_decoder() {
  return std::unique_ptr<Decoder>(std::make_unique<Deflate64Decoder>());
}

}  // namespace zip
