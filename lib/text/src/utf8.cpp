#include "text/utf8.h"

#include <cstdint>

namespace text {
namespace {

// Length of the valid sequence at the start of `s`, or 0 with `*bad` set to the length of the
// maximal subpart that must be replaced by one U+FFFD.
size_t valid_sequence(std::string_view s, size_t* bad) {
  const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b0 = byte(0);
  if (b0 < 0x80) return 1;
  size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  for (size_t i = 1; i < need; ++i) {
    const bool in_range =
        i < s.size() && byte(i) >= (i == 1 ? lo : 0x80) && byte(i) <= (i == 1 ? hi : 0xBF);
    if (!in_range) {
      *bad = i;
      return 0;
    }
  }
  return need;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t bad = 0;
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = valid_sequence(bytes.substr(i), &bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t bad = 0;
    const size_t n = valid_sequence(bytes.substr(i), &bad);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  const auto unit = [](std::uint32_t bits) { return static_cast<char>(bits); };
  const std::uint32_t c = code_point;
  if (c < 0x80) {
    out.push_back(unit(c));
  } else if (c < 0x800) {
    out.push_back(unit(0xC0 | c >> 6));
    out.push_back(unit(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(unit(0xE0 | c >> 12));
    out.push_back(unit(0x80 | (c >> 6 & 0x3F)));
    out.push_back(unit(0x80 | (c & 0x3F)));
  } else {
    out.push_back(unit(0xF0 | c >> 18));
    out.push_back(unit(0x80 | (c >> 12 & 0x3F)));
    out.push_back(unit(0x80 | (c >> 6 & 0x3F)));
    out.push_back(unit(0x80 | (c & 0x3F)));
  }
}

char32_t next_code_point(std::string_view valid, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(valid[i]); };
  const std::uint8_t lead = byte(at);
  const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
  at += length;
  return c;
}

std::u16string utf8_to_utf16(std::string_view bytes) {
  const std::string valid = utf8_lossy(bytes);
  std::u16string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    char32_t c = next_code_point(valid, i);
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view units) {
  const auto is_high = [](char32_t u) { return u >= 0xD800 && u < 0xDC00; };
  const auto is_low = [](char32_t u) { return u >= 0xDC00 && u < 0xE000; };
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (is_high(c) && i + 1 < units.size() && is_low(units[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (is_high(c) || is_low(c)) {
      c = 0xFFFD;
    }
    append_utf8(out, c);
  }
  return out;
}

}  // namespace text
