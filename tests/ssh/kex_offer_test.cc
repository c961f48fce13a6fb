// The server's offer read from its first bytes, and the kind of algorithm two offers do not share.
#include "ssh/kex_offer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// This gives the four bytes of value, most significant first; for example, 263 becomes 00 00 01
// 07.
std::string u32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The 4-byte length comes before the names; for example, "ssh-rsa" becomes 00 00 00 07 followed by
// "ssh-rsa".
std::string name_list(const std::string& names) {
  return u32(static_cast<uint32_t>(names.size())) + names;
}

// A server's first bytes: lines, its version line, and a KEXINIT of these lists.
std::string server_hello(const KexOffer& offer, const std::string& lines = "") {
  // 0x14 is the KEXINIT message number, followed by 16 cookie bytes.
  std::string payload = std::string(1, '\x14') + std::string(16, 'c');
  for (const std::string* list :
       {&offer.kex, &offer.host_key, &offer.cipher_to_server, &offer.cipher_to_client,
        &offer.mac_to_server, &offer.mac_to_client}) {
    payload += name_list(*list);
  }
  // This adds compression "none" in both directions, two empty language lists, a zero byte for "no
  // guessed packet follows" and a zero reserved word.
  payload += name_list("none") + name_list("none") + name_list("") + name_list("") +
             std::string(1, '\0') + u32(0);
  // The 5 bytes of length and padding length plus the payload are brought up to a multiple of 8,
  // with 9 to 16 bytes of padding. For example, a payload of 100 gives 105 % 8 = 1 and padding 15,
  // which makes 120 bytes.
  std::string padding(8 - (5 + payload.size()) % 8 + 8, '\0');
  // The length counts the padding-length byte, the payload and the padding: 1 + 100 + 15 = 116 in
  // the example above.
  return lines + "SSH-2.0-OpenSSH_7.4\r\n" +
         u32(static_cast<uint32_t>(1 + payload.size() + padding.size())) +
         static_cast<char>(padding.size()) + payload + padding;
}

// No algorithm in any of these lists appears in kModern's, so the key exchange is the first kind
// found without a shared algorithm.
const KexOffer kOlder = {"diffie-hellman-group14-sha1,kex-strict-s-v00@openssh.com",
                         "ssh-rsa",
                         "aes128-cbc",
                         "aes128-cbc",
                         "hmac-sha1",
                         "hmac-sha1"};
const KexOffer kModern = {"curve25519-sha256,ext-info-c",
                          "ssh-ed25519,rsa-sha2-256",
                          "aes128-gcm@openssh.com,aes128-ctr",
                          "aes128-gcm@openssh.com,aes128-ctr",
                          "hmac-sha2-256",
                          "hmac-sha2-256"};

TEST(KexOfferTest, TheServersListsAreReadAfterItsVersionLine) {
  // Banner lines ending in CR LF or LF alone come before the version line and are passed over.
  auto offer = read_kex_offer(server_hello(kOlder, "a banner line\r\nanother\n"));
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->kex, kOlder.kex);
  EXPECT_EQ(offer->host_key, "ssh-rsa");
  EXPECT_EQ(offer->cipher_to_client, "aes128-cbc");
  EXPECT_EQ(offer->mac_to_client, "hmac-sha1");
}

TEST(KexOfferTest, BytesThatHoldNoWholeOfferGiveNothing) {
  std::string whole = server_hello(kOlder);
  const std::string cases[] = {
      "",
      "SSH-2.0-OpenSSH_7.4\r\n",
      whole.substr(0, whole.size() / 2),     // cut inside its lists
      std::string(300, 'x') + "\n" + whole,  // a line longer than a version line
      "SSH-2.0-x\r\n" + u32(64) + std::string(1, '\x04') + std::string(1, '\x15'),  // no KEXINIT
      "SSH-2.0-x\r\n" + u32(64) + std::string(1, '\x04') + std::string(1, '\x14') +
          std::string(16, 'c') + u32(0xffffffffu),  // a list longer than the bytes
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(read_kex_offer(bytes)) << bytes.size();
  }
}

// Kinds are checked in the order key exchange, host key, cipher, MAC. A cipher that differs in
// only one direction is enough for a mismatch. A MAC mismatch counts only when the shared cipher
// is not AES-GCM.
TEST(KexOfferTest, TheFirstKindWithoutACommonAlgorithm) {
  struct Case {
    const char* name;
    KexOffer server;
    std::optional<AlgorithmKind> kind;
    const char* offer;
  };
  KexOffer host_key_only = kModern;
  host_key_only.host_key = "ssh-rsa";
  KexOffer cipher_one_way = kModern;
  cipher_one_way.cipher_to_client = "aes128-cbc";
  KexOffer aead_without_mac = kModern;
  aead_without_mac.mac_to_server = aead_without_mac.mac_to_client = "hmac-sha1";
  KexOffer ctr_without_mac = aead_without_mac;
  ctr_without_mac.cipher_to_server = ctr_without_mac.cipher_to_client = "aes128-ctr";
  const Case cases[] = {
      {"an older controller: the key exchange first", kOlder, AlgorithmKind::kKeyExchange,
       "diffie-hellman-group14-sha1,kex-strict-s-v00@openssh.com"},
      {"the host key", host_key_only, AlgorithmKind::kHostKey, "ssh-rsa"},
      {"the cipher of one direction", cipher_one_way, AlgorithmKind::kCipher, "aes128-cbc"},
      {"no MAC is needed beside AES-GCM", aead_without_mac, std::nullopt, ""},
      {"a MAC is needed beside AES-CTR", ctr_without_mac, AlgorithmKind::kMac, "hmac-sha1"},
      {"all shared", kModern, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // kModern goes first in every case, and server_offer holds the server's whole list for the
    // mismatched kind.
    auto mismatch = first_mismatch(kModern, c.server);
    ASSERT_EQ(mismatch.has_value(), c.kind.has_value());
    if (mismatch) {
      EXPECT_EQ(mismatch->kind, *c.kind);
      EXPECT_EQ(mismatch->server_offer, c.offer);
    }
  }
}

}  // namespace
