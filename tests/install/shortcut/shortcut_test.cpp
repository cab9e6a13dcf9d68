#include "install/shortcut.h"

#include <iterator>

#include "shell_link.h"
#include "support/install_sandbox.h"

namespace {

using namespace support;
using nelvo::install::create_desktop_shortcut;
using nelvo::install::path_to_text;

std::string expected_script(const std::string& program, const std::string& folder) {
  return "$d=[Environment]::GetFolderPath('Desktop'); $s=New-Object -ComObject WScript.Shell; "
         "$l=$s.CreateShortcut(\"$d\\nelvo.lnk\"); $l.TargetPath='" +
         program + "'; $l.WorkingDirectory='" + folder + "'; $l.IconLocation='" + program +
         ",0'; $l.Save()";
}

std::vector<std::string> split_at_nul(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  return parts;
}

TEST(PathToText, DoublesEverySingleQuoteCharacterAndReplacesInvalidBytes) {
  struct Case {
    std::string path;
    std::string text;
  };
  for (const Case& c : {
           Case{"/home/ann/nelvo", "/home/ann/nelvo"}, Case{"/home/o'brien", "/home/o''brien"},
           Case{"/q/\u2018\u2019\u201A\u201B",
                "/q/\u2018\u2018\u2019\u2019\u201A\u201A\u201B\u201B"},
           Case{"/''", "/''''"}, Case{"/bad\xFF'x", "/bad\uFFFD''x"},
           Case{"/\xE2\x80'", "/\uFFFD''"},  // a cut quote character stays a replacement
           Case{"/\"$x`\u201C\u201D", "/\"$x`\u201C\u201D"},  // nothing else needs escaping
       }) {
    EXPECT_EQ(path_to_text(c.path), c.text) << c.path;
  }
}

class Shortcut : public Sandbox {
 protected:
  fs::path program() const { return install() / "nelvo.exe"; }
  status::Status run() { return create_desktop_shortcut(program(), install()); }
};

TEST_F(Shortcut, RunsPowerShellWithExactlyFourArgumentsAndEmptyInput) {
  write_script(bin() / "powershell",
               "printf '%s\\0' \"$@\" > \"$HOME/args\"\ncat > \"$HOME/stdin\"\nexit 0");
  // A placeholder inside a path is a path character, not a slot of the script.
  const fs::path folder = root_ / "it's {} here";
  const std::string folder_text = root_.string() + "/it''s {} here";
  ASSERT_TRUE(create_desktop_shortcut(folder / "nelvo.exe", folder));
  EXPECT_EQ(split_at_nul(read_file(root_ / "home" / "args")),
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command",
                                      expected_script(folder_text + "/nelvo.exe", folder_text)}));
  EXPECT_EQ(read_file(root_ / "home" / "stdin"), "");
}

TEST_F(Shortcut, ExitCodeAndStandardError) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> error;  // nothing: success
  };
  const std::vector<Case> cases = {
      {"one line between blank lines", "printf '\\n\\nThe shortcut failed.\\r\\n\\n' >&2; exit 1",
       "shortcut: The shortcut failed."},
      {"nothing on standard error", "echo ignored; exit 2", "shortcut: "},
      {"standard output only", "echo all is well; exit 0", std::nullopt},
      {"standard error with exit 0", "echo warning >&2; exit 0", std::nullopt},
      {"Unicode white space and invalid bytes",
       "printf ' \\302\\240\\343\\200\\200first\\n bad \\377 text\\342\\200\\250\\t' >&2; exit 5",
       "shortcut: first\n bad \uFFFD text"},
      {"only white space", "printf ' \\n\\t ' >&2; exit 1", "shortcut: "},
      {"killed", "echo dying >&2; kill -9 $$", "shortcut: dying"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_script(bin() / "powershell", c.body);
    const auto result = run();
    if (c.error) {
      EXPECT_EQ(result.error(), *c.error);
    } else {
      EXPECT_TRUE(result) << result.error();
    }
  }
}

TEST_F(Shortcut, NoPowerShellOnPath) {
  EXPECT_EQ(run().error(), "shortcut: program not found");
  unsetenv("PATH");
  EXPECT_EQ(run().error(), "shortcut: program not found");
}

TEST_F(Shortcut, PowerShellInTheCurrentFolderIsNeverRun) {
  const fs::path here = root_ / "cwd";
  write_script(here / "powershell", "touch \"$HOME/ran\"");
  write_script(here / "sub" / "powershell", "touch \"$HOME/ran\"");
  fs::current_path(here);
  for (const char* path : {".", "", ":", "sub", "./sub", "::.:"}) {
    setenv("PATH", (std::string(path) + ":" + bin().string()).c_str(), 1);
    EXPECT_EQ(run().error(), "shortcut: program not found") << path;
  }
  EXPECT_FALSE(fs::exists(root_ / "home" / "ran"));
}

TEST_F(Shortcut, PowerShellBesideTheProgramIsNeverRun) {
  const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "powershell";
  write_script(beside, "touch \"$HOME/ran\"");
  const auto result = run();
  fs::remove(beside);
  EXPECT_EQ(result.error(), "shortcut: program not found");
  EXPECT_FALSE(fs::exists(root_ / "home" / "ran"));
}

TEST_F(Shortcut, PowerShellThatCannotRun) {
  write_script(bin() / "powershell", "exit 0", 0644);
  EXPECT_EQ(run().error(), "shortcut: Permission denied (os error 13)");
}

// The installer and the stand-in together: the quotes survive the trip through the script.
TEST_F(Shortcut, StandInWritesTheLinkForAFolderWithQuotes) {
  setenv("PATH", (bin().string() + ":" + NELVO_STANDIN_BIN_DIR).c_str(), 1);
  const fs::path folder = root_ / "O'Brien\u2019s \u2018apps\u201B" / "nelvo";
  const fs::path exe = folder / "nelvo.exe";
  write_file(exe, "program");
  const auto written = create_desktop_shortcut(exe, folder);
  ASSERT_TRUE(written) << written.error();

  std::ifstream in(desktop() / "nelvo.lnk", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const auto link = standin::decode_shell_link(bytes);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, exe.string());
  EXPECT_EQ(link->working_directory, folder.string());
  EXPECT_EQ(link->icon_location, exe.string());
  EXPECT_EQ(link->icon_index, 0);

  // A second install writes the same link again over the first.
  const fs::path other = root_ / "other";
  write_file(other / "nelvo.exe", "program");
  ASSERT_TRUE(create_desktop_shortcut(other / "nelvo.exe", other));
  std::ifstream again(desktop() / "nelvo.lnk", std::ios::binary);
  const std::vector<std::uint8_t> updated{std::istreambuf_iterator<char>(again), {}};
  EXPECT_EQ(standin::decode_shell_link(updated)->target, (other / "nelvo.exe").string());
}

}  // namespace
