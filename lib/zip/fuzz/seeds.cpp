// nelvo_zip_seeds FOLDER: writes small archives that the peer-made fixtures lack (Zstandard, xz
// and LZMA entries, ZIP64, a stub, extra fields) and bare deflate streams as further seeds for the
// fuzzer.
#include <fstream>
#include <string>

#include "zip/testing/writer.h"

using namespace zip::testing;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  std::string text;
  for (int i = 0; i < 400; ++i) text += "seed line " + std::to_string(i) + "\n";
  const std::string field =
      extra_field(0x7075, "\x01" + le32(crc32_of("u.txt")) + "u\xC3\xA9.txt") +
      extra_field(0x5455, "\x01" + le32(0));

  auto write = [&](const std::string& name, const ArchiveSpec& spec) {
    const std::string bytes = write_zip(spec).bytes;
    std::ofstream(folder + "/" + name, std::ios::binary).write(bytes.data(), bytes.size());
  };
  ArchiveSpec methods;
  methods.entries = {{.name = "z.txt", .data = text, .method = 93},
                     {.name = "x.txt", .data = text, .method = 95},
                     {.name = "l.txt", .data = text, .method = 14},
                     {.name = "u.txt", .data = "unicode", .central_extra = field},
                     {.name = "dir/"}};
  write("seed-methods.zip", methods);
  ArchiveSpec zip64 = methods;
  zip64.zip64 = true;
  zip64.stub = "#!/bin/sh\nexit 0\n";
  for (auto& entry : zip64.entries) entry.zip64 = true;
  write("seed-zip64.zip", zip64);

  // The fuzzer also decodes each input as a bare deflate stream.
  auto write_raw = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary).write(bytes.data(), bytes.size());
  };
  write_raw("seed-deflate.raw", compress(8, text));
  write_raw("seed-deflate-runs.raw", compress(8, std::string(70000, 'r') + text));
  return 0;
}
