// known_hosts_for_k.txt, the controllers' pinned host keys, in OpenSSH's known_hosts format:
// "[address]:20522 <key type> <key>" lines that the program writes, and what OpenSSH's tools make
// of them (hashed host names, "@revoked" lines, comments). The file is read whole and checked
// before it is trusted: a line that this program could not use stops every login rather than being
// passed over, since a line passed over would make its controller look new.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

constexpr const char* kKnownHostsFile = "known_hosts_for_k.txt";
// A larger file is refused: the program's own lines take about 100 bytes a controller.
constexpr size_t kMaxKnownHostsSize = 1024 * 1024;

// One entry of the file.
struct HostKeyEntry {
  int line_number = 0;
  bool revoked = false;  // an "@revoked" line: this key is never to be trusted
  std::string hosts;     // the host field: patterns separated by commas, or one hashed name
  std::string key_type;  // "ssh-ed25519", "ssh-rsa", ...
  std::string key;       // the key as the SSH protocol carries it (the decoded base64)
};

// An entry that applies to a controller, the name under which ssh-keygen -R removes it (empty
// when a wildcard pattern applied it, which only an editor removes), and whether it applied
// through the controller's name with the port ("[address]:20522") or without it.
struct AppliedEntry {
  HostKeyEntry entry;
  std::string removal_name;
  bool with_port = false;
};

class KnownHostsFile {
 public:
  // The file, read and checked: nothing, with an ERROR naming the file (and the line) and saying
  // that no controller is logged in to, when it cannot be read, is larger than
  // kMaxKnownHostsSize, or holds a line that is neither blank, a comment, nor an entry of a known
  // key type whose key decodes (a hashed name with a salt of 20 bytes, as OpenSSH takes only
  // those). A missing file is an empty one.
  static std::optional<KnownHostsFile> read();

  // True when the file began with a UTF-8 byte-order mark, which is taken off (and not written
  // back).
  bool had_byte_order_mark() const { return had_byte_order_mark_; }
  bool empty() const { return entries_.empty(); }

  // The entries that apply to the controller at address: those for "[address]:20522", and plain
  // ones for the address without a port, plain or hashed.
  std::vector<AppliedEntry> entries_for(const std::string& address) const;

  // The file whole again with one more line: written under another name, flushed to disk and
  // closed without a fault, then renamed into place, so that it is never seen half written. The
  // lines that were there are written back as they were read.
  bool add_line(const std::string& line) const;

 private:
  std::vector<std::string> lines_;
  std::vector<HostKeyEntry> entries_;
  bool had_byte_order_mark_ = false;
};

// The key type that an SSH key (in its protocol form) names, when it is one that the file may
// hold; empty otherwise.
std::string known_key_type(const std::string& key);

// The line that pins key for the controller at address.
std::string known_hosts_line(const std::string& address, const std::string& key);

// "SHA256:" and the unpadded base64 of the key's SHA-256, as OpenSSH shows a fingerprint.
std::string fingerprint(const std::string& key);
