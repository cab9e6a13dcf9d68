// Method 0: the compressed bytes are the data.
#include <algorithm>
#include <cstring>

#include "../decoder.h"

namespace zip {
namespace {

class StoredDecoder final : public Decoder {
 public:
  status::Status reset() override { return {}; }

  // Fills out from as many peeks as it takes: with room for 10 bytes and fills of 4 and then 8, it
  // copies 4, then 6, and leaves 2 unconsumed for the next call. An empty peek ends the data, so a
  // short or zero count is no error.
  status::Result<std::size_t> decode(Input& in, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const auto available = in.peek();
      if (available.empty()) break;
      const std::size_t count = std::min(available.size(), out.size() - done);
      std::memcpy(out.data() + done, available.data(), count);
      in.consume(count);
      done += count;
    }
    return done;
  }
};

}  // namespace

status::Result<std::unique_ptr<Decoder>> make_stored_decoder() {
  return std::unique_ptr<Decoder>(std::make_unique<StoredDecoder>());
}

}  // namespace zip
