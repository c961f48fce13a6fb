/*
 * Turns a cmd.exe command line into its parts, step by step: the /c quote rule, %NAME% expansion,
 * splitting at & && || |, taking off redirections, removing '^' escapes and splitting into words.
 * walk_unquoted is the shared scanner that lets split_pipelines and take_redirections see only
 * characters standing outside quotes and unescaped. The steps run in the interpreter's order:
 * expansion before splitting, redirections before escapes are removed, so an escaped operator
 * stays text.
 */
#include "wincmd/command_line.h"

#include <cctype>
#include <cstdlib>

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Walks a text as cmd's parser does: a double quote opens or closes a quoted region, and outside
// one a '^' escapes the character after it. visit(i) is called for every character that stands
// outside quotes and is not escaped; it returns how many characters it took (0: none, the walk
// goes on with the next one).
void walk_unquoted(const std::string& text, const std::function<size_t(size_t)>& visit) {
  bool quoted = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') {
      quoted = !quoted;
      ++i;
    } else if (quoted) {
      ++i;
    } else if (c == '^') {
      // The '^' and the character after it are both skipped unvisited; a trailing '^' moves i past
      // the end and ends the walk.
      i += 2;
    } else {
      size_t taken = visit(i);
      // A visitor that took characters (an operator, a whole redirection) makes the walk jump past
      // them.
      i += taken == 0 ? 1 : taken;
    }
  }
}

// The last word of a text, in lower case.
std::string last_word(const std::string& text) {
  std::string trimmed = trim(text);
  size_t blank = trimmed.find_last_of(" \t");
  return ascii_lower(blank == std::string::npos ? trimmed : trimmed.substr(blank + 1));
}

// A '(' opens a block where a command begins, and after "do" or "in" of a for command.
bool opens_block(const std::string& before) {
  // An empty text means the '(' starts the command, as in "(echo a)"; in "echo (x)" the last word
  // is "echo", so the brackets are plain text.
  std::string word = last_word(before);
  return word.empty() || word == "do" || word == "in";
}

}  // namespace

std::string trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_blank(text[begin])) {
    ++begin;
  }
  while (end > begin && is_blank(text[end - 1])) {
    --end;
  }
  return text.substr(begin, end - begin);
}

std::string apply_c_switch_quote_rule(const std::string& line,
                                      const std::function<bool(const std::string&)>& executable) {
  size_t first = line.find('"');
  size_t last = line.rfind('"');
  // Exactly two quotes: the first is not the last and no other quote lies between them.
  if (first != std::string::npos && last != first && line.find('"', first + 1) == last) {
    std::string between = line.substr(first + 1, last - first - 1);
    if (between.find_first_of("&<>()@^|") == std::string::npos &&
        between.find_first_of(" \t") != std::string::npos && executable(between)) {
      // Example: "\"C:\\Program Files\\x.exe\" arg" keeps its quotes when the path is executable.
      return line;
    }
  }
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line[start] != '"') {
    return line;
  }
  std::string stripped = line.substr(start + 1);
  size_t closing = stripped.rfind('"');
  // Example: "\"a\" & \"b\"" has four quotes, so the first test fails; the first and last quotes
  // go, leaving "a\" & \"b".
  return closing == std::string::npos ? stripped : stripped.erase(closing, 1);
}

std::string expand_variables(const std::string& line) {
  std::string result;
  size_t i = 0;
  while (i < line.size()) {
    // Only a '%' with a later '%' starts a name; a lone '%' is copied as it is.
    size_t close = line[i] == '%' ? line.find('%', i + 1) : std::string::npos;
    if (close == std::string::npos) {
      result += line[i++];
      continue;
    }
    if (close == i + 1) {
      result += '%';
      // i stays on the second '%', which then opens the next name: "%%PATH%" gives '%' followed by
      // PATH's value.
      i = close;
      continue;
    }
    std::string name = line.substr(i + 1, close - i - 1);
    const char* value = std::getenv(name.c_str());
    // An undefined name is kept with both '%' and the scan resumes after the closing one, so that
    // '%' cannot open a new name.
    result += value != nullptr ? std::string(value) : '%' + name + '%';
    i = close + 1;
  }
  return result;
}

