// The tests' choice of platform: the machine's own unless a test has put a fake in place.
#include "support/platform_seam.h"

namespace {
Platform* current_platform = nullptr;
}

Platform& platform() {
  return current_platform != nullptr ? *current_platform : native_platform();
}

void set_platform(Platform* replacement) {
  current_platform = replacement;
}
