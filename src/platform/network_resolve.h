// getaddrinfo's result list behind the platform seam, shared by the POSIX and Windows platforms.
#pragma once

#include <string>

#include "platform/platform.h"

// Resolves host and service for TCP over any address family; 0 or getaddrinfo's error, EAI_AGAIN
// when a name was not resolved within limit_ms.
int resolve_tcp(const std::string& host, const std::string& service, unsigned limit_ms,
                std::unique_ptr<ResolvedAddresses>& result);
