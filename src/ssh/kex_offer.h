// What each side of a key exchange offers, and where the two share nothing: a controller whose
// firmware offers only older algorithms fails the key exchange, and its operator needs to know
// which kind of algorithm and what the controller offered.
#pragma once

#include <optional>
#include <string>

// The name lists of a KEXINIT that must agree (comma-separated, in the sender's order).
struct KexOffer {
  std::string kex;
  std::string host_key;
  std::string cipher_to_server;
  std::string cipher_to_client;
  std::string mac_to_server;
  std::string mac_to_client;
};

// The server's offer, from the first bytes it sent: lines before its version line, the version
// line, then its first packet, a KEXINIT in the clear. Nothing when the bytes hold none whole.
std::optional<KexOffer> read_kex_offer(const std::string& received);

// The kinds of algorithm, in the order a key exchange agrees on them.
enum class AlgorithmKind { kKeyExchange, kHostKey, kCipher, kMac };

// The first kind for which the client's offer and the server's share no algorithm, and the
// server's list of it; a MAC is not needed where the cipher agreed on authenticates itself.
struct AlgorithmMismatch {
  AlgorithmKind kind;
  std::string server_offer;
};
std::optional<AlgorithmMismatch> first_mismatch(const KexOffer& client, const KexOffer& server);

// "鍵交換", "ホスト鍵", "暗号", "MAC".
const char* algorithm_kind_name(AlgorithmKind kind);
