// cmd's commands on folders: dir/b, rd /s /q and where /r.
#pragma once

#include "wincmd/interpreter.h"

int builtin_dir(const Invocation& invocation);
int builtin_rd(const Invocation& invocation);
int builtin_where(const Invocation& invocation);
