#pragma once

#include "HookEvent.h"

#include <asio.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace quillmet {

// The held HTTP connection of one hook call: answered at most once, and tells
// its holder through onCancel when the agent side goes away first.
class HookReply : public std::enable_shared_from_this<HookReply> {
public:
    using Finisher = std::function<void(std::string answer)>;

    // `finisher` writes the answer and closes the connection (on the server's
    // thread); it runs at most once.
    explicit HookReply(Finisher finisher);
    virtual ~HookReply() = default;

    // 200 with the bytes as body, or with an empty body for nothing. Any thread.
    void send(const std::optional<std::string>& body);

    // The one place that answers; later calls are dropped without a trace.
    void finish(int status, const std::string& body);

    bool isDone() const;

    std::function<void()> onCancel() const;
    void setOnCancel(std::function<void()> handler);

    // The agent side went away: done, and onCancel runs once if it was open.
    void markGone();

private:
    mutable std::mutex lock_;
    bool done_ = false;
    std::function<void()> onCancel_;
    Finisher finisher_;
};

// The loopback end of the relay: one hook call per connection, token checked,
// event decoded and handed over with its held reply. One thread running one
// io_context is the server's serial queue.
class HookServer {
public:
    using Handler = std::function<void(HookEvent, std::shared_ptr<HookReply>)>;
    using StateHandler = std::function<void(std::optional<std::string>)>;

    HookServer(uint16_t port, std::string token, Handler handler);
    ~HookServer();
    HookServer(const HookServer&) = delete;
    HookServer& operator=(const HookServer&) = delete;

    // Starts the serial queue and the listener. Throws only when the queue
    // cannot be created; a bind or listen failure arrives through onStateChange.
    void start();
    // Closes the listener and every connection, and ends the queue.
    void stop();

    // Called on the server's thread: nothing when ready, else the failure text.
    // Set before start().
    void setOnStateChange(StateHandler handler) { onStateChange_ = std::move(handler); }

    uint16_t port() const { return port_; }
    // The port really listened on (the given one, or the system's pick for 0); 0 until ready.
    uint16_t boundPort() const { return boundPort_.load(); }

    // Why listening on `port` failed, in the interface language: the common
    // socket errors are worded here, others keep the system's own text.
    static std::string listenError(uint16_t port, const std::error_code& error);

    // Constant time for equal lengths: no early exit on the first difference.
    static bool tokensEqual(std::string_view a, std::string_view b);

private:
    class Connection;
    void accept();

    uint16_t port_;
    std::string token_;
    Handler handler_;
    StateHandler onStateChange_;
    std::atomic<uint16_t> boundPort_{0};
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor_;
    std::vector<std::weak_ptr<Connection>> connections_; // server thread only
    std::thread thread_;
};

} // namespace quillmet
