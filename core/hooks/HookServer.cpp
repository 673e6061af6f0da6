#include "HookServer.h"

#include "AtomicFile.h"
#include "DescriptorLimit.h"
#include "Error.h"
#include "HTTPRequest.h"
#include "L10n.h"
#include "ProcessIdentity.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillmet {

// ---------------------------------------------------------------- HookReply

HookReply::HookReply(Finisher finisher) : finisher_(std::move(finisher)) {}

// Without a body the status is still 200 and the answer is empty, so the relay prints nothing.
void HookReply::send(const std::optional<std::string>& body) {
    finish(200, body.value_or(""));
}

// The first outcome wins: a deadline's 400 after a 401 does nothing. The finisher is moved out
// under the lock but called after it is released, so it may use this reply again without a
// deadlock.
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

// True once an outcome is fixed, which can be before the bytes are written.
bool HookReply::isDone() const {
    std::lock_guard guard(lock_);
    return done_;
}

std::function<void()> HookReply::onCancel() const {
    std::lock_guard guard(lock_);
    return onCancel_;
}

// Set it before the client can leave: markGone() reads the handler once, and one stored later is
// not called.
void HookReply::setOnCancel(std::function<void()> handler) {
    std::lock_guard guard(lock_);
    onCancel_ = std::move(handler);
}

// The counterpart of finish() for a client that left: later answers are dropped, and the cancel
// handler runs outside the lock. After an answer it does nothing, so a normal close is not
// reported as a cancel.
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
    // The next read of any connection overwrites these bytes, so they must be consumed before
    // control returns to the event loop.
    static thread_local std::array<char, 65536> buffer;
    return buffer;
}

// The descriptor a connection may be refused for without harm.
int openReserve() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// The descriptors left to the rest of the process when the held requests
// have taken all the others: enough for a journal line, a fetch and a few
// files at once.
int headroom(uint64_t limit) {
    return static_cast<int>(std::clamp<uint64_t>(limit / 16, 1, 64));
}

// A quarter of the descriptor limit, held between 16 and 256: a limit of 400 gives 100, 40 gives
// 16 and 4096 gives 256.
size_t defaultUnauthenticatedCap() {
    const uint64_t limit = DescriptorLimit::current();
    if (limit == 0) return 256; // unknown
    return static_cast<size_t>(std::clamp<uint64_t>(limit / 4, 16, 256));
}

// The system's largest listen queue: the kernel cuts any larger one down to
// net.core.somaxconn, and a short queue drops relays' connections while
// another user churns through connections.
int systemBacklog() {
    int backlog = SOMAXCONN;
    std::ifstream file("/proc/sys/net/core/somaxconn");
    if (int value = 0; file >> value && value > backlog) backlog = value;
    return backlog;
}

// Connections taken off the queue in one go before other work gets a turn.
constexpr int acceptBatchSize = 64;

} // namespace

class HookServer::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::ip::tcp::socket socket, HookServer& server)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(server),
          reader_(server.limits_.headBudget) {}

    std::list<std::weak_ptr<Connection>>::iterator entry;
    std::list<std::weak_ptr<Connection>>::iterator unauthenticatedEntry;
    bool listed = false;
    bool unauthenticated = false;
    // Taken in only to be answered empty and reported: there is no room to
    // hold it.
    bool refusing = false;

    // Separate from the constructor because weak_from_this() needs an owning shared_ptr to exist
    // already.
    void start() {
        asio::error_code ignored;
        // Readiness can be false; a blocking read would then stall every connection on the thread.
        socket_.non_blocking(true, ignored);
        // A strong capture would form a cycle, since the connection owns the reply and the reply
        // owns this function.
        reply_ = std::make_shared<HookReply>([weak = weak_from_this()](std::string answer) {
            if (auto connection = weak.lock()) connection->answer(std::move(answer));
        });
        armDeadline(server_.limits_.headDeadline);
        waitForRequest();
    }

    // Reads now what has arrived of the request, as its wait would once its
    // turn came.
    void readWaiting() {
        if (!closed_ && !handedOver_ && hasBytesWaiting()) readRequest({});
    }

    bool hasBytesWaiting() {
        pollfd socket{socket_.native_handle(), POLLIN, 0};
        return ::poll(&socket, 1, 0) > 0;
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        runner_.reset();
        asio::error_code ignored;
        timer_.cancel();
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        server_.forget(*this);
    }

