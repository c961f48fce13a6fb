#include "ssh/known_hosts_file.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstdint>
#include <istream>
#include <memory>

#include "log/log.h"
#include "log/message_texts.h"
#include "log/printable_text.h"
#include "platform/cp932.h"
#include "platform/platform.h"
#include "ssh/ssh_port.h"
#include "util/file_copy.h"
#include "util/sha256.h"
#include "util/text_lines.h"
#include "util/wildcard.h"

namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kHashedPrefix = "|1|";
constexpr size_t kHostHashSize = 20;  // HMAC-SHA1, and the size of its salt

// The key types a controller may show, as OpenSSH names them.
constexpr std::array<const char*, 6> kKeyTypes = {
    "ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521", "ssh-rsa",
    "ssh-dss"};

bool is_key_type(const std::string& name) {
  for (const char* type : kKeyTypes) {
    if (name == type) {
      return true;
    }
  }
  return false;
}

// Strict base64: nothing for text that is no whole base64.
std::optional<std::string> from_base64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::string bytes(text.size() / 4 * 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                               reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()));
  if (length < 0) {
    return std::nullopt;
  }
  size_t padding = text.size() - text.find_last_not_of('=') - 1;
  if (padding > 2) {
    return std::nullopt;
  }
  bytes.resize(static_cast<size_t>(length) - padding);
  return bytes;
}

std::string to_base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// The blank-separated fields of a line.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  constexpr const char* kBlanks = " \t\r";
  size_t start = line.find_first_not_of(kBlanks);
  while (start != std::string::npos) {
    size_t end = line.find_first_of(kBlanks, start);
    fields.push_back(line.substr(start, end - start));
    start = end == std::string::npos ? end : line.find_first_not_of(kBlanks, end);
  }
  return fields;
}

// A hashed host name, "|1|<salt>|<HMAC-SHA1 of the name>": its salt and hash.
struct HashedName {
  std::string salt;
  std::string hash;
};

std::optional<HashedName> hashed_name(const std::string& hosts) {
  size_t separator = hosts.find('|', 3);
  if (hosts.rfind(kHashedPrefix, 0) != 0 || separator == std::string::npos) {
    return std::nullopt;
  }
  auto salt = from_base64(hosts.substr(3, separator - 3));
  auto hash = from_base64(hosts.substr(separator + 1));
  if (!salt || !hash || hash->size() != kHostHashSize) {
    return std::nullopt;
  }
  return HashedName{*salt, *hash};
}

bool hash_matches(const HashedName& hashed, const std::string& name) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), hashed.salt.data(), static_cast<int>(hashed.salt.size()),
       reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest, &length);
  return length == kHostHashSize &&
         hashed.hash.compare(0, std::string::npos, reinterpret_cast<char*>(digest), length) == 0;
}

// How a comma-separated pattern list applies to a host name: not at all, through a literal name,
// or through a wildcard. A negated pattern ("!name") that matches keeps the whole list off.
enum class Applies { kNo, kByName, kByWildcard };

Applies pattern_list_applies(const std::string& list, const std::string& name) {
  Applies applies = Applies::kNo;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = std::min(list.find(',', start), list.size());
    std::string pattern = ascii_lower(list.substr(start, end - start));
    bool negated = !pattern.empty() && pattern[0] == '!';
    if (negated) {
      pattern.erase(0, 1);
    }
    if (!pattern.empty() && wildcard_match(pattern, name)) {
      if (negated) {
        return Applies::kNo;
      }
      if (applies != Applies::kByName) {
        applies = pattern.find_first_of("*?") == std::string::npos ? Applies::kByName
                                                                   : Applies::kByWildcard;
      }
    }
    start = end + 1;
  }
  return applies;
}

// A CR that does not end its line: the line ends of an old Mac editor, which would hide every
// line after it inside the one before.
bool has_lone_cr(const std::string& line) {
  size_t cr = line.find('\r');
  return cr != std::string::npos && cr + 1 < line.size();
}

// What is wrong with a line that is not blank, a comment or an entry; nothing when it is fine.
std::optional<std::string> entry_of(const std::string& line, int number, HostKeyEntry& entry) {
  if (line.find('\0') != std::string::npos) {
    return "NULバイトを含む";
  }
  if (has_lone_cr(line)) {
    return "LFを伴わないCRを含む";
  }
  std::vector<std::string> fields = fields_of(line);
  size_t first = 0;
  if (!fields.empty() && fields[0][0] == '@') {
    if (fields[0] != "@revoked") {
      return "この印(" + fields[0] + ")の行は使えない";
    }
    entry.revoked = true;
    first = 1;
  }
  if (fields.size() < first + 3) {
    return std::string("ホスト名、鍵の種類、鍵が揃っていない");
  }
  entry.line_number = number;
  entry.hosts = fields[first];
  entry.key_type = fields[first + 1];
  if (entry.hosts[0] == '|') {
    std::optional<HashedName> hashed = hashed_name(entry.hosts);
    if (!hashed) {
      return std::string("ハッシュ化したホスト名の形が正しくない");
    }
    // OpenSSH passes over a line whose salt has another size: the controller would look new.
    if (hashed->salt.size() != kHostHashSize) {
      return std::string("ハッシュ化したホスト名の塩が20バイトでない");
    }
  }
  if (!is_key_type(entry.key_type)) {
    return "鍵の種類(" + entry.key_type + ")を知らない";
  }
  std::optional<std::string> key = from_base64(fields[first + 2]);
  if (!key || known_key_type(*key) != entry.key_type) {
    return std::string("鍵を読めない");
  }
  entry.key = *key;
  return std::nullopt;
}

