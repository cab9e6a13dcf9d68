/*
 * Checks the compiled-in trust roots against the bundle file on disk, which server names TLS
 * accepts, and the user agent text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "net/client.h"
#include "tls.h"

namespace net {
namespace {

TEST(TrustRoots, HoldTheCommittedBundleWhole) {
  std::ifstream file(NELVO_NET_ROOT_BUNDLE);
  std::stringstream text;
  text << file.rdbuf();
  std::size_t blocks = 0;
  // Moving `at` one past each hit makes the next find go on instead of matching the same marker
  // forever.
  for (std::size_t at = 0;
       (at = text.str().find("-----BEGIN CERTIFICATE-----", at)) != std::string::npos; ++at) {
    ++blocks;
  }
  // A bundle that cannot be opened gives empty text and zero blocks, so the test stops here.
  ASSERT_GT(blocks, 100u);
  // The header comment names the count, and every block parses.
  EXPECT_NE(text.str().find(std::to_string(blocks) + " certificates"), std::string::npos);
  // An extra root built in by configuration adds one to the bundle's count.
  EXPECT_EQ(detail::built_in_root_count(), blocks + (NELVO_NET_EXTRA_ROOT ? 1 : 0));
  EXPECT_TRUE(detail::tls_context(""));
}

TEST(TrustRoots, RefuseUnreadableExtraRoots) {
  EXPECT_FALSE(detail::tls_context("-----BEGIN CERTIFICATE-----\nnot base64\n"));
}

TEST(ServerName, AcceptsNamesAndAddressesOnly) {
  for (const char* good :
       {"example.com", "a-b.c_d.example", "127.0.0.1", "::1", "host.", "x1.example.123a"}) {
    EXPECT_TRUE(detail::is_valid_server_name(good)) << good;
  }
  // One character over the 63 that DNS allows in a label.
  const std::string long_label(64, 'a');
  for (const std::string& bad :
       {std::string(""), std::string("-a.example"), std::string("a-.example"), std::string("a..b"),
        long_label + ".example", std::string("exa!mple.com"), std::string("1.2.3"),
        std::string(".")}) {
    EXPECT_FALSE(detail::is_valid_server_name(bad)) << bad;
  }
}

TEST(UserAgent, IsTheClientsNameAndVersion) {
  EXPECT_EQ(std::string(kUserAgent), "skiff/0.1.0");
}

}  // namespace
}  // namespace net
