// The socket steps the stream player and the probe share: a connection that completes within a
// time limit on the process clock (running the message pump between short waits), and reading an
// exact number of bytes before a deadline.
//
// Threads: the caller's; nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/socket.h"

namespace client {

enum class ConnectOutcome { kConnected, kFailed, kAborted };

// Connects socket to address:port (dotted IPv4), waiting at most timeoutMs. Between waits of at
// most sliceMs runs pump (may be empty) and asks aborted (may be empty): an abort gives up unless
// the connection has already completed. The socket is left blocking.
ConnectOutcome ConnectWithin(plat::Socket &socket, const std::string &address, int port, uint32_t timeoutMs,
                             uint32_t sliceMs, const std::function<void()> &pump,
                             const std::function<bool()> &aborted);

// Reads exactly size bytes before timeoutMs has passed since startTick (plat::TickCount). False on
// a time-out, an error, the peer's close or an abort. With a sliceMs above 0 it waits at most
// sliceMs at a time and between the waits runs pump and asks aborted (either may be empty), as
// ConnectWithin does.
bool ReceiveExactly(plat::Socket &socket, uint8_t *data, size_t size, uint32_t startTick, uint32_t timeoutMs,
                    uint32_t sliceMs = 0, const std::function<void()> &pump = {},
                    const std::function<bool()> &aborted = {});

}  // namespace client
