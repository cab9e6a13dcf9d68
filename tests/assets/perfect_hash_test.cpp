// The compile-time map: every key finds its own value, anything else finds nothing.
#include <string>
#include <vector>

#include "assets/perfect_hash.h"
#include "gtest/gtest.h"

namespace nelvo::assets {
namespace {

using namespace std::string_view_literals;

constexpr std::array<MapEntry<int>, 5> kSmall = {
    {{"/index.html", 0}, {"/app.js", 1}, {"/style.css", 2}, {"/a", 3}, {"", 4}}};
constexpr auto kSmallTable = make_perfect_hash(kSmall).value();

// Built and searched while compiling.
static_assert(*kSmallTable.view().find("/app.js") == 1);
static_assert(*kSmallTable.view().find("") == 4);
static_assert(kSmallTable.view().find("/App.js") == nullptr);

TEST(PerfectHash, EveryKeyFindsItsValue) {
  const auto map = kSmallTable.view();
  for (const auto& entry : kSmall) {
    const int* value = map.find(entry.key);
    ASSERT_NE(value, nullptr) << entry.key;
    EXPECT_EQ(*value, entry.value) << entry.key;
  }
}

TEST(PerfectHash, NonKeysFindNothing) {
  const auto map = kSmallTable.view();
  for (const std::string_view key :
       {"/index.htm"sv, "/index.html/"sv, "index.html"sv, "/Index.html"sv, "/b"sv, "/"sv, "a"sv,
        "/a\0"sv, "\0"sv, "/app.jsx"sv, "/style.css "sv}) {
    EXPECT_EQ(map.find(key), nullptr) << "'" << key << "'";
  }
}

TEST(PerfectHash, HoldsManyKeys) {
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) names.push_back("/file-" + std::to_string(i) + ".txt");
  std::array<MapEntry<int>, 400> entries{};
  for (int i = 0; i < 400; ++i) entries[i] = {names[i], i};

  const auto table = make_perfect_hash(entries);
  ASSERT_TRUE(table);
  const auto map = table->view();
  EXPECT_EQ(map.displacements.size(), 134u);
  for (int i = 0; i < 400; ++i) {
    const int* value = map.find(names[i]);
    ASSERT_NE(value, nullptr) << names[i];
    EXPECT_EQ(*value, i);
    EXPECT_EQ(map.find("/file-" + std::to_string(i) + ".tx"), nullptr);
  }
}

TEST(PerfectHash, RefusesTwoEntriesUnderOneKey) {
  constexpr std::array<MapEntry<int>, 3> twins = {{{"/a", 1}, {"/b", 2}, {"/a", 3}}};
  EXPECT_FALSE(make_perfect_hash(twins));
}

TEST(PerfectHash, EmptyMapFindsNothing) {
  constexpr auto table = make_perfect_hash(std::array<MapEntry<int>, 0>{}).value();
  EXPECT_EQ(table.view().find(""), nullptr);
  EXPECT_EQ(table.view().find("/index.html"), nullptr);
}

}  // namespace
}  // namespace nelvo::assets
