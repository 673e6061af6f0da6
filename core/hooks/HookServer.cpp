#include "HookServer.h"

#include "HTTPRequest.h"
#include "L10n.h"

#include <array>
#include <cerrno>
#include <chrono>

namespace quillmet {

// ---------------------------------------------------------------- HookReply

HookReply::HookReply(Finisher finisher) : finisher_(std::move(finisher)) {}

void HookReply::send(const std::optional<std::string>& body) {
    finish(200, body.value_or(""));
}

void HookReply::finish(int status, const std::string& body) {
    Finisher finisher;
    {
        std::lock_guard guard(lock_);
        if (done_) return;
        done_ = true;
        finisher = std::move(finisher_);
    }
    if (finisher) finisher(HTTPRequest::response(status, body));
}

bool HookReply::isDone() const {
    std::lock_guard guard(lock_);
    return done_;
}

std::function<void()> HookReply::onCancel() const {
    std::lock_guard guard(lock_);
    return onCancel_;
}

void HookReply::setOnCancel(std::function<void()> handler) {
    std::lock_guard guard(lock_);
    onCancel_ = std::move(handler);
}

void HookReply::markGone() {
    std::function<void()> handler;
    {
        std::lock_guard guard(lock_);
        if (done_) return;
        done_ = true;
        finisher_ = nullptr;
        handler = onCancel_;
    }
    if (handler) handler();
}

// --------------------------------------------------------------- Connection

namespace {

// All connections share one read buffer: they run on one thread, and each read
// is done synchronously once the socket is known to be readable. A held request
// then costs no buffer of its own.
std::array<char, 65536>& sharedReadBuffer() {
    static thread_local std::array<char, 65536> buffer;
    return buffer;
}

// A request that is not whole by then is abandoned and gets 400, so an idle
// client cannot hold a connection forever.
constexpr auto requestTimeout = std::chrono::seconds(60);

} // namespace

class HookServer::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::ip::tcp::socket socket, HookServer& server)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(server) {}

    void start() {
        asio::error_code ignored;
        socket_.non_blocking(true, ignored);
        auto self = shared_from_this();
        reply_ = std::make_shared<HookReply>([weak = weak_from_this()](std::string answer) {
            if (auto connection = weak.lock()) connection->answer(std::move(answer));
        });
        timer_.expires_after(requestTimeout);
        timer_.async_wait([self](const asio::error_code& error) {
            if (!error && !self->handedOver_) self->reply_->finish(400, "");
        });
        waitForRequest();
    }

    void close() {
        asio::error_code ignored;
        timer_.cancel();
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

private:
    void waitForRequest() {
        socket_.async_wait(
            asio::socket_base::wait_read,
            [self = shared_from_this()](const asio::error_code& error) { self->readRequest(error); });
    }

    void readRequest(const asio::error_code& waitError) {
        if (reply_->isDone()) return;
        bool ended = false;
        asio::error_code error = waitError;
        if (!error) {
            auto& chunk = sharedReadBuffer();
            size_t count = socket_.read_some(asio::buffer(chunk), error);
            if (error == asio::error::would_block || error == asio::error::try_again) {
                waitForRequest();
                return;
            }
            if (error == asio::error::eof) {
                ended = true;
                error.clear();
            }
            buffer_.append(chunk.data(), count);
        }
        auto result = HTTPRequest::parse(buffer_);
        if (auto* request = std::get_if<HTTPRequest>(&result)) {
            handOver(*request);
        } else if (std::holds_alternative<HTTPRequest::Incomplete>(result) && !ended && !error) {
            waitForRequest();
        } else {
            reply_->finish(400, "");
        }
    }

    void handOver(const HTTPRequest& request) {
        buffer_.clear();
        buffer_.shrink_to_fit();
        if (!HookServer::tokensEqual(request.header("x-quillmet-token").value_or(""), server_.token_)) {
            reply_->finish(401, "");
            return;
        }
        if (request.method != "POST" || request.path.rfind("/hook", 0) != 0) {
            reply_->finish(404, "");
            return;
        }
        std::optional<HookEvent> event;
        try {
            event.emplace(request);
        } catch (const std::exception&) {
            reply_->finish(400, "");
            return;
        }
        handedOver_ = true;
        timer_.cancel();
        watch();
        if (server_.handler_) server_.handler_(std::move(*event), reply_);
    }

    // From the hand-over until the answer: notice the agent going away.
    void watch() {
        socket_.async_wait(
            asio::socket_base::wait_read,
            [self = shared_from_this()](const asio::error_code& error) { self->readWatch(error); });
    }

    void readWatch(const asio::error_code& waitError) {
        if (writing_) return;
        asio::error_code error = waitError;
        size_t count = 0;
        if (!error) {
            count = socket_.read_some(asio::buffer(sharedReadBuffer().data(), 1024), error);
            if (error == asio::error::would_block || error == asio::error::try_again) {
                watch();
                return;
            }
        }
        if (!error && count > 0) {
            if (!reply_->isDone()) watch();
            return;
        }
        reply_->markGone();
        close();
    }

    // Runs on any thread; the write itself happens on the server's.
    void answer(std::string bytes) {
        asio::post(socket_.get_executor(), [self = shared_from_this(), bytes = std::move(bytes)]() mutable {
            self->writeAnswer(std::move(bytes));
        });
    }

    void writeAnswer(std::string bytes) {
        writing_ = true;
        timer_.cancel();
        asio::error_code ignored;
        socket_.cancel(ignored);
        auto data = std::make_shared<std::string>(std::move(bytes));
        asio::async_write(
            socket_, asio::buffer(*data),
            [self = shared_from_this(), data](const asio::error_code&, size_t) { self->close(); });
    }

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    HookServer& server_;
    std::shared_ptr<HookReply> reply_;
    std::string buffer_;
    bool handedOver_ = false;
    bool writing_ = false;
};

