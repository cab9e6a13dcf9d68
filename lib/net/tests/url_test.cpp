/*
 * Runs URL parsing and joining through two helpers that turn either outcome into one string, so a
 * table row can expect a normalised URL or an error name alike.
 */
#include "net/url.h"

#include <gtest/gtest.h>

namespace net {
namespace {

std::string parsed(std::string_view text) {
  UrlError error{};
  auto url = parse_url(text, &error);
  return url ? url->text() : "error " + std::string(url_error_name(error));
}

// `base` must itself parse, since the result is dereferenced at once; an error text therefore
// comes from the join.
std::string joined(std::string_view base, std::string_view reference) {
  UrlError error{};
  auto url = join_url(*parse_url(base, &error), reference, &error);
  return url ? url->text() : "error " + std::string(url_error_name(error));
}

TEST(Url, ParsesIntoNormalForm) {
  // Port 443 is dropped as the https default while 8443 stays. In "/a/./b/../c" the "." vanishes
  // and ".." takes "b" with it, leaving "/a/c"; "ä" becomes its two UTF-8 bytes, %C3%A4.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://Example.COM/a/b/nelvo.zip", "https://example.com/a/b/nelvo.zip"},
      {"HTTPS://host:443/x", "https://host/x"},
      {"https://host:8443", "https://host:8443/"},
      {"https://host/a/./b/../c?q=1 2#frag", "https://host/a/c?q=1%202#frag"},
      {"https://[0:0::1]:9/p", "https://[::1]:9/p"},
      {"  https://host/x\n", "https://host/x"},
      {"https://host/ä", "https://host/%C3%A4"},
      {"ftp://files.example/x", "ftp://files.example/x"},
      {"nelvo.zip", "error RelativeUrlWithoutBase"},
      {"https:///", "error EmptyHost"},
      {"https://host:99999/", "error InvalidPort"},
      {"https://host:8x/", "error InvalidPort"},
      {"https://1.2.3.999/", "error InvalidIpv4Address"},
      {"https://[::g]/", "error InvalidIpv6Address"},
      {"https://ho st/", "error InvalidDomainCharacter"},
      {"https://bücher.example/", "error IdnaError"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(parsed(input), expected) << input;
}

TEST(Url, JoinsRedirectLocations) {
  // The base has a port, folder, query and fragment, so the rows show which parts survive: "?z=2"
  // keeps the path but loses "x=1" and "f", while "#g" replaces the fragment alone.
  const std::string_view base = "https://host:8443/dir/file.zip?x=1#f";
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://other/y", "https://other/y"},
      {"http://other/y", "http://other/y"},
      {"//other/y", "https://other/y"},
      {"/y", "https://host:8443/y"},
      {"y", "https://host:8443/dir/y"},
      {"../y", "https://host:8443/y"},
      {"?z=2", "https://host:8443/dir/file.zip?z=2"},
      {"#g", "https://host:8443/dir/file.zip?x=1#g"},
      {"https://", "error EmptyHost"},
  };
  for (const auto& [reference, expected] : cases) {
    EXPECT_EQ(joined(base, reference), expected) << reference;
  }
}

TEST(Url, GivesTargetPortAndBareHost) {
  UrlError error{};
  // No port is written, so 443 comes from the scheme; the bare host loses its brackets.
  auto url = *parse_url("https://[::1]/a?b", &error);
  EXPECT_EQ(url.target(), "/a?b");
  EXPECT_EQ(url.port_or_default(), 443);
  EXPECT_EQ(url.bare_host(), "::1");
}

}  // namespace
}  // namespace net
