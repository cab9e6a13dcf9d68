// The response head, then the body as its framing and coding say, read to its end: the outcome
// (status, fields, body digest or the first error) must not depend on how the bytes arrive.
#include "body.h"
#include "net/http_head.h"
#include "split.h"

namespace {

constexpr std::uint64_t kMaxBody = std::uint64_t{64} << 20;  // a small bomb is no hang

std::string outcome(std::string_view data, std::uint32_t seed) {
  net_fuzz::SplitStream stream(data, seed);
  net::BufferedReader reader(stream);
  auto head = net::read_response_head(reader);
  if (!head) return "head error " + head.error();
  std::string text = std::to_string(head->status_line.status) + " " +
                     std::to_string(head->headers.size()) + " fields; ";
  const net::detail::Framing framing = net::detail::framing_of(*head);
  auto body = net::detail::make_body_reader(framing, reader);
  net_fuzz::Digest digest;
  std::uint8_t buffer[20000];
  while (digest.size < kMaxBody) {
    auto got = body->read(buffer);
    if (!got) return text + "body error " + got.error();
    if (*got == 0) break;
    digest.add(buffer, *got);
  }
  return text + "body " + digest.text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::string whole = outcome(bytes, 0);
  const std::string split = outcome(bytes, net_fuzz::seed_of(data, size));
  if (whole != split) net_fuzz::differ(whole, split);
  return 0;
}
