/*
 * Serves reads from a buffer that is refilled from the stream only once it is empty; an empty
 * result from fill marks the end.
 */
#include "net/stream.h"

#include <algorithm>
#include <cstring>

namespace net {

status::Result<std::span<const std::uint8_t>> BufferedReader::fill() {
  if (begin_ == end_) {
    auto got = stream_->read(buffer_);
    if (!got) return std::move(got).take_error();
    begin_ = 0;
    end_ = *got;
  }
  return buffered();
}

status::Result<std::size_t> BufferedReader::read(std::span<std::uint8_t> out) {
  if (out.empty()) return std::size_t{0};
  // Large reads skip the buffer and its copy, but only when no earlier bytes wait there.
  if (begin_ == end_ && out.size() >= kCapacity) return stream_->read(out);
  auto available = fill();
  if (!available) return std::move(available).take_error();
  const std::size_t count = std::min(out.size(), available->size());
  std::memcpy(out.data(), available->data(), count);
  consume(count);
  return count;
}

}  // namespace net
