// File copy with diagnostics, and the texts that file failures carry in their messages.
#pragma once

#include <ios>
#include <string>

// Copies source to destination in text mode; false, with an ERROR line, when it fails.
bool copy_file(const std::string& source, const std::string& destination);

// "(rdstate: good()=G, eof()=E, fail()=F, bad()=B)" with 1 or 0 for each flag.
std::string stream_state_text(const std::ios& stream);

// "(" + n + "行目)".
std::string line_number_text(int line_number);
