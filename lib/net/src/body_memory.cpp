/*
 * Reserves room for a large body, settling for less when memory is refused, and asks for huge
 * pages under it.
 */
#include "body_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace net::detail {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::uint64_t kSmallestRoom = 64 * 1024;

}  // namespace

void reserve_room(std::vector<std::uint8_t>& buffer, std::uint64_t wanted) {
  // Halves the request after each refusal, and gives up once a size of 64 KiB or less is refused.
  for (std::uint64_t size = wanted; size > buffer.capacity(); size /= 2) {
    try {
      buffer.reserve(std::size_t(size));
      return;
    } catch (const std::bad_alloc&) {
      if (size <= kSmallestRoom) return;
    }
  }
}

void prefer_huge_pages(std::vector<std::uint8_t>& buffer) {
  if (buffer.capacity() < 2 * kHugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  // Start rounded up, end rounded down: only whole huge pages inside the buffer are advised.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + buffer.capacity()) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace net::detail
