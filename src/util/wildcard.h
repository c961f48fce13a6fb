// Names matched against patterns of '*' (any run of bytes) and '?' (one byte), as file names
// and OpenSSH's host patterns are.
#pragma once

#include <string_view>

// Byte for byte; a caller that ignores case lowers both sides first. Greedy, going back only to
// the last '*', so that no pattern takes longer than the product of the two lengths.
bool wildcard_match(std::string_view pattern, std::string_view name);
