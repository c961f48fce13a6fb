// SHA-256 over bytes given in pieces, as a file is read.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  Sha256& add(std::string_view bytes);
  std::string digest();  // the 32 bytes of the hash of everything added; the hash starts afresh

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};
