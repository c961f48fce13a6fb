// What cmd's tools print about files and volumes: the matches of "where /r" and the volume list
// of diskpart. wincmd prints them on Linux; the stand-ins that the Windows tests put where Wine
// lacks these tools (sim/windows) print them from the same code.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Writes text to out with cmd's CR LF line end.
void write_line(std::FILE* out, const std::string& text);

// A file name matched against a pattern of '*' and '?', without regard to case, as Windows does.
bool file_name_match(const std::string& pattern, const std::string& name);

// A folder's entries in the order NTFS gives them (precedes_in_folder_order).
std::vector<std::filesystem::directory_entry> sorted_entries(const std::filesystem::path& folder);

// Writes every file below folder whose name matches pattern, those of a folder before its
// sub-folders, as shown + the relative path with backslashes; the number written. Links to folders
// are not followed.
int write_matches(const std::filesystem::path& folder, const std::string& shown,
                  const std::string& pattern, std::FILE* out);

// The drive letters that the simulated machine has: X for each variable WINCMD_DRIVE_X.
std::vector<char> simulated_drives();

// diskpart's answer to "list volume": each drive as an NTFS volume whose third word is its letter.
void write_volume_list(std::FILE* out, const std::vector<char>& drives);
