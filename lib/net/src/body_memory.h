#pragma once
// Memory for a large body held whole: fresh pages cost the kernel time when first written, which
// for a body of hundreds of MiB is a large share of the download.
#include <vector>

#include "net/stream.h"

namespace net::detail {

// Asks for 2 MiB pages over the reserved room of `buffer` where the system allows it.
void prefer_huge_pages(std::vector<std::uint8_t>& buffer);

// While it lives, the stream spends the time it waits for the server making the reserved room of
// `body` ready ahead of the data, 2 MiB at a time. Only for reservations of 4 MiB or more.
class PrefaultWhileIdle {
 public:
  PrefaultWhileIdle(Stream& stream, const std::vector<std::uint8_t>& body);
  ~PrefaultWhileIdle();
  PrefaultWhileIdle(const PrefaultWhileIdle&) = delete;
  PrefaultWhileIdle& operator=(const PrefaultWhileIdle&) = delete;

 private:
  Stream& stream_;
};

}  // namespace net::detail
