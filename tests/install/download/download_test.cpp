// The download step against loopback HTTPS servers with a certificate authority made by the test.
#include "install/download.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "support/test_server.h"
#include "testkit/gzip.h"

namespace {

using support::Reply;
using support::TestServer;
using End = support::Reply::End;

const support::CertificateAuthority& test_ca() {
  static const support::CertificateAuthority ca("nelvo test root");
  return ca;
}

const support::Certificate& loopback_certificate() {
  static const support::Certificate cert = test_ca().issue({"payload.test"}, {"127.0.0.1"});
  return cert;
}

net::ClientOptions test_options() {
  net::ClientOptions options;
  options.extra_root_pem = test_ca().cert_pem();
  options.io_timeout = std::chrono::seconds(5);
  return options;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string with_length(const std::string& head, const std::string& body) {
  return head + "content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string text_of(const status::Result<std::vector<std::uint8_t>>& result) {
  if (!result) return "error " + result.error();
  return "body " + std::string(result->begin(), result->end());
}

// A server whose routes answer with fixed bytes ("{base}" stands for its own address); other
// targets get a 404.
struct RoutedServer {
  std::map<std::string, Reply> routes;
  TestServer server;

  RoutedServer(std::map<std::string, Reply> table, support::ServerOptions options)
      : routes(std::move(table)), server(std::move(options), [this](const support::Request& r) {
          auto found = routes.find(r.target);
          if (found == routes.end()) {
            return Reply{"HTTP/1.1 404 Not Found\r\ncontent-length: 0\r\n\r\n", End::kKeepOpen};
          }
          Reply reply = found->second;
          reply.bytes = replace_all(reply.bytes, "{base}", server.url(""));
          return reply;
        }) {}

  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : server.requests()) out.push_back(request.target);
    return out;
  }
};

support::ServerOptions loopback_tls() {
  return {loopback_certificate(), 0, 0};
}

Reply redirect(const std::string& status, const std::string& location) {
  return {"HTTP/1.1 " + status + "\r\nlocation: " + location + "\r\ncontent-length: 5\r\n\r\nmoved",
          End::kKeepOpen};
}

struct Case {
  const char* name;
  std::map<std::string, Reply> routes;
  std::string expected;  // "body …" or "error …", with "{base}" for the server's address
  std::vector<std::string> targets;  // requested in this order; empty: not checked
};

