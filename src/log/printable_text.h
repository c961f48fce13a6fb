// Outside text in the log: nothing that a controller, a file or a command writes can start a line
// of the log of its own or break its code page.
#pragma once

#include <string>

// Outside text (a file's content, a line of it) as a message may quote it: on one line and in code
// page 932. A control character is shown escaped ("\r", "\n", "\t", "\x1B"), and so is every
// byte that is no code page 932 character ("\xEF").
std::string printable_text(const std::string& outside);

// A message as the log writes it: every line of it printable (a multi-line block, such as a
// command's output after "…結果:", keeps its line breaks), and a line after the first that
// begins like a log line's time stamp set apart by a blank.
std::string log_safe_text(const std::string& message);
