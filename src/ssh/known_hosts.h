// The controllers' host keys, pinned on first use in known_hosts_for_k.txt (known_hosts_file.h),
// so that the password goes only to the controller met before. An operator reads the file, and
// removes a line after a genuine controller replacement with ssh-keygen -R.
#pragma once

#include <libssh2.h>

#include <optional>
#include <string>
#include <vector>

#include "ssh/known_hosts_file.h"

// The host-key method that shows an RSA key with a SHA-1 signature: an older one, offered only
// with ssh_legacy_algorithms=on; the key and its pin are the same as with the SHA-2 signatures.
constexpr const char* kLegacyHostKeyMethod = "ssh-rsa";

// Reads the file once before the first login: false, with an ERROR naming the file and the line,
// when it cannot be used (KnownHostsFile::read); a WARN when a byte-order mark was taken off it.
bool check_known_hosts_file();

// What the file says of one controller, read before its key exchange.
class PinnedHostKeys {
 public:
  // Nothing, with an ERROR, when the file cannot be used.
  static std::optional<PinnedHostKeys> read(const std::string& address);

  // The host-key methods to offer in the key exchange: those of the key types of the trusted
  // entries, so that a controller with keys of several types shows the pinned one; empty (the
  // usual list) when none is pinned.
  // With legacy, kLegacyHostKeyMethod follows the SHA-2 ones for an RSA key.
  std::string host_key_methods(bool legacy) const;

  // After a key exchange that failed while only the pinned types were offered: an ERROR naming
  // the address, the pinned types and their lines, and what to do after a replacement.
  void explain_failed_key_exchange() const;

  // After the key exchange and before any password: true when the controller's host key is the
  // one pinned for it, or when none was pinned and this one now is (INFO with its SHA256
  // fingerprint). False, with an ERROR, on a key of another type or value, a revoked key, a file
  // that cannot be written, or a key type that cannot be recorded.
  bool trusted(LIBSSH2_SESSION* session) const;

 private:
  PinnedHostKeys(const std::string& address, KnownHostsFile file);

  std::string address_;
  KnownHostsFile file_;
  // The entries that are trusted: those for "[address]:20522", or, when there are none, those for
  // the address without a port.
  std::vector<AppliedEntry> pinned_;
  std::vector<AppliedEntry> revoked_;  // the "@revoked" ones
};
