// The names a collection gives what it makes: the work folder "RIZAvazuve_" + serial + "_" + the
// 14-digit time stamp, its zip (".zip"), the zip while 7-Zip writes it (".zip.tmp") and the
// marker in release (".end"). Retention and the clean-ups know only names of exactly this form:
// anything else in rawdata or release belongs to somebody else and is left alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

constexpr std::string_view kArchivePrefix = "RIZAvazuve_";
constexpr std::string_view kZipSuffix = ".zip";
constexpr std::string_view kPackingSuffix = ".zip.tmp";
constexpr std::string_view kEndSuffix = ".end";
constexpr size_t kMaxSerialLength = 8;
constexpr size_t kTimestampLength = 14;

// A serial number as the collection accepts it: 1 to 8 letters and digits, since it names folders
// and files and goes into command lines.
bool is_serial_text(std::string_view serial);

// A serial number that is_serial_text accepted, or none. Only such a one goes into command lines
// (CommandLine::serial) as it is.
class CheckedSerial {
 public:
  CheckedSerial() = default;  // none
  // The serial number text is, or none.
  static CheckedSerial check(std::string_view text);

  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

// "RIZAvazuve_" + serial + "_" + timestamp.
std::string archive_base_name(const std::string& serial, const std::string& timestamp);

struct ArchiveName {
  std::string serial;
  std::string timestamp;
};

// The serial and time stamp of a name that is exactly the base name followed by suffix (the
// prefix in its case, a serial as above, 14 digits); nothing for any other name.
std::optional<ArchiveName> parse_archive_name(std::string_view name, std::string_view suffix);
