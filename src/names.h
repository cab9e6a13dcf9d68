#pragma once
// The installer's own names, which the install job, the shell's commands and the compiled-in
// context must agree on. Header-only, so that every room of src/ can include it.
#include <string_view>

namespace nelvo {

// The installer's one window, and the label its web view carries.
inline constexpr std::string_view kMainWindowLabel = "main";
// The installed program, at the top of the install folder.
inline constexpr std::string_view kProgramName = "nelvo.exe";
// The install folder, inside the application-data folder.
inline constexpr std::string_view kInstallFolderName = "nelvo";
// The folder the archive is unpacked in, inside the temporary root.
inline constexpr std::string_view kPayloadFolderName = "nelvo-setup-payload";

}  // namespace nelvo
