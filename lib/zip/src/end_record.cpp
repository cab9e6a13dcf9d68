/*
 * Locates a ZIP archive's central directory from the end of the data. EndRecordScan walks backward
 * and yields positions where the end record signature stands; examine_end_record then judges one
 * such position and hands it to the ZIP64 or the plain reading. Both search forward from the
 * recorded offset for the signature that should be there, and the distance between the two becomes
 * base_offset. A refusal is returned as a value, so another candidate can still be tried.
 */
#include "end_record.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "errors.h"

namespace zip {
namespace {

constexpr std::int64_t kWindowSize = 2048;
constexpr std::int64_t kWindowOverlap = 3;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::uint64_t kZip64MinRecordSize = 44;
constexpr std::uint64_t kCentralHeaderSize = 46;

// Clamps to the maximum instead of wrapping, so that huge sizes from the file fail the range
// checks below rather than slip under them.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
             ? std::numeric_limits<std::uint64_t>::max()
             : a * b;
}

// First position p in [from, to) where the signature starts, or nothing.
std::optional<std::size_t> find_forward(Bytes data, std::uint64_t from, std::uint64_t to,
                                        std::uint32_t signature) {
  to = std::min<std::uint64_t>(to, data.size());
  while (from < to) {
    // Jumps to the next byte that could open a signature; a false hit only moves the start one
    // byte past it.
    const void* hit = std::memchr(data.data() + from, 0x50, to - from);
    if (hit == nullptr) return std::nullopt;
    const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data.data());
    if (has_signature(data, at, signature)) return at;
    from = at + 1;
  }
  return std::nullopt;
}

CandidateResult refused(status::Error error) {
  return {std::nullopt, std::move(error), false};
}

CandidateResult plain_archive(Bytes data, std::size_t position) {
  const std::uint16_t disk = read_u16(data, position + 4);
  const std::uint16_t directory_disk = read_u16(data, position + 6);
  const std::uint16_t total_entries = read_u16(data, position + 10);
  const std::uint32_t directory_offset = read_u32(data, position + 16);
  // With no entries there is no header to look for, so the offset and the disk numbers go
  // unchecked and the default location is returned.
  if (total_entries == 0) return {DirectoryLocation{}, std::nullopt, false};
  if (directory_offset >= position) return refused(invalid_archive("Invalid CDFH offset in EOCD"));
  // A stub in front shifts the directory: if the record says 500 and the first header is found at
  // 600, base_offset becomes 100.
  const auto found = find_forward(data, directory_offset, position, kCentralHeaderSignature);
  if (!found) return refused(invalid_archive("No CDFH found"));
  return {DirectoryLocation{directory_offset, *found - directory_offset, total_entries,
                            disk == directory_disk},
          std::nullopt, false};
}

