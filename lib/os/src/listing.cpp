#include "os/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "os/error.h"

namespace os {
namespace {

EntryType type_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::kDirectory;
  if (S_ISLNK(mode)) return EntryType::kSymlink;
  if (S_ISREG(mode)) return EntryType::kRegular;
  return EntryType::kOther;
}

// Most file systems fill d_type; for the others the entry itself is asked, without following a
// link. An entry that vanished meanwhile counts as a plain file, so copying it reports why.
EntryType type_of(DIR* dir, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR:
      return EntryType::kDirectory;
    case DT_LNK:
      return EntryType::kSymlink;
    case DT_REG:
      return EntryType::kRegular;
    case DT_UNKNOWN:
      break;
    default:
      return EntryType::kOther;
  }
  struct stat st;
  if (::fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryType::kRegular;
  }
  return type_of_mode(st.st_mode);
}

}  // namespace

struct Listing::Stream {
  DIR* dir;
};

void Listing::Closer::operator()(Stream* stream) const {
  if (stream->dir != nullptr) ::closedir(stream->dir);
  delete stream;
}

status::Result<Listing> Listing::open(const Path& folder) {
  // The holder comes first, so the open folder is owned from the moment it exists.
  std::unique_ptr<Stream, Closer> stream(new Stream{::opendir(folder.c_str())});
  if (stream->dir == nullptr) return system_error(errno);
  return Listing(folder, std::move(stream));
}

std::optional<ListingEntry> Listing::next() {
  while (stream_) {
    const dirent* entry = ::readdir(stream_->dir);
    if (entry == nullptr) {
      stream_.reset();  // the end, or a read failure: both end the listing
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    return ListingEntry{join(folder_, name), std::string(name), type_of(stream_->dir, *entry)};
  }
  return std::nullopt;
}

status::Result<std::vector<ListingEntry>> list_directory(const Path& folder) {
  auto listing = Listing::open(folder);
  if (!listing) return std::move(listing).take_error();
  std::vector<ListingEntry> entries;
  while (auto entry = listing->next()) entries.push_back(std::move(*entry));
  return entries;
}

}  // namespace os
