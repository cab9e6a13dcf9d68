// Decodes two gzip bodies through net::GzipDecoder and through zlib's inflate in the same loop:
// 32 KiB reads in, 8 KiB buffers out, as the client's gzip body reader works. Prints the best and
// the median of the rounds.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "net/gzip.h"
#include "payload.h"
#include "testkit/gzip.h"

namespace {

constexpr std::size_t kInPiece = 32 * 1024;
constexpr std::size_t kOutPiece = 8 * 1024;

// The decoded size, or 0 on a failure.
std::size_t through_gzip_decoder(const std::string& body) {
  net::GzipDecoder decoder;
  std::vector<std::uint8_t> out(kOutPiece);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
  std::size_t at = 0, total = 0;
  for (;;) {
    const std::size_t piece = std::min(kInPiece, body.size() - at);
    auto step = decoder.decode({bytes + at, piece}, out);
    if (!step) return 0;
    at += step->consumed;
    total += step->produced;
    if (step->consumed == 0 && step->produced == 0) break;
  }
  return decoder.finish() ? total : 0;
}

std::size_t through_zlib(const std::string& body) {
  z_stream z{};
  inflateInit2(&z, 16 + MAX_WBITS);
  std::vector<std::uint8_t> out(kOutPiece);
  std::size_t at = 0, total = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    const std::size_t piece = std::min(kInPiece, body.size() - at);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
    z.avail_in = uInt(piece);
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      status = inflate(&z, Z_NO_FLUSH);
      total += out.size() - z.avail_out;
    } while (status == Z_OK && z.avail_out == 0);
    at += piece - z.avail_in;
    if (status == Z_BUF_ERROR && piece > 0) status = Z_OK;
  }
  inflateEnd(&z);
  return status == Z_STREAM_END ? total : 0;
}

void measure(const char* name, const std::string& body, int rounds) {
  const std::pair<const char*, std::function<std::size_t(const std::string&)>> decoders[] = {
      {"GzipDecoder (ISA-L)", through_gzip_decoder}, {"zlib inflate", through_zlib}};
  std::printf("%s: %.1f MiB gzip body\n", name, double(body.size()) / (1 << 20));
  double best[2] = {};
  int index = 0;
  for (const auto& [decoder_name, decode] : decoders) {
    std::vector<double> seconds;
    std::size_t size = 0;
    for (int round = 0; round < rounds; ++round) {
      const auto start = std::chrono::steady_clock::now();
      size = decode(body);
      seconds.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (size == 0) {
      std::printf("  %s failed to decode the body\n", decoder_name);
      std::exit(1);
    }
    best[index++] = *std::min_element(seconds.begin(), seconds.end());
    std::printf("  %-20s %.1f MiB out, best %.3f s, median %.3f s\n", decoder_name,
                double(size) / (1 << 20), best[index - 1], bench::median(seconds));
  }
  std::printf("  best time ISA-L / zlib: %.2f\n", best[0] / best[1]);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  // A server compressing code-like binaries, and one compressing an already deflated archive.
  const auto entries = bench::payload_entries("nelvo/");
  measure("stored archive of the mixed payload", testkit::gzip(bench::payload_archive(entries, 0)),
          rounds);
  measure("deflated archive of the mixed payload",
          testkit::gzip(bench::payload_archive(entries, 8)), rounds);
  return 0;
}