std::vector<Pipeline> split_pipelines(const std::string& line) {
  // The first pipeline starts with one empty command and joint kFirst; end_command fills the last
  // command slot.
  std::vector<Pipeline> pipelines(1);
  pipelines.back().commands.emplace_back();
  size_t begin = 0;  // where the current command's text starts
  int depth = 0;
  auto end_command = [&](size_t at) {
    pipelines.back().commands.back() = line.substr(begin, at - begin);
  };
  walk_unquoted(line, [&](size_t i) -> size_t {
    char c = line[i];
    char next = i + 1 < line.size() ? line[i + 1] : '\0';
    // Inside a block, operators belong to the block's own line and are not split here.
    if (c == '(' && opens_block(line.substr(begin, i - begin))) {
      ++depth;
      return 1;
    }
    if (c == ')' && depth > 0) {
      --depth;
      return 1;
    }
    bool operator_char = c == '&' || c == '|';
    // A '&' right after '>' is part of a redirection such as "2>&1".
    if (depth > 0 || !operator_char || (c == '&' && i > 0 && line[i - 1] == '>')) {
      return 0;
    }
    end_command(i);
    size_t length = next == c ? 2 : 1;
    if (c == '|' && length == 1) {
      // A single '|' adds a stage to the current pipeline; every other operator opens a new
      // pipeline.
      pipelines.back().commands.emplace_back();
    } else {
      Pipeline pipeline;
      pipeline.joint = length == 1 ? Joint::kAlways
                       : c == '&'  ? Joint::kOnSuccess
                                   : Joint::kOnFailure;
      pipeline.commands.emplace_back();
      pipelines.push_back(pipeline);
    }
    begin = i + length;
    return length;
  });
  // Example: "a && b | c" gives {kFirst, ["a "]} and {kOnSuccess, [" b ", " c"]}, blanks kept.
  end_command(line.size());
  return pipelines;
}

std::string take_redirections(const std::string& command, std::vector<Redirection>& redirections) {
  std::string kept;
  size_t copied = 0;  // command[copied..] is not yet in kept
  walk_unquoted(command, [&](size_t i) -> size_t {
    char c = command[i];
    if (c != '>' && c != '<') {
      return 0;
    }
    Redirection redirection;
    redirection.handle = c == '<' ? 0 : 1;
    size_t start = i;
    // A handle number stands right before the operator, as a word of its own.
    if (c == '>' && i > copied && is_digit(command[i - 1]) &&
        (i - 1 == 0 || is_blank(command[i - 2]))) {
      redirection.handle = command[i - 1] - '0';
      start = i - 1;
    }
    size_t at = i + 1;
    if (c == '>' && at < command.size() && command[at] == '>') {
      redirection.append = true;
      ++at;
    }
    if (at + 1 < command.size() && command[at] == '&' && is_digit(command[at + 1])) {
      redirection.duplicate = command[at + 1] - '0';
      at += 2;
    } else {
      while (at < command.size() && is_blank(command[at])) {
        ++at;
      }
      bool quoted = false;
      // The target ends at a blank, '<' or '>' outside quotes; its quotes are dropped from the
      // target.
      while (at < command.size() &&
             (quoted || !(is_blank(command[at]) || command[at] == '<' || command[at] == '>'))) {
        if (command[at] == '"') {
          quoted = !quoted;
        } else {
          redirection.target += command[at];
        }
        ++at;
      }
    }
    // Only the redirection is cut out: "echo hi > out.txt" keeps "echo hi ".
    kept += command.substr(copied, start - copied);
    copied = at;
    redirections.push_back(redirection);
    return at - i;
  });
  return kept + command.substr(copied);
}

std::string remove_escapes(const std::string& text) {
  std::string result;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else if (text[i] == '^' && !quoted) {
      // A '^' at the very end is dropped.
      if (++i == text.size()) {
        break;
      }
    }
    // Quotes stay in the result; they only switch the quoted state.
    result += text[i];
  }
  return result;
}

std::vector<std::string> split_words(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool in_word = false;
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      // An empty pair of quotes still makes a word: "echo \"\"" gives "echo" and "".
      in_word = true;
    } else if (is_blank(c) && !quoted) {
      if (in_word) {
        words.push_back(word);
        word.clear();
        in_word = false;
      }
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) {
    words.push_back(word);
  }
  return words;
}

std::string rest_after_first_word(const std::string& command) {
  size_t i = command.find_first_not_of(" \t");
  if (i == std::string::npos) {
    return std::string();
  }
  bool quoted = false;
  for (; i < command.size(); ++i) {
    if (command[i] == '"') {
      quoted = !quoted;
    } else if (is_blank(command[i]) && !quoted) {
      // Only the one blank after the first word is removed: "echo  a" gives " a".
      return command.substr(i + 1);
    }
  }
  // A command that is a single word has no rest.
  return std::string();
}
