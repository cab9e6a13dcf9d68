#pragma once
// What the fuzz targets share: the input split into reads of sizes drawn from a seed, and a short
// form of an outcome, so that a run on the whole input and a run on the pieces compare equal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "net/stream.h"

namespace net_fuzz {

// Sizes from 1 to 64 in a sequence fixed by the seed; seed 0 gives everything in one read.
class Pieces {
 public:
  explicit Pieces(std::uint32_t seed) : state_(seed) {}
  std::size_t next(std::size_t left) {
    if (state_ == 0) return left;
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return std::min<std::size_t>(left, 1 + state_ % 64);
  }

 private:
  std::uint32_t state_;
};

// A stream over `data` that hands it out in pieces, then ends cleanly.
class SplitStream final : public net::Stream {
 public:
  SplitStream(std::string_view data, std::uint32_t seed) : data_(data), pieces_(seed) {}
  status::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    const std::size_t count = std::min(buffer.size(), pieces_.next(data_.size() - at_));
    std::memcpy(buffer.data(), data_.data() + at_, count);
    at_ += count;
    return count;
  }
  status::Status write_all(std::span<const std::uint8_t>) override { return {}; }

 private:
  std::string_view data_;
  Pieces pieces_;
  std::size_t at_ = 0;
};

// Bytes as their size and a hash, so that outcomes stay short.
struct Digest {
  std::uint64_t size = 0;
  std::uint64_t hash = 1469598103934665603ull;
  void add(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    size += count;
  }
  std::string text() const { return std::to_string(size) + "/" + std::to_string(hash); }
};

// The first four bytes of a fuzz input pick the split; the rest is the data.
inline std::uint32_t seed_of(const std::uint8_t* data, std::size_t size) {
  std::uint32_t seed = 0;
  if (size >= 4) std::memcpy(&seed, data, 4);
  return seed | 1;  // never the whole input in one read
}

[[noreturn]] inline void differ(const std::string& whole, const std::string& split) {
  std::fprintf(stderr, "outcome depends on the split:\n  whole: %s\n  split: %s\n", whole.c_str(),
               split.c_str());
  std::abort();
}

}  // namespace net_fuzz
