#include "install/job.h"

#include "install/progress.h"
#include "names.h"
#include "os/fs.h"
#include "os/path.h"

namespace nelvo::install {
namespace {

constexpr std::chrono::milliseconds kClosingPause{600};
constexpr int kExitCode = 0;

// Step 2: a fresh, empty folder that only this user can enter. Whatever stands under the name
// after the deletion (a file, or a folder another user slipped in) fails the step.
status::Status prepare_payload_folder(const os::Path& folder) {
  (void)os::remove_tree(folder);
  if (auto made = os::create_private_directory(folder); !made) {
    return status::prefixed("tmp: ", made.error());
  }
  return {};
}

// Step 6. An empty value would put the install at the file-system root, so it counts as missing;
// a relative one is made absolute now, because the launch changes folder before it runs the
// program.
status::Result<os::Path> install_folder_in(const std::optional<std::string>& app_data) {
  if (!app_data || app_data->empty()) return status::Error{"env APPDATA missing"};
  auto folder = os::absolute(os::join(*app_data, kInstallFolderName));
  if (!folder) return status::prefixed("mkdir: ", folder.error());
  return folder;
}

}  // namespace

status::Status run_install_job(std::shared_ptr<AppHandle> app, const InstallSteps& steps) {
  emit_progress(*app, 2, "fetch");
  emit_progress(*app, 4, "download");

  const os::Path payload_folder = os::join(steps.temp_root, kPayloadFolderName);
  if (auto prepared = prepare_payload_folder(payload_folder); !prepared) return prepared;

  os::Path source_root;
  {
    // The archive lives only until the source root has been chosen.
    auto archive = steps.download(steps.payload_address);
    if (!archive) return std::move(archive).take_error();
    if (auto unpacked = steps.unpack(*archive, payload_folder); !unpacked) return unpacked;
    auto root = steps.choose_source_root(payload_folder);
    if (!root) return std::move(root).take_error();
    source_root = std::move(*root);
  }

  auto install_folder_path = install_folder_in(steps.app_data);
  if (!install_folder_path) return std::move(install_folder_path).take_error();
  const os::Path& install_folder = *install_folder_path;
  if (auto prepared = steps.prepare_install_folder(install_folder); !prepared) return prepared;

  emit_progress(*app, 8, "files");
  if (auto copied = steps.copy_payload(source_root, install_folder, *app); !copied) return copied;

  emit_progress(*app, 70, "shortcut");
  const os::Path program = os::join(install_folder, kProgramName);
  if (!os::is_file(program)) return status::Error{"exe_missing"};
  if (auto linked = steps.create_desktop_shortcut(program, install_folder); !linked) return linked;

  emit_progress(*app, 90, "launch");
  if (auto launched = steps.launch_program(program, install_folder); !launched) return launched;

  emit_progress(*app, 100, "done");
  (void)os::remove_tree(payload_folder);
  steps.sleep(kClosingPause);
  (void)app->close_window(kMainWindowLabel);
  app->exit(kExitCode);
  return {};
}

}  // namespace nelvo::install
