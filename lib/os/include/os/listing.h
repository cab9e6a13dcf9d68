#pragma once
// Folder listing: the entries of one folder in the order the system gives them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/path.h"
#include "status/result.h"

namespace os {

// The entry's own type as the listing reports it; a symbolic link is never followed.
enum class EntryType { kDirectory, kSymlink, kRegular, kOther };

struct ListingEntry {
  Path path;         // the folder + the name
  std::string name;  // the name's bytes exactly as the system gives them
  EntryType type;
};

// An open listing. "." and ".." are left out. A failure while reading ends the listing
// silently: the entries read before it are all the caller sees.
class Listing {
 public:
  // Opens `folder`; the error is the system's text, e.g. "Not a directory (os error 20)".
  static status::Result<Listing> open(const Path& folder);

  // The next entry, or nothing at the end (or after a read failure).
  std::optional<ListingEntry> next();

 private:
  // The system's open folder, kept in the platform's source file.
  struct Stream;
  struct Closer {
    void operator()(Stream* stream) const;
  };
  Listing(Path folder, std::unique_ptr<Stream, Closer> stream)
      : folder_(std::move(folder)), stream_(std::move(stream)) {}

  Path folder_;
  std::unique_ptr<Stream, Closer> stream_;
};

// Every entry of `folder` at once, with the same rules as Listing.
status::Result<std::vector<ListingEntry>> list_directory(const Path& folder);

}  // namespace os
