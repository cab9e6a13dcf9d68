#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "res_file.h"

namespace nelvo::resources {
namespace {

constexpr std::uint16_t kIcon = 3, kIconGroup = 14, kVersion = 16, kManifest = 24;
constexpr std::uint16_t kEnglishUs = 1033;
constexpr std::array<std::uint32_t, 6> kIconSizes = {16, 24, 32, 48, 64, 256};

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t be32(std::string_view bytes, std::size_t at) {
  return std::uint32_t(std::uint8_t(bytes[at])) << 24 |
         std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
}

class Resources : public testing::Test {
 protected:
  static void SetUpTestSuite() { file_ = new ResFile(read_res(read_file(NELVO_RESOURCE_RES))); }
  static void TearDownTestSuite() {
    delete file_;
    file_ = nullptr;
  }

  static const ResRecord* find(std::uint16_t type, std::uint16_t name) {
    for (const auto& record : file_->records) {
      if (record.type == type && record.name == name) return &record;
    }
    return nullptr;
  }

  static ResFile* file_;
};
ResFile* Resources::file_ = nullptr;

TEST_F(Resources, FileHoldsExactlyTheFourKindsInEnglishUs) {
  ASSERT_EQ(file_->error, "");
  std::vector<std::pair<std::uint16_t, std::uint16_t>> seen;
  for (const auto& record : file_->records) {
    seen.emplace_back(record.type, record.name);
    EXPECT_EQ(record.language, kEnglishUs) << record.type << "/" << record.name;
  }
  std::sort(seen.begin(), seen.end());
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
      {kIcon, 1}, {kIcon, 2},          {kIcon, 3},    {kIcon, 4},    {kIcon, 5},
      {kIcon, 6}, {kIconGroup, 32512}, {kVersion, 1}, {kManifest, 1}};
  EXPECT_EQ(seen, expected);
}

TEST_F(Resources, EachIconImageIsAnRgbaPngOfItsSize) {
  const std::string_view signature("\x89PNG\r\n\x1a\n", 8);
  for (std::uint16_t id = 1; id <= 6; ++id) {
    SCOPED_TRACE(id);
    const ResRecord* icon = find(kIcon, id);
    ASSERT_NE(icon, nullptr);
    const std::string_view png = icon->data;
    // Signature, then the IHDR chunk: length 13, width, height, bit depth, colour type.
    ASSERT_GE(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), signature);
    EXPECT_EQ(be32(png, 8), 13u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(png, 16), kIconSizes[id - 1]);
    EXPECT_EQ(be32(png, 20), kIconSizes[id - 1]);
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], 6) << "colour type RGBA";
  }
}

TEST_F(Resources, IconGroupListsTheSixImages) {
  const ResRecord* group = find(kIconGroup, 32512);
  ASSERT_NE(group, nullptr);
  const std::string_view data = group->data;
  // GRPICONDIR: reserved, type 1, count; then 14-byte GRPICONDIRENTRY records.
  ASSERT_EQ(data.size(), 6u + 6 * 14);
  EXPECT_EQ(le16(data, 0), 0);
  EXPECT_EQ(le16(data, 2), 1);
  EXPECT_EQ(le16(data, 4), 6);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const std::size_t at = 6 + i * 14;
    const std::uint8_t side = kIconSizes[i] == 256 ? 0 : std::uint8_t(kIconSizes[i]);
    EXPECT_EQ(std::uint8_t(data[at]), side) << "width";
    EXPECT_EQ(std::uint8_t(data[at + 1]), side) << "height";
    EXPECT_EQ(data[at + 2], 0) << "colour count";
    EXPECT_EQ(le16(data, at + 4), 1) << "planes";
    EXPECT_EQ(le16(data, at + 6), 32) << "bit count";
    const std::uint16_t id = le16(data, at + 12);
    EXPECT_EQ(id, i + 1);
    const ResRecord* icon = find(kIcon, id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(le32(data, at + 8), icon->data.size()) << "bytes in resource";
  }
}

TEST_F(Resources, ManifestIsTheFileAsWritten) {
  const ResRecord* manifest = find(kManifest, 1);
  ASSERT_NE(manifest, nullptr);
  const std::string source = read_file(NELVO_RESOURCE_MANIFEST);
  EXPECT_EQ(source.size(), 549u);
  EXPECT_EQ(manifest->data, source);
  EXPECT_EQ(manifest->data.rfind("<?xml", 0), std::string::npos);
  EXPECT_EQ(manifest->data.find('\n'), std::string::npos);
  EXPECT_NE(manifest->data.find(R"(level="requireAdministrator" uiAccess="false")"),
            std::string::npos);
  for (const char* attribute : {R"(type="win32")", R"(name="Microsoft.Windows.Common-Controls")",
                                R"(version="6.0.0.0")", R"(publicKeyToken="6595b64144ccf1df")"}) {
    EXPECT_NE(manifest->data.find(attribute), std::string::npos) << attribute;
  }
}

TEST_F(Resources, VersionBlockNamesTheProduct) {
  const ResRecord* resource = find(kVersion, 1);
  ASSERT_NE(resource, nullptr);
  const auto root = read_version_block(resource->data);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->key, u"VS_VERSION_INFO");

  // VS_FIXEDFILEINFO: thirteen 32-bit fields.
  const std::string_view fixed = root->value;
  ASSERT_EQ(fixed.size(), 52u);
  const std::array<std::uint32_t, 13> expected_fixed = {0xFEEF04BD,      // signature
                                                        0x00010000,      // structure version
                                                        0x00000001, 0,   // file version 0.1.0.0
                                                        0x00000001, 0,   // product version 0.1.0.0
                                                        0x3F,            // flags mask
                                                        0,               // flags
                                                        0x00040004,      // 32-bit Windows NT
                                                        1,               // application
                                                        0,               // subtype
                                                        0,          0};  // date
  for (std::size_t i = 0; i < expected_fixed.size(); ++i) {
    EXPECT_EQ(le32(fixed, i * 4), expected_fixed[i]) << "field " << i;
  }

  ASSERT_EQ(root->children.size(), 2u);
  const VersionBlock& strings = root->children[0];
  EXPECT_EQ(strings.key, u"StringFileInfo");
  ASSERT_EQ(strings.children.size(), 1u);
  const VersionBlock& table = strings.children[0];
  EXPECT_EQ(table.key, u"000004b0");
  const std::vector<std::pair<std::u16string, std::u16string>> expected_strings = {
      {u"CompanyName", u"nelvo"},
      {u"FileDescription", u"nelvo-setup"},
      {u"FileVersion", u"0.1.0"},
      {u"ProductName", u"nelvo-setup"},
      {u"ProductVersion", u"0.1.0"}};
  std::vector<std::pair<std::u16string, std::u16string>> strings_seen;
  for (const auto& entry : table.children) {
    EXPECT_EQ(entry.type, 1) << "text value";
    strings_seen.emplace_back(entry.key, utf16_text(entry.value));
  }
  EXPECT_EQ(strings_seen, expected_strings);

  const VersionBlock& vars = root->children[1];
  EXPECT_EQ(vars.key, u"VarFileInfo");
  ASSERT_EQ(vars.children.size(), 1u);
  EXPECT_EQ(vars.children[0].key, u"Translation");
  EXPECT_EQ(vars.children[0].value, std::string("\x00\x00\xb0\x04", 4));
}

}  // namespace
}  // namespace nelvo::resources
