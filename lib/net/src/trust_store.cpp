/*
 * Builds the certificate store for TLS verification and decodes the built-in roots on demand. At
 * build time each root is cut out of the PEM text as DER and only its subject name is decoded.
 * When OpenSSL finds no issuer in the store it calls the custom lookup, which decodes the roots of
 * that subject, adds them to the store and returns one. The store's lookup owns the list of roots,
 * and a mutex guards it because verifying threads share the store. Extra roots are decoded and
 * added at once.
 */
#include "trust_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <memory>
#include <string>
#include <vector>

#include "os/mutex.h"

namespace net::detail {
namespace {

// One built-in root. The subject is a raw pointer that RootSet frees and Root doesn't, so entries
// can be relocated as the vector grows without freeing a name twice.
struct Root {
  std::string der;
  X509_NAME* subject = nullptr;
  bool loaded = false;
};

// The roots by subject, owned by the lookup that serves them to the store.
struct RootSet {
  os::Mutex mutex;  // the store looks roots up from every thread that verifies a peer
  std::vector<Root> roots OS_GUARDED_BY(mutex);
  ~RootSet() {
    for (Root& root : roots) X509_NAME_free(root.subject);
  }
};

// The certificates of `pem` as DER, without decoding them.
std::optional<std::vector<std::string>> der_blocks(std::string_view pem) {
  // The BIO reads the caller's text in place, without a copy, so the text must stay alive until
  // the loop ends.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())),
                                                BIO_free);
  if (!bio) return std::nullopt;
  std::vector<std::string> blocks;
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) break;
    // Other kinds of PEM block are skipped, but their buffers still have to be freed below.
    if (std::string_view(name) == "CERTIFICATE") {
      blocks.emplace_back(reinterpret_cast<char*>(data), std::size_t(length));
    }
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  ERR_clear_error();  // the end of the text reads as "no start line"
  return blocks;
}

// The subject field of a DER certificate: Certificate > TBSCertificate > [version], serial,
// signature algorithm, issuer, validity, subject.
std::optional<std::string_view> subject_of(std::string_view der) {
  // Takes one DER element off the front of the input and returns its content; whole also receives
  // the tag and length bytes. A length byte below 0x80 is the length itself. Otherwise its low
  // bits count the length bytes that follow: 0x82 0x01 0x0a means two bytes, a length of 266 and a
  // header of 4.
  auto element = [](std::string_view& in,
                    std::string_view* whole) -> std::optional<std::string_view> {
    if (in.size() < 2) return std::nullopt;
    std::size_t length = static_cast<unsigned char>(in[1]);
    std::size_t header = 2;
    if (length & 0x80) {
      const std::size_t bytes = length & 0x7f;
      // Zero length bytes would mean BER's indefinite form, which DER forbids. Up to four are
      // accepted.
      if (bytes == 0 || bytes > 4 || in.size() < 2 + bytes) return std::nullopt;
      length = 0;
      for (std::size_t i = 0; i < bytes; ++i)
        length = length << 8 | static_cast<unsigned char>(in[2 + i]);
      header += bytes;
    }
    // The header is known to fit by now, so the subtraction can't wrap.
    if (in.size() - header < length) return std::nullopt;
    if (whole) *whole = in.substr(0, header + length);
    std::string_view content = in.substr(header, length);
    in.remove_prefix(header + length);
    return content;
  };
  std::string_view rest = der;
  auto certificate = element(rest, nullptr);
  if (!certificate) return std::nullopt;
  auto tbs = element(*certificate, nullptr);
  if (!tbs) return std::nullopt;
  std::string_view fields = *tbs;
  // The version is an optional field with tag 0xa0. Version 1 certificates leave it out, and
  // skipping blindly would then shift every later field by one.
  if (!fields.empty() && static_cast<unsigned char>(fields[0]) == 0xa0 &&
      !element(fields, nullptr)) {
    return std::nullopt;
  }
  for (int skip = 0; skip < 4; ++skip) {  // serial, signature, issuer, validity
    if (!element(fields, nullptr)) return std::nullopt;
  }
  std::string_view subject;
  // Returned with its tag and length, as d2i_X509_NAME expects. The view points into the caller's
  // DER.
  if (!element(fields, &subject)) return std::nullopt;
  return subject;
}

