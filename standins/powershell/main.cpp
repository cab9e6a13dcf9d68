// Stand-in for Windows PowerShell: runs the installer's one shortcut script, writing "nelvo.lnk"
// in the desktop folder ($XDG_DESKTOP_DIR, else $HOME/Desktop) as a shell link file. Anything
// else it is given fails with exit code 1 and one line on standard error.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/file.h"
#include "os/path.h"
#include "shell_link.h"
#include "shortcut_script.h"
#include "text/utf8.h"

namespace {

constexpr std::string_view kLinkName = "nelvo.lnk";
constexpr std::uint64_t kUnixEpochInFileTime = 116444736000000000;  // 1970 in 100 ns since 1601

int fail(const std::string& message) {
  std::fprintf(stderr, "powershell: %s\n", message.c_str());
  return 1;
}

std::optional<os::Path> desktop_folder() {
  for (const char* name : {"XDG_DESKTOP_DIR", "HOME"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return name == std::string_view("HOME") ? os::join(value, "Desktop") : os::Path(value);
  }
  return std::nullopt;
}

std::uint64_t file_time(const statx_timestamp& t) {
  return kUnixEpochInFileTime + static_cast<std::uint64_t>(t.tv_sec) * 10000000 + t.tv_nsec / 100;
}

// As WScript.Shell does, the header carries the target's attributes, size and times, or zeros
// when there is no such file.
void describe_target(standin::ShellLink& link) {
  link.file_attributes = link.file_size = 0;
  link.creation_time = link.access_time = link.write_time = 0;
  struct statx st;
  if (::statx(AT_FDCWD, link.target.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return;
  link.file_attributes = S_ISDIR(st.stx_mode) ? 0x10 : 0x20;  // DIRECTORY, ARCHIVE
  link.file_size = static_cast<std::uint32_t>(st.stx_size);
  if (st.stx_mask & STATX_BTIME) link.creation_time = file_time(st.stx_btime);
  link.access_time = file_time(st.stx_atime);
  link.write_time = file_time(st.stx_mtime);
}

// The link already at `path`, so that an update keeps what the script does not set; a fresh one
// when there is none or it cannot be read.
standin::ShellLink existing_link(const os::Path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  return standin::decode_shell_link(bytes).value_or(standin::ShellLink{});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || argv[1] != std::string_view("-NoProfile") ||
      argv[2] != std::string_view("-NonInteractive") || argv[3] != std::string_view("-Command")) {
    return fail("only -NoProfile -NonInteractive -Command SCRIPT is supported");
  }
  const std::string_view script = argv[4];
  if (!text::is_valid_utf8(script)) return fail("the script is not valid UTF-8");
  const auto values = standin::parse_shortcut_script(script);
  if (!values) return fail("only the installer's desktop shortcut script is supported");
  const auto desktop = desktop_folder();
  if (!desktop) return fail("no desktop folder: neither XDG_DESKTOP_DIR nor HOME is set");

  const os::Path path = os::join(*desktop, kLinkName);
  standin::ShellLink link = existing_link(path);
  link.target = values->target_path;
  link.working_directory = values->working_directory;
  link.icon_location = values->icon_location;
  link.icon_index = 0;
  describe_target(link);
  auto bytes = standin::encode_shell_link(link);
  if (!bytes) return fail(bytes.error());

  if (auto saved = os::write_file(path, *bytes); !saved) {
    return fail("cannot write " + path.string() + ": " + saved.error());
  }
  return 0;
}
