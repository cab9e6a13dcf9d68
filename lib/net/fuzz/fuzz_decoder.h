#pragma once
// A decoder (chunked or gzip) fed in pieces through an output window of changing size, the
// payload digested; the outcome of the whole input at once and of the pieces must agree.
#include <vector>

#include "split.h"

namespace net_fuzz {

template <class Decoder>
std::string decode_all(std::string_view data, std::uint32_t seed,
                       std::uint64_t max_out = std::uint64_t{64} << 20) {
  Decoder decoder;
  Pieces in_pieces(seed);
  Pieces out_pieces(seed * 7 + 1);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  std::vector<std::uint8_t> window(seed == 0 ? 1 << 16 : 64);
  Digest digest;
  std::size_t at = 0;
  bool stalled = false;
  while (digest.size < max_out) {
    const std::size_t piece = in_pieces.next(data.size() - at);
    const std::size_t room = seed == 0 ? window.size() : out_pieces.next(window.size());
    auto step = decoder.decode({bytes + at, piece}, {window.data(), room});
    if (!step) return "error " + step.error();
    at += step->consumed;
    digest.add(window.data(), step->produced);
    if (step->consumed == 0 && step->produced == 0) {
      // No progress: the end of the input, or of the stream; a second look settles it.
      if (at == data.size() || stalled) break;
      stalled = true;
    } else {
      stalled = false;
    }
  }
  std::string outcome = digest.text() + " left " + std::to_string(data.size() - at);
  // A decoder that tells at the end whether the stream was whole says so too.
  if constexpr (requires { decoder.finish(); }) outcome += decoder.finish() ? " whole" : " cut";
  return outcome;
}

}  // namespace net_fuzz