private:
    // A request not whole by then is abandoned and gets 400, so an idle client
    // cannot hold a connection for long.
    void armDeadline(std::chrono::milliseconds after) {
        // Setting a new expiry cancels the earlier wait, so the request's deadline replaces the
        // head's.
        timer_.expires_after(after);
        timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
            // The flag covers an expiry that was already queued when handOver() cancelled the
            // timer.
            if (!error && !self->handedOver_) self->reply_->finish(400, "");
        });
    }

    void waitForRequest() {
        if (waiting_) return;
        waiting_ = true;
        socket_.async_wait(asio::socket_base::wait_read,
                           [self = shared_from_this()](const asio::error_code& error) {
                               self->waiting_ = false;
                               self->readRequest(error);
                           });
    }

    // One reading step: feed what has arrived to the reader, then answer, hand over or wait for
    // more. The deadline may have answered while this call was queued, hence the first check.
    void readRequest(const asio::error_code& waitError) {
        if (closed_ || reply_->isDone()) return;
        bool ended = false;
        asio::error_code error = waitError;
        if (!error) {
            auto& chunk = sharedReadBuffer();
            size_t count = socket_.read_some(asio::buffer(chunk), error);
            if (error == asio::error::would_block || error == asio::error::try_again) {
                waitForRequest();
                return;
            }
            // The end of the stream is kept as a flag, so an unfinished request gets 400 below
            // instead of another wait.
            if (error == asio::error::eof) {
                ended = true;
                error.clear();
            }
            reader_.feed(std::string_view(chunk.data(), count));
        }
        using State = HTTPRequest::Reader::State;
        // Must precede the token check, which would otherwise take an invalid head for a finished
        // one.
        if (reader_.state() == State::invalid) {
            reply_->finish(400, "");
            return;
        }
        // Runs once, when the head is complete. Repeating it for each chunk would also renew the
        // deadline and let a slow body go on without end.
        if (!authenticated_ && reader_.state() != State::head) {
            // The token is judged on the head alone: no body is read for a
            // client that does not have it.
            if (!HookServer::tokensEqual(reader_.request().header("x-quillmet-token").value_or(""),
                                         server_.token_)) {
                reply_->finish(401, "");
                return;
            }
            authenticated_ = true;
            server_.trusted(*this);
            armDeadline(server_.limits_.requestDeadline);
        }
        if (reader_.state() == State::complete) {
            handOver(reader_.request());
        } else if (!ended && !error) {
            waitForRequest();
        } else {
            reply_->finish(400, "");
        }
    }

    void handOver(const HTTPRequest& request) {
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
        if (refusing) {
            // Whole: its place among those read to be refused goes to the next.
            refusing = false;
            --server_.refusing_;
            refused_ = true;
            reply_->send(std::nullopt);
            if (server_.onRefused_) server_.onRefused_(std::move(*event));
            return;
        }
        handedOver_ = true;
        timer_.cancel();
        watch();
        const bool runnerGone = !watchRunner(request);
        reader_ = HTTPRequest::Reader();
        if (server_.handler_) server_.handler_(std::move(*event), reply_);
        // Handed over all the same: its holder learns that the agent has gone.
        if (runnerGone) {
            reply_->markGone();
            close();
        }
    }

    // The process that ran the hook command, as the relay names it: once it
    // has ended the agent no longer waits for this call, even when the relay
    // or its curl lives on and keeps the connection. False when it has
    // already gone; without a name, or without a descriptor for it, only the
    // connection is watched.
    bool watchRunner(const HTTPRequest& request) {
        const auto claimed = ProcessIdentity::parse(request.header("x-quillmet-runner").value_or(""));
        if (!claimed) return true;
        // Through syscall(): Debian 12's header declares pidfd_open without C linkage.
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, claimed->pid, 0));
        if (fd < 0) return errno != ESRCH;
        if (!server_.leavesRoom(fd)) {
            ::close(fd);
            return true;
        }
        asio::error_code error;
        runner_.emplace(socket_.get_executor());
        runner_->assign(fd, error);
        if (error) {
            ::close(fd);
            runner_.reset();
            return true;
        }
        // Checked once the descriptor is held: it is then known to be that
        // process's, not a later one's with the same id.
        const auto current = ProcessIdentity::of(claimed->pid);
        if (!current && errno != ENOENT && errno != ESRCH) {
            runner_.reset(); // cannot tell (no descriptor left to read it)
            return true;
        }
        if (current != claimed) return false;
        runner_->async_wait(asio::posix::descriptor_base::wait_read,
                            [self = shared_from_this()](const asio::error_code& waitError) {
                                if (waitError || self->closed_ || self->writing_) return;
                                self->reply_->markGone();
                                self->close();
                            });
        return true;
    }

    // From the hand-over until the answer: notice the agent going away.
    void watch() {
        socket_.async_wait(
            asio::socket_base::wait_read,
            [self = shared_from_this()](const asio::error_code& error) { self->readWatch(error); });
    }

    // Bytes sent after the request are dropped. An error or the end of the stream counts as
    // leaving, even if the client closed only its sending side.
    void readWatch(const asio::error_code& waitError) {
        // writeAnswer() cancels this wait, and that must not be taken for a departure.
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
        // A close from stop() also leads here through the aborted wait, so a held request's cancel
        // handler runs at shutdown too.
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
        if (closed_) return;
        writing_ = true;
        runner_.reset();
        reader_ = HTTPRequest::Reader();
        // An answered stranger no longer counts against the others.
        server_.trusted(*this);
        asio::error_code ignored;
        socket_.cancel(ignored);
        // The answer is small, but a peer that never reads must not hold the
        // connection: the write gets the head's deadline.
        timer_.expires_after(server_.limits_.headDeadline);
        timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
            if (!error) self->close();
        });
        auto data = std::make_shared<std::string>(std::move(bytes));
        asio::async_write(socket_, asio::buffer(*data),
                          [self = shared_from_this(), data](const asio::error_code& error, size_t) {
                              // Nothing is left to read of a refused call: it goes at once.
                              if (error || !self->authenticated_ || self->refused_) return self->close();
                              // The user's own client may still be sending: what it
                              // sends is read and dropped until it closes, so it gets
                              // the answer rather than a reset. Bounded by the deadline.
                              asio::error_code ignored;
                              self->socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                              self->drain();
                          });
    }

    // Repeats until the peer closes, an error occurs or the timer calls close(). Each round starts
    // from the event loop, so the stack does not grow.
    void drain() {
        socket_.async_wait(
            asio::socket_base::wait_read, [self = shared_from_this()](const asio::error_code& error) {
                if (error || self->closed_) return self->close();
                asio::error_code readError;
                const size_t count = self->socket_.read_some(asio::buffer(sharedReadBuffer()), readError);
                if (readError == asio::error::would_block || readError == asio::error::try_again)
                    return self->drain();
                if (readError || count == 0) return self->close();
                self->drain();
            });
    }

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    HookServer& server_;
    HTTPRequest::Reader reader_;
    std::shared_ptr<HookReply> reply_;
    std::optional<asio::posix::stream_descriptor> runner_; // a pidfd
    bool authenticated_ = false;
    bool handedOver_ = false;
    bool waiting_ = false; // for the request's next bytes
    bool refused_ = false;
    bool writing_ = false;
    bool closed_ = false;
};

