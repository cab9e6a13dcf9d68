#pragma once
// The `install` command: the install job on the task runtime's blocking pool, its outcome as the
// answer to the page.
#include <memory>

#include "install/app_handle.h"
#include "webview/app.h"

namespace nelvo::main {

// Starts the install task and returns at once, leaving the page's promise open.
void spawn_install_command(webview::Invocation call);

// The install task: runs the job on a blocking thread and answers the page with null, the job's
// error text, or the runtime's report that the job failed or was cancelled.
void install(webview::Invocation call);

// The install pipeline's view of the running application.
std::shared_ptr<install::AppHandle> install_app_handle(webview::Application app);

}  // namespace nelvo::main
