#pragma once
// Reading the central directory that an accepted end record points at.
#include <optional>
#include <vector>

#include "bytes.h"
#include "end_record.h"
#include "zip/archive.h"

namespace zip {

// The entry list, or nothing when any header is unreadable or invalid: the candidate is then
// abandoned (why does not matter, the search goes on before it).
std::optional<std::vector<Entry>> read_central_directory(Bytes data,
                                                         const DirectoryLocation& location);

}  // namespace zip
