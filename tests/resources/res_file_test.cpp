#include "res_file.h"

#include <gtest/gtest.h>

#include <string>

namespace nelvo::resources {
namespace {

void put16(std::string& out, std::uint16_t value) {
  out += char(value & 0xFF);
  out += char(value >> 8);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, std::uint16_t(value & 0xFFFF));
  put16(out, std::uint16_t(value >> 16));
}

// One record with ordinal type and name, its data padded to 4 bytes.
std::string record(std::uint16_t type, std::uint16_t name, std::string_view data,
                   std::uint16_t language = 1033) {
  std::string out;
  put32(out, std::uint32_t(data.size()));
  put32(out, 32);
  put16(out, 0xFFFF);
  put16(out, type);
  put16(out, 0xFFFF);
  put16(out, name);
  put32(out, 0);       // data version
  put16(out, 0x1030);  // memory flags
  put16(out, language);
  put32(out, 0);  // version
  put32(out, 0);  // characteristics
  out += data;
  out.resize((out.size() + 3) & ~std::size_t{3}, '\0');
  return out;
}

TEST(ResFile, ReadsRecordsAfterTheEmptyOne) {
  const ResFile file = read_res(record(0, 0, "") + record(24, 1, "abcde") + record(3, 7, "xy", 9));
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.records.size(), 2u);
  EXPECT_EQ(file.records[0].type, 24);
  EXPECT_EQ(file.records[0].name, 1);
  EXPECT_EQ(file.records[0].data, "abcde");
  EXPECT_EQ(file.records[0].language, 1033);
  EXPECT_EQ(file.records[0].memory_flags, 0x1030);
  EXPECT_EQ(file.records[1].data, "xy");
  EXPECT_EQ(file.records[1].language, 9);
}

TEST(ResFile, RejectsMalformedFiles) {
  const std::string empty_record = record(0, 0, "");
  std::string named_type = record(24, 1, "a");
  named_type[8] = 'M';  // a type given as a string, not an ordinal
  const std::string long_data = record(24, 1, "abcd");
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"nothing", "", "empty file"},
      {"cut header", empty_record + record(24, 1, "a").substr(0, 20), "truncated header"},
      {"cut data", empty_record + long_data.substr(0, long_data.size() - 2), "truncated data"},
      {"no empty record first", record(24, 1, "a"), "no leading empty record"},
      {"named type", empty_record + named_type, "header without ordinal type and name"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_res(c.bytes).error, c.error) << c.what;
  }
}

}  // namespace
}  // namespace nelvo::resources
