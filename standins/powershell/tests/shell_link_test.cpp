#include "shell_link.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(ShellLink, HeaderFollowsTheDocumentedLayout) {
  standin::ShellLink link;
  link.target = "/opt/nelvo/nelvo.exe";
  link.working_directory = "/opt/nelvo";
  link.icon_location = "/opt/nelvo/nelvo.exe";
  link.file_attributes = 0x20;
  link.file_size = 1234;
  auto bytes = standin::encode_shell_link(link);
  ASSERT_TRUE(bytes) << bytes.error();
  const std::vector<std::uint8_t>& b = *bytes;
  ASSERT_GT(b.size(), 0x4Cu);
  EXPECT_EQ(u32_at(b, 0), 0x4Cu);
  const std::uint8_t clsid[] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  EXPECT_EQ(std::memcmp(b.data() + 4, clsid, 16), 0);
  // HasLinkInfo, HasWorkingDir, HasIconLocation, IsUnicode; no ID list, name or arguments.
  EXPECT_EQ(u32_at(b, 0x14), 0x2u | 0x10u | 0x40u | 0x80u);
  EXPECT_EQ(u32_at(b, 0x18), 0x20u);
  EXPECT_EQ(u32_at(b, 0x34), 1234u);
  EXPECT_EQ(u32_at(b, 0x38), 0u);  // icon index
  EXPECT_EQ(u32_at(b, 0x3C), 1u);  // SW_SHOWNORMAL
  // LinkInfo right after the header: the local path in the code page and in UTF-16.
  const size_t info = 0x4C;
  EXPECT_EQ(u32_at(b, info + 4), 0x24u);
  EXPECT_EQ(u32_at(b, info + 8), 1u);  // VolumeIDAndLocalBasePath
  const char* ansi = reinterpret_cast<const char*>(b.data() + info + u32_at(b, info + 16));
  EXPECT_STREQ(ansi, "/opt/nelvo/nelvo.exe");
  EXPECT_EQ(u32_at(b, b.size() - 4), 0u);  // terminal block
}

TEST(ShellLink, DecodesWhatItEncodes) {
  standin::ShellLink link;
  link.target = "/home/o'brien \u2019\U0001F600/nelvo/nelvo.exe";
  link.working_directory = "/home/o'brien \u2019\U0001F600/nelvo";
  link.icon_location = link.target;
  link.description = "Nelvo";
  link.arguments = "--flag";
  link.show_command = 3;
  link.hot_key = 0x0641;
  link.write_time = 133000000000000000;
  auto bytes = standin::encode_shell_link(link);
  ASSERT_TRUE(bytes) << bytes.error();
  const auto decoded = standin::decode_shell_link(*bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->target, link.target);
  EXPECT_EQ(decoded->working_directory, link.working_directory);
  EXPECT_EQ(decoded->icon_location, link.icon_location);
  EXPECT_EQ(decoded->icon_index, 0);
  EXPECT_EQ(decoded->description, "Nelvo");
  EXPECT_EQ(decoded->arguments, "--flag");
  EXPECT_EQ(decoded->show_command, 3u);
  EXPECT_EQ(decoded->hot_key, 0x0641);
  EXPECT_EQ(decoded->write_time, link.write_time);
}

TEST(ShellLink, RefusesWhatIsNoLink) {
  standin::ShellLink link;
  link.target = "/t";
  auto bytes = standin::encode_shell_link(link);
  ASSERT_TRUE(bytes);
  for (size_t size : {size_t{0}, size_t{4}, size_t{0x4C}, bytes->size() - 6}) {
    std::vector<std::uint8_t> cut(bytes->begin(), bytes->begin() + static_cast<long>(size));
    EXPECT_FALSE(standin::decode_shell_link(cut)) << size;
  }
  std::vector<std::uint8_t> wrong_class = *bytes;
  wrong_class[4] ^= 0xFF;
  EXPECT_FALSE(standin::decode_shell_link(wrong_class));
}

TEST(ShellLink, RefusesStringsTooLongForTheFormat) {
  standin::ShellLink link;
  link.working_directory = std::string(70000, 'a');
  EXPECT_FALSE(standin::encode_shell_link(link));
}

}  // namespace
