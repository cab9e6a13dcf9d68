// Address parsing and joining: the input is a base and a reference, split where the first byte
// says. A parsed or joined address, written out, parses back to itself.
#include <string>

#include "net/url.h"
#include "split.h"

namespace {

void check_round_trip(const net::Url& url) {
  net::UrlError error{};
  const std::string text = url.text();
  auto again = net::parse_url(text, &error);
  if (!again) net_fuzz::differ(text, "error " + std::string(net::url_error_name(error)));
  if (again->text() != text) net_fuzz::differ(text, again->text());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = std::min<std::size_t>(data[0], input.size());
  net::UrlError error{};
  auto base = net::parse_url(input.substr(0, cut), &error);
  if (!base) return 0;
  check_round_trip(*base);
  if (auto joined = net::join_url(*base, input.substr(cut), &error)) check_round_trip(*joined);
  return 0;
}
