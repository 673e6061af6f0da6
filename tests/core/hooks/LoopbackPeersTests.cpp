#include "LoopbackPeers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quillmet;

namespace {

sockaddr_in addressOf(int fd, bool remote) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (remote)
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length);
    else
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address;
}

TEST(LoopbackPeers, TellsThisUsersPeerFromOneThatHasGone) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    const sockaddr_in listening = addressOf(listener, false);

    LoopbackPeers peers;
    ASSERT_TRUE(peers.verify(listening)) << "the kernel's socket diagnostics are missing here";

    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&listening), sizeof listening), 0);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    const sockaddr_in peer = addressOf(accepted, true);
    const sockaddr_in local = addressOf(accepted, false);
    EXPECT_EQ(peers.ownerOf(peer, local), LoopbackPeers::Owner::thisUser);

    // The peer closes: its socket has nobody left to answer, then none is found.
    ::close(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(peers.ownerOf(peer, local), LoopbackPeers::Owner::other);
    sockaddr_in nobody = peer;
    nobody.sin_port = htons(1);
    EXPECT_EQ(peers.ownerOf(nobody, local), LoopbackPeers::Owner::other);

    ::close(accepted);
    ::close(listener);
}

} // namespace