TEST(Download, FollowsTheRulesOfStatusRedirectsAndFraming) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  std::string many_fields = "HTTP/1.1 200 OK\r\n";  // with content-length, 100 fields
  for (int i = 0; i < 99; ++i) many_fields += "x-field-" + std::to_string(i) + ": v\r\n";
  const std::string long_line(net::kMaxHeadLine + 1, 'a');

  const Case cases[] = {
      {"404",
       {{"/nelvo.zip", {with_length("HTTP/1.1 404 Not Found\r\n", "gone")}}},
       "error download: {base}/nelvo.zip: status code 404"},
      {"302 then 503",
       {{"/nelvo.zip", redirect("302 Found", "/second")},
        {"/second", {with_length("HTTP/1.1 503 Busy\r\n", "busy")}}},
       "error download: {base}/second: status code 503 (redirected from {base}/nelvo.zip)"},
      {"four redirects then 200",
       {{"/nelvo.zip", redirect("301 Moved", "/r1")},
        {"/r1", redirect("302 Found", "{base}/r2")},
        {"/r2", redirect("303 See Other", "r3")},
        {"/r3", redirect("307 Temporary", "/r4?x=1")},
        {"/r4?x=1", {with_length(ok, "payload")}}},
       "body payload",
       {"/nelvo.zip", "/r1", "/r2", "/r3", "/r4?x=1"}},
      {"five redirects",
       {{"/nelvo.zip", redirect("302 Found", "/r1")},
        {"/r1", redirect("302 Found", "/r2")},
        {"/r2", redirect("302 Found", "/r3")},
        {"/r3", redirect("302 Found", "/r4")},
        {"/r4", redirect("308 Permanent", "/r5")},
        {"/r5", {with_length(ok, "never")}}},
       "error download: Too Many Redirects: reached max redirects (5)",
       {"/nelvo.zip", "/r1", "/r2", "/r3", "/r4"}},
      {"redirect without location",
       {{"/nelvo.zip", {with_length("HTTP/1.1 302 Found\r\n", "not a zip")}}},
       "body not a zip"},
      {"399 is neither redirect nor error",
       {{"/nelvo.zip", {with_length("HTTP/1.1 399 Odd\r\nlocation: /elsewhere\r\n", "odd")}}},
       "body odd",
       {"/nelvo.zip"}},
      {"redirect to an unknown scheme",
       {{"/nelvo.zip", redirect("302 Found", "ftp://127.0.0.1/nelvo.zip")}},
       "error download: Unknown Scheme: unknown scheme 'ftp'"},
      {"redirect that cannot be joined",
       {{"/nelvo.zip", redirect("302 Found", "https://")}},
       "error download: Bad URL: Bad redirection: https://: empty host"},
      {"gzip",
       {{"/nelvo.zip",
         {with_length(ok + "content-encoding: gzip\r\n", testkit::gzip("zipped words"))}}},
       "body zipped words"},
      {"x-gzip",
       {{"/nelvo.zip",
         {with_length(ok + "content-encoding: x-gzip\r\n", testkit::gzip("x words"))}}},
       "body x words"},
      {"other encodings pass through",
       {{"/nelvo.zip", {with_length(ok + "content-encoding: GZIP\r\n", "raw")}}},
       "body raw"},
      {"corrupt gzip",
       {{"/nelvo.zip", {with_length(ok + "content-encoding: gzip\r\n", "not gzip at all")}}},
       "error download: invalid gzip header"},
      {"content-length 10 with 4 bytes",
       {{"/nelvo.zip", {ok + "content-length: 10\r\n\r\nfour", End::kCloseNotify}}},
       "error download: response body closed before all bytes were read"},
      {"chunked",
       {{"/nelvo.zip",
         {ok +
          "transfer-encoding: chunked\r\n\r\n4;ext=1\r\nWiki\r\n5\r\npedia\r\n0\r\nx: y\r\n\r\n"}}},
       "body Wikipedia"},
      {"chunked wins over content-length",
       {{"/nelvo.zip",
         {ok + "transfer-encoding: chunked\r\ncontent-length: 99\r\n\r\n3\r\nabc\r\n0\r\n\r\n"}}},
       "body abc"},
      {"HTTP/1.0 ignores transfer-encoding",
       {{"/nelvo.zip",
         {"HTTP/1.0 200 OK\r\ntransfer-encoding: chunked\r\n\r\n3\r\nabc", End::kCloseNotify}}},
       "body 3\r\nabc"},
      {"malformed chunks",
       {{"/nelvo.zip", {ok + "transfer-encoding: chunked\r\n\r\nzz\r\n", End::kCloseNotify}}},
       "error download: Error while decoding chunks"},
      {"chunks cut short",
       {{"/nelvo.zip", {ok + "transfer-encoding: chunked\r\n\r\n9\r\nabc", End::kCloseNotify}}},
       "error download: Error while decoding chunks"},
      {"connection reset inside the body",
       {{"/nelvo.zip", {ok + "content-length: 10\r\n\r\nfour", End::kReset}}},
       "error download: Connection reset by peer (os error 104)"},
      {"body up to close_notify",
       {{"/nelvo.zip", {ok + "\r\nto the end", End::kCloseNotify}}},
       "body to the end"},
      {"body up to a close without close_notify",
       {{"/nelvo.zip", {ok + "\r\ncut", End::kAbort}}},
       "error download: peer closed connection without sending TLS close_notify: "
       "https://docs.openssl.org/3.0/man3/SSL_get_error/"},
      {"204 has no body",
       {{"/nelvo.zip", {"HTTP/1.1 204 No Content\r\ncontent-length: 5\r\n\r\n"}}},
       "body "},
      {"status line without reason",
       {{"/nelvo.zip", {"HTTP/1.1 200\r\ncontent-length: 2\r\n\r\nok"}}},
       "body ok"},
      {"status line without spaces",
       {{"/nelvo.zip", {"HTTP/1.1\r\n\r\n", End::kCloseNotify}}},
       "error download: Bad Status: Wrong number of tokens in status line"},
      {"status code not a number",
       {{"/nelvo.zip", {"HTTP/1.1 2x0 OK\r\n\r\n", End::kCloseNotify}}},
       "error download: Bad Status: unable to parse status as u16 (2x0)"},
      {"status line not ASCII",
       {{"/nelvo.zip", {"HTTP/1.1 200 \xc3\x96K\r\n\r\n", End::kCloseNotify}}},
       "error download: Bad Status: Status line not ASCII"},
      {"100 header fields", {{"/nelvo.zip", {with_length(many_fields, "fine")}}}, "body fine"},
      {"101 header fields",
       {{"/nelvo.zip", {with_length(many_fields + "x-one-more: v\r\n", "never")}}},
       "error download: Bad Header: more than 100 header fields in response"},
      {"invalid header lines are skipped",
       {{"/nelvo.zip", {ok + "bad line\r\n: empty name\r\ncontent-length: 3\r\n\r\nabc"}}},
       "body abc"},
      {"header line too long",
       {{"/nelvo.zip", {ok + long_line + "\r\n\r\n", End::kCloseNotify}}},
       "error download: Network Error: header field longer than 102400 bytes"},
      {"no response at all",
       {{"/nelvo.zip", {"", End::kCloseNotify}}},
       "error download: Network Error: Unexpected EOF"},
      {"head cut inside a line",
       {{"/nelvo.zip", {ok + "ab", End::kCloseNotify}}},
       "error download: Network Error: Header field didn't end with \\n: [97, 98]"},
      {"head read fails",
       {{"/nelvo.zip", {ok, End::kAbort}}},
       "error download: Network Error: Network Error: Error encountered in a header: "
       "peer closed connection without sending TLS close_notify: "
       "https://docs.openssl.org/3.0/man3/SSL_get_error/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutedServer routed(c.routes, loopback_tls());
    const std::string base = routed.server.url("");
    EXPECT_EQ(text_of(nelvo::install::download_payload(base + "/nelvo.zip", test_options())),
              replace_all(c.expected, "{base}", base));
    if (!c.targets.empty()) {
      EXPECT_EQ(routed.targets(), c.targets);
    }
  }
}

