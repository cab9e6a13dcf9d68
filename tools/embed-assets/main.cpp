// nelvo-embed-assets OUTPUT ROOT [KEY=FILE ...]
//
// Writes OUTPUT, the C++ source of the asset set: every file under ROOT keyed by its path below
// ROOT ("/index.html"), plus each FILE under its KEY ("/fonts/a.woff2"), all Brotli-compressed,
// with the script hash of "/app.js". OUTPUT is replaced only once it is complete.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "encode.h"
#include "inputs.h"
#include "os/error.h"
#include "os/file.h"
#include "source.h"

namespace {

// Compared with whole keys; if no input has this one, the asset set is generated without a script
// hash.
constexpr std::string_view kHashedScript = "/app.js";

// Needs argc of at least 3, which main has checked. Tree files and KEY=FILE pairs go into one
// list, so a pair that repeats a tree file's key is an error, not an override.
status::Result<std::vector<embed::InputFile>> read_inputs(int argc, char** argv) {
  auto files = embed::read_tree(argv[2]);
  if (!files) return files;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The first "=" splits, so the file name may contain more: "/a.js=x=1.js" reads "x=1.js" under
    // "/a.js".
    const std::size_t equals = arg.find('=');
    if (equals == std::string_view::npos || arg.substr(0, 1) != "/") {
      return status::Error{"expected KEY=FILE with a key starting with \"/\": " + std::string(arg)};
    }
    auto file = embed::read_input(std::string(arg.substr(0, equals)), arg.substr(equals + 1));
    if (!file) return std::move(file).take_error();
    files->push_back(std::move(*file));
  }
  return embed::sort_by_key(std::move(*files));
}

status::Status write_file(const os::Path& path, std::string_view text) {
  // The partial file lies beside the target, so the rename stays within one folder and replaces
  // the old output in one step.
  const os::Path partial = path.string() + ".partial";
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (auto written = os::write_file(partial, bytes); !written) {
    std::error_code ignored;
    // A failure to remove is dropped, so that the write error is the one reported.
    std::filesystem::remove(partial, ignored);
    return status::prefixed(partial.string() + ": ", std::move(written).take_error());
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) return status::prefixed(path.string() + ": ", os::system_error(error.value()));
  return {};
}

status::Status run(int argc, char** argv) {
  auto files = read_inputs(argc, argv);
  if (!files) return std::move(files).take_error();

  std::vector<embed::StoredAsset> assets;
  std::optional<std::string> script_hash;
  // The files come sorted by key, so the assets are stored in that order too.
  for (const embed::InputFile& file : *files) {
    auto stored = embed::brotli_compress(file.bytes);
    if (!stored) return status::prefixed(file.path.string() + ": ", stored.error());
    assets.push_back({file.key, std::move(*stored)});
    // Hashes the plain bytes, since a browser checks the script after decompression.
    if (file.key == kHashedScript) script_hash = embed::script_hash(file.bytes);
  }
  // Reached only when every file has been compressed; an earlier error leaves the existing OUTPUT
  // untouched.
  return write_file(argv[1], embed::asset_set_source(assets, script_hash));
}

}  // namespace

// Exit status 2 means wrong use, 1 a failed run and 0 success.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: nelvo-embed-assets OUTPUT ROOT [KEY=FILE ...]\n");
    return 2;
  }
  const status::Status status = run(argc, argv);
  if (!status) {
    std::fprintf(stderr, "nelvo-embed-assets: %s\n", status.error().c_str());
    return 1;
  }
  return 0;
}
