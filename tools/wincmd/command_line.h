// How wincmd reads a command line, as cmd.exe reads it: the quote rule of "/c", variable
// expansion, the operators that join commands, redirection and the words of one command.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/cp932.h"  // ascii_lower

// The line that "cmd /c LINE" runs. Its quotes stay only when LINE holds exactly two quote
// characters, with none of & < > ( ) @ ^ | and at least one blank between them, and the text
// between them names an executable file; otherwise, when LINE starts with a quote (after blanks),
// that quote and the last quote of LINE are removed.
std::string apply_c_switch_quote_rule(const std::string& line,
                                      const std::function<bool(const std::string&)>& executable);

// Replaces each %NAME% of a defined variable with its value. An undefined %NAME% stays as written
// and the scan goes on after it; "%%" leaves one '%' and the second opens the next name.
std::string expand_variables(const std::string& line);

// How a command is joined to the one before it.
enum class Joint { kFirst, kAlways, kOnSuccess, kOnFailure };  // -, &, &&, ||

// A command followed by the commands its output is piped into ("a | b | c").
struct Pipeline {
  Joint joint = Joint::kFirst;
  std::vector<std::string> commands;
};

// Splits a line at the operators & && || | that stand outside double quotes and parentheses and
// are not escaped by '^' (nor part of a redirection such as 2>&1). The command texts keep their
// quotes and escapes.
std::vector<Pipeline> split_pipelines(const std::string& line);

// One redirection of a command: the handle (0 input, 1 output, 2 error), and the file, or the
// handle it duplicates ("2>&1": duplicate 1).
struct Redirection {
  int handle = 1;
  std::string target;
  int duplicate = -1;
  bool append = false;
};

// Takes the redirections (< > >> 1> 2> 2>&1) off a command that stand outside double quotes and
// are not escaped, leaving the rest of the text as it was, blanks included, as cmd does.
std::string take_redirections(const std::string& command, std::vector<Redirection>& redirections);

// Removes the '^' escapes that stand outside double quotes, and a '^' at the end of the text.
std::string remove_escapes(const std::string& text);

// The words of a command: blanks separate words outside double quotes, which are removed.
std::vector<std::string> split_words(const std::string& command);

// The text after the first word and the one delimiter that ends it, as cmd's echo prints it.
std::string rest_after_first_word(const std::string& command);

// Leading and trailing blanks and tabs removed.
std::string trim(const std::string& text);
