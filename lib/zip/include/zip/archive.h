#pragma once
// ZIP reader over an archive held in memory (PKWARE's application note, ZIP64 included). The
// archive bytes are borrowed, never copied: they must outlive the Archive and its readers.
//
// Error texts (status::Error::text), by kind:
//   "invalid Zip archive: <detail>"      e.g. "Could not find EOCD", "Invalid local file header"
//   "unsupported Zip archive: <detail>"  "Password required to decrypt file",
//                                        "Compression method not supported"
//   "provided password is incorrect"     an entry with the AES extra field
//   "i/o error"                          a record cut short; a decoder that cannot be set up
// and, while reading an entry's data, "Invalid checksum" or the text of its method's decoder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "status/result.h"
#include "zip/input.h"

namespace zip {

// One element of the entry list, from its central directory header.
struct Entry {
  std::string name;  // UTF-8: the Unicode path field, else UTF-8 (flag bit 11) or code page 437
  std::uint16_t flags = 0;
  std::uint16_t method = 0;  // for an AES entry, the method its AES field names
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;  // as recorded; never checked
  std::uint64_t local_header = 0;       // position in the data, base offset included
  bool has_aes_field = false;
  std::optional<std::uint32_t> unix_mode;  // st_mode bits, when recorded by a Unix host

  bool encrypted() const { return (flags & 1) != 0; }
  bool is_folder() const { return !name.empty() && name.back() == '/'; }
};

class Decoder;
class Archive;

// The decoded data of one opened entry. Valid until the next open_entry() of its archive.
class EntryReader {
 public:
  // Up to out.size() decoded bytes (`out` not empty); 0 at the end of the data, once its CRC-32
  // has matched the recorded one (else "Invalid checksum"). Decoder failures give the method's
  // texts.
  status::Result<std::size_t> read(std::span<std::uint8_t> out);

  const Entry& entry() const { return *entry_; }

 private:
  friend class Archive;
  EntryReader(const Entry& entry, Decoder& decoder, std::span<const std::uint8_t> compressed)
      : entry_(&entry), decoder_(&decoder), input_(compressed) {}

  const Entry* entry_;
  Decoder* decoder_;
  Input input_;
  std::uint32_t crc_ = 0;
  bool ended_ = false;
};

class Archive {
 public:
  // Finds the end record, reads the central directory and builds the entry list: one element
  // per distinct name in first-seen order, a later duplicate's data replacing the earlier's.
  static status::Result<Archive> open(std::span<const std::uint8_t> data);

  Archive(Archive&&) noexcept;
  Archive& operator=(Archive&&) noexcept;
  ~Archive();

  const std::vector<Entry>& entries() const { return entries_; }

  // Opens entry `index` for reading. Checks, in this order: encryption, the local header, the
  // method, the AES field. Each method's decoder is made once and reset for every entry.
  status::Result<EntryReader> open_entry(std::size_t index);

 private:
  Archive(std::span<const std::uint8_t> data, std::vector<Entry> entries);

  std::span<const std::uint8_t> data_;
  std::vector<Entry> entries_;
  std::vector<std::pair<std::uint16_t, std::unique_ptr<Decoder>>> decoders_;
};

}  // namespace zip
