#include "LoopbackPeers.h"

#include <cerrno>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmet {

LoopbackPeers::LoopbackPeers()
    : socket_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG)) {}

bool LoopbackPeers::verify(const sockaddr_in& listening) {
    // A listening socket is found by its own address, with no remote one.
    sockaddr_in anywhere{};
    anywhere.sin_family = AF_INET;
    trusted_ = ownerOf(listening, anywhere) == Owner::thisUser;
    return trusted_;
}

LoopbackPeers::Owner LoopbackPeers::ownerOf(const sockaddr_in& peer, const sockaddr_in& local) {
    if (socket_.get() < 0 || !trusted_) return Owner::unknown;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Not a dump: the kernel looks up the one socket whose own address is
    // `peer` and whose remote one is `local`.
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = ++sequence_;
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0u;
    request.body.id.idiag_sport = peer.sin_port;
    request.body.id.idiag_dport = local.sin_port;
    request.body.id.idiag_src[0] = peer.sin_addr.s_addr;
    request.body.id.idiag_dst[0] = local.sin_addr.s_addr;
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket_.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        return Owner::unknown;

    // The kernel answers while sending: the answer is there, or it never comes.
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        const ssize_t length = ::recv(socket_.get(), buffer, sizeof buffer, 0);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) return Owner::unknown;
        size_t left = static_cast<size_t>(length);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_seq != request.header.nlmsg_seq) continue; // a late answer
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                // No such socket: the peer has already gone.
                return failure->error == -ENOENT ? Owner::other : Owner::unknown;
            }
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return Owner::unknown;
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            // A socket without a file (closed, waiting out its time) has nobody
            // left to answer.
            if (found->idiag_state == TCP_TIME_WAIT || found->idiag_inode == 0) return Owner::other;
            return found->idiag_uid == ::geteuid() ? Owner::thisUser : Owner::other;
        }
    }
}

} // namespace quillmet