// The ERROR of a file that is not used: what is wrong with it, and what was read.
void log_refused_file(const std::string& problem, const std::string& quoted = "") {
  log_ssh(ERROR, std::string(kKnownHostsFile) + problem +
                     "ため、どのディスクアレイにもログインしない。" + quoted);
}

// The bytes of the file, at most one more than the bound; nothing, with an ERROR, when it is there
// but cannot be read.
std::optional<std::string> read_content() {
  if (platform().stat_path(kKnownHostsFile) != 0) {
    return std::string();
  }
  auto file = platform().open_input(kKnownHostsFile, FileMode::kText);
  std::string content(kMaxKnownHostsSize + 1, '\0');
  if (!file->fail()) {
    file->read(content.data(), static_cast<std::streamsize>(content.size()));
  }
  if (file->bad() || (file->fail() && !file->eof())) {
    log_ssh(ERROR, std::string(kKnownHostsFile) + "を読み込めない。" +
                       file_state_text(kKnownHostsFile, *file, false));
    return std::nullopt;
  }
  content.resize(static_cast<size_t>(file->gcount()));
  return content;
}

}  // namespace

std::string known_key_type(const std::string& key) {
  // The protocol form begins with the type's name, a 32-bit length before it.
  if (key.size() < 4) {
    return "";
  }
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length = length << 8 | static_cast<unsigned char>(key[static_cast<size_t>(i)]);
  }
  std::string type = key.substr(4, length);
  return length <= key.size() - 4 && is_key_type(type) ? type : "";
}

std::string known_hosts_line(const std::string& address, const std::string& key) {
  return text("[", address, "]:", kSshPort, " ", known_key_type(key), " ", to_base64(key));
}

std::string fingerprint(const std::string& key) {
  std::string encoded = to_base64(Sha256().add(key).digest());
  encoded.erase(encoded.find_last_not_of('=') + 1);
  return "SHA256:" + encoded;
}

std::optional<KnownHostsFile> KnownHostsFile::read() {
  std::optional<std::string> content = read_content();
  if (!content) {
    return std::nullopt;
  }
  if (content->size() > kMaxKnownHostsSize) {
    log_refused_file(text("が大きすぎる(", kMaxKnownHostsSize, "バイトを超える)"));
    return std::nullopt;
  }
  KnownHostsFile file;
  file.had_byte_order_mark_ = content->rfind(kByteOrderMark, 0) == 0;
  if (file.had_byte_order_mark_) {
    content->erase(0, 3);
  }
  file.lines_ = split_lines(*content);
  for (size_t i = 0; i < file.lines_.size(); ++i) {
    const std::string& line = file.lines_[i];
    if (line.find('\0') == std::string::npos && !has_lone_cr(line) && is_blank_or_comment(line)) {
      continue;
    }
    int number = static_cast<int>(i + 1);
    HostKeyEntry entry;
    if (std::optional<std::string> problem = entry_of(line, number, entry)) {
      log_refused_file(
          "の" + line_number_text(number) + "が既知ホストの記述ではない(" + *problem + ")",
          "(記述内容:" + printable_text(line.substr(0, 200)) + ")");
      return std::nullopt;
    }
    file.entries_.push_back(entry);
  }
  return file;
}

std::vector<AppliedEntry> KnownHostsFile::entries_for(const std::string& address) const {
  const std::string names[] = {ascii_lower(text("[", address, "]:", kSshPort)),
                               ascii_lower(address)};
  std::vector<AppliedEntry> applied;
  for (const HostKeyEntry& entry : entries_) {
    std::optional<HashedName> hashed = hashed_name(entry.hosts);
    for (const std::string& name : names) {
      Applies applies = hashed ? (hash_matches(*hashed, name) ? Applies::kByName : Applies::kNo)
                               : pattern_list_applies(entry.hosts, name);
      if (applies != Applies::kNo) {
        applied.push_back({entry, applies == Applies::kByName ? name : "", &name == &names[0]});
        break;
      }
    }
  }
  return applied;
}

bool KnownHostsFile::add_line(const std::string& line) const {
  std::string content;
  for (const std::string& kept : lines_) {
    content += kept + "\n";
  }
  content += line + "\n";
  const std::string fresh = std::string(kKnownHostsFile) + ".new";
  std::unique_ptr<OutputFile> file;
  bool written = platform().create_file(fresh, file) == 0 &&
                 file->write(content.data(), content.size()) == 0 && file->flush_to_disk() == 0;
  bool closed = file != nullptr && file->close() == 0;
  if (written && closed && platform().rename_file(fresh, kKnownHostsFile) == 0) {
    return true;
  }
  remove_temporary_file(fresh, ssh_control);
  log_ssh(ERROR, std::string(kKnownHostsFile) +
                     "に書き込めないため、このディスクアレイにはログインしない。");
  return false;
}
