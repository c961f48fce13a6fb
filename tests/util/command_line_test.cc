#include "util/command_line.h"

#include <gtest/gtest.h>

namespace {

// What cmd.exe keeps plain inside double quotes is taken; what it would still act on is refused.
TEST(CommandLineTest, ValuesAreQuotedOrRefused) {
  const std::pair<std::string, bool> values[] = {
      {"C:\\Program Files (x86)\\raidinf", true},
      {"pw>pwned.txt&x^y|(z)", true},
      {"", true},
      {"\x83\x5c", true},  // a double-byte character whose trail byte is a backslash
      {"pw\"x", false},
      {"%PATH%", false},
      {"a%b", false},
      {"line\nbreak", false},
      {std::string("nul\0byte", 8), false},
      {"tab\there", false},
      {"C:\\folder\\", false},
  };
  for (const auto& [value, taken] : values) {
    std::optional<std::string> line = CommandLine("tool ").argument(value).text(" -x").line();
    ASSERT_EQ(line.has_value(), taken) << value;
    if (taken) {
      EXPECT_EQ(*line, "tool \"" + value + "\" -x");
    }
  }
}

TEST(CommandLineTest, OwnTextAroundAValueAndARefusalAnywhere) {
  EXPECT_EQ(CommandLine("where /r ")
                .argument("410001", "%SVP_HOME%\\wk\\", "\\svp_send")
                .text(" status.properties")
                .line(),
            "where /r \"%SVP_HOME%\\wk\\410001\\svp_send\" status.properties");
  EXPECT_FALSE(CommandLine("a ").argument("ok").text(" ").argument("%x%").argument("ok").line());
  EXPECT_FALSE(CommandLine("rd ").argument("x", "tmp\\", "\\").line());
}

// A serial number stands as it is once it was checked; none, or one that failed the check,
// refuses the line.
TEST(CommandLineTest, OnlyACheckedSerialGoesIn) {
  EXPECT_EQ(CommandLine("raidinf -serial ").serial(CheckedSerial::check("AB12cd34")).line(),
            "raidinf -serial AB12cd34");
  for (const char* text : {"", "412345678", "41 & x", "4123\\"}) {
    EXPECT_FALSE(CommandLine("raidinf -serial ").serial(CheckedSerial::check(text)).line()) << text;
  }
  EXPECT_FALSE(CommandLine("raidinf -serial ").serial(CheckedSerial()).line());
}

}  // namespace
