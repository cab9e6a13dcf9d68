/*
 * Writes an archive with one entry each for methods 8 (Deflate), 93 (Zstandard) and 95 (XZ), opens
 * it, and reads every entry through a 100-byte buffer until a read returns zero, comparing the
 * result with the data put in.
 */
#include <gtest/gtest.h>
#include "zip/archive.h"
#include "zip/testing/writer.h"
TEST(Smoke, Opens) {
  using namespace zip::testing;
  ArchiveSpec spec;
  spec.entries = {{.name = "a.txt", .data = "hello", .method = 8}, {.name = "b", .data = "zz", .method = 93}, {.name = "c", .data = "xx", .method = 95}};
  auto w = write_zip(spec);
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(w.bytes.data()), w.bytes.size());
  auto a = zip::Archive::open(bytes);
  ASSERT_TRUE(a) << a.error();
  ASSERT_EQ(a->entries().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
  auto r = a->open_entry(i);
  ASSERT_TRUE(r) << r.error();
  std::uint8_t buf[100];
  std::string out;
  while (true) { auto n = r->read(buf); ASSERT_TRUE(n) << n.error(); if (*n == 0) break; out.append((char*)buf, *n); }
  EXPECT_EQ(out, spec.entries[i].data);
  }
}
