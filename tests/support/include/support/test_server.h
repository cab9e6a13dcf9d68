#pragma once
// Loopback HTTPS servers for tests: a certificate authority and server certificates made at run
// time with OpenSSL, and a server on 127.0.0.1 that answers each request with the raw bytes a
// handler gives, then keeps the connection, closes it with or without close_notify, or stalls.
// Every wait inside is bounded; the destructor stops the server and joins its threads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace support {

struct KeyPair;  // an OpenSSL key, kept out of this header

struct Certificate {
  std::string cert_pem;
  std::string key_pem;
};

class CertificateAuthority {
 public:
  explicit CertificateAuthority(const std::string& name);
  ~CertificateAuthority();

  const std::string& cert_pem() const { return cert_pem_; }
  // A server certificate for these names and addresses, signed by this authority.
  Certificate issue(const std::vector<std::string>& dns_names,
                    const std::vector<std::string>& ip_addresses) const;

 private:
  std::unique_ptr<KeyPair> key_;
  std::string cert_pem_;
};

struct Request {
  std::string head;         // the request head as received, up to and with its empty line
  std::string target;       // the request target of its first line
  std::string server_name;  // the SNI the client sent; empty without one
  // What the client's TLS hello offered, in its order: cipher suites by their standard names,
  // key exchange groups by their numbers, and whether ALPN was offered at all.
  std::vector<std::string> offered_ciphers;
  std::vector<int> offered_groups;
  bool offered_alpn = false;
};

struct Reply {
  std::string bytes;  // written as given, in one piece unless paced
  enum class End {
    kKeepOpen,     // wait for the next request on the connection
    kCloseNotify,  // send TLS close_notify, then close
    kAbort,        // close the socket without close_notify
    kReset,        // after a moment for the client to read, reset the connection
    kStall,        // send nothing more and keep the socket open until the client goes
  } end = End::kKeepOpen;
  // Paced: `piece` bytes at a time (1: one TLS record per byte), `pause` between the pieces.
  std::size_t piece = 0;
  std::chrono::milliseconds pause{0};
};

struct ServerOptions {
  std::optional<Certificate> certificate;  // none: plain TCP
  int min_tls_version = 0;                 // OpenSSL's TLS1_x_VERSION; 0 for its defaults
  int max_tls_version = 0;
};

class TestServer {
 public:
  using Handler = std::function<Reply(const Request&)>;

  TestServer(ServerOptions options, Handler handler);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "https://127.0.0.1:<port>" + path (http:// for a plain server).
  std::string url(const std::string& path) const;
  std::vector<Request> requests() const;
  int connections() const { return connections_; }

 private:
  struct Tls;
  void accept_loop();
  void serve(int fd);
  bool stopping() const { return stop_; }

  Handler handler_;
  std::unique_ptr<Tls> tls_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace support
