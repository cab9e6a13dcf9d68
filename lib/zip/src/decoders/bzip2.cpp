// Method 12: one bzip2 stream through libbz2 (small mode off).
#include <bzlib.h>

#include "../decoder.h"
#include "../errors.h"

namespace zip {
namespace {

// Wraps one bz_stream whose memory belongs to libbz2, hence no copying: two copies would free the
// same state.
class Bzip2Decoder final : public Decoder {
 public:
  Bzip2Decoder() = default;
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;
  ~Bzip2Decoder() override { end(); }

  // libbz2 has no reset: every entry gets a fresh stream.
  status::Status reset() override {
    // Frees the previous stream before stream_ is overwritten, which would otherwise lose the only
    // pointer to its memory.
    end();
    ended_ = false;
    stream_ = bz_stream{};
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) return io_error();
    // Set only after a successful init, so end() never frees a stream that was not set up.
    active_ = true;
    return {};
  }

  status::Result<std::size_t> decode(Input& in, std::span<std::uint8_t> out) override {
    if (ended_) return std::size_t{0};
    stream_.next_out = reinterpret_cast<char*>(out.data());
    stream_.avail_out = static_cast<unsigned>(out.size());
    while (stream_.avail_out > 0) {
      const auto available = in.peek();
      // libbz2 declares its input pointer without const but only reads through it.
      stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(available.data()));
      stream_.avail_in = static_cast<unsigned>(available.size());
      const unsigned room_before = stream_.avail_out;
      const int status = BZ2_bzDecompress(&stream_);
      const std::size_t consumed = available.size() - stream_.avail_in;
      // Bytes the library left unread stay in the Input and are offered again by the next peek().
      in.consume(consumed);
      if (status == BZ_STREAM_END) {
        // Anything after the first stream's end is left unread.
        ended_ = true;
        break;
      }
      if (status == BZ_DATA_ERROR) return status::Error{"bzip2: invalid data"};
      if (status == BZ_DATA_ERROR_MAGIC) return status::Error{"bzip2: bz2 header missing"};
      if (status == BZ_MEM_ERROR) return status::Error{"bzip2: out of memory"};
      if (status != BZ_OK) return status::Error{"bzip2: invalid data"};
      // No input taken and no output made means the data ran out. Bytes decoded earlier in this
      // call are handed over first; the next call makes no progress at all and reports the error.
      if (consumed == 0 && stream_.avail_out == room_before) {
        if (stream_.avail_out < out.size()) break;
        return status::Error{"decompression not finished but EOF reached"};
      }
    }
    return out.size() - stream_.avail_out;
  }

 private:
  void end() {
    if (active_) BZ2_bzDecompressEnd(&stream_);
    active_ = false;
  }

  bz_stream stream_{};
  bool active_ = false;
  bool ended_ = false;
};

}  // namespace

status::Result<std::unique_ptr<Decoder>> make_bzip2_decoder() {
  return std::unique_ptr<Decoder>(std::make_unique<Bzip2Decoder>());
}

}  // namespace zip
