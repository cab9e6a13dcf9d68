// nelvo setup: builds the application from the compiled-in context and hands the main thread to
// the event loop, which never gives it back.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "context/application_context.h"
#include "main/commands.h"
#include "main/window_state.h"
#include "webview/app.h"
#include "webview/dialog.h"
#include "webview/fatal.h"

namespace {

constexpr size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr char kContextThreadName[] = "gen-context";  // at most 15 characters
// Printed after the configuration thread's own report; 55 bytes with the line break.
constexpr char kContextFailedNotice[] = "the generated application context failed to be created\n";
static_assert(sizeof kContextFailedNotice - 1 == 55);

struct ContextJob {
  nelvo::assets::AssetSet assets;
  std::optional<webview::Context> context;
  bool failed = false;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    job->context = nelvo::context::build_application_context(job->assets);
  } catch (const std::exception& error) {
    // The build gives no error of its own: this is exhausted memory, so nothing is allocated.
    webview::report_failure(error.what());
    job->failed = true;
  }
  return nullptr;
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
webview::Context build_context_on_thread() {
  ContextJob job{.assets = nelvo::assets::embedded_asset_set()};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    webview::fatal("unable to create thread with 8MiB stack: " + webview::os_error_debug(error));
  }
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) {
    std::fputs(kContextFailedNotice, stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

int main() {
  webview::Builder builder;
  (void)builder.plugin(webview::dialog_plugin());  // "dialog" is not a reserved name
  builder.setup(nelvo::main::setup_main_window);
  builder.invoke_handler(nelvo::main::dispatch_command);

  auto app = builder.build(build_context_on_thread());
  if (!app) webview::fatal("error while running nelvo setup: " + app.error());
  app->run();
}
