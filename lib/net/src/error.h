#pragma once
// The transport error's text: the kind, then ": " and the message, then ": " and the cause, each
// part only when there is one.
#include <string>
#include <string_view>

namespace net::detail {

inline constexpr std::string_view kBadUrl = "Bad URL";
inline constexpr std::string_view kUnknownScheme = "Unknown Scheme";
inline constexpr std::string_view kInsecureRequest = "Insecure Request";
inline constexpr std::string_view kDnsFailed = "Dns Failed";
inline constexpr std::string_view kConnectionFailed = "Connection Failed";
inline constexpr std::string_view kTooManyRedirects = "Too Many Redirects";
inline constexpr std::string_view kBadStatus = "Bad Status";
inline constexpr std::string_view kBadHeader = "Bad Header";
inline constexpr std::string_view kNetworkError = "Network Error";

inline std::string transport_error(std::string_view kind, std::string_view message = {},
                                   std::string_view cause = {}) {
  std::string text(kind);
  for (std::string_view part : {message, cause}) {
    if (!part.empty()) {
      text += ": ";
      text += part;
    }
  }
  return text;
}

}  // namespace net::detail