// --------------------------------------------------------------- HookServer

std::string HookServer::listenError(uint16_t port, const std::error_code& error) {
    // Asio reports socket errors in a category of its own that holds errno values.
    const std::string category = error.category().name();
    const bool errnoValue = category == "asio.system" || category == "system" || category == "generic";
    const int code = errnoValue ? error.value() : 0;
    std::string reason;
    if (code == EADDRINUSE)
        reason = tr("adresse déjà utilisée", "address already in use");
    else if (code == EACCES)
        reason = tr("accès refusé", "permission denied");
    else if (code == EADDRNOTAVAIL)
        reason = tr("adresse non disponible", "address not available");
    else
        reason = error.message();
    const std::string number = std::to_string(port);
    return tr("Port " + number + " indisponible : " + reason, "Port " + number + " unavailable: " + reason);
}

HookServer::HookServer(uint16_t port, std::string token, Handler handler)
    : port_(port), token_(std::move(token)), handler_(std::move(handler)) {}

HookServer::~HookServer() {
    stop();
}

void HookServer::start() {
    if (thread_.joinable()) return;
    work_.emplace(asio::make_work_guard(io_));
    asio::post(io_, [this] {
        auto fail = [this](const asio::error_code& error) {
            acceptor_.reset();
            if (onStateChange_) onStateChange_(listenError(port_, error));
        };
        asio::error_code error;
        acceptor_ = std::make_unique<asio::ip::tcp::acceptor>(io_);
        asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port_);
        acceptor_->open(endpoint.protocol(), error);
        if (error) return fail(error);
        // Address reuse only: SO_REUSEPORT would let another process share the port.
        acceptor_->set_option(asio::socket_base::reuse_address(true), error);
        if (error) return fail(error);
        acceptor_->bind(endpoint, error);
        if (error) return fail(error);
        acceptor_->listen(asio::socket_base::max_listen_connections, error);
        if (error) return fail(error);
        boundPort_ = acceptor_->local_endpoint(error).port();
        if (onStateChange_) onStateChange_(std::nullopt);
        accept();
    });
    try {
        thread_ = std::thread([this] { io_.run(); });
    } catch (const std::system_error&) {
        work_.reset();
        throw;
    }
}

void HookServer::accept() {
    if (!acceptor_) return;
    acceptor_->async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor_ || !acceptor_->is_open()) return;
        if (!error) {
            auto connection = std::make_shared<Connection>(std::move(socket), *this);
            connection->start();
            std::erase_if(connections_, [](const auto& weak) { return weak.expired(); });
            connections_.push_back(connection);
        }
        accept();
    });
}

void HookServer::stop() {
    if (!thread_.joinable()) return;
    asio::post(io_, [this] {
        asio::error_code ignored;
        if (acceptor_) acceptor_->close(ignored);
        for (auto& weak : connections_) {
            if (auto connection = weak.lock()) connection->close();
        }
        connections_.clear();
        work_.reset();
    });
    thread_.join();
    io_.stop();
    acceptor_.reset();
}

bool HookServer::tokensEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    }
    return difference == 0;
}

} // namespace quillmet
