#include "shortcut_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string script(const std::string& target, const std::string& folder, const std::string& icon) {
  return "$d=[Environment]::GetFolderPath('Desktop'); $s=New-Object -ComObject WScript.Shell; "
         "$l=$s.CreateShortcut(\"$d\\nelvo.lnk\"); $l.TargetPath='" +
         target + "'; $l.WorkingDirectory='" + folder + "'; $l.IconLocation='" + icon +
         ",0'; $l.Save()";
}

TEST(ShortcutScript, ReadsTheThreeValuesAndUndoesQuoteDoubling) {
  struct Case {
    std::string written;
    std::string value;
  };
  for (const Case& c : {Case{"/opt/nelvo/nelvo.exe", "/opt/nelvo/nelvo.exe"},
                        Case{"/home/o''brien", "/home/o'brien"},
                        Case{"/a\u2018\u2018b\u2019\u2019c\u201A\u201A\u201B\u201B",
                             "/a\u2018b\u2019c\u201A\u201B"},
                        Case{"/x'',0", "/x',0"}, Case{"", ""}}) {
    const auto parsed = standin::parse_shortcut_script(script(c.written, c.written, c.written));
    ASSERT_TRUE(parsed) << c.written;
    EXPECT_EQ(parsed->target_path, c.value);
    EXPECT_EQ(parsed->working_directory, c.value);
    EXPECT_EQ(parsed->icon_location, c.value);
  }
  const auto distinct =
      standin::parse_shortcut_script(script("/p/nelvo.exe", "/p", "/p/nelvo.exe"));
  ASSERT_TRUE(distinct);
  EXPECT_EQ(distinct->working_directory, "/p");
}

TEST(ShortcutScript, RefusesEveryOtherForm) {
  const std::string good = script("/p/nelvo.exe", "/p", "/p/nelvo.exe");
  for (const std::string& bad : {
           std::string(), std::string("Write-Output hi"), good + "; Remove-Item /",
           good.substr(0, good.size() - 1),
           script("/p/o'brien", "/p", "/p"),             // an undoubled quote ends the string early
           script("/p", "/p\u2019; rm -rf /; '", "/p"),  // so does a typographic one
       }) {
    EXPECT_FALSE(standin::parse_shortcut_script(bad)) << bad;
  }
  std::string other_icon = good;
  other_icon.replace(other_icon.find(",0'"), 3, ",1'");
  EXPECT_FALSE(standin::parse_shortcut_script(other_icon));
}

}  // namespace
