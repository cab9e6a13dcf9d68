/*
 * Writes bytes through os::write_file, which takes a path, and os::write_all, which takes an open
 * descriptor, then reads the file back in binary to compare. Failures are provoked with real
 * system conditions, and the whole error text is compared, number included.
 */
#include "os/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/fd.h"
#include "test_support.h"

namespace {

using os_test::TempDir;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WriteFile, ReplacesTheWholeContent) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / "out.bin";
  os_test::write_file(path, "a longer content than what follows");
  // The zero and 0xFF bytes show that the data is neither cut at a NUL nor treated as text.
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w', 0, 0xFF};
  ASSERT_TRUE(os::write_file(path, bytes).ok());
  // The length is explicit because a string built from the bare literal would end at the NUL,
  // after 3 bytes.
  EXPECT_EQ(read_file(path), std::string("new\0\xFF", 5));

  // Empty input still has to truncate: the 5 bytes from before must be gone.
  ASSERT_TRUE(os::write_file(path, {}).ok());
  EXPECT_EQ(read_file(path), "");
}

TEST(WriteFile, ErrorsAreTheSystemsText) {
  TempDir dir;
  const std::vector<std::uint8_t> bytes = {'x'};
  EXPECT_EQ(os::write_file(dir.path() / "absent" / "f", bytes).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(os::write_file(dir.path(), bytes).error(), "Is a directory (os error 21)");
  // /dev/full can be opened, but writing to it fails with ENOSPC, so this error comes from the
  // write and not from the open.
  EXPECT_EQ(os::write_file("/dev/full", bytes).error(), "No space left on device (os error 28)");
}

TEST(WriteAll, WritesEveryByteOfALargeBuffer) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / "big";
  std::vector<std::uint8_t> bytes(3 * 1024 * 1024 + 7);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
  {
    // The inner scope ends the descriptor's life before the file is read back.
    os::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    ASSERT_TRUE(os::write_all(fd.get(), bytes).ok());
  }
  EXPECT_EQ(read_file(path), std::string(bytes.begin(), bytes.end()));
}

TEST(WriteAll, ABadDescriptorIsTheSystemsText) {
  const std::vector<std::uint8_t> bytes = {'x'};
  EXPECT_EQ(os::write_all(-1, bytes).error(), "Bad file descriptor (os error 9)");
}

}  // namespace
