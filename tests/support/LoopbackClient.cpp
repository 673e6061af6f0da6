/*
 * Talks raw bytes to a server on the loopback address, so that a test controls exactly what is
 * sent and when. The constructor connects, send and shutdownWrite drive the outgoing side, and
 * readAll collects the reply until the server closes. fd_ carries the whole state: -1 means not
 * connected, and the methods then do nothing or return no value. hookRequest builds the text of a
 * request to pass to send.
 */
#include "LoopbackClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmet::test {

LoopbackClient::LoopbackClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect leaves fd_ at -1, which is how connected() reports it; nothing is thrown.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) close();
}

LoopbackClient::~LoopbackClient() { close(); }

// Gives up silently on an error, and the socket stays open so that a reply sent before the failure
// can still be read.
void LoopbackClient::send(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

void LoopbackClient::shutdownWrite() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void LoopbackClient::close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting fd_ makes a second close harmless; the number might by then belong to another open
    // file.
    fd_ = -1;
}

std::optional<std::string> LoopbackClient::readAll(std::chrono::milliseconds timeout) {
    std::string out;
    // The deadline covers the whole reply, so data arriving in small pieces does not extend it.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (fd_ >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        // A timeout or an interrupted wait goes back to the top, where the time left decides
        // whether to go on.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // End of stream and a receive error both return what has arrived so far, possibly an empty
        // string, as distinct from the nullopt of a timeout.
        if (n <= 0) return out;
        out.append(buffer, static_cast<size_t>(n));
    }
    return std::nullopt;
}

// The length is the body's size in bytes, so a body of "{}" is announced as 2.
std::string hookRequest(const std::string& token, const std::string& body, const std::string& path,
                        const std::string& method) {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           "X-Quillmet-Token: " + token + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

} // namespace quillmet::test
