/*
 * Each Sha256 owns one OpenSSL digest context, set up for SHA-256 when made and freed when
 * destroyed; add feeds it and digest finishes it.
 */
#include "util/sha256.h"

#include <openssl/evp.h>

struct Sha256::Context {
  Context() : md(EVP_MD_CTX_new()) { EVP_DigestInit_ex(md, EVP_sha256(), nullptr); }
  ~Context() { EVP_MD_CTX_free(md); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  EVP_MD_CTX* md;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {}

Sha256::~Sha256() = default;

Sha256& Sha256::add(std::string_view bytes) {
  EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
  return *this;
}

std::string Sha256::digest() {
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->md, hash, &length);
  // Finishing spends the context; setting it up again lets the next add start a fresh hash.
  EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(hash), length);
}
