// The tests link a platform() that they can point at a fake.
#pragma once

#include "platform/platform.h"

// Puts a platform in place (nullptr: back to the machine's own).
void set_platform(Platform* replacement);