TEST(Download, SendsTheRequestHeadByteForByte) {
  RoutedServer routed({{"/dir/nelvo.zip?v=2", {with_length("HTTP/1.1 200 OK\r\n", "x")}}},
                      loopback_tls());
  ASSERT_TRUE(nelvo::install::download_payload(routed.server.url("/dir/nelvo.zip?v=2#part"),
                                               test_options()));
  const auto requests = routed.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].head, "GET /dir/nelvo.zip?v=2 HTTP/1.1\r\nHost: 127.0.0.1:" +
                                  std::to_string(routed.server.port()) +
                                  "\r\nUser-Agent: skiff/0.1.0\r\nAccept: */*\r\n"
                                  "accept-encoding: gzip\r\n\r\n");
  EXPECT_EQ(requests[0].server_name, "");  // no SNI for an address
}

TEST(Download, OffersTheFixedTlsSettings) {
  RoutedServer routed({{"/nelvo.zip", {with_length("HTTP/1.1 200 OK\r\n", "x")}}}, loopback_tls());
  ASSERT_TRUE(nelvo::install::download_payload(routed.server.url("/nelvo.zip"), test_options()));
  const auto requests = routed.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::vector<std::string> suites = {
      "TLS_AES_256_GCM_SHA384",
      "TLS_AES_128_GCM_SHA256",
      "TLS_CHACHA20_POLY1305_SHA256",
      "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384",
      "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
      "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256",
      "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384",
      "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256",
      "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256",
      "TLS_EMPTY_RENEGOTIATION_INFO_SCSV",  // a signal of secure renegotiation, not a suite
  };
  EXPECT_EQ(requests[0].offered_ciphers, suites);
  EXPECT_EQ(requests[0].offered_groups, (std::vector<int>{0x001d, 0x0017, 0x0018}));
  EXPECT_FALSE(requests[0].offered_alpn);
}

TEST(Download, RefusesARedirectToHttpWithoutConnecting) {
  TestServer plain({}, [](const support::Request&) { return Reply{"HTTP/1.1 200 OK\r\n\r\n"}; });
  RoutedServer routed({{"/nelvo.zip", redirect("302 Found", plain.url("/nelvo.zip"))}},
                      loopback_tls());
  EXPECT_EQ(
      text_of(nelvo::install::download_payload(routed.server.url("/nelvo.zip"), test_options())),
      "error download: Insecure Request: refused to send a request to a plain http address");
  EXPECT_EQ(plain.connections(), 0);
  EXPECT_EQ(text_of(nelvo::install::download_payload(plain.url("/nelvo.zip"), test_options())),
            "error download: Insecure Request: refused to send a request to a plain http address");
  EXPECT_EQ(plain.connections(), 0);
}