CandidateResult zip64_archive(Bytes data, std::size_t position) {
  const std::size_t locator = position - kLocatorSize;
  const std::uint32_t locator_disk = read_u32(data, locator + 4);
  const std::uint64_t record_offset = read_u64(data, locator + 8);
  const std::uint32_t disk_count = read_u32(data, locator + 16);
  if (record_offset >= locator) return refused(invalid_archive("Invalid EOCD64 Locator CD offset"));
  if (disk_count > 1) return refused(invalid_archive("Multi-disk ZIP files are not supported"));

  // Candidates that fail are skipped, and the search resumes one byte further on. If none passes,
  // the failure of the last one is reported.
  std::optional<status::Error> last_failure;
  std::uint64_t from = record_offset;
  while (auto at = find_forward(data, from, locator, kZip64EndRecordSignature)) {
    from = *at + 1;
    if (data.size() - *at < kZip64EndRecordSize) {
      last_failure = io_error();
      continue;
    }
    const std::uint64_t record_size = read_u64(data, *at + 4);
    if (record_size < kZip64MinRecordSize) {
      last_failure = invalid_archive("Low EOCD64 record size");
      continue;
    }
    const std::uint64_t distance = locator - *at;
    // The record size leaves out the signature and the size field itself, 4 + 8 = 12 bytes. This
    // check also ensures that the plain addition in the exact comparison below cannot wrap.
    if (saturating_add(record_size, 12) > distance) {
      last_failure = invalid_archive("EOCD64 extends beyond EOCD64 locator");
      continue;
    }
    const std::uint32_t disk = read_u32(data, *at + 16);
    const std::uint32_t directory_disk = read_u32(data, *at + 20);
    const std::uint64_t entry_count = read_u64(data, *at + 32);
    const std::uint64_t directory_offset = read_u64(data, *at + 48);
    if (directory_disk != locator_disk) {
      last_failure = invalid_archive("Invalid EOCD64: inconsistency with Locator data");
      continue;
    }
    // The record must end exactly where the locator begins: with a size of 44 it has to start 56
    // bytes before it.
    if (record_size + 12 != distance) {
      last_failure = invalid_archive("Invalid EOCD64: inconsistent length");
      continue;
    }
    // The directory must fit in front of the record, at 46 bytes or more per entry: 10 entries
    // from offset 1000 need the record at 1460 or later.
    if (saturating_add(saturating_mul(entry_count, kCentralHeaderSize), directory_offset) > *at) {
      last_failure = invalid_archive("Invalid EOCD64: inconsistent number of files");
      continue;
    }
    return {DirectoryLocation{directory_offset, *at - record_offset, entry_count,
                              disk == directory_disk},
            std::nullopt, false};
  }
  return refused(last_failure ? std::move(*last_failure)
                              : invalid_archive("Could not find EOCD64"));
}

}  // namespace

// Expects end to be at most data.size(). The last possible start of a 4-byte signature is end - 4;
// when end is below 4 that is negative, and next() finds nothing. Signed positions allow for this.
EndRecordScan::EndRecordScan(Bytes data, std::size_t end)
    : data_(data),
      window_start_(std::max<std::int64_t>(0, static_cast<std::int64_t>(end) - kWindowSize)),
      window_end_(static_cast<std::int64_t>(end)),
      next_(window_end_ - 4) {}

std::optional<std::size_t> EndRecordScan::next() {
  while (true) {
    for (; next_ >= window_start_; --next_) {
      const auto at = static_cast<std::size_t>(next_);
      if (data_[at] == 0x50 && has_signature(data_, at, kEndRecordSignature)) {
        // Steps below the hit before returning, so that the next call does not yield it again.
        --next_;
        return at;
      }
    }
    if (window_start_ == 0) return std::nullopt;
    // From end 5000 the first window tests 4996 down to 2952; the next one ends at 2955 and starts
    // testing at 2951, so no position is skipped or tested twice.
    window_end_ = window_start_ + kWindowOverlap;
    window_start_ = std::max<std::int64_t>(0, window_end_ - kWindowSize);
    next_ = window_end_ - 4;
  }
}

CandidateResult examine_end_record(Bytes data, std::size_t position) {
  // Expects position to be at most data.size(), or the unsigned subtraction wraps.
  if (data.size() - position < kEndRecordSize) return {std::nullopt, io_error(), true};
  const std::uint16_t comment_length = read_u16(data, position + 20);
  // Only a comment that is too long is refused; extra bytes after it are accepted.
  if (data.size() - position - kEndRecordSize < comment_length) {
    return {std::nullopt, invalid_archive("EOCD comment exceeds file boundary"), true};
  }
  const bool zip64_marked =
      read_u16(data, position + 10) == 0xFFFF || read_u32(data, position + 16) == 0xFFFFFFFF;
  // The marker values alone do not decide: without a locator directly in front, a record with
  // 65,535 entries is read as a plain one. The position test comes first because the subtraction
  // would otherwise wrap.
  if (zip64_marked && position >= kLocatorSize &&
      has_signature(data, position - kLocatorSize, kZip64LocatorSignature)) {
    return zip64_archive(data, position);
  }
  return plain_archive(data, position);
}

}  // namespace zip
