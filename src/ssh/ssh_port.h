// Every controller's maintenance SSH service listens on this port.
#pragma once

constexpr int kSshPort = 20522;