TEST(Download, ReusesTheConnectionAfterAnEmptyRedirect) {
  RoutedServer routed(
      {{"/nelvo.zip", {"HTTP/1.1 302 Found\r\nlocation: /next\r\ncontent-length: 0\r\n\r\n"}},
       {"/next", {with_length("HTTP/1.1 200 OK\r\n", "again")}}},
      loopback_tls());
  EXPECT_EQ(
      text_of(nelvo::install::download_payload(routed.server.url("/nelvo.zip"), test_options())),
      "body again");
  EXPECT_EQ(routed.server.connections(), 1);
}

TEST(Download, OpensANewConnectionWhenTheIdleOneWasClosed) {
  // The server closes after the empty redirect without saying so in the head.
  RoutedServer routed(
      {{"/nelvo.zip",
        {"HTTP/1.1 302 Found\r\nlocation: /next\r\ncontent-length: 0\r\n\r\n", End::kAbort}},
       {"/next", {with_length("HTTP/1.1 200 OK\r\n", "fresh")}}},
      loopback_tls());
  EXPECT_EQ(
      text_of(nelvo::install::download_payload(routed.server.url("/nelvo.zip"), test_options())),
      "body fresh");
  EXPECT_EQ(routed.server.connections(), 2);
}

net::Connector loopback_resolver(std::uint16_t port) {
  net::Connector connector = net::system_connector();
  connector.resolve = [port](const std::string&, std::uint16_t) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    net::Endpoint endpoint;
    std::memcpy(endpoint.address.data(), &address, sizeof address);
    endpoint.length = sizeof address;
    return status::Result<std::vector<net::Endpoint>>(std::vector{endpoint});
  };
  return connector;
}

// Certificates and protocol versions the client must refuse.
TEST(Download, RefusesServersItCannotVerify) {
  const support::CertificateAuthority stranger("untrusted root");
  struct TlsCase {
    const char* name;
    support::Certificate certificate;
    int tls_version;   // the server's only version; 0 for its defaults
    std::string host;  // resolved to 127.0.0.1
    std::string expected;
  };
  const std::string failed = "download: Connection Failed: tls connection init failed: ";
  const TlsCase cases[] = {
      {"untrusted certificate", stranger.issue({"payload.test"}, {"127.0.0.1"}), 0, "127.0.0.1",
       failed + "certificate verify failed: unable to get local issuer certificate"},
      {"wrong host name", test_ca().issue({"other.test"}, {}), 0, "payload.test",
       failed + "certificate verify failed: hostname mismatch"},
      {"certificate without the address", test_ca().issue({"payload.test"}, {}), 0, "127.0.0.1",
       failed + "certificate verify failed: IP address mismatch"},
      {"TLS 1.1 only", loopback_certificate(), TLS1_1_VERSION, "127.0.0.1",
       failed + "tlsv1 alert protocol version"},
  };
  for (const TlsCase& c : cases) {
    SCOPED_TRACE(c.name);
    RoutedServer routed({{"/nelvo.zip", {with_length("HTTP/1.1 200 OK\r\n", "x")}}},
                        {c.certificate, c.tls_version, c.tls_version});
    net::ClientOptions options = test_options();
    const std::uint16_t port = routed.server.port();
    options.connector = loopback_resolver(port);
    auto result = nelvo::install::download_payload(
        "https://" + c.host + ":" + std::to_string(port) + "/nelvo.zip", options);
    EXPECT_EQ(text_of(result), "error " + c.expected);
    EXPECT_TRUE(routed.server.requests().empty());
  }
}

