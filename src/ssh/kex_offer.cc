/*
 * Reads the server's first bytes up to the name lists of its KEXINIT and compares them with the
 * client's, in the order a key exchange agrees on them, to find the first kind with no common
 * algorithm. Reader walks the bytes with a single cursor, and every read checks the bytes left
 * before moving it, so truncated input yields nullopt instead of a read past the end. Parsing
 * stops after the six lists it needs, so the fields that follow need not have arrived.
 */
#include "ssh/kex_offer.h"

#include <cstdint>
#include <vector>

namespace {

constexpr unsigned char kKexInit = 20;
constexpr size_t kCookieSize = 16;
constexpr size_t kVersionLineMost = 255;  // as RFC 4253 bounds it, line end included

// Reads the server's bytes in order; every read is checked against what is there.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}

  // Skips lines until one that starts with "SSH-" has been passed.
  bool skip_to_packet() {
    while (at_ < bytes_.size()) {
      size_t end = bytes_.find('\n', at_);
      // end - at_ excludes the '\n': a line of 254 characters plus its '\n' passes, and one of 255
      // characters fails. A line without '\n' means the packet has not arrived either.
      if (end == std::string::npos || end - at_ >= kVersionLineMost) {
        return false;
      }
      // On a line shorter than 4 bytes, compare takes only what is there, so a line such as "SS"
      // does not match.
      bool version = bytes_.compare(at_, 4, "SSH-") == 0;
      at_ = end + 1;
      if (version) {
        return true;
      }
    }
    return false;
  }
  bool u32(uint32_t& value) {
    // at_ never passes size(), so the subtraction cannot wrap, and checking what is left avoids
    // overflowing at_ + count.
    if (bytes_.size() - at_ < 4) {
      return false;
    }
    value = 0;
    for (int i = 0; i < 4; ++i) {
      value = value << 8 | static_cast<unsigned char>(bytes_[at_++]);
    }
    return true;
  }
  bool byte(unsigned char& value) {
    if (at_ >= bytes_.size()) {
      return false;
    }
    value = static_cast<unsigned char>(bytes_[at_++]);
    return true;
  }
  bool skip(size_t count) {
    if (bytes_.size() - at_ < count) {
      return false;
    }
    at_ += count;
    return true;
  }
  bool text(std::string& value) {
    uint32_t length = 0;
    // A claimed length of up to 2^32 - 1 is checked against the bytes left, so a bogus length
    // fails instead of reading on.
    if (!u32(length) || bytes_.size() - at_ < length) {
      return false;
    }
    value = bytes_.substr(at_, length);
    at_ += length;
    return true;
  }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

std::vector<std::string> names_of(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  // Empty names between commas are dropped: for "a,,b" the starts 0, 2 and 3 give "a", nothing and
  // "b", then start 5 ends the loop. An empty list gives no names.
  while (start <= list.size()) {
    size_t end = std::min(list.find(',', start), list.size());
    if (end > start) {
      names.push_back(list.substr(start, end - start));
    }
    start = end + 1;
  }
  return names;
}

// The client's first algorithm that the server offers too, as a key exchange picks it; "" when
// none.
std::string agreed(const std::string& client, const std::string& server) {
  // The client's order decides: for client "a,b" and server "b,a", the result is "a".
  std::vector<std::string> offered = names_of(server);
  for (const std::string& name : names_of(client)) {
    for (const std::string& theirs : offered) {
      if (name == theirs) {
        return name;
      }
    }
  }
  return "";
}

// AES-GCM and ChaCha20-Poly1305 ciphers carry their own integrity, so no MAC is negotiated with
// them.
bool authenticates_itself(const std::string& cipher) {
  return cipher.find("gcm@openssh.com") != std::string::npos ||
         cipher.find("chacha20-poly1305") != std::string::npos;
}

}  // namespace

std::optional<KexOffer> read_kex_offer(const std::string& received) {
  Reader reader(received);
  uint32_t packet_length = 0;
  unsigned char padding = 0;
  unsigned char type = 0;
  KexOffer offer;
  // packet_length and padding are read only to move past them. Any message type other than 20
  // gives nullopt.
  if (!reader.skip_to_packet() || !reader.u32(packet_length) || !reader.byte(padding) ||
      !reader.byte(type) || type != kKexInit || !reader.skip(kCookieSize) ||
      !reader.text(offer.kex) || !reader.text(offer.host_key) ||
      !reader.text(offer.cipher_to_server) || !reader.text(offer.cipher_to_client) ||
      !reader.text(offer.mac_to_server) || !reader.text(offer.mac_to_client)) {
    return std::nullopt;
  }
  return offer;
}

std::optional<AlgorithmMismatch> first_mismatch(const KexOffer& client, const KexOffer& server) {
  // The pointer-to-member table lets one loop check the four lists that must each agree. Both
  // cipher directions report as kCipher, and the order of the table fixes which mismatch is
  // reported first.
  const std::pair<AlgorithmKind, const std::string KexOffer::*> kinds[] = {
      {AlgorithmKind::kKeyExchange, &KexOffer::kex},
      {AlgorithmKind::kHostKey, &KexOffer::host_key},
      {AlgorithmKind::kCipher, &KexOffer::cipher_to_server},
      {AlgorithmKind::kCipher, &KexOffer::cipher_to_client}};
  for (const auto& [kind, list] : kinds) {
    if (agreed(client.*list, server.*list).empty()) {
      return AlgorithmMismatch{kind, server.*list};
    }
  }
  const std::pair<const std::string KexOffer::*, const std::string KexOffer::*> directions[] = {
      {&KexOffer::cipher_to_server, &KexOffer::mac_to_server},
      {&KexOffer::cipher_to_client, &KexOffer::mac_to_client}};
  // Reached only when a cipher agreed in both directions, so a MAC list matters only where that
  // cipher does not authenticate itself.
  for (const auto& [cipher, mac] : directions) {
    if (!authenticates_itself(agreed(client.*cipher, server.*cipher)) &&
        agreed(client.*mac, server.*mac).empty()) {
      return AlgorithmMismatch{AlgorithmKind::kMac, server.*mac};
    }
  }
  return std::nullopt;
}

const char* algorithm_kind_name(AlgorithmKind kind) {
  switch (kind) {
    case AlgorithmKind::kKeyExchange:
      return "鍵交換";
    case AlgorithmKind::kHostKey:
      return "ホスト鍵";
    case AlgorithmKind::kCipher:
      return "暗号";
    case AlgorithmKind::kMac:
      return "MAC";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}
