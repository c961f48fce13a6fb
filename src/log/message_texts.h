// Texts that messages about files carry.
#pragma once

#include <ios>
#include <string>

// "(rdstate: good()=G, eof()=E, fail()=F, bad()=B)" with 1 or 0 for each flag of a stream, or of
// a stream in state.
std::string stream_state_text(const std::ios& stream);
std::string stream_state_text(std::ios::iostate state);

// "(" + n + "行目)".
std::string line_number_text(int line_number);

// Outside text (a file's content, a line of it) as a message may quote it: on one line and in code
// page 932. A control character is shown escaped ("\r", "\n", "\t", "\x1B"), and so is every
// byte that is no code page 932 character ("\xEF").
std::string printable_text(const std::string& outside);
