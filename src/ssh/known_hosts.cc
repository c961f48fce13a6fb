#include "ssh/known_hosts.h"

#include <openssl/evp.h>

#include <istream>
#include <memory>
#include <optional>
#include <vector>

#include "log/log.h"
#include "log/message_texts.h"
#include "platform/platform.h"
#include "ssh/ssh_port.h"
#include "util/text_lines.h"

namespace {

struct FileLine {
  int number;
  std::string text;
};

// The file's lines; nothing, with an ERROR, when it is there but cannot be read. A missing file
// has no lines.
std::optional<std::vector<FileLine>> read_known_hosts() {
  std::vector<FileLine> lines;
  if (platform().stat_path(kKnownHostsFile) != 0) {
    return lines;
  }
  auto file = platform().open_input(kKnownHostsFile);
  if (file->fail()) {
    log_ssh(ERROR, std::string(kKnownHostsFile) + "を読み込めない。" + stream_state_text(*file));
    return std::nullopt;
  }
  std::string text;
  for (int number = 1; read_line(*file, text); ++number) {
    lines.push_back({number, text});
  }
  return lines;
}

// libssh2's collection of known hosts, freed with the object.
struct HostsDeleter {
  void operator()(LIBSSH2_KNOWNHOSTS* hosts) const { libssh2_knownhost_free(hosts); }
};
using KnownHosts = std::unique_ptr<LIBSSH2_KNOWNHOSTS, HostsDeleter>;

// Takes every entry of lines into hosts; false, with an ERROR naming the line, at one that is no
// known-hosts entry.
bool take_entries(LIBSSH2_KNOWNHOSTS* hosts, const std::vector<FileLine>& lines) {
  for (const FileLine& line : lines) {
    if (is_blank_or_comment(line.text)) {
      continue;
    }
    if (libssh2_knownhost_readline(hosts, line.text.data(), line.text.size(),
                                   LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0) {
      log_ssh(ERROR, std::string(kKnownHostsFile) + "の" + line_number_text(line.number) +
                         "が既知ホストの記述ではないため、どのディスクアレイにもログインしない。"
                         "(記述内容:" +
                         printable_text(line.text.substr(0, 200)) + ")");
      return false;
    }
  }
  return true;
}

// "SHA256:" and the unpadded base64 of the key's SHA-256, as OpenSSH shows a fingerprint.
std::string fingerprint(const std::string& key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr);
  std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest,
                                static_cast<int>(length));
  encoded.resize(static_cast<size_t>(written));
  encoded.erase(encoded.find_last_not_of('=') + 1);
  return "SHA256:" + encoded;
}

// The key of a known-hosts entry (base64), as bytes.
std::string decoded(const std::string& base64) {
  std::string bytes(base64.size() * 3 / 4 + 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                               reinterpret_cast<const unsigned char*>(base64.data()),
                               static_cast<int>(base64.size()));
  bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
  size_t padding = base64.size() - base64.find_last_not_of('=') - 1;
  bytes.resize(bytes.size() >= padding ? bytes.size() - padding : 0);
  return bytes;
}

// The known-hosts key type of a session's host key type; 0 for one it cannot record.
int known_key_type(int host_key_type) {
  switch (host_key_type) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
      return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
      return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
      return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
      return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
      return LIBSSH2_KNOWNHOST_KEY_ED25519;
    default:
      return 0;
  }
}

// The line of the file that recorded entry, for the operator to find it.
int line_of(const std::vector<FileLine>& lines, const libssh2_knownhost& entry) {
  for (const FileLine& line : lines) {
    if (!is_blank_or_comment(line.text) && line.text.find(entry.name) != std::string::npos &&
        line.text.find(entry.key) != std::string::npos) {
      return line.number;
    }
  }
  return 0;
}

