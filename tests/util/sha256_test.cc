#include "util/sha256.h"

#include <gtest/gtest.h>

namespace {

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// FIPS 180-2's vectors, the second given in pieces across its 64-byte blocks, and the hash
// starting afresh after each digest.
TEST(Sha256, PiecesHashAsTheWholeAndEachDigestStartsAfresh) {
  Sha256 sha;
  EXPECT_EQ(hex(sha.add("abc").digest()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  sha.add(message.substr(0, 5)).add(message.substr(5, 50)).add(message.substr(55));
  EXPECT_EQ(hex(sha.digest()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(sha.digest()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
