// Preloaded (LD_PRELOAD) into a program under test, it makes the failures that tests cannot
// cause otherwise. NELVO_FAULT chooses one:
//   big-stack-thread   creating a thread with an explicit 8 MiB stack fails with EAGAIN
//   plain-thread       creating a thread with default attributes (std::thread) fails with EAGAIN
//   gen-context-memory every allocation of operator new on the thread named "gen-context" fails
// The library takes itself out of the environment, so the program's children run unchanged.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

enum class Fault { kNone, kBigStackThread, kPlainThread, kGenContextMemory };

Fault fault = Fault::kNone;

__attribute__((constructor)) void choose_fault() {
  const char* chosen = std::getenv("NELVO_FAULT");
  if (!chosen) return;
  if (std::strcmp(chosen, "big-stack-thread") == 0) fault = Fault::kBigStackThread;
  if (std::strcmp(chosen, "plain-thread") == 0) fault = Fault::kPlainThread;
  if (std::strcmp(chosen, "gen-context-memory") == 0) fault = Fault::kGenContextMemory;
  unsetenv("LD_PRELOAD");
}

bool big_stack(const pthread_attr_t* attributes) {
  std::size_t size = 0;
  return attributes && pthread_attr_getstacksize(attributes, &size) == 0 && size == 8 * 1024 * 1024;
}

bool on_gen_context_thread() {
  char name[16] = {};
  return prctl(PR_GET_NAME, name) == 0 && std::strcmp(name, "gen-context") == 0;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  if ((fault == Fault::kBigStackThread && big_stack(attributes)) ||
      (fault == Fault::kPlainThread && attributes == nullptr)) {
    return EAGAIN;
  }
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  return real(thread, attributes, start, argument);
}

void* operator new(std::size_t size) {
  if (fault == Fault::kGenContextMemory && on_gen_context_thread()) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
