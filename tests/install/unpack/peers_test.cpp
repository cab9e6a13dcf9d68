// Archives made by Info-ZIP zip, 7z and Python's zipfile unpack to the same files, bytes and
// execute bits as unzip or 7z x give; the encrypted ones are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "testkit/temp_dir.h"
#include "unpack_support.h"

namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

struct PeerCase {
  const char* fixture;
  const char* peer;  // the command that unpacks "$0" into "$1"
};

const char* const kUnzip = "unzip -qq -o \"$0\" -d \"$1\"";
const char* const k7z = "7z x -y -bd -o\"$1\" \"$0\" > /dev/null";

std::string fixture(const char* name) {
  return std::string(NELVO_FIXTURES) + "/" + name;
}

// Runs `command` with the archive and the folder as $0 and $1 of a shell.
int run_peer(const char* command, const std::string& archive, const fs::path& folder) {
  const std::string line =
      "sh -c '" + std::string(command) + "' '" + archive + "' '" + folder.string() + "'";
  return std::system(line.c_str());
}

std::map<std::string, mode_t> execute_bits(const fs::path& root) {
  std::map<std::string, mode_t> out;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    struct stat st;
    if (stat(item.path().c_str(), &st) == 0) {
      out[fs::relative(item.path(), root).string()] = st.st_mode & 0111;
    }
  }
  return out;
}

class PeerTest : public testing::TestWithParam<PeerCase> {};

TEST_P(PeerTest, SameTreeAsThePeer) {
  TempDir ours, theirs;
  const std::string archive = fixture(GetParam().fixture);
  ASSERT_EQ(unpack_test::unpack(unpack_test::read_file(archive), ours.path()), "ok");
  ASSERT_EQ(run_peer(GetParam().peer, archive, theirs.path()), 0) << GetParam().peer;
  const auto expected = unpack_test::tree(theirs.path());
  ASSERT_GE(expected.size(), 8u);
  EXPECT_EQ(unpack_test::tree(ours.path()), expected);
  EXPECT_EQ(execute_bits(ours.path()), execute_bits(theirs.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PeerTest,
    testing::Values(PeerCase{"infozip-stored.zip", kUnzip}, PeerCase{"infozip-deflate.zip", kUnzip},
                    PeerCase{"infozip-bzip2.zip", kUnzip}, PeerCase{"7z-deflate64.zip", k7z},
                    PeerCase{"7z-bzip2.zip", k7z}, PeerCase{"7z-lzma.zip", k7z},
                    PeerCase{"zipfile-stored.zip", kUnzip}, PeerCase{"zipfile-deflate.zip", kUnzip},
                    PeerCase{"zipfile-bzip2.zip", kUnzip}, PeerCase{"zipfile-lzma.zip", k7z}),
    [](const auto& test) {
      std::string name = test.param.fixture;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(PeerTest, EncryptedArchivesAreRefused) {
  for (const char* name : {"infozip-encrypted.zip", "7z-aes.zip"}) {
    TempDir ours;
    EXPECT_EQ(unpack_test::unpack(unpack_test::read_file(fixture(name)), ours.path()),
              "zip: unsupported Zip archive: Password required to decrypt file")
        << name;
  }
}

}  // namespace
