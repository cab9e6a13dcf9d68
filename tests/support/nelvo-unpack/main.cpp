// nelvo-unpack ARCHIVE DIR: unpacks ARCHIVE into DIR as the install job does; prints "ok" or the
// error text. Exit status 0 on success, 1 on failure, 2 on wrong use.
//
// The job holds the downloaded archive in memory; here the file is mapped read-only and its
// pages loaded up front, so that the unpack works on memory as in the job, without a copy that
// the job never makes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <span>

#include "install/unpack.h"
#include "os/error.h"
#include "os/fd.h"

namespace {

// A read-only mapping of a whole file, unmapped when it goes out of scope.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (!bytes_.empty()) munmap(const_cast<std::uint8_t*>(bytes_.data()), bytes_.size());
  }

  status::Status open(const char* path) {
    os::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return os::system_error(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return os::system_error(errno);
    if (st.st_size == 0) return {};
    void* at = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                    MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
    if (at == MAP_FAILED) return os::system_error(errno);
    bytes_ = {static_cast<const std::uint8_t*>(at), static_cast<std::size_t>(st.st_size)};
    return {};
  }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nelvo-unpack ARCHIVE DIR\n");
    return 2;
  }
  MappedFile archive;
  if (auto opened = archive.open(argv[1]); !opened) {
    std::printf("%s: %s\n", argv[1], opened.error().c_str());
    return 1;
  }
  const status::Status unpacked = nelvo::install::unpack_archive(archive.bytes(), argv[2]);
  std::printf("%s\n", unpacked ? "ok" : unpacked.error().c_str());
  return unpacked ? 0 : 1;
}
