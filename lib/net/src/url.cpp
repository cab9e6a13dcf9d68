/*
 * Breaks URL text into scheme, userinfo, host, port, path, query and fragment in a normal form,
 * and resolves references against a base URL. parse_url cleans the input, then cuts one component
 * after another from the front of a view, so the order of its steps is fixed: scheme, authority,
 * path, query, fragment. join_url does no splitting of its own; it assembles absolute text from
 * the base and the reference and passes it to parse_url, so both obey the same rules. Failure is
 * an empty optional with *error set; success leaves *error as it was, so callers test the result
 * first.
 */
#include "net/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <vector>

#include "text/ascii.h"
#include "text/hex.h"
#include "text/percent.h"

namespace net {
namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The comparison is exact, so the scheme must already be in lower case. An entry here also makes
// the scheme special, which changes slash handling, host decoding and query encoding along with
// the port.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special(std::string_view scheme) {
  return default_port(scheme) || scheme == "file";
}

// Which bytes each component percent-encodes, beyond controls, space and non-ASCII.
enum class Part { kPath, kQuery, kSpecialQuery, kFragment };

// '%' is in none of the sets, so escapes already in the text stay, and encoding twice equals
// encoding once: "a b" becomes "a%20b" and remains that. join_url relies on this, because it
// parses the base's encoded path again.
bool needs_encoding(unsigned char c, Part part) {
  if (c <= 0x20 || c >= 0x7f) return true;
  switch (part) {
    case Part::kPath:
      return std::string_view("\"#<>?`{}").find(char(c)) != std::string_view::npos;
    case Part::kQuery:
      return std::string_view("\"#<>").find(char(c)) != std::string_view::npos;
    case Part::kSpecialQuery:
      return std::string_view("\"#<>'").find(char(c)) != std::string_view::npos;
    case Part::kFragment:
      return std::string_view("\"<>`").find(char(c)) != std::string_view::npos;
  }
  return false;
}

std::string encode(std::string_view text, Part part) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The byte must be unsigned: 0xC3 then gives the indices 12 and 3, "%C3", where a signed char
  // would index before the table.
  for (unsigned char c : text) {
    if (needs_encoding(c, part)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

bool is_single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}
// Segments are compared in their raw form, so escaped dots count as dots and "/a/%2E%2e/b"
// resolves like "/a/../b".
bool is_double_dot(std::string_view s) {
  const std::string low = text::ascii_lower(s);
  return low == ".." || low == ".%2e" || low == "%2e." || low == "%2e%2e";
}

// The path with "." and ".." segments resolved; always begins with "/".
std::string normal_path(std::string_view path, bool special) {
  // Works as a stack: "/a/b/../c" pushes a and b, ".." pops b, and c is pushed, giving "/a/c".
  std::vector<std::string> segments;
  std::string segment;
  bool trailing = false;
  auto flush = [&](bool last) {
    if (is_double_dot(segment)) {
      // ".." at the root has nothing to pop and is dropped, so "/../a" gives "/a".
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the very end names a directory and keeps its slash: "/a/b/.." gives
      // "/a/", not "/a".
      trailing = last;
    } else if (is_single_dot(segment)) {
      trailing = last;
    } else {
      segments.push_back(encode(segment, Part::kPath));
      trailing = false;
    }
    segment.clear();
  };
  // The leading "/" separates nothing.
  std::size_t i = (!path.empty() && (path[0] == '/' || (special && path[0] == '\\'))) ? 1 : 0;
  for (; i < path.size(); ++i) {
    char c = path[i];
    if (c == '/' || (special && c == '\\')) {
      flush(false);
    } else {
      segment += c;
    }
  }
  // The last segment has no separator after it, so it is flushed here. After a final slash it is
  // empty and still pushed, which is how "/a/" keeps its slash.
  flush(true);
  std::string out;
  for (const auto& s : segments) out += "/" + s;
  if (trailing || out.empty()) out += "/";
  return out;
}

std::optional<std::string> parse_host(std::string_view text, bool special, UrlError* error) {
  if (text.empty()) {
    *error = UrlError::kEmptyHost;
    return std::nullopt;
  }
  if (text.front() == '[') {
    if (text.size() < 2 || text.back() != ']') {
      *error = UrlError::kInvalidIpv6Address;
      return std::nullopt;
    }
    // inet_pton needs a terminated string, which a view into the input does not provide.
    std::string inner(text.substr(1, text.size() - 2));
    in6_addr address;
    char canonical[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET6, inner.c_str(), &address) != 1 ||
        !inet_ntop(AF_INET6, &address, canonical, sizeof canonical)) {
      *error = UrlError::kInvalidIpv6Address;
      return std::nullopt;
    }
    // Going through the binary form gives equal addresses one spelling: "[0:0:0:0:0:0:0:1]"
    // becomes "[::1]".
    return "[" + std::string(canonical) + "]";
  }
  // Decoding comes before the character checks, so an escaped delimiter such as "%2F" is refused
  // like a plain "/". For other schemes the '%' itself remains and is refused below.
  std::string host = special ? text::percent_decode(text) : std::string(text);
  for (char& c : host) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      *error = UrlError::kIdnaError;
      return std::nullopt;
    }
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f ||
        std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos) {
      *error = UrlError::kInvalidDomainCharacter;
      return std::nullopt;
    }
    c = text::ascii_lower(c);
  }
  // A host made of digits and dots is an IPv4 address and must be a valid one.
  if (special &&
      std::all_of(host.begin(), host.end(), [](char c) { return is_digit(c) || c == '.'; })) {
    in_addr address;
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) {
      *error = UrlError::kInvalidIpv4Address;
      return std::nullopt;
    }
  }
  return host;
}

