// The controllers' host keys, pinned on first use in known_hosts_for_k.txt (OpenSSH's known_hosts
// format, host names not hashed: "[address]:20522 <key type> <key>"), so that the password goes
// only to the controller met before. An operator reads the file, and removes a line after a
// genuine controller replacement with ssh-keygen -R.
#pragma once

#include <libssh2.h>

#include <string>

constexpr const char* kKnownHostsFile = "known_hosts_for_k.txt";

// Reads the file once before the first login: false, with an ERROR naming the file and the line,
// when it cannot be read or holds a line that is no known-hosts entry (comments and blank lines
// aside). A missing file is an empty one.
bool check_known_hosts_file();

// After the key exchange and before any password: true when the host key that the controller at
// address offered is the one recorded for it, or when none was recorded and this one now is
// (INFO with its SHA256 fingerprint). False, with an ERROR, on another key, a file that cannot be
// read or written, or a key type that cannot be recorded.
bool host_key_trusted(LIBSSH2_SESSION* session, const std::string& address);
