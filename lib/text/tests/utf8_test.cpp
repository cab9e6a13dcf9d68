#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, ValidityAndLossyReplacement) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  for (const Case& c : {
           Case{"plain", true, "plain"},
           Case{"\xD0\x9F\xD1\x80\xD0\xB8", true, "\xD0\x9F\xD1\x80\xD0\xB8"},  // "При"
           Case{"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
           Case{"a\xFFz", false, "a" + fffd + "z"}, Case{"\xC3", false, fffd},
           Case{"\xE2\x82", false, fffd},                    // truncated sequence: one replacement
           Case{"\xED\xA0\x80", false, fffd + fffd + fffd},  // encoded surrogate
           Case{"\xC0\xAF", false, fffd + fffd},             // overlong
           Case{"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // above U+10FFFF
       }) {
    EXPECT_EQ(text::is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(text::utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

// One code point of each encoded length, at the edges of the lengths.
TEST(Utf8, EncodesAndDecodesEachLength) {
  struct Case {
    char32_t code_point;
    std::string bytes;
  };
  for (const Case& c :
       {Case{U'\0', std::string(1, '\0')}, Case{0x7F, "\x7F"}, Case{0x80, "\xC2\x80"},
        Case{0x41F, "\xD0\x9F"}, Case{0x7FF, "\xDF\xBF"}, Case{0x800, "\xE0\xA0\x80"},
        Case{0xFFFD, "\xEF\xBF\xBD"}, Case{0x10000, "\xF0\x90\x80\x80"},
        Case{0x1F600, "\xF0\x9F\x98\x80"}, Case{0x10FFFF, "\xF4\x8F\xBF\xBF"}}) {
    std::string out = "a";
    text::append_utf8(out, c.code_point);
    EXPECT_EQ(out, "a" + c.bytes) << std::hex << static_cast<int>(c.code_point);

    std::size_t at = 1;
    EXPECT_EQ(text::next_code_point(out, at), c.code_point);
    EXPECT_EQ(at, out.size());
  }
}

TEST(Utf16, ConvertsBothWaysWithPairsAndReplacements) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  for (const Case& c : {Case{"", u""}, Case{"plain", u"plain"},
                        Case{"\xD0\x9F\xD1\x80\xD0\xB8", u"\u041F\u0440\u0438"},
                        Case{"\xF0\x9F\x98\x80!", u"\xD83D\xDE00!"}}) {
    EXPECT_EQ(text::utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(text::utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
  }
  EXPECT_EQ(text::utf8_to_utf16("a\xFFz"), u"a\uFFFDz");
  const std::u16string lone_high = {u'a', 0xD83D, u'z'};
  const std::u16string lone_low = {0xDE00};
  const std::u16string swapped = {0xDE00, 0xD83D};
  EXPECT_EQ(text::utf16_to_utf8(lone_high), "a\xEF\xBF\xBDz");
  EXPECT_EQ(text::utf16_to_utf8(lone_low), "\xEF\xBF\xBD");
  EXPECT_EQ(text::utf16_to_utf8(swapped), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
