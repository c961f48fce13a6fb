// cmd's commands on files and folders: dir/b, rd /s /q, where /r, copy, del and cd.
#pragma once

#include "wincmd/interpreter.h"

int builtin_dir(const Invocation& invocation);
int builtin_rd(const Invocation& invocation);
int builtin_where(const Invocation& invocation);
int builtin_copy(const Invocation& invocation);
int builtin_del(const Invocation& invocation);
int builtin_cd(const Invocation& invocation);
