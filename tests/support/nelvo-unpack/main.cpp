// nelvo-unpack ARCHIVE DIR: unpacks ARCHIVE into DIR as the install job does; prints "ok" or the
// error text. Exit status 0 on success, 1 on failure, 2 on wrong use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "install/unpack.h"
#include "os/error.h"
#include "os/fd.h"

namespace {

// The whole file in memory, as the download step would hold it.
os::Result<std::vector<std::uint8_t>> read_file(const char* path) {
  os::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd) return os::Error{os::last_error_text()};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return os::Error{os::last_error_text()};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return os::Error{os::last_error_text()};
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nelvo-unpack ARCHIVE DIR\n");
    return 2;
  }
  auto archive = read_file(argv[1]);
  if (!archive) {
    std::printf("%s: %s\n", argv[1], archive.error().c_str());
    return 1;
  }
  const os::Status unpacked = nelvo::install::unpack_archive(*archive, argv[2]);
  std::printf("%s\n", unpacked ? "ok" : unpacked.error().c_str());
  return unpacked ? 0 : 1;
}