// The file whole again with one more line: written under another name, flushed and closed
// without a fault, then renamed into place, so that it is never seen half written.
bool rewrite_with(const std::vector<FileLine>& lines, const std::string& added) {
  std::string content;
  for (const FileLine& line : lines) {
    content += line.text + "\n";
  }
  content += added;
  const std::string fresh = std::string(kKnownHostsFile) + ".new";
  std::unique_ptr<OutputFile> file;
  bool written =
      platform().create_file(fresh, file) == 0 && file->write(content.data(), content.size()) == 0;
  bool closed = file != nullptr && file->close() == 0;
  if (written && closed && platform().rename_file(fresh, kKnownHostsFile) == 0) {
    return true;
  }
  platform().remove_file(fresh);
  log_ssh(ERROR, std::string(kKnownHostsFile) +
                     "に書き込めないため、このディスクアレイにはログインしない。");
  return false;
}

// Records a host key met for the first time.
bool pin(LIBSSH2_KNOWNHOSTS* hosts, const std::vector<FileLine>& lines, const std::string& address,
         const std::string& key, int key_type) {
  std::string host = text("[", address, "]:", kSshPort);
  libssh2_knownhost* entry = nullptr;
  char line[4096];
  size_t length = 0;
  if (libssh2_knownhost_addc(hosts, host.c_str(), nullptr, key.data(), key.size(), nullptr, 0,
                             LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | key_type,
                             &entry) != 0 ||
      libssh2_knownhost_writeline(hosts, entry, line, sizeof line, &length,
                                  LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0 ||
      !rewrite_with(lines, std::string(line, length))) {
    return false;
  }
  log_ssh(INFO,
          "ディスクアレイのホスト鍵を初めて記録した。[IP:" + address + "] " + fingerprint(key));
  return true;
}

}  // namespace

bool check_known_hosts_file() {
  std::optional<std::vector<FileLine>> lines = read_known_hosts();
  if (!lines) {
    return false;
  }
  if (lines->empty()) {
    return true;
  }
  // libssh2 parses entries within a session of its own; no connection is made.
  if (libssh2_init(0) != 0) {
    return false;
  }
  LIBSSH2_SESSION* session = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
  bool good = false;
  if (session != nullptr) {
    KnownHosts hosts(libssh2_knownhost_init(session));
    good = hosts != nullptr && take_entries(hosts.get(), *lines);
    hosts.reset();
    libssh2_session_free(session);
  }
  libssh2_exit();
  return good;
}

bool host_key_trusted(LIBSSH2_SESSION* session, const std::string& address) {
  size_t length = 0;
  int type = LIBSSH2_HOSTKEY_TYPE_UNKNOWN;
  const char* offered = libssh2_session_hostkey(session, &length, &type);
  int key_type = known_key_type(type);
  if (offered == nullptr || key_type == 0) {
    log_ssh(ERROR, text("ホスト鍵の種類(", type,
                        ")を記録できないため、ログインしない。[IP:", address, "]"));
    return false;
  }
  std::string key(offered, length);
  std::optional<std::vector<FileLine>> lines = read_known_hosts();
  KnownHosts hosts(libssh2_knownhost_init(session));
  if (!lines || hosts == nullptr || !take_entries(hosts.get(), *lines)) {
    return false;
  }
  libssh2_knownhost* recorded = nullptr;
  int check = libssh2_knownhost_checkp(
      hosts.get(), address.c_str(), kSshPort, key.data(), key.size(),
      LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | key_type, &recorded);
  switch (check) {
    case LIBSSH2_KNOWNHOST_CHECK_MATCH:
      log_ssh(DEBUG,
              "ディスクアレイのホスト鍵が記録と一致した。[IP:" + address + "] " + fingerprint(key));
      return true;
    case LIBSSH2_KNOWNHOST_CHECK_NOTFOUND:
      return pin(hosts.get(), *lines, address, key, key_type);
    case LIBSSH2_KNOWNHOST_CHECK_MISMATCH:
      log_ssh(ERROR, text("ディスクアレイのホスト鍵が記録と異なるため、パスワードを送らない。[IP:",
                          address, "] 記録:", fingerprint(decoded(recorded->key)),
                          " 受信:", fingerprint(key), " (", kKnownHostsFile,
                          line_number_text(line_of(*lines, *recorded)),
                          ")。装置を交換した場合はその行を削除する(例: ssh-keygen -R \"[", address,
                          "]:", kSshPort, "\" -f ", kKnownHostsFile, ")"));
      return false;
    default:
      log_ssh(ERROR, text("ホスト鍵を確認できない。[IP:", address, "](", check, ")"));
      return false;
  }
}
