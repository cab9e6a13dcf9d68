#include "install/download.h"

namespace nelvo::install {

status::Result<std::vector<std::uint8_t>> download_payload(const std::string& address) {
  return download_payload(address, net::ClientOptions{});
}

status::Result<std::vector<std::uint8_t>> download_payload(const std::string& address,
                                                           const net::ClientOptions& options) {
  // One agent per call: nothing is kept for a later download.
  net::Agent agent(options);
  const net::Header accept_gzip{"accept-encoding", "gzip"};
  auto response = agent.get(address, {&accept_gzip, 1});
  if (!response) return status::prefixed("download: ", response.error());
  auto body = response->read_to_end();
  if (!body) return status::prefixed("download: ", body.error());
  return body;
}

}  // namespace nelvo::install