// --------------------------------------------------------------- HookServer

std::string HookServer::listenError(uint16_t port, const std::error_code& error, unsigned tried) {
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
    if (tried <= 1)
        return tr("Port " + number + " indisponible : " + reason,
                  "Port " + number + " unavailable: " + reason);
    const std::string last = std::to_string(port + tried - 1);
    return tr("Ports " + number + " à " + last + " indisponibles : " + reason,
              "Ports " + number + " to " + last + " unavailable: " + reason);
}

std::string HookServer::failureText(const std::exception& failure) {
    if (dynamic_cast<const Error*>(&failure) != nullptr) return failure.what();
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr)
        return tr("Pas assez de mémoire pour le démarrer.", "Not enough memory to start it.");
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
        const std::error_code& code = system->code();
        if (code.category() == std::generic_category() || code.category() == std::system_category()) {
            std::string reason = code.value() == EAGAIN ? tr("ressources du système épuisées",
                                                             "the system's resources are exhausted")
                                                        : systemErrorText(code.value());
            return tr("Il n'a pas pu démarrer : " + reason + ".", "It couldn't start: " + reason + ".");
        }
    }
    return tr("Il n'a pas pu démarrer.", "It couldn't start.");
}

HookServer::HookServer(uint16_t port, std::string token, Handler handler)
    : port_(port), token_(std::move(token)), handler_(std::move(handler)) {}

