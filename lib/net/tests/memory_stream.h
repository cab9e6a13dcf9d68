#pragma once
// A Stream over bytes in memory, handing them out in pieces of a chosen size, then an optional
// read error instead of the end.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "net/stream.h"

namespace net_test {

class MemoryStream : public net::Stream {
 public:
  explicit MemoryStream(std::string data, std::size_t piece = 1 << 20,
                        std::optional<std::string> error_at_end = std::nullopt)
      : data_(std::move(data)), piece_(piece), error_(std::move(error_at_end)) {}

  status::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    if (at_ == data_.size() && error_) return status::Error{*error_};
    const std::size_t count = std::min({buffer.size(), piece_, data_.size() - at_});
    std::memcpy(buffer.data(), data_.data() + at_, count);
    at_ += count;
    return count;
  }
  status::Status write_all(std::span<const std::uint8_t> bytes) override {
    written_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
  }

 private:
  std::string data_;
  std::size_t piece_;
  std::optional<std::string> error_;
  std::size_t at_ = 0;
  std::string written_;
};

}  // namespace net_test