TEST(Download, SendsTheHostNameAsServerName) {
  RoutedServer routed({{"/nelvo.zip", {with_length("HTTP/1.1 200 OK\r\n", "named")}}},
                      loopback_tls());
  net::ClientOptions options = test_options();
  options.connector = loopback_resolver(routed.server.port());
  const std::string port = std::to_string(routed.server.port());
  EXPECT_EQ(text_of(nelvo::install::download_payload("https://Payload.Test:" + port + "/nelvo.zip",
                                                     options)),
            "body named");
  ASSERT_EQ(routed.server.requests().size(), 1u);
  EXPECT_EQ(routed.server.requests()[0].server_name, "payload.test");
  EXPECT_NE(routed.server.requests()[0].head.find("\r\nHost: payload.test:" + port + "\r\n"),
            std::string::npos);
}

TEST(Download, ReportsNameFailures) {
  RoutedServer routed({{"/nelvo.zip", {with_length("HTTP/1.1 200 OK\r\n", "x")}}}, loopback_tls());
  net::ClientOptions options = test_options();
  options.connector = loopback_resolver(routed.server.port());
  EXPECT_EQ(text_of(nelvo::install::download_payload("https://-bad.test/nelvo.zip", options)),
            "error download: Dns Failed: parsing '-bad.test': invalid dns name");
  options.connector.resolve = [](const std::string&, std::uint16_t) {
    return status::Result<std::vector<net::Endpoint>>(std::vector<net::Endpoint>{});
  };
  EXPECT_EQ(text_of(nelvo::install::download_payload("https://empty.test/nelvo.zip", options)),
            "error download: Dns Failed: No ip address for empty.test");
  EXPECT_EQ(
      text_of(nelvo::install::download_payload("https://nelvo.invalid/nelvo.zip", test_options()))
          .substr(0, 27),
      "error download: Dns Failed:");
  EXPECT_EQ(text_of(nelvo::install::download_payload("/nelvo.zip")),
            "error download: Bad URL: failed to parse URL: RelativeUrlWithoutBase: relative URL "
            "without a base");
}

TEST(Download, ReportsATlsSessionThatCannotBeCreated) {
  net::ClientOptions options = test_options();
  options.extra_root_pem = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  RoutedServer routed({{"/nelvo.zip", {with_length("HTTP/1.1 200 OK\r\n", "x")}}}, loopback_tls());
  EXPECT_EQ(text_of(nelvo::install::download_payload(routed.server.url("/nelvo.zip"), options)),
            "error download: Network Error: tls connection creation failed: extra root "
            "certificates unreadable");
}

// The connection phase under a clock of the test's own: two addresses that never answer.
TEST(Download, ReportsTheConnectionDeadline) {
  net::ClientOptions options = test_options();
  auto now = std::make_shared<net::Clock::time_point>();
  auto budgets = std::make_shared<std::vector<net::Clock::duration>>();
  options.connector.now = [now] { return *now; };
  options.connector.resolve = [](const std::string&, std::uint16_t) {
    return status::Result<std::vector<net::Endpoint>>(std::vector<net::Endpoint>(2));
  };
  options.connector.attempt = [now, budgets](
                                  const net::Endpoint&,
                                  net::Clock::duration budget) -> status::Result<os::UniqueFd> {
    budgets->push_back(budget);
    *now += budget;
    return status::Error{"connection timed out"};
  };
  EXPECT_EQ(text_of(nelvo::install::download_payload("https://slow.test/nelvo.zip", options)),
            "error download: Connection Failed: Connect error: connection timed out");
  EXPECT_EQ(*budgets, (std::vector<net::Clock::duration>{std::chrono::seconds(15),
                                                         std::chrono::milliseconds(7500)}));

  // Resolving took the whole 30 s: no attempt is made.
  options.connector.resolve = [now](const std::string&, std::uint16_t) {
    *now += std::chrono::seconds(30);
    return status::Result<std::vector<net::Endpoint>>(std::vector<net::Endpoint>(2));
  };
  budgets->clear();
  EXPECT_EQ(text_of(nelvo::install::download_payload("https://slow.test/nelvo.zip", options)),
            "error download: Network Error: timed out reading response");
  EXPECT_TRUE(budgets->empty());
}

