// Texts that messages about files carry.
#pragma once

#include <ios>
#include <string>

#include "log/printable_text.h"

// "(rdstate: good()=G, eof()=E, fail()=F, bad()=B)" with 1 or 0 for each flag of a stream, or of
// a stream in state.
std::string stream_state_text(const std::ios& stream);
std::string stream_state_text(std::ios::iostate state);

// "(" + n + "行目)".
std::string line_number_text(int line_number);
