#pragma once
// The install job's download step: one HTTPS GET of the payload address, its body in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "net/client.h"
#include "status/result.h"

namespace nelvo::install {

// The whole decoded body of the final response, or "download: " followed by the client's error
// text (net/client.h): a status of 400 or more, a transport error, or a body read failure. The
// client's bounds fail too: a body above 2 GiB ("download: response body larger than 2147483648
// bytes"); a connection phase with its TLS handshake over 30 s ("... tls connection init failed:
// connection timed out"); a response head not complete within 60 s of the request ("...
// timed out reading response (no complete response head within 60 s)") or over 1000 lines or
// 1 MiB; a body slower than 1 KiB/s over 60 s ("download: timed out reading response (below 1024
// bytes/s for 60 s)").
status::Result<std::vector<std::uint8_t>> download_payload(const std::string& address);

// The same with the client's options given: tests add roots, shorten the time-outs or the size
// bound, or replace the connector. The product uses the overload above.
status::Result<std::vector<std::uint8_t>> download_payload(const std::string& address,
                                                           const net::ClientOptions& options);

}  // namespace nelvo::install
