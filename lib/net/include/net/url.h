#pragma once
// Absolute addresses (scheme, host, port, path, query) as the client requests and redirects
// them: parsed, joined with a redirect's "location" and written back in their normal form
// (lower-case scheme and host, default port left out, dot segments removed, unsafe bytes
// percent-encoded), as browsers do.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

enum class UrlError {
  kEmptyHost,
  kInvalidPort,
  kInvalidIpv4Address,
  kInvalidIpv6Address,
  kInvalidDomainCharacter,
  kIdnaError,
  kRelativeUrlWithoutBase,
};

// The error's name ("EmptyHost") and its sentence ("empty host").
std::string_view url_error_name(UrlError error);
std::string_view url_error_text(UrlError error);

struct Url {
  std::string scheme;                 // lower case, without ":"
  std::string userinfo;               // as written, without "@"; never sent
  std::string host;                   // lower case; an IPv6 literal keeps its brackets; empty
                                      // only for a scheme without one ("mailto:x@y")
  std::optional<std::uint16_t> port;  // only a port that is not the scheme's default
  std::string path;                   // "/" at least
  std::optional<std::string> query;   // without "?"
  std::optional<std::string> fragment;

  // The address in its normal written form.
  std::string text() const;
  // The request target: path, then "?" and the query when there is one.
  std::string target() const;
  // The explicit port, else the scheme's default (443 for https, 80 for http, else 0).
  std::uint16_t port_or_default() const;
  // The host without the brackets of an IPv6 literal, as resolvers and TLS take it.
  std::string bare_host() const;
};

// Parses an absolute address; a relative one is an error, and so is one without a host, except
// in a scheme other than http, https, ws, wss, ftp and file written without "//" ("mailto:x@y",
// "data:,x"), whose path is then the rest as written.
std::optional<Url> parse_url(std::string_view text, UrlError* error);

// Resolves `reference` (a redirect's "location", absolute or relative) against `base`.
std::optional<Url> join_url(const Url& base, std::string_view reference, UrlError* error);

}  // namespace net
