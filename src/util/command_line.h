// The one way to put a value that the program did not write itself into a command line for
// cmd.exe: inside one pair of double quotes, where & | < > ( ) ^ and blanks are plain text.
// What quoting cannot make safe there is refused: a double quote (it would end the quotes), a
// percent sign (cmd expands %NAME% even inside quotes), line breaks and other control characters,
// and a backslash before the closing quote (a program would read it as an escaped quote).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/archive_name.h"

// True when value holds no double quote, percent sign or control character.
bool is_quotable(const std::string& value);

// True when value can stand alone inside a pair of double quotes in a cmd.exe command line:
// quotable, and not ending with a backslash.
bool is_safe_argument(const std::string& value);

// A command line built from the program's own text and quoted outside values. Once one value is
// refused, the whole line is: line() gives nothing.
class CommandLine {
 public:
  explicit CommandLine(std::string own_text) : line_(std::move(own_text)) {}

  // Appends text the program wrote itself, as it is.
  CommandLine& text(const std::string& own_text);
  // Appends "prefix + value + suffix" in one pair of double quotes; prefix and suffix are the
  // program's own (such as "%SVP_HOME%\wk\"), value is checked.
  CommandLine& argument(const std::string& value, const std::string& prefix = "",
                        const std::string& suffix = "");

  // Appends a checked serial number as it is; none refuses the line.
  CommandLine& serial(const CheckedSerial& serial);

  std::optional<std::string> line() const;

 private:
  std::string line_;
  bool refused_ = false;
};

// The line of command; nothing when it refused a value, and then an ERROR of category says that
// what purpose names is not run.
std::optional<std::string> checked_line(const CommandLine& command, uint8_t category,
                                        const std::string& purpose);

// The ERROR of a command line that refused a value, naming what the command was for.
void log_refused_command(uint8_t category, const std::string& purpose);
