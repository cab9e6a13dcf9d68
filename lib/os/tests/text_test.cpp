#include <gtest/gtest.h>

#include <cerrno>

#include "os/error.h"
#include "os/path.h"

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

}  // namespace
