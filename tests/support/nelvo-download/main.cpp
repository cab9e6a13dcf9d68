// nelvo-download ADDRESS [--extra-root PEM] [--size-only]: runs the installer's download step and
// prints the body's size in bytes and its SHA-256 ("<size> <hex>"), or the error text with exit
// code 1. --extra-root trusts the certificates of a PEM file besides the built-in roots;
// --size-only skips the digest, so that a benchmark times the download alone.
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "install/download.h"

namespace {

std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

int usage() {
  std::fprintf(stderr, "usage: nelvo-download ADDRESS [--extra-root PEM] [--size-only]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  net::ClientOptions options;
  bool size_only = false;
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--size-only") {
      size_only = true;
    } else if (flag == "--extra-root" && i + 1 < argc) {
      std::ifstream file(argv[++i], std::ios::binary);
      if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 2;
      }
      options.extra_root_pem.assign(std::istreambuf_iterator<char>(file), {});
    } else {
      return usage();
    }
  }
  auto body = nelvo::install::download_payload(argv[1], options);
  if (!body) {
    std::printf("%s\n", body.error().c_str());
    return 1;
  }
  if (size_only) {
    std::printf("%zu\n", body->size());
  } else {
    std::printf("%zu %s\n", body->size(), sha256_hex(*body).c_str());
  }
  return 0;
}
