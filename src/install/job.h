#pragma once
// The install job: the whole native work of one press of Install, from the temporary payload
// folder to the launch of the installed program and the installer's own exit.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "install/app_handle.h"
#include "os/path.h"
#include "status/result.h"

namespace nelvo::install {

// The job's inputs, then the steps it calls, in calling order. Each step gives its value or its
// finished error text ("download: …", "zip: …", …), which the job passes up unchanged.
struct InstallSteps {
  std::string payload_address;
  // The folder the payload folder is made in; it need not exist.
  os::Path temp_root;
  // APPDATA's value, the install folder's parent: nothing when unset or not UTF-8.
  std::optional<std::string> app_data;
  std::function<status::Result<std::vector<std::uint8_t>>(const std::string& address)> download;
  std::function<status::Status(std::span<const std::uint8_t> archive, const os::Path& target)>
      unpack;
  std::function<status::Result<os::Path>(const os::Path& temp)> choose_source_root;
  std::function<status::Status(const os::Path& install_folder)> prepare_install_folder;
  std::function<status::Status(const os::Path& source_root, const os::Path& install_folder,
                               AppHandle& app)>
      copy_payload;
  std::function<status::Status(const os::Path& program, const os::Path& install_folder)>
      create_desktop_shortcut;
  std::function<status::Status(const os::Path& program, const os::Path& install_folder)>
      launch_program;
  // The closing pause before the window is closed.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The production steps, with the compiled-in payload address, the temporary root (TMPDIR, else
// /tmp) and APPDATA read from the environment now.
InstallSteps default_install_steps();

// Runs the job with `steps`; gives success or the failed step's error text. The job holds `app`
// until it returns.
status::Status run_install_job(std::shared_ptr<AppHandle> app, const InstallSteps& steps);

// Runs the job with the production steps.
status::Status run_install_job(std::shared_ptr<AppHandle> app);

}  // namespace nelvo::install
