#include "wincmd/command_line.h"

#include <cstdlib>

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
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

std::string to_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

std::string expand_variables(const std::string& line) {
  std::string result;
  size_t i = 0;
  while (i < line.size()) {
    size_t close = line[i] == '%' ? line.find('%', i + 1) : std::string::npos;
    if (close == std::string::npos) {
      result += line[i++];
      continue;
    }
    std::string name = line.substr(i + 1, close - i - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value == nullptr) {
      // cmd leaves an undefined %NAME% as written; the second % may open the next one.
      result += '%' + name;
      i = close;
      continue;
    }
    result += value;
    i = close + 1;
  }
  return result;
}

std::vector<std::string> split_outside_quotes(const std::string& line, char separator) {
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '^' && !quoted && i + 1 < line.size()) {
      parts.back() += line.substr(i, 2);
      ++i;
      continue;
    } else if (c == separator && !quoted) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  return parts;
}

std::string remove_escapes(const std::string& text) {
  std::string result;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else if (text[i] == '^' && !quoted && i + 1 < text.size()) {
      ++i;
    }
    result += text[i];
  }
  return result;
}

std::string take_redirection(const std::string& command, Redirection& redirection) {
  std::vector<std::string> parts = split_outside_quotes(command, '>');
  std::string kept = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) {
    bool to_error = !kept.empty() && kept.back() == '2';
    if (to_error) {
      kept.pop_back();
    }
    if (parts[i].empty() && i + 1 < parts.size()) {
      ++i;  // ">>"
      if (!to_error) {
        redirection.append = true;
      }
    }
    std::vector<std::string> words = split_words(parts[i]);
    if (!words.empty()) {
      if (!to_error) {
        redirection.target = words[0];
      }
      kept += " " + rest_after_first_word(trim(parts[i]));
    }
  }
  return trim(kept);
}

std::vector<std::string> split_words(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool in_word = false;
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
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
  std::string text = trim(command);
  bool quoted = false;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else if (is_blank(text[i]) && !quoted) {
      break;
    }
  }
  return trim(text.substr(i));
}
