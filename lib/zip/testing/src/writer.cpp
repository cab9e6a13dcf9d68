/*
 * Builds ZIP archives in memory as byte strings, with little-endian helpers and one-shot
 * compressors feeding write_zip. For each entry, write_zip appends a local header and the data to
 * the output while it collects the matching central directory record in a second string. The
 * directory, the optional ZIP64 records and the end record follow. Overrides in the specs are
 * written as given, without checks, so a test can make an archive that contradicts itself. Library
 * failures surface as exceptions.
 */
#include "zip/testing/writer.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace zip::testing {

std::string le16(std::uint16_t value) {
  // The braces pick the initializer-list constructor, so the result has two characters even when
  // one is zero. 0x0914 becomes the bytes 14 09.
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
std::string le32(std::uint32_t value) {
  return le16(static_cast<std::uint16_t>(value)) + le16(static_cast<std::uint16_t>(value >> 16));
}
std::string le64(std::uint64_t value) {
  return le32(static_cast<std::uint32_t>(value)) + le32(static_cast<std::uint32_t>(value >> 32));
}

std::string extra_field(std::uint16_t id, std::string_view body) {
  // The body can be at most 65,535 bytes long for the recorded 16-bit length to match it.
  return le16(id) + le16(static_cast<std::uint16_t>(body.size())) + std::string(body);
}

std::uint32_t crc32_of(std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

namespace {

std::string deflate_raw(std::string_view data) {
  z_stream stream{};
  // Negative window bits make zlib write bare deflate data, without its own header and Adler-32
  // trailer, as a ZIP entry needs.
  if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The bound covers the worst case for these settings, so one Z_FINISH call can end the stream.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  // Freed before the status check, so the throw leaks nothing; total_out stays readable because it
  // lives in the local struct.
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  return out;
}

std::string zstd_frame(std::string_view data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress");
  out.resize(size);
  return out;
}

std::string xz_stream(std::string_view data) {
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(
          6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
          data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()) != LZMA_OK) {
    throw std::runtime_error("lzma_easy_buffer_encode");
  }
  out.resize(size);
  return out;
}

std::string bzip2_stream(std::string_view data) {
  // The room bzip2 asks for: the input plus 1% plus 600 bytes, so 3,630 for 3,000. The call takes
  // size as the capacity and leaves the compressed length in it.
  unsigned size = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
  std::string out(size, '\0');
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                               static_cast<unsigned>(data.size()), 9, 0, 0) != BZ_OK) {
    throw std::runtime_error("BZ2_bzBuffToBuffCompress");
  }
  out.resize(size);
  return out;
}

// The ZIP form of LZMA: version 2-byte, properties length 2-byte, 5 properties bytes, then raw
// LZMA1 data with its end marker.
std::string lzma_entry(std::string_view data) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  // The chain holds a pointer to options, which must outlive both encoder calls; LZMA_VLI_UNKNOWN
  // ends the chain.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::uint8_t properties[5];
  if (lzma_properties_encode(filters, properties) != LZMA_OK) {
    throw std::runtime_error("lzma_properties_encode");
  }
  // If this room is too small, the encoder returns an error and the function throws; it does not
  // write past the end.
  std::string out(data.size() + data.size() / 2 + 1024, '\0');
  std::size_t size = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                             data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size,
                             out.size()) != LZMA_OK) {
    throw std::runtime_error("lzma_raw_buffer_encode");
  }
  out.resize(size);
  // Version and length take four bytes, so the properties start at offset 4 and the LZMA data at
  // offset 9.
  return le16(0x0914) + le16(5) + std::string(reinterpret_cast<char*>(properties), 5) + out;
}

}  // namespace

std::string compress(std::uint16_t method, std::string_view data) {
  switch (method) {
    case 0:
      return std::string(data);
    case 8:
      return deflate_raw(data);
    case 12:
      return bzip2_stream(data);
    case 14:
      return lzma_entry(data);
    case 93:
      return zstd_frame(data);
    case 95:
      return xz_stream(data);
    default:
      // Methods such as 9 and 99 end up here, so their entries must supply EntrySpec::compressed,
      // which keeps write_zip from calling this function.
      throw std::invalid_argument("method the test writer cannot compress");
  }
}

