#include "ssh/known_hosts.h"

#include <libssh2.h>

#include <algorithm>
#include <utility>

#include "log/log.h"
#include "log/message_texts.h"

namespace {

// The host-key methods that show a key of a type: an RSA key is shown with either SHA-2
// signature, or, when older algorithms are allowed, the SHA-1 one.
std::string methods_of(const std::string& key_type, bool legacy) {
  if (key_type != "ssh-rsa") {
    return key_type;
  }
  return legacy ? std::string("rsa-sha2-512,rsa-sha2-256,") + kLegacyHostKeyMethod
                : "rsa-sha2-512,rsa-sha2-256";
}

// Where an entry stands, for the operator: "known_hosts_for_k.txt(N行目)".
std::string place_of(const AppliedEntry& applied) {
  return kKnownHostsFile + line_number_text(applied.entry.line_number);
}

// What to do with an entry after a genuine replacement.
std::string removal_advice(const AppliedEntry& applied) {
  std::string advice = "装置を交換した場合はその行を削除する";
  if (!applied.removal_name.empty()) {
    advice += text("(例: ssh-keygen -R \"", applied.removal_name, "\" -f ", kKnownHostsFile, ")");
  }
  return advice;
}

// "type SHA256:..." of a key.
std::string described(const std::string& key) {
  return known_key_type(key) + " " + fingerprint(key);
}

}  // namespace

bool check_known_hosts_file() {
  std::optional<KnownHostsFile> file = KnownHostsFile::read();
  if (file && file->had_byte_order_mark()) {
    log_ssh(WARN,
            std::string(kKnownHostsFile) + "の先頭のBOMを読み飛ばした(書き直すときは付けない)。");
  }
  return file.has_value();
}

PinnedHostKeys::PinnedHostKeys(const std::string& address, KnownHostsFile file)
    : address_(address), file_(std::move(file)) {
  // OpenSSH's order: the entries for the controller's port decide alone; those for the address
  // without a port count only when none names the port. A revoked key is refused wherever it
  // stands.
  std::vector<AppliedEntry> without_port;
  for (AppliedEntry& applied : file_.entries_for(address)) {
    if (applied.entry.revoked) {
      revoked_.push_back(std::move(applied));
    } else {
      (applied.with_port ? pinned_ : without_port).push_back(std::move(applied));
    }
  }
  if (pinned_.empty()) {
    pinned_ = std::move(without_port);
  }
}

std::optional<PinnedHostKeys> PinnedHostKeys::read(const std::string& address) {
  std::optional<KnownHostsFile> file = KnownHostsFile::read();
  if (!file) {
    return std::nullopt;
  }
  return PinnedHostKeys(address, std::move(*file));
}

std::string PinnedHostKeys::host_key_methods(bool legacy) const {
  std::vector<std::string> types;
  std::string methods;
  for (const AppliedEntry& applied : pinned_) {
    if (std::find(types.begin(), types.end(), applied.entry.key_type) == types.end()) {
      types.push_back(applied.entry.key_type);
      methods += (methods.empty() ? "" : ",") + methods_of(applied.entry.key_type, legacy);
    }
  }
  return methods;
}

void PinnedHostKeys::explain_failed_key_exchange() const {
  std::string recorded;
  for (const AppliedEntry& applied : pinned_) {
    recorded += text(recorded.empty() ? "" : ", ", applied.entry.key_type, " ", place_of(applied));
  }
  log_ssh(ERROR, text("ディスクアレイが記録した種類のホスト鍵を示さないため、パスワードを送らない。"
                      "[IP:",
                      address_, "] 記録:", recorded, "。", removal_advice(pinned_.front())));
}

bool PinnedHostKeys::trusted(LIBSSH2_SESSION* session) const {
  size_t length = 0;
  int type = LIBSSH2_HOSTKEY_TYPE_UNKNOWN;
  const char* offered = libssh2_session_hostkey(session, &length, &type);
  std::string key = offered == nullptr ? "" : std::string(offered, length);
  if (known_key_type(key).empty()) {
    log_ssh(ERROR, text("ホスト鍵の種類(", type,
                        ")を記録できないため、ログインしない。[IP:", address_, "]"));
    return false;
  }
  auto same_key = [&key](const AppliedEntry& applied) { return applied.entry.key == key; };
  auto revoked = std::find_if(revoked_.begin(), revoked_.end(), same_key);
  if (revoked != revoked_.end()) {
    log_ssh(ERROR, text("ディスクアレイのホスト鍵は失効した鍵として記録されているため、"
                        "パスワードを送らない。[IP:",
                        address_, "] ", described(key), " (", place_of(*revoked),
                        ")。装置のホスト鍵を作り直すまでログインしない"));
    return false;
  }
  if (pinned_.empty()) {
    if (!file_.add_line(known_hosts_line(address_, key))) {
      return false;
    }
    log_ssh(INFO,
            "ディスクアレイのホスト鍵を初めて記録した。[IP:" + address_ + "] " + fingerprint(key));
    return true;
  }
  if (std::any_of(pinned_.begin(), pinned_.end(), same_key)) {
    log_ssh(DEBUG,
            "ディスクアレイのホスト鍵が記録と一致した。[IP:" + address_ + "] " + fingerprint(key));
    return true;
  }
  // The entry to show: one of the same type, else the first.
  auto shown = std::find_if(pinned_.begin(), pinned_.end(), [&key](const AppliedEntry& applied) {
    return applied.entry.key_type == known_key_type(key);
  });
  const AppliedEntry& recorded = shown != pinned_.end() ? *shown : pinned_.front();
  log_ssh(ERROR, text("ディスクアレイのホスト鍵が記録と異なるため、パスワードを送らない。[IP:",
                      address_, "] 記録:", described(recorded.entry.key), " 受信:", described(key),
                      " (", place_of(recorded), ")。", removal_advice(recorded)));
  return false;
}
