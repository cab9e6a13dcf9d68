#pragma once
// The search for the end of central directory record and the examination of each candidate.
#include <cstdint>
#include <optional>

#include "bytes.h"
#include "status/result.h"

namespace zip {

// Where an accepted end record says the central directory is.
struct DirectoryLocation {
  std::uint64_t recorded_offset = 0;  // as the end record gives it
  std::uint64_t base_offset = 0;      // added to every recorded offset (a stub in front)
  std::uint64_t entry_count = 0;
  bool disks_match = true;  // the end record's disk numbers agree
};

// Positions of the end record signature in data[0, end), nearest the end first, found in
// 2,048-byte windows that overlap by 3 bytes so that no signature is split.
class EndRecordScan {
 public:
  EndRecordScan(Bytes data, std::size_t end);
  std::optional<std::size_t> next();

 private:
  Bytes data_;
  std::int64_t window_start_;
  std::int64_t window_end_;
  std::int64_t next_;  // highest position still to test in the window
};

// The examination of one candidate: the directory it points at, or why it was refused.
struct CandidateResult {
  std::optional<DirectoryLocation> location;
  std::optional<status::Error> failure;
  // A failure while reading the record itself (cut short, comment past the end), which is
  // remembered only when no other failure is.
  bool failed_reading_record = false;
};

CandidateResult examine_end_record(Bytes data, std::size_t position);

}  // namespace zip
