#pragma once
// Windows shell link (.lnk) files, in the documented binary format: the ShellLinkHeader, a
// LinkInfo with the target as a local path, the string data and an empty extra-data section.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "status/result.h"

namespace standin {

struct ShellLink {
  // What the installer's script sets.
  std::string target;  // UTF-8, the LinkInfo's local base path
  std::string working_directory;
  std::string icon_location;
  std::int32_t icon_index = 0;
  // What an update keeps from the link it replaces.
  std::string description;
  std::string arguments;
  std::uint32_t show_command = 1;  // SW_SHOWNORMAL
  std::uint16_t hot_key = 0;
  // The target's own metadata at the time of writing.
  std::uint32_t file_attributes = 0;
  std::uint64_t creation_time = 0;  // FILETIME: 100 ns units since 1601-01-01 UTC
  std::uint64_t access_time = 0;
  std::uint64_t write_time = 0;
  std::uint32_t file_size = 0;
};

// The file's bytes. Fails when a string is longer than the format's 65,535 UTF-16 units.
status::Result<std::vector<std::uint8_t>> encode_shell_link(const ShellLink& link);

// The link held by `bytes`, or nothing when they are not a well-formed shell link. Reads what
// Windows writes too: an ID list is skipped, an ANSI local path is taken when no Unicode one is
// given, and a common path suffix is appended to the base path.
std::optional<ShellLink> decode_shell_link(std::span<const std::uint8_t> bytes);

}  // namespace standin
