// Byte-level helpers for text in code page 932 (Shift_JIS), the system's ANSI code page.
#pragma once

#include <string>

// True for a byte that starts a double-byte character (its trail byte may be 0x5C, '\').
bool is_cp932_lead_byte(unsigned char byte);

// ASCII letters in lower case; other bytes (double-byte characters among them) as they are.
std::string ascii_lower(std::string text);

// The order in which NTFS lists a folder's names: byte by byte with ASCII letters in upper case.
bool precedes_in_folder_order(const std::string& a, const std::string& b);

// The path with every backslash turned into '/', leaving trail bytes of double-byte characters
// as they are.
std::string to_posix_path(const std::string& path);
