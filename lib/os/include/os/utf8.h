#pragma once
// UTF-8 checks and the lossy conversion used wherever outside bytes become text.
#include <string>
#include <string_view>

namespace os {

bool is_valid_utf8(std::string_view bytes);

// `bytes` with every invalid sequence replaced by U+FFFD, one replacement per maximal invalid
// subpart (the Unicode recommendation, as WHATWG decoders do).
std::string utf8_lossy(std::string_view bytes);

}  // namespace os
