#include <thread>

#include "install/copy.h"
#include "install/download.h"
#include "install/job.h"
#include "install/launch.h"
#include "install/shortcut.h"
#include "install/unpack.h"
#include "os/env.h"

#ifndef NELVO_PAYLOAD_URL
#error "the payload address is a build setting: NELVO_PAYLOAD_URL"
#endif

namespace nelvo::install {

InstallSteps default_install_steps() {
  return InstallSteps{
      .payload_address = NELVO_PAYLOAD_URL,
      .temp_root = os::temp_directory(),
      .app_data = os::env_text("APPDATA"),
      .download = [](const std::string& address) { return download_payload(address); },
      .unpack = unpack_archive,
      .choose_source_root = choose_source_root,
      .prepare_install_folder = prepare_install_folder,
      .copy_payload = copy_payload,
      .create_desktop_shortcut = create_desktop_shortcut,
      .launch_program = launch_program,
      .sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
  };
}

status::Status run_install_job(std::shared_ptr<AppHandle> app) {
  static const InstallSteps steps = default_install_steps();
  return run_install_job(std::move(app), steps);
}

}  // namespace nelvo::install