TEST(Download, BoundsWaitingAndSize) {
  net::ClientOptions options = test_options();
  options.io_timeout = std::chrono::milliseconds(300);
  options.max_body_bytes = 8;
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const Case cases[] = {
      {"silent server",
       {{"/nelvo.zip", {"", End::kStall}}},
       "error download: Network Error: Network Error: Error encountered in the status line: "
       "timed out reading response (no complete response head within 300 ms)"},
      {"stalled body",
       {{"/nelvo.zip", {ok + "content-length: 6\r\n\r\nabc", End::kStall}}},
       "error download: timed out reading response (below 1024 bytes/s for 300 ms)"},
      {"announced body too large",
       {{"/nelvo.zip", {with_length(ok, "123456789")}}},
       "error download: response body larger than 8 bytes"},
      {"chunked body too large",
       {{"/nelvo.zip", {ok + "transfer-encoding: chunked\r\n\r\n9\r\n123456789\r\n0\r\n\r\n"}}},
       "error download: response body larger than 8 bytes"},
      {"decoded body too large",
       {{"/nelvo.zip",
         {with_length(ok + "content-encoding: gzip\r\n", testkit::gzip("123456789"))}}},
       "error download: response body larger than 8 bytes"},
      {"body at the bound", {{"/nelvo.zip", {with_length(ok, "12345678")}}}, "body 12345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutedServer routed(c.routes, loopback_tls());
    EXPECT_EQ(text_of(nelvo::install::download_payload(routed.server.url("/nelvo.zip"), options)),
              c.expected);
  }
}

TEST(Download, ReadsALargeBodyWhole) {
  // Above 4 MiB, so that the reserved room is made ready while the client waits.
  std::string body(6 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7919 % 251);
  // Chunks of many sizes, so that chunk boundaries fall everywhere in the read buffer.
  std::string chunked;
  for (std::size_t at = 0, size = 1; at < body.size(); at += size, size = size * 3 % 20011 + 1) {
    const std::string piece = body.substr(at, size);
    char head[32];
    std::snprintf(head, sizeof head, "%zx\r\n", piece.size());
    chunked += head + piece + "\r\n";
  }
  chunked += "0\r\n\r\n";
  RoutedServer routed(
      {{"/nelvo.zip", {with_length("HTTP/1.1 200 OK\r\n", body)}},
       {"/gz", {with_length("HTTP/1.1 200 OK\r\ncontent-encoding: gzip\r\n", testkit::gzip(body))}},
       {"/chunked", {"HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n" + chunked}}},
      loopback_tls());
  for (const char* path : {"/nelvo.zip", "/gz", "/chunked"}) {
    auto result = nelvo::install::download_payload(routed.server.url(path), test_options());
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(std::string(result->begin(), result->end()) == body) << path;
  }
}

TEST(Download, FollowsOnlyTheRedirectStatuses) {
  std::map<std::string, Reply> routes{{"/next", {with_length("HTTP/1.1 200 OK\r\n", "next")}}};
  for (int status = 300; status <= 399; ++status) {
    routes["/" + std::to_string(status)] = {"HTTP/1.1 " + std::to_string(status) +
                                            " Odd\r\nlocation: /next\r\ncontent-length: "
                                            "4\r\n\r\nhere"};
  }
  RoutedServer routed(routes, loopback_tls());
  for (int status = 300; status <= 399; ++status) {
    SCOPED_TRACE(status);
    const bool followed =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    const std::string final_body = status == 304 ? "body " : "body here";  // 304 has no body
    EXPECT_EQ(text_of(nelvo::install::download_payload(
                  routed.server.url("/" + std::to_string(status)), test_options())),
              followed ? "body next" : final_body);
  }
}

TEST(Download, RefusesALocationOfAnotherSchemeWithoutAHost) {
  for (const char* location : {"mailto:x@y", "data:text/plain,zip", "MAILTO:x@y?subject=a#b"}) {
    SCOPED_TRACE(location);
    RoutedServer routed({{"/nelvo.zip", redirect("302 Found", location)}}, loopback_tls());
    const std::string scheme = location[0] == 'd' ? "data" : "mailto";
    EXPECT_EQ(
        text_of(nelvo::install::download_payload(routed.server.url("/nelvo.zip"), test_options())),
        "error download: Unknown Scheme: unknown scheme '" + scheme + "'");
  }
  EXPECT_EQ(text_of(nelvo::install::download_payload("mailto:x@y", test_options())),
            "error download: Bad URL: failed to parse URL: EmptyHost: empty host");
}

// The same response, sent whole and one TLS record per byte, gives the same result.
TEST(Download, GivesOneResultHoweverTheBytesAreSplit) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string packed = testkit::gzip("payload");
  const std::pair<const char*, std::string> responses[] = {
      {"gzip inside broken chunk framing",
       ok + "transfer-encoding: chunked\r\ncontent-encoding: gzip\r\n\r\n5\r\nnot gzip\r\n"},
      {"gzip inside chunks cut short",
       ok + "transfer-encoding: chunked\r\ncontent-encoding: gzip\r\n\r\n" +
           std::to_string(packed.size() + 10) + "\r\n" + packed},
      {"gzip cut short",
       ok + "content-encoding: gzip\r\ncontent-length: 40\r\n\r\n" + packed.substr(0, 12)},
      {"broken chunk size after data", ok + "transfer-encoding: chunked\r\n\r\n3\r\nabcX\r\n"},
  };
  for (const auto& [name, bytes] : responses) {
    SCOPED_TRACE(name);
    std::vector<std::string> results;
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      Reply reply{bytes, End::kCloseNotify, piece};
      RoutedServer routed({{"/nelvo.zip", reply}}, loopback_tls());
      results.push_back(text_of(
          nelvo::install::download_payload(routed.server.url("/nelvo.zip"), test_options())));
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
  }
}

