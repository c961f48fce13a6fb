// A hostile host at a controller's address: an SSH server of its own (OpenSSL only, no libssh),
// which completes a real key exchange (curve25519-sha256, a fresh ssh-ed25519 host key, AES-128-CTR
// with an encrypt-then-MAC) and then answers the client's service request with a packet whose
// padding-length byte is 255, past the packet's end, under a valid MAC.
#pragma once

#include <string>

// Listens at address:port, says "listening ADDRESS:PORT" on standard output, and serves every
// connection so, with mac (hmac-sha2-256-etm@openssh.com or hmac-sha2-512-etm@openssh.com) in
// both directions. Never returns.
[[noreturn]] void serve_forged_etm_padding(const std::string& address, const std::string& port,
                                           const std::string& mac);

// The listening socket of a server that speaks for itself: bound, listening, announced.
int listen_plainly(const std::string& address, const std::string& port);
