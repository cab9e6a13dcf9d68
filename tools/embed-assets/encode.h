#pragma once
// The two transformations of an asset's bytes: its stored form and its script hash.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "status/result.h"

namespace embed {

// `plain` as one Brotli stream at the highest quality. Error "brotli: cannot compress <n> bytes".
status::Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> plain);

// The policy source of a script: "'sha256-" + base64 of the SHA-256 of `plain` + "'".
std::string script_hash(std::span<const std::uint8_t> plain);

}  // namespace embed