HookServer::~HookServer() {
    // The thread has to end first, because acceptFailed() uses the reserve.
    stop();
    if (reserve_ >= 0) ::close(reserve_);
}

void HookServer::start() {
    if (thread_.joinable()) return;
    unauthenticatedCap_ =
        limits_.maxUnauthenticated > 0 ? limits_.maxUnauthenticated : defaultUnauthenticatedCap();
    const uint64_t limit = DescriptorLimit::current();
    keptBelow_ = limit == 0 || limit > static_cast<uint64_t>(std::numeric_limits<int>::max())
                     ? 0
                     : static_cast<int>(limit) - headroom(limit);
    refusingCap_ = static_cast<size_t>(std::max(1, headroom(limit) / 4));
    if (reserve_ < 0) reserve_ = openReserve();
    work_.emplace(asio::make_work_guard(io_));
    asio::post(io_, [this] { listen(); });
    try {
        thread_ = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), threadName);
            io_.run();
        });
    } catch (const std::system_error&) {
        work_.reset();
        throw;
    }
}

// The given port first; when it is taken, the next free one of the range.
// The notice comes only when none can be had, with the given port's error.
void HookServer::listen() {
    std::optional<asio::error_code> firstError;
    const unsigned last =
        port_ == 0 ? 0 : std::min<unsigned>(65535u, port_ + std::max<unsigned>(limits_.portRange, 1) - 1);
    for (unsigned port = port_; port <= last; ++port) {
        asio::error_code error;
        auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(io_);
        asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<uint16_t>(port));
        acceptor->open(endpoint.protocol(), error);
        // Address reuse only: SO_REUSEPORT would let another process share the port.
        if (!error) acceptor->set_option(asio::socket_base::reuse_address(true), error);
        if (!error) acceptor->bind(endpoint, error);
        if (!error) acceptor->listen(systemBacklog(), error);
        // Connections are taken by the batch, straight from the socket.
        if (!error) acceptor->native_non_blocking(true, error);
        if (error) {
            if (!firstError) firstError = error;
            continue;
        }
        const uint16_t bound = acceptor->local_endpoint(error).port();
        if (onBound_) {
            try {
                onBound_(bound);
            } catch (const std::exception& failure) {
                if (onStateChange_) onStateChange_(failureText(failure));
                return;
            }
        }
        acceptor_ = std::move(acceptor);
        local_ = sockaddr_in{};
        local_.sin_family = AF_INET;
        local_.sin_port = htons(bound);
        local_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        peers_.verify(local_);
        backoff_ = std::make_unique<asio::steady_timer>(io_);
        boundPort_ = bound;
        if (onStateChange_) onStateChange_(std::nullopt);
        accept();
        return;
    }
    if (onStateChange_)
        onStateChange_(listenError(port_, firstError.value_or(asio::error_code()), last - port_ + 1));
}

