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

// The ERROR line that follows one whose fixed text names no file ("ファイルの読み込み不可"):
// "原因:<path>を読み込めない。(<the system's reason>)", "…に書き込めない。(…)" for writing.
std::string file_cause_text(const std::string& path, bool for_writing);

// The same for a copy that failed: the source when it cannot be read, else the destination.
std::string copy_cause_text(const std::string& source, const std::string& destination);

// "(" + n + "行目)".
std::string line_number_text(int line_number);
