#include "main/install_command.h"

#include "install/job.h"
#include "main/commands.h"
#include "webview/tasks.h"

namespace nelvo::main {
namespace {

class FrameworkAppHandle : public install::AppHandle {
 public:
  explicit FrameworkAppHandle(webview::Application app) : app_(std::move(app)) {}

  status::Status emit(std::string_view name, std::string_view payload) override {
    return app_.emit(name, payload);
  }
  status::Status close_window(std::string_view label) override {
    if (auto window = app_.webview_window(label)) return window->close();
    return {};
  }
  void exit(int code) override { app_.exit(code); }

 private:
  webview::Application app_;
};

}  // namespace

std::shared_ptr<install::AppHandle> install_app_handle(webview::Application app) {
  return std::make_shared<FrameworkAppHandle>(std::move(app));
}

void spawn_install_command(webview::Invocation call) {
  // The task runs detached; its handle is dropped here.
  (void)webview::tasks::spawn([call = std::move(call)]() mutable { install(std::move(call)); });
}

void install(webview::Invocation call) {
  auto app = install_app_handle(call.app());
  auto job = webview::tasks::spawn_blocking(
      [app = std::move(app)]() mutable { return install::run_install_job(std::move(app)); });
  // Wait for the job without holding this worker: the answer goes out when the job ends.
  job.on_done([call = std::move(call)](status::Result<status::Status> outcome) {
    if (!outcome) {
      call.reject(outcome.error());
    } else if (!*outcome) {
      call.reject(outcome->error());
    } else {
      call.resolve("null");
    }
  });
}

}  // namespace nelvo::main
