#pragma once
// Percent-decoding, as URLs carry bytes.
#include <string>
#include <string_view>

namespace text {

// `encoded` with every "%" followed by two hex digits replaced by the byte they name. A "%"
// without two hex digits after it stays as it is. The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view encoded);

}  // namespace text
