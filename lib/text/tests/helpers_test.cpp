#include <gtest/gtest.h>

#include <string>

#include "text/ascii.h"
#include "text/hex.h"
#include "text/percent.h"

namespace {

TEST(Ascii, OnlyLettersAToZFold) {
  EXPECT_EQ(text::ascii_lower("EMU.Exe-@[`{Z"), "emu.exe-@[`{z");
  // "É" in UTF-8 and the Kelvin sign stay as they are.
  EXPECT_EQ(text::ascii_lower("\xC3\x89\xE2\x84\xAA"), "\xC3\x89\xE2\x84\xAA");
  EXPECT_TRUE(text::equals_ignoring_ascii_case("WinHostClientX64.DLL", "winhostclientx64.dll"));
  EXPECT_TRUE(text::equals_ignoring_ascii_case("", ""));
  EXPECT_FALSE(text::equals_ignoring_ascii_case("emu", "emu "));
  EXPECT_FALSE(text::equals_ignoring_ascii_case("\xE2\x84\xAA", "k"));  // the Kelvin sign
  EXPECT_FALSE(text::equals_ignoring_ascii_case("@", "`"));  // one bit apart, not letters
}

TEST(Hex, DigitsOfEitherCase) {
  const std::string digits = "0123456789abcdefABCDEF";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    EXPECT_EQ(text::hex_digit_value(digits[i]),
              i < 16 ? static_cast<int>(i) : static_cast<int>(i) - 6)
        << digits[i];
  }
  for (char c : std::string("/:@G`g \0\xFF", 9)) EXPECT_EQ(text::hex_digit_value(c), -1) << c;
}

TEST(Percent, DecodesEscapesAndKeepsTheRest) {
  struct Case {
    const char* encoded;
    std::string decoded;
  };
  for (const Case& c :
       {Case{"", ""}, Case{"plain/path", "plain/path"}, Case{"a%20b", "a b"}, Case{"%2f%2F", "//"},
        Case{"%e2%82%ac", "\xE2\x82\xAC"}, Case{"%FF", "\xFF"}, Case{"%00x", std::string("\0x", 2)},
        Case{"%", "%"}, Case{"%4", "%4"}, Case{"%G1", "%G1"}, Case{"%%41", "%A"},
        Case{"100%", "100%"}, Case{"%41%4", "A%4"}}) {
    EXPECT_EQ(text::percent_decode(c.encoded), c.decoded) << c.encoded;
  }
}

}  // namespace
