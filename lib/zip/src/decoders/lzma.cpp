// Method 14: LZMA as the ZIP application note frames it (a 2-byte version, a 2-byte properties
// length, 5 bytes of properties, then the LZMA data), through liblzma's raw LZMA1 decoder.
// Decoding ends at the end marker or where the compressed data ends.
#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "../decoder.h"
#include "lzma_texts.h"

namespace zip {
namespace {

constexpr std::size_t kHeaderSize = 9;
constexpr std::size_t kPropertiesSize = 5;

class LzmaDecoder final : public Decoder {
 public:
  LzmaDecoder() = default;
  LzmaDecoder(const LzmaDecoder&) = delete;
  LzmaDecoder& operator=(const LzmaDecoder&) = delete;
  ~LzmaDecoder() override { lzma_end(&stream_); }

  status::Status reset() override {
    header_size_ = 0;
    started_ = false;
    ended_ = false;
    failed_ = false;
    return {};
  }

  status::Result<std::size_t> decode(Input& in, std::span<std::uint8_t> out) override {
    if (failed_) return status::Error{"Invalid LZMA stream"};
    auto count = decode_data(in, out);
    if (!count) failed_ = true;
    return count;
  }

 private:
  status::Result<std::size_t> decode_data(Input& in, std::span<std::uint8_t> out) {
    if (ended_) return std::size_t{0};
    if (!started_) {
      if (auto started = start(in); !started) return std::move(started).take_error();
      if (ended_) return std::size_t{0};
    }
    stream_.next_out = out.data();
    stream_.avail_out = out.size();
    while (stream_.avail_out > 0) {
      const auto available = in.peek();
      stream_.next_in = available.data();
      stream_.avail_in = available.size();
      const std::size_t room_before = stream_.avail_out;
      const lzma_ret status = lzma_code(&stream_, LZMA_RUN);
      const std::size_t consumed = available.size() - stream_.avail_in;
      in.consume(consumed);
      if (status == LZMA_STREAM_END) {
        ended_ = true;
        break;
      }
      if (status != LZMA_OK && status != LZMA_BUF_ERROR) {
        return status::Error{lzma_failure_text(status)};
      }
      if (consumed == 0 && stream_.avail_out == room_before) {
        // No end marker: the data ends where the compressed bytes do.
        if (available.empty()) ended_ = true;
        if (available.empty() || stream_.avail_out < out.size()) break;
        return status::Error{"LZMA decoder made no progress"};
      }
    }
    return out.size() - stream_.avail_out;
  }

  // Gathers the header (it may straddle two fills of the read buffer) and sets up the decoder.
  status::Status start(Input& in) {
    while (header_size_ < kHeaderSize) {
      const auto available = in.peek();
      if (available.empty()) {
        if (header_size_ == 0) {
          ended_ = true;  // no data at all: an empty entry
          return {};
        }
        return status::Error{"LZMA header is incomplete"};
      }
      const std::size_t count = std::min(available.size(), kHeaderSize - header_size_);
      std::copy_n(available.begin(), count, header_.begin() + header_size_);
      header_size_ += count;
      in.consume(count);
    }
    const std::size_t properties_size = header_[2] | header_[3] << 8;
    if (properties_size != kPropertiesSize)
      return status::Error{"unsupported LZMA properties size"};

    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_ret status =
        lzma_properties_decode(&filters[0], nullptr, header_.data() + 4, kPropertiesSize);
    if (status != LZMA_OK) return status::Error{"invalid LZMA properties"};
    status = lzma_raw_decoder(&stream_, filters);
    std::free(filters[0].options);  // the decoder keeps its own copy of what it needs
    if (status != LZMA_OK) return status::Error{lzma_failure_text(status)};
    started_ = true;
    return {};
  }

  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::array<std::uint8_t, kHeaderSize> header_{};
  std::size_t header_size_ = 0;
  bool started_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace

status::Result<std::unique_ptr<Decoder>> make_lzma_decoder() {
  return std::unique_ptr<Decoder>(std::make_unique<LzmaDecoder>());
}

}  // namespace zip
