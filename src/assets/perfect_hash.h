#pragma once
// A read-only map from text keys to values, built at compile time, whose lookup is one hash, one
// table probe and one key comparison: no allocation, no loop over the entries.
//
// Scheme (hash and displace): a key's hash under the table's 64-bit hash key gives a bucket and
// two numbers f1, f2. Every bucket holds one displacement pair (d1, d2), chosen when the table is
// built, that sends each of its keys to the free slot (f1 + d1 * f2 + d2) mod n. The entries are
// stored in slot order, so a lookup compares the key found in its slot and is done.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace nelvo::assets {

template <class Value>
struct MapEntry {
  std::string_view key;
  Value value;
};

struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

namespace perfect_hash_detail {

struct KeyHash {
  std::uint32_t bucket;
  std::uint32_t f1;
  std::uint32_t f2;
};

constexpr std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9u;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// Up to eight bytes of `key` from `at` as one little-endian word.
constexpr std::uint64_t word(std::string_view key, std::size_t at, std::size_t count) {
  if (!std::is_constant_evaluated() && count == 8 && std::endian::native == std::endian::little) {
    std::uint64_t w;
    std::memcpy(&w, key.data() + at, 8);  // one load, where the loop below may stay a loop
    return w;
  }
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < count; ++i) {
    w |= std::uint64_t{static_cast<unsigned char>(key[at + i])} << (8 * i);
  }
  return w;
}

// The key eight bytes at a time (the last word overlapping the one before it), started from the
// hash key (already mixed when the table was built) and the length, finished with one full
// mixing round so that every bit of the state reaches the three outputs.
constexpr KeyHash hash(std::string_view key, std::uint64_t hash_key) {
  constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15u;
  const std::size_t size = key.size();
  std::uint64_t h = hash_key ^ (size * kMultiplier);
  if (size < 8) {
    h = (h ^ word(key, 0, size)) * kMultiplier;
  } else {
    for (std::size_t at = 0; at + 8 < size; at += 8) h = (h ^ word(key, at, 8)) * kMultiplier;
    h = (h ^ word(key, size - 8, 8)) * kMultiplier;
  }
  const std::uint64_t a = mix(h);
  const std::uint64_t b = a * 0xbf58476d1ce4e5b9u;
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
          static_cast<std::uint32_t>(b >> 32)};
}

// The bucket as the high part of bucket * buckets: uniform, and no division.
constexpr std::size_t bucket_of(const KeyHash& h, std::size_t buckets) {
  return static_cast<std::size_t>((std::uint64_t{h.bucket} * buckets) >> 32);
}

// In 32 bits, wrapping, so that the one division is a short one. Tables have fewer than 2^32
// slots.
constexpr std::size_t slot(const KeyHash& h, Displacement d, std::size_t slots) {
  const std::uint32_t x = h.f1 + d.d1 * h.f2 + d.d2;
  return x % static_cast<std::uint32_t>(slots);
}

// About three keys per bucket: small enough a table, and every bucket still finds a pair fast.
constexpr std::size_t bucket_count(std::size_t keys) {
  return (keys + 2) / 3;
}

}  // namespace perfect_hash_detail

// A finished table seen through spans, so that code using it does not depend on its size.
template <class Value>
struct PerfectHashView {
  std::uint64_t hash_key = 0;
  std::span<const Displacement> displacements;
  std::span<const MapEntry<Value>> slots;  // the entries in slot order

  // The value stored under `key` (compared byte for byte), or nullptr.
  constexpr const Value* find(std::string_view key) const {
    if (slots.empty()) return nullptr;
    const auto h = perfect_hash_detail::hash(key, hash_key);
    const Displacement d = displacements[perfect_hash_detail::bucket_of(h, displacements.size())];
    const MapEntry<Value>& entry = slots[perfect_hash_detail::slot(h, d, slots.size())];
    return entry.key == key ? &entry.value : nullptr;
  }
};

template <class Value, std::size_t N>
struct PerfectHashTable {
  std::uint64_t hash_key = 0;
  std::array<Displacement, perfect_hash_detail::bucket_count(N)> displacements{};
  std::array<MapEntry<Value>, N> slots{};