TEST(Download, BoundsTheHandshakeTheHeadAndASlowBody) {
  net::ClientOptions options = test_options();
  options.connect_timeout = std::chrono::milliseconds(300);
  options.io_timeout = std::chrono::milliseconds(300);
  options.low_speed_bytes_per_second = 1000;  // 300 bytes in each 300 ms
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  std::string endless_head = ok;
  for (int i = 0; i < 2000; ++i) endless_head += "x-field: " + std::to_string(i) + "\r\n";
  std::string colonless = ok;
  for (int i = 0; i < 1001; ++i) colonless += "no colon here\r\n";
  std::string wide = ok;
  for (int i = 0; i < 11; ++i) wide += "x" + std::string(100000, 'a') + "\r\n";
  const std::string body(3000, 'b');
  using std::chrono::milliseconds;
  const Case cases[] = {
      {"head trickled a byte at a time",
       {{"/nelvo.zip", {endless_head, End::kCloseNotify, 1, milliseconds(10)}}},
       "error download: Network Error: Network Error: Error encountered in a header: "
       "timed out reading response (no complete response head within 300 ms)"},
      {"body trickled",
       {{"/nelvo.zip", {with_length(ok, body), End::kKeepOpen, 5, milliseconds(10)}}},
       "error download: timed out reading response (below 1000 bytes/s for 300 ms)"},
      {"slow body above the threshold",
       {{"/nelvo.zip", {with_length(ok, body), End::kKeepOpen, 200, milliseconds(20)}}},
       "body " + body},
      {"lines without a colon",
       {{"/nelvo.zip", {colonless + "\r\n", End::kCloseNotify}}},
       "error download: Bad Header: more than 1000 lines in response head"},
      {"head too large",
       {{"/nelvo.zip", {wide + "\r\n", End::kCloseNotify}}},
       "error download: Bad Header: response head longer than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutedServer routed(c.routes, loopback_tls());
    EXPECT_EQ(text_of(nelvo::install::download_payload(routed.server.url("/nelvo.zip"), options)),
              c.expected);
  }

  // A plain server that never answers the TLS hello.
  TestServer silent({}, [](const support::Request&) { return Reply{""}; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(text_of(nelvo::install::download_payload(
                "https://127.0.0.1:" + std::to_string(silent.port()) + "/nelvo.zip", options)),
            "error download: Connection Failed: tls connection init failed: connection timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// What a download cost, measured in a child process of its own.
struct Cost {
  std::string result;
  double cpu_seconds = 0;
  double wall_seconds = 0;
  double peak_growth_mib = 0;  // peak resident memory above the child's start
};

std::size_t status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoul(line.substr(std::strlen(field)));
  }
  return 0;
}

Cost cost_of(const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {"no pipe"};
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const std::size_t start_kib = status_kib("VmRSS:");
    std::string report = work();
    report += "\n" + std::to_string(status_kib("VmHWM:") - start_kib);
    (void)!write(pipe_fds[1], report.data(), report.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, got);
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Cost cost;
  cost.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const std::size_t newline = report.rfind('\n');
  if (newline == std::string::npos) return {"child failed: " + report};
  cost.result = report.substr(0, newline);
  cost.peak_growth_mib = std::stod(report.substr(newline + 1)) / 1024;
  return cost;
}

// g++ says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define NELVO_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NELVO_ADDRESS_SANITIZER
#endif
#endif
#if defined(NELVO_ADDRESS_SANITIZER)
constexpr bool kMeasuresMemory = false;  // the sanitizer's shadow and quarantine would count
#else
constexpr bool kMeasuresMemory = true;
#endif

// The download program run as a process of its own, so that every thread it starts counts:
// its output, and the CPU time that wait4 reports for it.
Cost cost_of_program(const std::string& address) {
  const std::string pem_path = testing::TempDir() + "nelvo-download-root.pem";
  std::ofstream(pem_path) << test_ca().cert_pem();
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {"no pipe"};
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execl(NELVO_DOWNLOAD_PROGRAM, NELVO_DOWNLOAD_PROGRAM, address.c_str(), "--extra-root",
          pem_path.c_str(), "--size-only", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  Cost cost;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    cost.result.append(buffer, got);
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  cost.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return cost;
}

TEST(Download, SpendsLittleCpuOnASlowLink) {
  const std::string body(8 << 20, 'p');
  // 64 KiB each 25 ms: about 2.5 MiB/s, so some 3 s for the body.
  RoutedServer routed({{"/nelvo.zip",
                        {with_length("HTTP/1.1 200 OK\r\n", body), End::kKeepOpen, 64 * 1024,
                         std::chrono::milliseconds(25)}}},
                      loopback_tls());
  const Cost cost = cost_of_program(routed.server.url("/nelvo.zip"));
  EXPECT_EQ(cost.result, std::to_string(body.size()) + "\n");
  EXPECT_GT(cost.wall_seconds, 2.0);
  EXPECT_LT(cost.cpu_seconds, 0.1 * cost.wall_seconds)
      << cost.cpu_seconds << " s of CPU in " << cost.wall_seconds << " s";
}

TEST(Download, TakesMemoryForWhatArrivesNotForWhatIsAnnounced) {
  if (!kMeasuresMemory) GTEST_SKIP() << "memory figures mean nothing under the sanitizer";
  net::ClientOptions options = test_options();
  options.io_timeout = std::chrono::seconds(1);
  RoutedServer routed(
      {{"/nelvo.zip",
        {"HTTP/1.1 200 OK\r\ncontent-length: 1500000000\r\n\r\n" + std::string(100, 'x'),
         End::kStall}}},
      loopback_tls());
  const Cost cost = cost_of([&] {
    return nelvo::install::download_payload(routed.server.url("/nelvo.zip"), options).error();
  });
  EXPECT_EQ(cost.result, "download: timed out reading response (below 1024 bytes/s for 1 s)");
  EXPECT_LT(cost.peak_growth_mib, 64);
}

// Refused at the bound, never having taken much more than the bound.
TEST(Download, RefusesABodyAboveTheBoundWithoutGrowingPastIt) {
  if (!kMeasuresMemory) GTEST_SKIP() << "memory figures mean nothing under the sanitizer";
  net::ClientOptions options = test_options();
  options.max_body_bytes = std::uint64_t{64} << 20;
  const std::string large((100 << 20) + 1, '\0');
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  char chunk_size[32];
  std::snprintf(chunk_size, sizeof chunk_size, "%zx\r\n", large.size());
  const std::pair<const char*, Reply> replies[] = {
      {"up to the close", {ok + "\r\n" + large, End::kCloseNotify}},
      {"one huge chunk",
       {ok + "transfer-encoding: chunked\r\n\r\n" + chunk_size + large + "\r\n0\r\n\r\n"}},
      {"gzip bomb", {with_length(ok + "content-encoding: gzip\r\n", testkit::gzip(large))}},
  };
  for (const auto& [name, reply] : replies) {
    SCOPED_TRACE(name);
    RoutedServer routed({{"/nelvo.zip", reply}}, loopback_tls());
    const Cost cost = cost_of([&] {
      return text_of(nelvo::install::download_payload(routed.server.url("/nelvo.zip"), options));
    });
    EXPECT_EQ(cost.result, "error download: response body larger than 67108864 bytes");
    EXPECT_LE(cost.peak_growth_mib, 64 + 32);
  }
}

}  // namespace
