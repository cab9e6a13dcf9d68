/*
 * Turns an asset's plain bytes into its Brotli form and, separately, into a quoted SHA-256 source;
 * both work in one call on the whole input.
 */
#include "encode.h"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace embed {

status::Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> stored(BrotliEncoderMaxCompressedSize(plain.size()));
  std::size_t stored_size = stored.size();
  // The size bound is 0 when it would overflow, which leaves the buffer empty.
  if (stored.empty() ||
      !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             plain.size(), plain.data(), &stored_size, stored.data())) {
    return status::Error{"brotli: cannot compress " + std::to_string(plain.size()) + " bytes"};
  }
  // stored_size went in as the capacity and came back as the bytes written.
  stored.resize(stored_size);
  return stored;
}

std::string script_hash(std::span<const std::uint8_t> plain) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(plain.data(), plain.size(), digest);
  // 32 digest bytes become 44 characters, plus the NUL: 45.
  unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];  // with its NUL
  const int length = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64), length) + "'";
}

}  // namespace embed
