#pragma once
// UTF-8: the checks and the lossy conversion used wherever outside bytes become text, and the
// encoding of single code points and of UTF-16.
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

bool is_valid_utf8(std::string_view bytes);

// `bytes` with every invalid sequence replaced by U+FFFD, one replacement per maximal invalid
// subpart (the Unicode recommendation, as WHATWG decoders do).
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of `code_point`, which must be a scalar value (at most U+10FFFF and no
// surrogate).
void append_utf8(std::string& out, char32_t code_point);

// The code point of the sequence at `at` in `valid`, which must be valid UTF-8 there (see
// utf8_lossy); `at` moves past it.
char32_t next_code_point(std::string_view valid, std::size_t& at);

// `bytes` as UTF-16, invalid sequences first replaced as utf8_lossy does.
std::u16string utf8_to_utf16(std::string_view bytes);

// `units` as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

}  // namespace text