// Gives the index of the colon, or 0 for no scheme; the two can't clash because a scheme has at
// least one letter. "localhost:8080" gives 9 and so reads as the scheme "localhost".
std::size_t scheme_length(std::string_view text) {
  if (text.empty() || !is_alpha(text[0])) return 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return i;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// Browsers drop surrounding blanks and controls and every tab or line break inside.
std::string clean(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// `rest` is what follows the path: "?query", "#fragment", both or neither.
Url with_query_and_fragment(Url url, std::string_view rest, bool special) {
  if (!rest.empty() && rest.front() == '?') {
    // Without a '#', find gives npos and the count is still huge, so substr takes everything to
    // the end. "?a=1#f" gives find 4, count 3, query "a=1".
    std::string_view query = rest.substr(1, rest.find('#') - 1);
    url.query = encode(query, special ? Part::kSpecialQuery : Part::kQuery);
    // `query` is the raw view, so its size matches what was consumed; the encoded url.query may be
    // longer.
    rest.remove_prefix(query.size() + 1);
  }
  // A lone "#" sets an empty fragment, which differs from none: Url::text writes the "#" back.
  if (!rest.empty() && rest.front() == '#') url.fragment = encode(rest.substr(1), Part::kFragment);
  return url;
}

}  // namespace

std::string_view url_error_name(UrlError error) {
  switch (error) {
    case UrlError::kEmptyHost:
      return "EmptyHost";
    case UrlError::kInvalidPort:
      return "InvalidPort";
    case UrlError::kInvalidIpv4Address:
      return "InvalidIpv4Address";
    case UrlError::kInvalidIpv6Address:
      return "InvalidIpv6Address";
    case UrlError::kInvalidDomainCharacter:
      return "InvalidDomainCharacter";
    case UrlError::kIdnaError:
      return "IdnaError";
    case UrlError::kRelativeUrlWithoutBase:
      return "RelativeUrlWithoutBase";
  }
  // Reached just for a value outside the enumerators. With no default case, compilers can warn
  // when a new enumerator lacks a text.
  return "";
}

std::string_view url_error_text(UrlError error) {
  switch (error) {
    case UrlError::kEmptyHost:
      return "empty host";
    case UrlError::kInvalidPort:
      return "invalid port number";
    case UrlError::kInvalidIpv4Address:
      return "invalid IPv4 address";
    case UrlError::kInvalidIpv6Address:
      return "invalid IPv6 address";
    case UrlError::kInvalidDomainCharacter:
      return "invalid domain character";
    case UrlError::kIdnaError:
      return "invalid international domain name";
    case UrlError::kRelativeUrlWithoutBase:
      return "relative URL without a base";
  }
  return "";
}

// An empty host drops the "//" together with userinfo and port, so "mailto:x@y" comes back in its
// own form.
std::string Url::text() const {
  std::string out = scheme + ":";
  if (!host.empty()) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    if (port) out += ":" + std::to_string(*port);
  }
  out += target();
  if (fragment) out += "#" + *fragment;
  return out;
}

// Leaves out the fragment, which join_url counts on when it appends a new one.
std::string Url::target() const {
  return query ? path + "?" + *query : path;
}

// Gives 0 when the URL names no port and its scheme has no default, as with "file".
std::uint16_t Url::port_or_default() const {
  if (port) return *port;
  return default_port(scheme).value_or(0);
}

