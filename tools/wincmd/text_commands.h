// cmd's commands on text: for /F over a command's output, find, and the volume list of diskpart.
#pragma once

#include "wincmd/interpreter.h"

int builtin_for(const Invocation& invocation);
int builtin_find(const Invocation& invocation);
int builtin_diskpart(const Invocation& invocation);
