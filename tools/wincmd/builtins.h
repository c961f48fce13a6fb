// The commands that cmd.exe itself carries out.
#pragma once

#include <string>

#include "wincmd/interpreter.h"

using Builtin = int(const Invocation&);

// The built-in command of that (lower-case) name, or nullptr.
const Builtin* find_builtin(const std::string& name);
