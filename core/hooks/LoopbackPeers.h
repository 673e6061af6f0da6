#pragma once

#include "FileDescriptor.h"

#include <cstdint>
#include <netinet/in.h>

namespace quillmet {

// Who holds the other end of a loopback TCP connection, asked of the kernel's
// socket diagnostics (sock_diag) for the exact pair of addresses: one request
// and one answer, whatever else the machine runs. No privilege is needed.
class LoopbackPeers {
public:
    enum class Owner {
        thisUser,
        other,   // another user's socket, or one already closed or gone
        unknown, // the kernel could not tell
    };

    // Opens the diagnostics socket; without it every answer is unknown.
    LoopbackPeers();
    LoopbackPeers(const LoopbackPeers&) = delete;
    LoopbackPeers& operator=(const LoopbackPeers&) = delete;

    // The owner of the socket at `peer` that is connected to `local`.
    Owner ownerOf(const sockaddr_in& peer, const sockaddr_in& local);

    // Asks for this user's socket listening at `listening`. A kernel that
    // cannot find it (its diagnostics for TCP missing, say) would report every
    // peer as gone: from then on every answer is unknown. False then.
    bool verify(const sockaddr_in& listening);

private:
    FileDescriptor socket_;
    bool trusted_ = true;
    uint32_t sequence_ = 0;
};

} // namespace quillmet
