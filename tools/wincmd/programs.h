// Programs started by path or name, and the drive letters of the simulated machine.
#pragma once

#include <string>

#include "wincmd/interpreter.h"

// A Windows path as a path of this machine: drive X: is the folder that WINCMD_DRIVE_X names,
// and every backslash becomes '/'.
std::string map_path(const std::string& path);

// True when a command of that name would start a program.
bool names_program(const std::string& name);

// True when a bare command name names a program in the current folder, where cmd looks first.
bool names_program_here(const std::string& name);

// Starts the program that words[0] names and waits for it; its exit status.
int run_program(const Invocation& invocation);
