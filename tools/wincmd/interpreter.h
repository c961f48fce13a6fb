// Runs command lines of the cmd.exe subset that the system speaks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "wincmd/listing.h"

// What a command is given: its words, the raw text after its name, and its standard streams.
struct Invocation {
  std::vector<std::string> words;  // words[0] is the command's name
  std::string rest;
  std::FILE* in = stdin;
  std::FILE* out = stdout;
};

// A built-in command's status that leaves ERRORLEVEL as it was (echo, a successful cd or rd).
constexpr int kErrorlevelUnchanged = -100000;

// cmd's ERRORLEVEL for a command it cannot find.
constexpr int kNotRecognized = 9009;

// Runs a whole line ("a & b && c | d", %NAME% expanded) with the given standard streams, starting
// from an ERRORLEVEL; the ERRORLEVEL after it, which is cmd's exit status.
int run_line(const std::string& line, int errorlevel, std::FILE* in, std::FILE* out);

// cmd's answer to what it cannot do: the message on standard error and status 1.
int fail_with(const std::string& message);