Written write_zip(const ArchiveSpec& spec) {
  Written out;
  std::string& bytes = out.bytes;
  bytes = spec.stub;
  std::string directory;
  for (const EntrySpec& entry : spec.entries) {
    const std::string compressed =
        entry.compressed ? *entry.compressed : compress(entry.method, entry.data);
    const std::uint32_t crc = entry.crc ? *entry.crc : crc32_of(entry.data);
    // Offsets are recorded relative to the archive's start, after the stub.
    const std::size_t offset = bytes.size() - spec.stub.size();
    // Absolute, stub included, unlike the recorded offset: with a 10-byte stub the first entry has
    // 10 here and offset 0.
    out.local_headers.push_back(bytes.size());

    const std::uint32_t small_compressed =
        entry.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(compressed.size());
    const std::uint32_t small_size =
        entry.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(entry.data.size());
    const std::uint32_t small_offset =
        entry.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset);
    const std::uint16_t version = entry.zip64 ? 45 : 20;

    bytes += le32(0x04034b50) + le16(version) + le16(entry.flags) + le16(entry.method) + le16(0) +
             le16(0x21) + le32(crc) + le32(small_compressed) + le32(small_size) +
             le16(static_cast<std::uint16_t>(entry.name.size())) +
             le16(static_cast<std::uint16_t>(entry.local_extra.size())) + entry.name +
             entry.local_extra + compressed;

    std::string extra;
    if (entry.zip64) {
      // The format fixes this order, uncompressed size first, whereas the 32-bit fields put the
      // compressed size first.
      extra = extra_field(0x0001, le64(entry.data.size()) + le64(compressed.size()) + le64(offset));
    }
    extra += entry.central_extra;
    // Host 3 in the upper byte marks the attributes as Unix, and the mode goes into their upper
    // half: 0100755 becomes 0x81ED0000.
    const std::uint16_t made_by = entry.unix_mode ? (3 << 8 | version) : version;
    const std::uint32_t external = entry.unix_mode ? *entry.unix_mode << 16 : 0;
    directory += le32(0x02014b50) + le16(made_by) + le16(version) + le16(entry.flags) +
                 le16(entry.method) + le16(0) + le16(0x21) + le32(crc) + le32(small_compressed) +
                 le32(small_size) + le16(static_cast<std::uint16_t>(entry.name.size())) +
                 le16(static_cast<std::uint16_t>(extra.size())) + le16(0) + le16(0) + le16(0) +
                 le32(external) + le32(small_offset) + entry.name + extra;
  }
  out.directory = bytes.size();
  const std::size_t directory_offset = out.directory - spec.stub.size();
  bytes += directory;

  const std::uint64_t count = spec.entries.size();
  if (spec.zip64) {
    out.zip64_end = bytes.size();
    // 44 counts the bytes after the length field itself: 2 + 2 + 4 + 4 + 4 * 8.
    bytes += le32(0x06064b50) + le64(44) + le16(45) + le16(45) + le32(0) + le32(0) + le64(count) +
             le64(count) + le64(directory.size()) + le64(directory_offset);
    out.locator = bytes.size();
    bytes += le32(0x07064b50) + le32(0) + le64(out.zip64_end - spec.stub.size()) + le32(1);
  }
  out.end = bytes.size();
  const std::uint16_t small_count = spec.zip64 ? 0xFFFF : static_cast<std::uint16_t>(count);
  const std::uint32_t small_directory_offset =
      spec.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory_offset);
  bytes += le32(0x06054b50) + le16(0) + le16(0) + le16(small_count) + le16(small_count) +
           le32(static_cast<std::uint32_t>(directory.size())) + le32(small_directory_offset) +
           le16(static_cast<std::uint16_t>(spec.comment.size())) + spec.comment;
  return out;
}

}  // namespace zip::testing
