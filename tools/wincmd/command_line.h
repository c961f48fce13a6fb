// How wincmd reads a command line: variable expansion, command separators, redirection and
// arguments, as cmd.exe reads them.
#pragma once

#include <string>
#include <vector>

// Replaces each %NAME% of a defined variable with its value; others stay as written.
std::string expand_variables(const std::string& line);

// Splits at each separator that stands outside double quotes and is not escaped by '^'.
std::vector<std::string> split_outside_quotes(const std::string& line, char separator);

// Removes the '^' escapes that stand outside double quotes.
std::string remove_escapes(const std::string& text);

struct Redirection {
  std::string target;  // empty: the console
  bool append = false;
};

// Takes "> target", ">> target" and "2> target" off a command; standard error redirection is
// dropped, since wincmd's callers never read it.
std::string take_redirection(const std::string& command, Redirection& redirection);

// The words of a command: blanks separate words outside double quotes, which are removed.
std::vector<std::string> split_words(const std::string& command);

// The text after the first word, without the blanks that separate it.
std::string rest_after_first_word(const std::string& command);

// Leading and trailing blanks and tabs removed.
std::string trim(const std::string& text);

// ASCII letters in lower case.
std::string to_lower(std::string text);