// Hands the store the roots whose subject is `name`, decoding each the first time it is asked
// for.
int get_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                   X509_OBJECT* result) {
  if (type != X509_LU_X509) return 0;
  auto* set = static_cast<RootSet*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  bool any = false;
  {
    os::MutexLock lock(set->mutex);
    for (Root& root : set->roots) {
      // Doesn't stop at the first match: roots may share a subject, and each of them belongs in
      // the store.
      if (X509_NAME_cmp(root.subject, name) != 0) continue;
      if (!root.loaded) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(root.der.data());
        X509* cert = d2i_X509(nullptr, &bytes, long(root.der.size()));
        // Set only when the root really entered the store, so a failed one is tried again at the
        // next request. The store takes its own reference, hence the free after success too.
        root.loaded = cert && X509_STORE_add_cert(store, cert) == 1;
        X509_free(cert);
      }
      any = any || root.loaded;
    }
  }
  if (!any) return 0;
  // The object list may be read only under the store's lock. It is taken this late because
  // X509_STORE_add_cert above takes the same lock itself.
  X509_STORE_lock(store);
  X509_OBJECT* object =
      X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
  X509* cert = object ? X509_OBJECT_get0_X509(object) : nullptr;
  X509_STORE_unlock(store);
  if (!cert || X509_OBJECT_set1_X509(result, cert) != 1) return 0;
  // The result only borrows the store's certificate: the caller takes its own reference.
  X509_free(cert);
  return 1;
}

// One method table serves every store and is never freed. Its free callback deletes the RootSet
// when OpenSSL frees the lookup.
X509_LOOKUP_METHOD* root_lookup_method() {
  static X509_LOOKUP_METHOD* const method = [] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("nelvo built-in roots");
    X509_LOOKUP_meth_set_get_by_subject(m, get_by_subject);
    X509_LOOKUP_meth_set_free(m, [](X509_LOOKUP* lookup) {
      delete static_cast<RootSet*>(X509_LOOKUP_get_method_data(lookup));
    });
    return m;
  }();
  return method;
}

}  // namespace

status::Result<X509_STORE*> make_trust_store(std::string_view built_in_pem,
                                             std::string_view extra_pem) {
  auto set = std::make_unique<RootSet>();
  os::MutexLock lock(set->mutex);
  auto blocks = der_blocks(built_in_pem);
  if (!blocks || blocks->empty()) return status::Error{"built-in root certificates unreadable"};
  for (std::string& der : *blocks) {
    auto subject = subject_of(der);
    const auto* bytes = subject ? reinterpret_cast<const unsigned char*>(subject->data()) : nullptr;
    // Decoded before the DER string is moved, since the subject is a view into that string.
    X509_NAME* name = bytes ? d2i_X509_NAME(nullptr, &bytes, long(subject->size())) : nullptr;
    if (!name) return status::Error{"built-in root certificates unreadable"};
    set->roots.push_back(Root{std::move(der), name, false});
  }

  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  if (!store) return status::Error{"no memory for the certificate store"};
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store.get(), root_lookup_method());
  if (!lookup) return status::Error{"no memory for the certificate store"};
  // Ownership of the set passes to the lookup here.
  X509_LOOKUP_set_method_data(lookup, set.release());

  // Unlike a built-in root, an extra one that doesn't decode fails the build at once.
  if (!extra_pem.empty()) {
    auto extra = der_blocks(extra_pem);
    if (!extra || extra->empty()) return status::Error{"extra root certificates unreadable"};
    for (const std::string& der : *extra) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
      X509* cert = d2i_X509(nullptr, &bytes, long(der.size()));
      const bool added = cert && X509_STORE_add_cert(store.get(), cert) == 1;
      X509_free(cert);
      if (!added) return status::Error{"extra root certificates unreadable"};
    }
  }
  // The caller receives the only reference and must free it or hand it on, as make_context does.
  return store.release();
}

// Decodes each certificate in full, which the store puts off, and checks that subject_of can read
// it too.
std::optional<std::size_t> count_certificates(std::string_view pem) {
  auto blocks = der_blocks(pem);
  if (!blocks) return std::nullopt;
  for (const std::string& der : *blocks) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    X509* cert = d2i_X509(nullptr, &bytes, long(der.size()));
    if (!cert || !subject_of(der)) return std::nullopt;
    X509_free(cert);
  }
  return blocks->size();
}

}  // namespace net::detail