void HookServer::accept() {
    if (!acceptor_) return;
    acceptor_->async_wait(asio::socket_base::wait_read, [this](const asio::error_code& error) {
        if (error == asio::error::operation_aborted || !acceptor_ || !acceptor_->is_open()) return;
        acceptBatch();
    });
}

// Takes the waiting connections a batch at a time: a flood of them empties the
// queue many times faster than one wait for each, so it keeps room for the
// relays.
void HookServer::acceptBatch() {
    for (int taken = 0; taken < acceptBatchSize; ++taken) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(acceptor_->native_handle(), reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED) continue;
            // Out of descriptors, accept fails whether or not a connection
            // waits: only one that waits needs room made for it.
            if (error == EAGAIN || error == EWOULDBLOCK || !connectionWaiting()) break;
            return acceptFailed(error);
        }
        take(fd, peer);
    }
    accept();
}

// Another user's connection is closed at once, before anything is read or
// built for it: it costs an accept and one question to the kernel. One that
// would take a descriptor left to the rest of the process makes a stranger's
// connection go first, or else gets the empty answer of a call that cannot
// be held.
void HookServer::take(int fd, const sockaddr_in& peer) {
    if (peers_.ownerOf(peer, local_) == LoopbackPeers::Owner::other) {
        ::close(fd);
        return;
    }
    // Without room, a few are still read to be answered and reported once
    // their request is whole; any more are answered with what has arrived.
    const bool refusing = !leavesRoom(fd) && !dropIdleUnauthenticated();
    if (refusing && refusing_ >= refusingCap_) {
        refuse(fd);
        ::close(fd);
        return;
    }
    asio::error_code error;
    asio::ip::tcp::socket socket(io_);
    socket.assign(asio::ip::tcp::v4(), fd, error);
    if (error) {
        ::close(fd);
        return;
    }
    auto connection = std::make_shared<Connection>(std::move(socket), *this);
    admit(connection);
    if (refusing) {
        connection->refusing = true;
        ++refusing_;
    }
    connection->start();
}

bool HookServer::connectionWaiting() const {
    pollfd listener{acceptor_->native_handle(), POLLIN, 0};
    return ::poll(&listener, 1, 0) > 0 && (listener.revents & POLLIN) != 0;
}

void HookServer::acceptFailed(int error) {
    const bool outOfDescriptors = error == EMFILE || error == ENFILE;
    // Strangers' connections go first: the one waiting may be a relay.
    if (outOfDescriptors && dropIdleUnauthenticated()) {
        accept();
        return;
    }
    if (outOfDescriptors && refuseOne()) {
        accept();
        return;
    }
    // Any other failure, or still out of descriptors: wait a little rather
    // than retrying at once in a loop.
    backoff_->expires_after(limits_.acceptBackoff);
    backoff_->async_wait([this](const asio::error_code& waitError) {
        if (!waitError) accept();
    });
}

// Out of descriptors, with every one held by a call of this user's: the
// reserve's is lent to take the next waiting connection off the queue and
// answer it at once, so that its relay stops waiting and the agent asks in
// its terminal, rather than leaving it to fill the queue. False when none
// could be taken.
bool HookServer::refuseOne() {
    if (reserve_ < 0) reserve_ = openReserve();
    if (reserve_ < 0) return false;
    ::close(reserve_);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(acceptor_->native_handle(), reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
        if (peers_.ownerOf(peer, local_) != LoopbackPeers::Owner::other) refuse(fd);
        ::close(fd);
    }
    reserve_ = openReserve();
    return fd >= 0;
}

