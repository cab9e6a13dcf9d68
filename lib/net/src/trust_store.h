#pragma once
// The certificate store that TLS verification uses: the compiled-in roots, read only when a
// chain asks for a root of that subject (decoding every root's key up front would cost each
// process tens of milliseconds), plus optional extra roots for tests.
#include <openssl/x509.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "status/result.h"

namespace net::detail {

// A new store; an error's text says which certificates could not be read.
status::Result<X509_STORE*> make_trust_store(std::string_view built_in_pem,
                                             std::string_view extra_pem);

// The number of certificates in `pem` when every one of them decodes, else nothing.
std::optional<std::size_t> count_certificates(std::string_view pem);

}  // namespace net::detail
