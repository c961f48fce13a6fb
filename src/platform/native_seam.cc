// The program's choice of platform: the machine's own, fixed at link time.
#include "platform/platform.h"

Platform& platform() {
  return native_platform();
}
