// The store of trusted roots: every compiled-in root is found by its subject when a chain asks
// for it, and nothing else is trusted.
#include "trust_store.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace net::detail {
namespace {

std::string bundle_text() {
  std::ifstream file(NELVO_NET_ROOT_BUNDLE);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<X509*> read_all(const std::string& pem) {
  std::vector<X509*> certs;
  BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) certs.push_back(cert);
  BIO_free(bio);
  return certs;
}

// The verification result of `cert` alone against `store`, time not checked.
int verify(X509_STORE* store, X509* cert) {
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  X509_STORE_CTX_init(context, store, cert, nullptr);
  X509_STORE_CTX_set_flags(context, X509_V_FLAG_NO_CHECK_TIME);
  const int ok = X509_verify_cert(context);
  const int error = X509_STORE_CTX_get_error(context);
  X509_STORE_CTX_free(context);
  return ok == 1 ? X509_V_OK : error;
}

std::string self_signed_pem() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("stranger"), -1, -1, 0);
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  X509_sign(cert, key, EVP_sha256());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, std::size_t(size));
  BIO_free(bio);
  X509_free(cert);
  EVP_PKEY_free(key);
  return pem;
}

// Each root, verified on its own, fares as with a store that holds them all from the start.
// OpenSSL trusts such a root when the first root of its subject is that very certificate, so a
// re-issued root that shares its subject with an older one is the only kind that fails.
TEST(TrustStore, FindsEveryBuiltInRootBySubject) {
  const std::string bundle = bundle_text();
  auto lazy = make_trust_store(bundle, "");
  ASSERT_TRUE(lazy) << lazy.error();
  X509_STORE* eager = X509_STORE_new();
  const std::vector<X509*> roots = read_all(bundle);
  ASSERT_EQ(count_certificates(bundle), roots.size());
  for (X509* root : roots) X509_STORE_add_cert(eager, root);
  for (X509* root : roots) {
    char name[256];
    X509_NAME_oneline(X509_get_subject_name(root), name, sizeof name);
    const int result = verify(*lazy, root);
    EXPECT_EQ(result, verify(eager, root)) << name;
    if (result != X509_V_OK) {
      const auto same_subject = std::count_if(roots.begin(), roots.end(), [&](X509* other) {
        return X509_NAME_cmp(X509_get_subject_name(other), X509_get_subject_name(root)) == 0;
      });
      EXPECT_GT(same_subject, 1) << name;
    }
  }
  for (X509* root : roots) X509_free(root);
  X509_STORE_free(eager);
  X509_STORE_free(*lazy);
}

TEST(TrustStore, TrustsNothingElseUnlessGivenAsExtra) {
  const std::string stranger = self_signed_pem();
  X509* cert = read_all(stranger).front();
  auto plain = make_trust_store(bundle_text(), "");
  ASSERT_TRUE(plain);
  EXPECT_EQ(verify(*plain, cert), X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
  auto extended = make_trust_store(bundle_text(), stranger);
  ASSERT_TRUE(extended);
  EXPECT_EQ(verify(*extended, cert), X509_V_OK);
  X509_STORE_free(*plain);
  X509_STORE_free(*extended);
  X509_free(cert);
}

TEST(TrustStore, RefusesUnreadableCertificates) {
  EXPECT_EQ(make_trust_store("", "").error(), "built-in root certificates unreadable");
  EXPECT_EQ(make_trust_store(bundle_text(),
                             "-----BEGIN CERTIFICATE-----\nAAAA\n"
                             "-----END CERTIFICATE-----\n")
                .error(),
            "extra root certificates unreadable");
  EXPECT_FALSE(
      count_certificates("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
}

}  // namespace
}  // namespace net::detail
