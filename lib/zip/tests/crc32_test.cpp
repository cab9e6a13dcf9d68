// The folded CRC-32 gives zlib's value for every length, alignment and starting value.
#include "crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

TEST(Crc32Test, MatchesZlib) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> data(70000);
  for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
  for (std::size_t size = 0; size < 1100; ++size) {
    for (std::size_t offset = 0; offset < 3; ++offset) {
      const std::uint32_t start = size % 2 ? random() : 0;
      ASSERT_EQ(zip::crc32_update(start, data.data() + offset, size),
                crc32_z(start, data.data() + offset, size))
          << "size " << size << ", offset " << offset;
    }
  }
  EXPECT_EQ(zip::crc32_update(0, data.data(), data.size()), crc32_z(0, data.data(), data.size()));
  // The check value of the ZIP application note's polynomial.
  const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(zip::crc32_update(0, digits, sizeof digits), 0xCBF43926u);
}
