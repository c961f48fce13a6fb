// What an SshSession holds of libssh2 and of the network API; for the SSH layer's own units.
#pragma once

#include <libssh2.h>

#include "platform/platform.h"

struct SshHandles {
  bool network_started = false;  // the platform's network start-up succeeded
  bool library_started = false;  // libssh2_init succeeded
  LIBSSH2_SESSION* session = nullptr;
  SocketHandle sock = kInvalidSocket;  // the connected socket, while the session is open
};