// The empty answer of a call that cannot be held, and the call reported when
// what has arrived of it shows it to be a relay's.
void HookServer::refuse(int fd) {
    HTTPRequest::Reader reader(limits_.headBudget);
    auto& chunk = sharedReadBuffer();
    using State = HTTPRequest::Reader::State;
    while (reader.state() == State::head || reader.state() == State::body) {
        const ssize_t count = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (count <= 0) break;
        reader.feed(std::string_view(chunk.data(), static_cast<size_t>(count)));
    }
    std::optional<HookEvent> event;
    bool stranger = false;
    if (reader.state() == State::body || reader.state() == State::complete) {
        const HTTPRequest& request = reader.request();
        stranger = !tokensEqual(request.header("x-quillmet-token").value_or(""), token_);
        if (!stranger && reader.state() == State::complete && request.method == "POST" &&
            request.path.rfind("/hook", 0) == 0) {
            try {
                event.emplace(request);
            } catch (const std::exception&) {
            }
        }
    }
    const std::string answer = HTTPRequest::response(stranger ? 401 : 200, "");
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    if (event && onRefused_) onRefused_(std::move(*event));
}

void HookServer::admit(const std::shared_ptr<Connection>& connection) {
    // At the cap an idle one makes room; when every one still has bytes to be
    // read they are about to leave the count anyway, and none is dropped.
    if (unauthenticated_.size() >= unauthenticatedCap_) dropIdleUnauthenticated();
    connection->entry = connections_.insert(connections_.end(), connection);
    connection->unauthenticatedEntry = unauthenticated_.insert(unauthenticated_.end(), connection);
    connection->listed = true;
    connection->unauthenticated = true;
}

// The oldest connection without a matched token that waits for more bytes:
// it stopped short of its head. Those whose bytes have arrived but not been
// read yet are read first, so that a relay's whole request taken in a moment
// ago is served rather than dropped.
bool HookServer::dropIdleUnauthenticated() {
    std::vector<std::shared_ptr<Connection>> oldest;
    for (const auto& weak : unauthenticated_) {
        if (oldest.size() == 64) break;
        if (auto connection = weak.lock()) oldest.push_back(std::move(connection));
    }
    for (const auto& connection : oldest) {
        connection->readWaiting(); // it may be served, refused or closed there
        if (connection->unauthenticated && !connection->hasBytesWaiting()) {
            connection->close();
            return true;
        }
    }
    return false;
}

// Only takes the connection off the unauthenticated list. It is also called for answered and
// closed connections, and the flag keeps an entry from being erased twice.
void HookServer::trusted(Connection& connection) {
    if (!connection.unauthenticated) return;
    connection.unauthenticated = false;
    unauthenticated_.erase(connection.unauthenticatedEntry);
}

void HookServer::forget(Connection& connection) {
    trusted(connection);
    if (!connection.listed) return;
    connection.listed = false;
    connections_.erase(connection.entry);
    if (connection.refusing) --refusing_;
}

void HookServer::stop() {
    if (!thread_.joinable()) return;
    // Posted because sockets and lists belong to the server's thread.
    asio::post(io_, [this] {
        asio::error_code ignored;
        if (acceptor_) acceptor_->close(ignored);
        if (backoff_) backoff_->cancel();
        // Strong copies come first: close() erases from connections_, which would invalidate a
        // loop over that list.
        std::vector<std::shared_ptr<Connection>> open;
        for (auto& weak : connections_) {
            if (auto connection = weak.lock()) open.push_back(std::move(connection));
        }
        for (auto& connection : open)
            connection->close();
        connections_.clear();
        unauthenticated_.clear();
        // With the guard gone, run() returns once the cancelled handlers have finished, and join()
        // waits for that.
        work_.reset();
    });
    thread_.join();
    io_.stop();
    acceptor_.reset();
    backoff_.reset();
}

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not show how many leading bytes match. Only a different length returns early.
bool HookServer::tokensEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    }
    return difference == 0;
}

} // namespace quillmet
