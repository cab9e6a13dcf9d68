#include "main/fatal.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace nelvo::shell {

void fatal(std::string_view message, std::source_location where) {
  char name[32] = "<unnamed>";
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::fprintf(stderr, "thread '%s' failed at %s:%u:\n%.*s\n", name, where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<int>(message.size()),
               message.data());
  std::fflush(stderr);
  std::exit(101);
}

}  // namespace nelvo::shell
