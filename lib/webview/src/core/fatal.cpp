#include "webview/fatal.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace webview {

void report_failure(std::string_view message, const char* file, unsigned line) {
  // The main thread's own name is the program's; it is reported as the main thread.
  char name[32] = "main";
  if (gettid() != getpid()) pthread_getname_np(pthread_self(), name, sizeof name);
  std::fprintf(stderr, "thread '%s' failed at %s:%u:\n%.*s\n", name, file, line,
               static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

void fatal(std::string_view message, const char* file, unsigned line) {
  report_failure(message, file, line);
  std::fflush(stdout);
  std::exit(101);
}

std::string os_error_debug(int code) {
  return "Os { code: " + std::to_string(code) + ", message: \"" + std::strerror(code) + "\" }";
}

}  // namespace webview
