// Texts that messages about files carry.
#pragma once

#include <ios>
#include <string>

// "(rdstate: good()=G, eof()=E, fail()=F, bad()=B)" with 1 or 0 for each flag of a stream, or of
// a stream in state.
std::string stream_state_text(const std::ios& stream);
std::string stream_state_text(std::ios::iostate state);

// stream_state_text of a file's stream, then the system's reason why path cannot be opened (for
// writing: written or made), when it gives one: "(rdstate: …)(errno:2 No such file or directory)".
std::string file_state_text(const std::string& path, const std::ios& stream, bool for_writing);
std::string file_state_text(const std::string& path, std::ios::iostate state, bool for_writing);

// "(" + n + "行目)".
std::string line_number_text(int line_number);
