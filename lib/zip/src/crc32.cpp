#include "crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zip {
namespace {

#if defined(__x86_64__)

// Folding constants for the reflected polynomial 0xEDB88320 (Intel's "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ"): x^(4*128+32), x^(4*128-32) mod P; x^(128+32),
// x^(128-32) mod P; x^64 mod P; P and its Barrett quotient.
alignas(16) constexpr std::uint64_t kFold4[2] = {0x0154442bd4, 0x01c6e41596};
alignas(16) constexpr std::uint64_t kFold1[2] = {0x01751997d0, 0x00ccaa009e};
alignas(16) constexpr std::uint64_t kFold64[2] = {0x0163cd6124, 0};
alignas(16) constexpr std::uint64_t kBarrett[2] = {0x01db710641, 0x01f7011641};

#define NELVO_CARRYLESS __attribute__((target("pclmul,sse4.1")))

NELVO_CARRYLESS inline __m128i load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x multiplied by the two halves of k, folded onto `next`.
NELVO_CARRYLESS inline __m128i fold_into(__m128i x, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The raw (pre- and post-inverted) CRC register over `size` bytes: at least 64, a multiple of 16.
NELVO_CARRYLESS std::uint32_t fold(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  __m128i x1 = load(data), x2 = load(data + 16), x3 = load(data + 32), x4 = load(data + 48);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  data += 64;
  size -= 64;

  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
  for (; size >= 64; data += 64, size -= 64) {
    x1 = fold_into(x1, k, load(data));
    x2 = fold_into(x2, k, load(data + 16));
    x3 = fold_into(x3, k, load(data + 32));
    x4 = fold_into(x4, k, load(data + 48));
  }

  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
  x1 = fold_into(x1, k, x2);
  x1 = fold_into(x1, k, x3);
  x1 = fold_into(x1, k, x4);
  for (; size >= 16; data += 16, size -= 16) x1 = fold_into(x1, k, load(data));

  // 128 bits to 64, then to 32 by Barrett reduction.
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  const __m128i mask32 = _mm_setr_epi32(-1, 0, 0, 0);
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold64));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x00);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), x2);
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, mask32), k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool has_carryless_multiply() {
  static const bool supported =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return supported;
}

#endif

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
#if defined(__x86_64__)
  if (size >= 64 && has_carryless_multiply()) {
    const std::size_t folded = size & ~std::size_t{15};
    crc = ~fold(~crc, data, folded);
    data += folded;
    size -= folded;
  }
#endif
  return static_cast<std::uint32_t>(crc32_z(crc, data, size));
}

}  // namespace zip
