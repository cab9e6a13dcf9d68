#include "body_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace net::detail {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t kPage = 4096;

}  // namespace

void prefer_huge_pages(std::vector<std::uint8_t>& buffer) {
  if (buffer.capacity() < 2 * kHugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + buffer.capacity()) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

PrefaultWhileIdle::PrefaultWhileIdle(Stream& stream, const std::vector<std::uint8_t>& body)
    : stream_(stream) {
  if (body.capacity() < 2 * kHugePage) return;
  stream_.set_idle_work([&body, ready = std::uintptr_t{0}]() mutable {
    // Offsets, not addresses: the body may have moved since the last step.
    const auto base = reinterpret_cast<std::uintptr_t>(body.data());
    const std::uintptr_t end = base + body.capacity();
    const std::uintptr_t from = std::max(base + ready, base + body.size()) & ~(kPage - 1);
    if (from >= end) return false;
    const std::uintptr_t to = std::min(end, (from + kHugePage) & ~(kHugePage - 1));
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) return false;
    ready = to - base;
    return true;
  });
}

PrefaultWhileIdle::~PrefaultWhileIdle() {
  stream_.set_idle_work(nullptr);
}

}  // namespace net::detail
