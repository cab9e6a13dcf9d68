#pragma once
// Entry names as text: code page 437 unless the header marks them as UTF-8.
#include <string>
#include <string_view>

namespace zip {

// Bytes below 0x80 stay as they are; 0x80 to 0xFF become their CP437 characters, in UTF-8.
std::string cp437_to_utf8(std::string_view raw);

}  // namespace zip
