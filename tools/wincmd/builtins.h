// The commands that cmd.exe itself carries out.
#pragma once

#include <string>

#include "wincmd/interpreter.h"

using Builtin = int(const Invocation&);

// The built-in command of that (lower-case) name, or nullptr.
const Builtin* find_builtin(const std::string& name);

// True when the built-in stands in for a program of Windows (where.exe, setx.exe, find.exe,
// diskpart.exe) rather than for a command of cmd's own.
bool stands_in_for_program(const std::string& name);