// parse_host adds the brackets in pairs, so a leading '[' is enough to strip both ends: "[::1]"
// gives "::1".
std::string Url::bare_host() const {
  if (host.size() >= 2 && host.front() == '[') return host.substr(1, host.size() - 2);
  return host;
}

std::optional<Url> parse_url(std::string_view input, UrlError* error) {
  const std::string text = clean(input);
  // `rest` and the views cut from it point into `text`, which must outlive them; what goes into
  // `url` is copied.
  std::string_view rest = text;
  const std::size_t colon = scheme_length(rest);
  if (colon == 0) {
    *error = UrlError::kRelativeUrlWithoutBase;
    return std::nullopt;
  }
  Url url;
  // Lowering must precede is_special, or "HTTPS" would be handled as an unknown scheme.
  url.scheme = text::ascii_lower(rest.substr(0, colon));
  rest.remove_prefix(colon + 1);
  const bool special = is_special(url.scheme);
  auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };

  // Special schemes take any number of slashes before the host; others need "//".
  if (special) {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
  } else if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
  } else {
    // "mailto:x@y", "data:...": no host, the path as written.
    const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    // No dot segments are resolved here and no slash is added; characters are escaped by the
    // fragment's set.
    url.path = encode(path, Part::kFragment);
    rest.remove_prefix(path.size());
    return with_query_and_fragment(std::move(url), rest, false);
  }

  std::size_t end = 0;
  while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
  std::string_view authority = rest.substr(0, end);
  rest.remove_prefix(end);
  // The last '@' divides, so "a@b@host" has the userinfo "a@b". Removing it before the port search
  // keeps the colon of "user:pass" from being taken for a port's.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    url.userinfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  std::string_view host_text = authority;
  // A ']' after the last colon means that the colon belongs to an IPv6 address: "[::1]" has no
  // port, "[::1]:80" has port 80.
  std::size_t port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos &&
      authority.find(']', port_colon) == std::string_view::npos) {
    host_text = authority.substr(0, port_colon);
    std::string_view port_text = authority.substr(port_colon + 1);
    // "host:" with nothing after the colon is accepted and counts as no port.
    if (!port_text.empty()) {
      unsigned long value = 0;
      for (char c : port_text) {
        // Checking after each digit stops long input before it can overflow: 6553 followed by 6
        // gives 65536 and fails at once.
        if (!is_digit(c) || (value = value * 10 + unsigned(c - '0')) > 65535) {
          *error = UrlError::kInvalidPort;
          return std::nullopt;
        }
      }
      if (default_port(url.scheme) != std::uint16_t(value)) url.port = std::uint16_t(value);
    }
  }
  auto host = parse_host(host_text, special, error);
  if (!host) return std::nullopt;
  url.host = std::move(*host);

  // What is left is empty or starts with a slash, '?' or '#'. An empty path becomes "/" in
  // normal_path.
  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  rest.remove_prefix(path.size());
  url.path = normal_path(path, special);
  return with_query_and_fragment(std::move(url), rest, special);
}

std::optional<Url> join_url(const Url& base, std::string_view input, UrlError* error) {
  const std::string reference = clean(input);
  // A reference with its own scheme takes nothing from the base.
  if (scheme_length(reference) != 0) return parse_url(reference, error);

  const bool special = is_special(base.scheme);
  auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
  std::string authority = base.userinfo.empty() ? "" : base.userinfo + "@";
  authority += base.host;
  if (base.port) authority += ":" + std::to_string(*base.port);
  const std::string origin = base.scheme + "://" + authority;

  // Dot segments are left for parse_url: "../x" against the path "/a/b/c" becomes "/a/b/../x" and
  // then "/a/x". The test for two slashes must precede the one for a single slash, or "//host/x"
  // would be taken for a path.
  std::string absolute;
  if (reference.size() >= 2 && is_slash(reference[0]) && is_slash(reference[1])) {
    absolute = base.scheme + ":" + reference;
  } else if (!reference.empty() && is_slash(reference[0])) {
    absolute = origin + reference;
  } else if (reference.empty()) {
    // An empty reference keeps the base's path and query but loses its fragment.
    absolute = origin + base.target();
  } else if (reference[0] == '?') {
    absolute = origin + base.path + reference;
  } else if (reference[0] == '#') {
    absolute = origin + base.target() + reference;
  } else {
    // A relative path replaces the last segment of the base path.
    absolute = origin + base.path.substr(0, base.path.rfind('/') + 1) + reference;
  }
  return parse_url(absolute, error);
}

}  // namespace net