  constexpr PerfectHashView<Value> view() const { return {hash_key, displacements, slots}; }
};

namespace perfect_hash_detail {

// Finds the first pair (d1, d2) that sends every key of `bucket` to a slot not yet taken, and
// takes those slots. False when no pair fits.
template <std::size_t N>
constexpr bool place_bucket(const std::array<KeyHash, N>& hashes, std::size_t bucket,
                            std::size_t buckets, std::array<bool, N>& taken,
                            std::array<std::size_t, N>& slot_of, Displacement& found) {
  for (std::uint32_t d1 = 0; d1 < N; ++d1) {
    for (std::uint32_t d2 = 0; d2 < N; ++d2) {
      // Claim the slots in key order; on a collision give back those claimed.
      std::size_t i = 0;
      for (; i < N; ++i) {
        if (bucket_of(hashes[i], buckets) != bucket) continue;
        slot_of[i] = slot(hashes[i], {d1, d2}, N);
        if (taken[slot_of[i]]) break;
        taken[slot_of[i]] = true;
      }
      if (i == N) {
        found = {d1, d2};
        return true;
      }
      for (std::size_t j = 0; j < i; ++j) {
        if (bucket_of(hashes[j], buckets) == bucket) taken[slot_of[j]] = false;
      }
    }
  }
  return false;
}

// The table over `entries` (N > 0) under `hash_key`, or nothing when some bucket finds no pair.
template <class Value, std::size_t N>
constexpr std::optional<PerfectHashTable<Value, N>> build_with(
    const std::array<MapEntry<Value>, N>& entries, std::uint64_t hash_key) {
  constexpr std::size_t kBuckets = bucket_count(N);
  std::array<KeyHash, N> hashes{};
  std::array<std::size_t, kBuckets> bucket_size{};
  for (std::size_t i = 0; i < N; ++i) {
    hashes[i] = hash(entries[i].key, hash_key);
    ++bucket_size[bucket_of(hashes[i], kBuckets)];
  }
  // Largest buckets first, while most slots are still free.
  std::array<std::size_t, kBuckets> order{};
  for (std::size_t b = 0; b < kBuckets; ++b) {
    std::size_t at = b;
    for (; at > 0 && bucket_size[order[at - 1]] < bucket_size[b]; --at) order[at] = order[at - 1];
    order[at] = b;
  }

  PerfectHashTable<Value, N> table{};
  table.hash_key = hash_key;
  std::array<bool, N> taken{};
  std::array<std::size_t, N> slot_of{};
  for (const std::size_t bucket : order) {
    if (bucket_size[bucket] > 0 &&
        !place_bucket(hashes, bucket, kBuckets, taken, slot_of, table.displacements[bucket])) {
      return std::nullopt;
    }
  }
  for (std::size_t i = 0; i < N; ++i) table.slots[slot_of[i]] = entries[i];
  return table;
}

}  // namespace perfect_hash_detail

// Builds the table over `entries`, trying the hash keys mix(0), mix(1), … until every bucket
// finds a displacement pair. Nothing when two entries share a key (no table can tell them apart)
// or, far beyond any real key set, when no hash key up to the limit works. Meant for constant
// evaluation: `constexpr auto table = make_perfect_hash(entries).value();` fails to compile then.
template <class Value, std::size_t N>
constexpr std::optional<PerfectHashTable<Value, N>> make_perfect_hash(
    const std::array<MapEntry<Value>, N>& entries) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (entries[i].key == entries[j].key) return std::nullopt;
    }
  }
  if constexpr (N == 0) {
    return PerfectHashTable<Value, N>{};
  } else {
    for (std::uint64_t attempt = 0; attempt < 4096; ++attempt) {
      const std::uint64_t hash_key = perfect_hash_detail::mix(attempt);
      if (auto table = perfect_hash_detail::build_with(entries, hash_key)) return table;
    }
    return std::nullopt;
  }
}

}  // namespace nelvo::assets
