// nelvo-job ADDRESS [--extra-root PEM] [--no-closing-pause]: runs the whole install job with the
// production steps, downloading from ADDRESS, and prints each progress event as it is emitted
// and then the result, one JSON line each:
//   {"event":"progress","payload":{"pct":2,"stage":"fetch"}}
//   {"result":"ok"}  or  {"result":"error","text":"download: …"}
// Exit code 0 on success, 1 on failure, 2 on a usage error. --extra-root trusts the
// certificates of a PEM file besides the built-in roots. --no-closing-pause skips the 600 ms
// pause before the close request, so that benchmarks can time the work alone.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "install/download.h"
#include "install/job.h"
#include "support/recording_app.h"

namespace {

using nlohmann::json;

void print_line(const json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);  // the started program shares this stream
}

// Prints each event the moment the job emits it.
class PrintingApp : public support::RecordingApp {
 public:
  status::Status emit(std::string_view name, std::string_view payload) override {
    json parsed = json::parse(payload, nullptr, false);
    if (parsed.is_discarded()) parsed = std::string(payload);
    print_line({{"event", name}, {"payload", parsed}});
    return RecordingApp::emit(name, payload);
  }
};

int usage() {
  std::fprintf(stderr, "usage: nelvo-job ADDRESS [--extra-root PEM] [--no-closing-pause]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  auto steps = nelvo::install::default_install_steps();
  steps.payload_address = argv[1];
  net::ClientOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--extra-root" && i + 1 < argc) {
      std::ifstream file(argv[++i], std::ios::binary);
      if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 2;
      }
      options.extra_root_pem.assign(std::istreambuf_iterator<char>(file), {});
    } else if (arg == "--no-closing-pause") {
      steps.sleep = [](std::chrono::milliseconds) {};
    } else {
      return usage();
    }
  }
  steps.download = [&options](const std::string& address) {
    return nelvo::install::download_payload(address, options);
  };

  const auto result = nelvo::install::run_install_job(std::make_shared<PrintingApp>(), steps);
  if (!result) {
    print_line({{"result", "error"}, {"text", result.error()}});
    return 1;
  }
  print_line({{"result", "ok"}});
  return 0;
}
