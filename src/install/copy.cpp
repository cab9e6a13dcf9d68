#include "install/copy.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "install/progress.h"
#include "os/copy.h"
#include "os/fs.h"
#include "os/listing.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace nelvo::install {
namespace {

constexpr std::string_view kEmuFolderName = "emu";
constexpr std::array<std::string_view, 2> kSkipNames = {"emu", "winhostclientx64.dll"};

// Only ASCII letters fold: "EMU" is skipped, while a name that merely looks like one under
// Unicode case rules is copied.
bool is_skip_name(std::string_view name) {
  return std::any_of(kSkipNames.begin(), kSkipNames.end(), [name](std::string_view skip) {
    return text::equals_ignoring_ascii_case(name, skip);
  });
}

}  // namespace

status::Status prepare_install_folder(const os::Path& install_folder) {
  if (auto made = os::create_directory_tree(install_folder); !made) {
    return status::prefixed("mkdir: ", made.error());
  }
  (void)os::remove_tree(os::join(install_folder, kEmuFolderName));
  return {};
}

status::Status copy_payload(const os::Path& source_root, const os::Path& install_folder,
                            AppHandle& app) {
  auto listing = os::list_directory(source_root);
  if (!listing) return status::prefixed("payload read: ", listing.error());
  std::vector<os::ListingEntry>& entries = *listing;
  // std::string compares as unsigned bytes: the code-point order of UTF-8 names.
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const os::ListingEntry& a, const os::ListingEntry& b) { return a.name < b.name; });

  const auto count = static_cast<std::uint32_t>(entries.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    const os::ListingEntry& entry = entries[i];
    const std::string name = text::is_valid_utf8(entry.name) ? entry.name : std::string();
    if (is_skip_name(name)) continue;
    const os::Path target = os::join(install_folder, name);
    if (os::is_directory(entry.path)) {
      if (auto copied = copy_directory_tree(entry.path, target); !copied) return copied;
    } else if (auto copied = os::copy_file(entry.path, target); !copied) {
      return status::prefixed("copy " + name + ": ", copied.error());
    }
    emit_progress(app, entry_percentage(i, count), "files");
  }
  return {};
}

status::Status copy_directory_tree(const os::Path& source, const os::Path& destination) {
  if (auto made = os::create_directory_tree(destination); !made) {
    return status::prefixed("mkdir: ", made.error());
  }
  // The folder is listed whole and closed before anything under it is copied, so a tree of any
  // depth holds at most one listing open at a time.
  auto listing = os::list_directory(source);
  if (!listing) return status::prefixed("read: ", listing.error());
  for (const os::ListingEntry& entry : *listing) {
    const os::Path target = os::join(destination, entry.name);
    if (entry.type == os::EntryType::kDirectory) {
      if (auto copied = copy_directory_tree(entry.path, target); !copied) return copied;
    } else if (auto copied = os::copy_file(entry.path, target); !copied) {
      return status::prefixed("copy: ", copied.error());
    }
  }
  return {};
}

}  // namespace nelvo::install
