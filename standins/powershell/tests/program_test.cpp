// The stand-in as the installer runs it: a program with arguments, environment and files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "os/process.h"
#include "shell_link.h"
#include "testkit/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string script(const std::string& target, const std::string& folder) {
  return "$d=[Environment]::GetFolderPath('Desktop'); $s=New-Object -ComObject WScript.Shell; "
         "$l=$s.CreateShortcut(\"$d\\nelvo.lnk\"); $l.TargetPath='" +
         target + "'; $l.WorkingDirectory='" + folder + "'; $l.IconLocation='" + target +
         ",0'; $l.Save()";
}

class PowerShellStandIn : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "home" / "Desktop");
    fs::create_directories(root_ / "xdg-desktop");
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (root_ / "xdg-desktop").c_str(), 1);
  }

  os::ProcessOutput run(std::vector<std::string> args) {
    args.insert(args.begin(), "powershell");
    auto output = os::run_process(NELVO_POWERSHELL, args);
    EXPECT_TRUE(output) << output.error();
    return output ? *output : os::ProcessOutput{-1, "", ""};
  }
  os::ProcessOutput run_script(const std::string& text) {
    return run({"-NoProfile", "-NonInteractive", "-Command", text});
  }

  static std::optional<standin::ShellLink> read_link(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return standin::decode_shell_link(bytes);
  }

  const testkit::TempDir dir_{"nelvo-powershell"};
  const fs::path& root_ = dir_.path();
};

TEST_F(PowerShellStandIn, WritesTheLinkInTheDesktopFolder) {
  const auto program = root_ / "nelvo" / "nelvo.exe";
  fs::create_directories(program.parent_path());
  std::ofstream(program) << "program";

  const auto output = run_script(script(program.string(), program.parent_path().string()));
  EXPECT_EQ(output.exit_code, 0) << output.err;
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
  const auto link = read_link(root_ / "xdg-desktop" / "nelvo.lnk");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, program.string());
  EXPECT_EQ(link->working_directory, program.parent_path().string());
  EXPECT_EQ(link->icon_location, program.string());
  EXPECT_EQ(link->icon_index, 0);
  EXPECT_EQ(link->file_size, 7u);
  EXPECT_EQ(link->file_attributes, 0x20u);
  EXPECT_FALSE(fs::exists(root_ / "home" / "Desktop" / "nelvo.lnk"));
}

TEST_F(PowerShellStandIn, FallsBackToHomeDesktop) {
  for (const char* xdg : {static_cast<const char*>(nullptr), ""}) {
    if (xdg)
      setenv("XDG_DESKTOP_DIR", xdg, 1);
    else
      unsetenv("XDG_DESKTOP_DIR");
    EXPECT_EQ(run_script(script("/t/nelvo.exe", "/t")).exit_code, 0);
    EXPECT_TRUE(read_link(root_ / "home" / "Desktop" / "nelvo.lnk"));
    fs::remove(root_ / "home" / "Desktop" / "nelvo.lnk");
  }
}

TEST_F(PowerShellStandIn, UpdatesAnExistingLinkKeepingWhatTheScriptDoesNotSet) {
  standin::ShellLink old;
  old.target = "/old/nelvo.exe";
  old.working_directory = "/old";
  old.icon_location = "/old/nelvo.exe";
  old.icon_index = 3;
  old.description = "kept";
  old.arguments = "--kept";
  auto bytes = standin::encode_shell_link(old);
  ASSERT_TRUE(bytes);
  std::ofstream(root_ / "xdg-desktop" / "nelvo.lnk", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<long>(bytes->size()));

  ASSERT_EQ(run_script(script("/new/nelvo.exe", "/new")).exit_code, 0);
  const auto link = read_link(root_ / "xdg-desktop" / "nelvo.lnk");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, "/new/nelvo.exe");
  EXPECT_EQ(link->working_directory, "/new");
  EXPECT_EQ(link->icon_location, "/new/nelvo.exe");
  EXPECT_EQ(link->icon_index, 0);
  EXPECT_EQ(link->description, "kept");
  EXPECT_EQ(link->arguments, "--kept");
}

TEST_F(PowerShellStandIn, EverythingElseFailsWithOneLineOnStandardError) {
  const std::string good = script("/t/nelvo.exe", "/t");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-Command", good},
      {"-NoProfile", "-NonInteractive", "-Command"},
      {"-NonInteractive", "-NoProfile", "-Command", good},
      {"-NoProfile", "-NonInteractive", "-Command", good, "extra"},
      {"-NoProfile", "-NonInteractive", "-Command", "Remove-Item -Recurse /"},
      {"-NoProfile", "-NonInteractive", "-Command", good + "; Remove-Item /"},
      {"-NoProfile", "-NonInteractive", "-Command", script("/t/o'brien", "/t")},
      {"-NoProfile", "-NonInteractive", "-Command", script("/t/\xFF", "/t")},
  };
  for (const auto& args : cases) {
    const auto output = run(args);
    EXPECT_EQ(output.exit_code, 1);
    EXPECT_EQ(output.out, "");
    EXPECT_TRUE(output.err.starts_with("powershell: ")) << output.err;
    EXPECT_EQ(output.err.find('\n'), output.err.size() - 1) << output.err;
  }
  EXPECT_FALSE(fs::exists(root_ / "xdg-desktop" / "nelvo.lnk"));
}

TEST_F(PowerShellStandIn, MissingDesktopFolderFails) {
  setenv("XDG_DESKTOP_DIR", (root_ / "absent").c_str(), 1);
  const auto output = run_script(script("/t/nelvo.exe", "/t"));
  EXPECT_EQ(output.exit_code, 1);
  EXPECT_EQ(output.err, "powershell: cannot write " + (root_ / "absent" / "nelvo.lnk").string() +
                            ": No such file or directory (os error 2)\n");
}

}  // namespace
