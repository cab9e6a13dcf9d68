#pragma once
// The install job's download step: one HTTPS GET of the payload address, its body in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "net/client.h"
#include "os/result.h"

namespace nelvo::install {

// The whole decoded body of the final response, or "download: " followed by the client's error
// text (net/client.h): a status of 400 or more, a transport error, or a body read failure. Bodies
// above 2 GiB and a connection that makes no progress for a minute fail too.
os::Result<std::vector<std::uint8_t>> download_payload(const std::string& address);

// The same with the client's options given: tests add roots, shorten the time-outs or the size
// bound, or replace the connector. The product uses the overload above.
os::Result<std::vector<std::uint8_t>> download_payload(const std::string& address,
                                                       const net::ClientOptions& options);

}  // namespace nelvo::install
