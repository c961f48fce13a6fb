// Texts that messages about files carry.
#pragma once

#include <ios>
#include <string>

// "(rdstate: good()=G, eof()=E, fail()=F, bad()=B)" with 1 or 0 for each flag.
std::string stream_state_text(const std::ios& stream);

// "(" + n + "行目)".
std::string line_number_text(int line_number);
