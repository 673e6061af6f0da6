#pragma once

#include "HookEvent.h"
#include "LoopbackPeers.h"

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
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
    using BoundHandler = std::function<void(uint16_t port)>;
    using RefusedHandler = std::function<void(HookEvent)>;

    // What a connection may cost before its token has matched, and how far the
    // listener looks for a free port.
    struct Limits {
        size_t headBudget = 65536; // bytes of head, its closing empty line included
        std::chrono::milliseconds headDeadline{10000};
        // Connections still without a matched token; when one more arrives the
        // oldest that waits for more bytes is dropped. 0: a quarter of the
        // descriptor limit, 16 to 256.
        size_t maxUnauthenticated = 0;
        // A request whose token matched but that is not whole by then gets 400.
        std::chrono::milliseconds requestDeadline{60000};
        // The given port, then the next ones, up to this many in all.
        uint16_t portRange = 10;
        std::chrono::milliseconds acceptBackoff{50};
    };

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
    // Called on the server's thread with the port bound, before any connection
    // is accepted, so the port can be published first. A throw there counts as
    // a failure to listen, with the exception's text. Set before start().
    void setOnBound(BoundHandler handler) { onBound_ = std::move(handler); }
    // Called on the server's thread with a call of this user's that could not
    // be held for lack of descriptors (the last few of the process's limit are
    // left to the rest of the process): it got an empty answer at once, and
    // its agent asks in its terminal. Set before start().
    void setOnRefused(RefusedHandler handler) { onRefused_ = std::move(handler); }
    // Set before start().
    void setLimits(const Limits& limits) { limits_ = limits; }
    const Limits& limits() const { return limits_; }

    uint16_t port() const { return port_; }
    // The port really listened on (the given one, or the system's pick for 0); 0 until ready.
    uint16_t boundPort() const { return boundPort_.load(); }

    // Why listening failed on `port` and, when `tried` is more than one, on
    // the ports after it, in the interface language: the common socket errors
    // are worded here, others keep the system's own text.
    static std::string listenError(uint16_t port, const std::error_code& error, unsigned tried = 1);

    // What stopped the server from starting or listening, for the notice: an
    // Error's own text, other failures named in the interface language.
    static std::string failureText(const std::exception& failure);

    // The name of the server's thread, as the system shows it (at most 15 bytes).
    static constexpr const char* threadName = "quillmet.hooks";

    // Constant time for equal lengths: no early exit on the first difference.
    static bool tokensEqual(std::string_view a, std::string_view b);

private:
    class Connection;
    void listen();
    void accept();
    void acceptBatch();
    bool connectionWaiting() const;
    void take(int fd, const sockaddr_in& peer);
    void acceptFailed(int error);
    bool refuseOne();
    void refuse(int fd);
    void admit(const std::shared_ptr<Connection>& connection);
    bool dropIdleUnauthenticated();
    void trusted(Connection& connection); // no longer counts as a stranger
    void forget(Connection& connection);  // closed

    uint16_t port_;
    std::string token_;
    Handler handler_;
    StateHandler onStateChange_;
    BoundHandler onBound_;
    RefusedHandler onRefused_;
    Limits limits_;
    size_t unauthenticatedCap_ = 256;
    // Descriptors numbered from here on are left to the rest of the process
    // (its journal, its fetches, its files): a connection or a process watch
    // given one is not kept. 0: no limit known.
    int keptBelow_ = 0;
    bool leavesRoom(int fd) const { return keptBelow_ == 0 || fd < keptBelow_; }
    // Connections read only to be refused, and how many may be at once.
    size_t refusing_ = 0;
    size_t refusingCap_ = 1;
    std::atomic<uint16_t> boundPort_{0};
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor_;
    sockaddr_in local_{}; // the address listened on
    LoopbackPeers peers_;
    std::unique_ptr<asio::steady_timer> backoff_;
    // Server thread only. Every open connection, and in arrival order those
    // whose token has not matched yet; each connection removes itself.
    std::list<std::weak_ptr<Connection>> connections_;
    std::list<std::weak_ptr<Connection>> unauthenticated_;
    // Held open so that, out of descriptors, one can be freed to accept and
    // close a connection instead of leaving it to fill the backlog.
    int reserve_ = -1;
    std::thread thread_;
};

} // namespace quillmet
