#pragma once
// Memory for a large body held whole. Room is reserved up front as address space: a page costs
// memory only once bytes land in it, so an announced size that never arrives costs nothing, and
// a body that fills its room is never moved.
#include <cstdint>
#include <vector>

namespace net::detail {

// Reserves room for `wanted` bytes, or for as much as the system grants (an address-space limit
// may refuse a large reservation; the body then grows step by step). Never throws.
void reserve_room(std::vector<std::uint8_t>& buffer, std::uint64_t wanted);

// Asks for 2 MiB pages over the reserved room of `buffer` where the system allows it: fewer page
// faults while a large body lands, at most one such page committed ahead of the data.
void prefer_huge_pages(std::vector<std::uint8_t>& buffer);

}  // namespace net::detail
