#include "main/fatal.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace nelvo::shell {

void fatal(std::string_view message, const char* file, unsigned line) {
  char name[32] = "<unnamed>";
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::fprintf(stderr, "thread '%s' failed at %s:%u:\n%.*s\n", name, file, line,
               static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::exit(101);
}

}  // namespace nelvo::shell
