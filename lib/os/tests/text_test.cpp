#include <gtest/gtest.h>

#include <cerrno>

#include "os/error.h"
#include "os/path.h"
#include "os/utf8.h"

namespace {

TEST(ErrorText, SystemMessageThenCode) {
  EXPECT_EQ(os::error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os::system_error(EEXIST).text, "File exists (os error 17)");
}

TEST(Join, OneSeparatorBetweenFolderAndComponent) {
  struct Case {
    const char* folder;
    const char* component;
    const char* joined;
  };
  for (const Case& c :
       {Case{"/tmp", "nelvo-setup-payload", "/tmp/nelvo-setup-payload"},
        Case{"/tmp/", "x", "/tmp/x"}, Case{"/data", "", "/data/"}, Case{"/data/", "", "/data/"},
        Case{"a", "/abs", "a//abs"}, Case{"", "x", "/x"}}) {
    EXPECT_EQ(os::join(c.folder, c.component).native(), c.joined)
        << c.folder << " + " << c.component;
  }
}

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
    EXPECT_EQ(os::is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(os::utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

}  // namespace
