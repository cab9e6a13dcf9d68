/*
 * Opens an in-memory ZIP archive and hands out its entries for reading. open() tries end record
 * candidates until one leads to a readable central directory, whose entry list it keeps.
 * open_entry() checks one entry, finds its data behind the local header and pairs it with the
 * decoder kept for its method. read() then pulls compressed bytes through that decoder while it
 * extends the CRC-32. Because the decoder is shared, opening another entry of the same method
 * resets it under the earlier reader.
 */
#include "zip/archive.h"

#include <algorithm>
#include <cstring>

#include "central_directory.h"
#include "crc32.h"
#include "decoder.h"
#include "end_record.h"
#include "errors.h"

namespace zip {
namespace {

constexpr std::size_t kLocalHeaderSize = 30;

}  // namespace

void Input::refill() {
  // At the end of the data count is 0, so begin_ equals end_ and peek() gives an empty span.
  const std::size_t count = std::min(rest_.size(), buffer_.size());
  std::memcpy(buffer_.data(), rest_.data(), count);
  rest_ = rest_.subspan(count);
  begin_ = 0;
  end_ = count;
}

Archive::Archive(std::span<const std::uint8_t> data, std::vector<Entry> entries)
    : data_(data), entries_(std::move(entries)) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

status::Result<Archive> Archive::open(std::span<const std::uint8_t> data) {
  std::size_t search_end = data.size();
  while (true) {
    // Declared inside the loop, so failures met before an abandoned directory no longer affect the
    // final error.
    std::optional<status::Error> remembered;
    std::optional<std::size_t> abandoned;
    EndRecordScan scan(data, search_end);
    while (auto position = scan.next()) {
      CandidateResult candidate = examine_end_record(data, *position);
      if (!candidate.location) {
        // A failure to read a record never replaces an earlier failure; other failures replace
        // whatever is held.
        if (!candidate.failed_reading_record || !remembered) remembered = candidate.failure;
        continue;
      }
      auto entries = read_central_directory(data, *candidate.location);
      if (entries) return Archive(data, std::move(*entries));
      // An unreadable directory: search again, before this candidate, from scratch.
      abandoned = position;
      break;
    }
    if (!abandoned) return remembered ? *remembered : invalid_archive("Could not find EOCD");
    search_end = *abandoned;
  }
}

status::Result<EntryReader> Archive::open_entry(std::size_t index) {
  const Entry& entry = entries_.at(index);
  if (entry.encrypted()) return unsupported_archive("Password required to decrypt file");
  // Subtracting only after the first test keeps a huge 64-bit offset from wrapping around.
  if (entry.local_header > data_.size() || data_.size() - entry.local_header < kLocalHeaderSize) {
    return io_error();
  }
  const auto header = static_cast<std::size_t>(entry.local_header);
  if (!has_signature(data_, header, kLocalHeaderSignature)) {
    return invalid_archive("Invalid local file header");
  }
  // The local header's own lengths count here, since they may differ from the central ones. A
  // 5-byte name without extra fields puts the data at header + 35.
  const std::size_t data_start =
      header + kLocalHeaderSize + read_u16(data_, header + 26) + read_u16(data_, header + 28);
  const DecoderFactory make = find_decoder_factory(entry.method);
  if (make == nullptr) return unsupported_archive("Compression method not supported");
  if (entry.has_aes_field) return wrong_password();

  auto made = std::find_if(decoders_.begin(), decoders_.end(),
                           [&](const auto& pair) { return pair.first == entry.method; });
  if (made == decoders_.end()) {
    auto decoder = make();
    if (!decoder) return std::move(decoder).take_error();
    decoders_.emplace_back(entry.method, std::move(*decoder));
    made = decoders_.end() - 1;
  }
  Decoder& decoder = *made->second;
  if (auto reset = decoder.reset(); !reset) return std::move(reset).take_error();

  // Data missing at the end of the archive simply ends the input early.
  std::span<const std::uint8_t> compressed;
  if (data_start < data_.size()) {
    compressed = data_.subspan(data_start, static_cast<std::size_t>(std::min<std::uint64_t>(
                                               entry.compressed_size, data_.size() - data_start)));
  }
  return EntryReader(entry, decoder, compressed);
}

status::Result<std::size_t> EntryReader::read(std::span<std::uint8_t> out) {
  if (ended_) return std::size_t{0};
  auto count = decoder_->decode(input_, out);
  if (!count) return count;
  if (*count == 0) {
    // ended_ stays false on a mismatch, so a repeated read reports the error again instead of a
    // normal end.
    if (crc_ != entry_->crc32) return status::Error{"Invalid checksum"};
    ended_ = true;
    return count;
  }
  crc_ = crc32_update(crc_, out.data(), *count);
  return count;
}

}  // namespace zip
