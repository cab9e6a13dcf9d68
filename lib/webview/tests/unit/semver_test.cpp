/*
 * Checks that version texts split into their numbers, pre-release and build parts, and that
 * malformed texts are refused with an error quoting them.
 */
#include <gtest/gtest.h>

#include "webview/context.h"

namespace webview {
namespace {

TEST(SemVer, ParsesVersions) {
  struct Case {
    const char* text;
    SemVer version;
  } cases[] = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0+build.5", {1, 0, 0, "", "build.5"}},
      {"1.0.0-rc-1+001", {1, 0, 0, "rc-1", "001"}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_semver(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.version) << c.text;
  }
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
  // A leading zero is refused in "1.0.0-01", though the build part "001" passes above. The
  // twenty-digit number does not fit even 64 bits.
  for (const char* text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1..0",
                           "1.0.0+", "a.b.c", "1.0.0-a..b", "1.0.0 ", "99999999999999999999.0.0"}) {
    auto parsed = parse_semver(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), std::string("invalid semantic version: ") + text);
  }
}

}  // namespace
}  // namespace webview
