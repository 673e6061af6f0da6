#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quillmet::test {

// A plain blocking TCP client on 127.0.0.1, for talking to our servers.
class LoopbackClient {
public:
    explicit LoopbackClient(uint16_t port);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    void send(const std::string& bytes);
    // Ends our sending side; the server sees end of stream.
    void shutdownWrite();
    void close();
    // Everything until the server closes, or nothing after `timeout`.
    std::optional<std::string> readAll(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    int fd_ = -1;
};

// A POST of the relay's shape with the given token and body.
std::string hookRequest(const std::string& token, const std::string& body, const std::string& path = "/hook/Stop",
                        const std::string& method = "POST");

} // namespace quillmet::test
