#include "install/launch.h"

#include "os/process.h"

namespace nelvo::install {

status::Status launch_program(const os::Path& program, const os::Path& install_folder) {
  if (auto started = os::start_detached(program, install_folder); !started) {
    return status::prefixed("launch: ", started.error());
  }
  return {};
}

}  // namespace nelvo::install
