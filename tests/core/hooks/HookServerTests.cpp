#include "Error.h"
#include "HookServer.h"
#include "L10n.h"
#include "LoopbackClient.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; FloodedServer copies the list into its child's
// environment.
extern char** environ;

using namespace quillmet;
using quillmet::test::hookRequest;
using quillmet::test::LoopbackClient;

namespace {

// Servers and accepted requests share this value. The flood child knows it too, because it is the
// same program.
const std::string token(64, 'a');

// A listening socket on 127.0.0.1 that holds a port (the given one, else one
// of the system's choosing) for the length of a test; port 0 when it could not.
struct TakenPort {
    explicit TakenPort(uint16_t wanted = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(wanted);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        ::listen(fd, 1);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~TakenPort() { ::close(fd); }
    int fd = -1;
    uint16_t port = 0;
};

// Answers are compared byte for byte, so header order, spelling and the closing blank line all
// count.
const std::string emptyOK = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
                            "Connection: close\r\n\r\n";

std::string emptyAnswer(int status, const char* reason) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// A server on a port of the system's choosing, whose handed-over calls are kept.
class ServerFixture : public ::testing::Test {
protected:
    // The reply is shared: a copy of a Call still answers the same connection after the handler
    // has returned.
    struct Call {
        HookEvent event;
        std::shared_ptr<HookReply> reply;
    };

    void SetUp() override { startServer(0); }

    // Returns once the server has reported its first state, so a test can use boundPort() at once.
    // A failed ASSERT here leaves only this method, but googletest then skips the body of a test
    // whose SetUp failed.
    void startServer(uint16_t port, bool answerAtOnce = false, const HookServer::Limits& limits = {}) {
        answerAtOnce_ = answerAtOnce;
        server_ = std::make_unique<HookServer>(port, token,
                                               [this](HookEvent event, std::shared_ptr<HookReply> reply) {
                                                   if (answerAtOnce_) reply->send(std::nullopt);
                                                   std::lock_guard guard(mutex_);
                                                   calls_.push_back({std::move(event), std::move(reply)});
                                                   changed_.notify_all();
                                               });
        std::promise<std::optional<std::string>> ready;
        auto state = ready.get_future();
        // Only the first report fulfils the promise: a second set_value would throw, and the
        // promise is a local that is gone once this method returns. The done flag lives inside the
        // lambda, hence mutable.
        server_->setOnStateChange([&ready, done = false](std::optional<std::string> text) mutable {
            if (!done) ready.set_value(text);
            done = true;
        });
        // Limits and callback are in place before start(), so neither the first report nor the
        // first connection can miss them.
        server_->setLimits(limits);
        server_->start();
        ASSERT_EQ(state.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        stateText_ = state.get();
    }

    // Calls are numbered from 0 in order of arrival, so index 1 waits until two are stored. It
    // throws because ASSERT macros work only in functions returning void; googletest turns the
    // exception into a failure. The result is a copy, which a later push_back cannot invalidate.
    Call waitForCall(size_t index = 0) {
        std::unique_lock guard(mutex_);
        changed_.wait_for(guard, std::chrono::seconds(5), [&] { return calls_.size() > index; });
        if (calls_.size() <= index) throw std::runtime_error("no call");
        return calls_[index];
    }

    size_t callCount() {
        std::lock_guard guard(mutex_);
        return calls_.size();
    }

    // One connection per request. The "<timeout>" text equals no expected answer, so a silent
    // server shows up as a mismatch, distinct from the empty string of a connection closed without
    // an answer.
    std::string exchange(const std::string& bytes) {
        LoopbackClient client(server_->boundPort());
        client.send(bytes);
        return client.readAll().value_or("<timeout>");
    }

    std::unique_ptr<HookServer> server_;
    std::optional<std::string> stateText_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    bool answerAtOnce_ = false;
};

// Several rows break more than one rule, and the status shows which check came first: a wrong
// token with GET gives 401, the right token with GET gives 404. The two malformed requests get 400
// although they carry no token. An empty body is accepted, while text that is not JSON and a JSON
// array are refused.
TEST_F(ServerFixture, ChecksInOrderTokenThenMethodAndPathThenBody) {
    answerAtOnce_ = true;
    struct Case {
        std::string request;
        std::string answer;
    } cases[] = {
        {hookRequest("wrong", "{}"), emptyAnswer(401, "Unauthorized")},
        {hookRequest("wrong", "{}", "/hook/Stop", "GET"), emptyAnswer(401, "Unauthorized")},
        {hookRequest("", "{}", "/nothook"), emptyAnswer(401, "Unauthorized")},
        {hookRequest(token, "{}", "/hook/Stop", "GET"), emptyAnswer(404, "Not Found")},
        {hookRequest(token, "{}", "/other"), emptyAnswer(404, "Not Found")},
        {hookRequest(token, "{}", "/Hook/Stop"), emptyAnswer(404, "Not Found")},
        {hookRequest(token, "not json"), emptyAnswer(400, "Bad Request")},
        {hookRequest(token, "[1,2]"), emptyAnswer(400, "Bad Request")},
        {"GET\r\n\r\n", emptyAnswer(400, "Bad Request")},
        {"POST /hook/Stop HTTP/1.1\r\nContent-Length: x\r\n\r\n", emptyAnswer(400, "Bad Request")},
        {hookRequest(token, "{}", "/hookx"), emptyOK},
        {hookRequest(token, ""), emptyOK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exchange(c.request), c.answer) << c.request;
    // Of the twelve requests only the last two reach the handler. Their bodies name no event, so
    // the name comes from the end of the path.
    ASSERT_EQ(callCount(), 2u);
    EXPECT_EQ(waitForCall(0).event.name, "hookx");
    EXPECT_EQ(waitForCall(1).event.name, "Stop");
}

TEST_F(ServerFixture, TheServersThreadIsNamed) {
    // Whatever the system shows for this process's threads (top -H, gdb, /proc).
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name = quillmet::test::readFile(task.path() / "comm");
        names.push_back(name.substr(0, name.find('\n')));
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "quillmet.hooks"), 1) << ::testing::PrintToString(names);
    EXPECT_LE(std::string(HookServer::threadName).size(), 15u);
}

TEST_F(ServerFixture, WholeRequestAcrossSeveralReadsIsAnsweredOnce) {
    std::string request = hookRequest(token, R"({"hook_event_name":"PreToolUse","session_id":"s1"})");
    LoopbackClient client(server_->boundPort());
    // Pieces of 7 bytes cut through header names, the token and line ends; the pause makes
    // separate reads likely. substr shortens the last piece by itself.
    for (size_t i = 0; i < request.size(); i += 7) {
        client.send(request.substr(i, 7));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto call = waitForCall();
    // The body's hook_event_name decides here.
    EXPECT_EQ(call.event.name, "PreToolUse");
    EXPECT_EQ(call.event.sessionID(), "s1");
    call.reply->send(std::string(R"({"x":1})"));
    // The first answer wins: this one is dropped, and the client sees only the 7 bytes of {"x":1}.
    call.reply->send(std::string(R"({"second":1})"));
    auto answer = client.readAll();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n"
                       "Connection: close\r\n\r\n{\"x\":1}");
    EXPECT_EQ(callCount(), 1u);
}

TEST_F(ServerFixture, HalfRequestThenCloseGets400) {
    LoopbackClient client(server_->boundPort());
    // These 40 bytes end inside the head, since the token alone takes 64.
    client.send(hookRequest(token, "{\"a\":1}").substr(0, 40));
    // Only the sending side is closed: the server sees the end of input but can still deliver its
    // 400.
    client.shutdownWrite();
    EXPECT_EQ(client.readAll().value_or(""), emptyAnswer(400, "Bad Request"));
}

TEST_F(ServerFixture, OversizedRequestGets400) {
    // The body alone has the maximum size, so the head pushes the request over it.
    std::string body(HTTPRequest::maxSize, ' ');
    LoopbackClient client(server_->boundPort());
    client.send(hookRequest(token, body));
    EXPECT_EQ(client.readAll().value_or(""), emptyAnswer(400, "Bad Request"));
}

TEST_F(ServerFixture, AgentGoingAwayCancelsOnceAndLateAnswersAreDropped) {
    LoopbackClient client(server_->boundPort());
    client.send(hookRequest(token, "{}", "/hook/PermissionRequest"));
    auto call = waitForCall();
    std::promise<void> cancelled;
    // The callback may run on another thread, hence the atomic. It fulfils the promise only on the
    // first call, so a repeated cancel shows up in the count checked at the end rather than as an
    // exception.
    std::atomic<int> cancels{0};
    call.reply->setOnCancel([&] {
        if (cancels++ == 0) cancelled.set_value();
    });
    EXPECT_FALSE(call.reply->isDone());
    client.close();
    ASSERT_EQ(cancelled.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(call.reply->isDone());
    call.reply->send(std::string("{}")); // dropped, no failure
    // Reports the disconnection a second time; the callback must not run again.
    call.reply->markGone();
    EXPECT_EQ(cancels.load(), 1);
}

TEST_F(ServerFixture, DisconnectionBeforeOnCancelIsSetReportsNothing) {
    LoopbackClient client(server_->boundPort());
    client.send(hookRequest(token, "{}", "/hook/PermissionRequest"));
    auto call = waitForCall();
    client.close();
    // Polls for up to 2 s (200 times 10 ms), as no callback is set yet that could signal the
    // disconnection.
    for (int i = 0; i < 200 && !call.reply->isDone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(call.reply->isDone());
    bool called = false;
    // A callback set on a finished reply is not run, neither now nor by the send that follows.
    call.reply->setOnCancel([&] { called = true; });
    call.reply->send(std::nullopt);
    EXPECT_FALSE(called);
}

TEST_F(ServerFixture, IdleClientDoesNotBlockOthers) {
    LoopbackClient idle(server_->boundPort());
    idle.send("POST /hook/Stop HTTP/1.1\r\n");
    LoopbackClient held(server_->boundPort());
    held.send(hookRequest(token, "{}", "/hook/PermissionRequest"));
    // The held request must be handed over before the mode changes, or it would be answered at
    // once instead of staying open.
    waitForCall(0);
    answerAtOnce_ = true;
    EXPECT_EQ(exchange(hookRequest(token, "{}")), emptyOK);
}

TEST_F(ServerFixture, TheTokenIsJudgedOnTheHeadAloneBeforeAnyBody) {
    // A body announced but never sent: a stranger gets its 401 at once, the
    // user's own client waits for its body.
    const std::string head = "POST /hook/Stop HTTP/1.1\r\nContent-Length: 100000\r\nX-Quillmet-Token: ";
    LoopbackClient stranger(server_->boundPort());
    stranger.send(head + "wrong\r\n\r\n{");
    EXPECT_EQ(stranger.readAll().value_or("<timeout>"), emptyAnswer(401, "Unauthorized"));
    LoopbackClient own(server_->boundPort());
    own.send(head + token + "\r\n\r\n{");
    // No value after 300 ms means neither an answer nor a close: the server is still waiting for
    // the other 99,999 bytes.
    EXPECT_EQ(own.readAll(std::chrono::milliseconds(300)), std::nullopt);
    EXPECT_EQ(callCount(), 0u);
}

// Starts its own server in place of the base class's, with limits small enough to reach within a
// test. The head deadline is shorter than the one for the whole request, so a test can tell by how
// much it sends which of the two applies.
class LimitedServer : public ServerFixture {
protected:
    void SetUp() override {
        HookServer::Limits limits;
        limits.headBudget = 1024;
        limits.headDeadline = std::chrono::milliseconds(300);
        limits.requestDeadline = std::chrono::milliseconds(600);
        limits.maxUnauthenticated = 3;
        startServer(0, true, limits);
    }
};

TEST_F(LimitedServer, AStrangerHoldsAtMostTheHeadBudgetAndTheDeadline) {
    // A head that never ends: refused as soon as it passes the budget.
    LoopbackClient endless(server_->boundPort());
    // 26 bytes of request line plus 1,100 make 1,126, over the budget of 1,024, with no blank line
    // to end the head.
    endless.send("POST /hook/Stop HTTP/1.1\r\n" + std::string(1100, 'x'));
    EXPECT_EQ(endless.readAll().value_or("<timeout>"), emptyAnswer(400, "Bad Request"));
    // A head within the budget that stops short: refused at the deadline.
    LoopbackClient idle(server_->boundPort());
    idle.send("POST /hook/Stop HTTP/1.1\r\n");
    EXPECT_EQ(idle.readAll().value_or("<timeout>"), emptyAnswer(400, "Bad Request"));
    // The budget is the head's only: a body beyond it is read for the user.
    EXPECT_EQ(exchange(hookRequest(token, "{\"pad\":\"" + std::string(5000, 'p') + "\"}")), emptyOK);
}

TEST_F(LimitedServer, AnAbandonedRequestTimesOutWith400) {
    LoopbackClient client(server_->boundPort());
    const std::string request = hookRequest(token, "{\"session_id\":\"s\"}");
    // The head is complete and carries the right token; only the last 3 bytes of the body are
    // missing. The 600 ms request deadline therefore ends it, not the head deadline.
    client.send(request.substr(0, request.size() - 3));
    EXPECT_EQ(client.readAll().value_or("<timeout>"), emptyAnswer(400, "Bad Request"));
    EXPECT_EQ(callCount(), 0u);
}

TEST_F(LimitedServer, TheOldestIdleStrangerIsDroppedForANewConnection) {
    std::vector<std::unique_ptr<LoopbackClient>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<LoopbackClient>(server_->boundPort()));
        idle.back()->send("POST /hook/Stop HTTP/1.1\r\n");
    }
    // Their bytes read, they wait for more.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A fourth connection, the user's: the oldest stranger makes room for it.
    EXPECT_EQ(exchange(hookRequest(token, "{}")), emptyOK);
    EXPECT_EQ(idle[0]->readAll().value_or("<timeout>"), "");
    // The others were kept until their deadline.
    EXPECT_EQ(idle[1]->readAll().value_or("<timeout>"), emptyAnswer(400, "Bad Request"));
    EXPECT_EQ(idle[2]->readAll().value_or("<timeout>"), emptyAnswer(400, "Bad Request"));
}

TEST_F(LimitedServer, ABurstOfWholeRequestsBeyondTheCapIsServedWhole) {
    // Connections whose requests are still to be read are relays' as likely
    // as not: none is dropped to make room.
    std::vector<std::unique_ptr<LoopbackClient>> burst;
    for (int i = 0; i < 12; ++i) {
        burst.push_back(std::make_unique<LoopbackClient>(server_->boundPort()));
        burst.back()->send(hookRequest(token, "{}"));
    }
    for (auto& client : burst)
        EXPECT_EQ(client->readAll().value_or("<timeout>"), emptyOK);
    EXPECT_EQ(callCount(), burst.size());
}

// `count` listening sockets on consecutive ports of 127.0.0.1.
std::vector<std::unique_ptr<TakenPort>> takenRun(int count) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::vector<std::unique_ptr<TakenPort>> run;
        run.push_back(std::make_unique<TakenPort>());
        for (int i = 1; i < count; ++i) {
            auto next = std::make_unique<TakenPort>(static_cast<uint16_t>(run.front()->port + i));
            if (next->port == 0) break;
            run.push_back(std::move(next));
        }
        if (static_cast<int>(run.size()) == count) return run;
    }
    return {};
}

TEST(HookServer, PortTakenIsReportedAfterStartWhenNoneOfTheRangeIsFree) {
    L10n::setEnglishForTesting(true);
    for (int range : {1, 3}) {
        auto taken = takenRun(range);
        ASSERT_EQ(static_cast<int>(taken.size()), range);
        const uint16_t port = taken.front()->port;
        HookServer server(port, token, [](HookEvent, std::shared_ptr<HookReply>) {});
        HookServer::Limits limits;
        limits.portRange = static_cast<uint16_t>(range);
        server.setLimits(limits);
        std::promise<std::optional<std::string>> state;
        server.setOnStateChange([&](std::optional<std::string> text) { state.set_value(text); });
        EXPECT_NO_THROW(server.start());
        auto future = state.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        auto text = future.get();
        ASSERT_TRUE(text);
        const std::string first = std::to_string(port);
        EXPECT_EQ(*text, range == 1 ? "Port " + first + " unavailable: address already in use"
                                    : "Ports " + first + " to " + std::to_string(port + 2) +
                                          " unavailable: address already in use");
    }
}

TEST(HookServer, ListenErrorsSpeakTheInterfaceLanguage) {
    const struct {
        std::errc code;
        const char* fr;
        const char* en;
    } cases[] = {
        {std::errc::address_in_use, "Port 47823 indisponible : adresse déjà utilisée",
         "Port 47823 unavailable: address already in use"},
        {std::errc::permission_denied, "Port 47823 indisponible : accès refusé",
         "Port 47823 unavailable: permission denied"},
        {std::errc::address_not_available, "Port 47823 indisponible : adresse non disponible",
         "Port 47823 unavailable: address not available"},
    };
    for (const auto& c : cases) {
        L10n::setEnglishForTesting(false);
        EXPECT_EQ(HookServer::listenError(47823, std::make_error_code(c.code)), c.fr);
        L10n::setEnglishForTesting(true);
        EXPECT_EQ(HookServer::listenError(47823, std::make_error_code(c.code)), c.en);
    }
    // Several ports tried: all of them are named.
    const auto inUse = std::make_error_code(std::errc::address_in_use);
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(HookServer::listenError(47823, inUse, 10),
              "Ports 47823 à 47832 indisponibles : adresse déjà utilisée");
    L10n::setEnglishForTesting(true);
    EXPECT_EQ(HookServer::listenError(47823, inUse, 10),
              "Ports 47823 to 47832 unavailable: address already in use");
    // Another error keeps the system's wording after the port.
    const std::error_code other = std::make_error_code(std::errc::too_many_files_open);
    EXPECT_EQ(HookServer::listenError(1, other), "Port 1 unavailable: " + other.message());
}

TEST(HookServer, PortTakenMovesToTheNextFreeOneAndPublishesItBeforeAccepting) {
    TakenPort taken;
    HookServer server(taken.port, token,
                      [](HookEvent, std::shared_ptr<HookReply> reply) { reply->send(std::nullopt); });
    std::promise<std::optional<std::string>> state;
    // Written in the callback and read by the test thread, hence the atomic.
    std::atomic<uint16_t> published{0};
    server.setOnBound([&](uint16_t port) {
        // Nothing is accepted yet: a client sees its connection wait.
        EXPECT_EQ(server.boundPort(), 0);
        published = port;
    });
    server.setOnStateChange([&](std::optional<std::string> text) { state.set_value(text); });
    server.start();
    auto future = state.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(future.get(), std::nullopt);
    // The port found must lie within ten ports counted from the taken one: if 50000 is taken,
    // 50001 to 50009 pass.
    EXPECT_GT(published.load(), taken.port);
    EXPECT_LT(published.load(), taken.port + 10);
    EXPECT_EQ(server.boundPort(), published.load());
    LoopbackClient client(server.boundPort());
    client.send(hookRequest(token, "{}"));
    EXPECT_EQ(client.readAll().value_or(""), emptyOK);
}

// Connections that queued up while the server could not take them, more than
// it takes at once, are all taken: none waits for a later one to arrive.
TEST(HookServer, AQueueLongerThanABatchIsTakenWhole) {
    std::promise<uint16_t> bound;
    std::promise<void> queued;
    HookServer server(0, token,
                      [](HookEvent, std::shared_ptr<HookReply> reply) { reply->send(std::nullopt); });
    server.setOnBound([&](uint16_t port) {
        bound.set_value(port);
        queued.get_future().wait(); // the clients line up meanwhile
    });
    server.start();
    const uint16_t port = bound.get_future().get();
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int i = 0; i < 200; ++i) {
        clients.push_back(std::make_unique<LoopbackClient>(port));
        clients.back()->send(hookRequest(token, "{}"));
    }
    queued.set_value();
    for (auto& client : clients)
        EXPECT_EQ(client->readAll(std::chrono::seconds(3)).value_or(""), emptyOK);
}

TEST(HookServer, APortThatCannotBePublishedIsAFailureToListenNamedInTheInterfaceLanguage) {
    L10n::setEnglishForTesting(true);
    const struct {
        std::function<void()> failure;
        const char* text;
    } cases[] = {
        {[] { throw Error("Couldn't write /home/u/.quillmet/port: No space left on device"); },
         "Couldn't write /home/u/.quillmet/port: No space left on device"},
        {[] { throw std::bad_alloc(); }, "Not enough memory to start it."},
        {[] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
         "It couldn't start: the system's resources are exhausted."},
        {[] { throw std::logic_error("std::whatever"); }, "It couldn't start."},
    };
    for (const auto& c : cases) {
        HookServer server(0, token, [](HookEvent, std::shared_ptr<HookReply>) {});
        std::promise<std::optional<std::string>> state;
        server.setOnBound([&](uint16_t) { c.failure(); });
        server.setOnStateChange([&](std::optional<std::string> text) { state.set_value(text); });
        server.start();
        auto future = state.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(future.get(), c.text);
        EXPECT_EQ(server.boundPort(), 0);
    }
}

// The server of the flood tests: this same test program started again with a
// lowered descriptor limit, running only this. It prints its port and serves
// until its standard input closes. With QUILLMET_FLOOD_HOLD set it holds every
// permission request and prints, in order, each call it held, each it had to
// refuse and each held one whose client went away.
TEST(FloodChild, Serve) {
    const char* limitText = std::getenv("QUILLMET_FLOOD_CHILD");
    if (limitText == nullptr) GTEST_SKIP() << "only in a child";
    const bool hold = std::getenv("QUILLMET_FLOOD_HOLD") != nullptr;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(std::atoi(limitText));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::mutex heldLock;
    std::vector<std::shared_ptr<HookReply>> held;
    HookServer server(0, token, [&](HookEvent event, std::shared_ptr<HookReply> reply) {
        if (!hold || event.name != "PermissionRequest") return reply->send(std::string("{}"));
        const std::string session = event.sessionID();
        reply->setOnCancel([session] {
            std::printf("GONE %s\n", session.c_str());
            std::fflush(stdout);
        });
        std::printf("HELD %s\n", session.c_str());
        std::fflush(stdout);
        std::lock_guard guard(heldLock);
        held.push_back(std::move(reply));
    });
    server.setOnRefused([](HookEvent event) {
        // Whether the rest of the process could still open a file, to write
        // its journal line say.
        const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        std::printf("REFUSED %s %s%s\n", event.name.c_str(), event.sessionID().c_str(),
                    probe >= 0 ? "" : " (no descriptor left)");
        if (probe >= 0) ::close(probe);
        std::fflush(stdout);
    });
    std::promise<void> ready;
    server.setOnStateChange([&](std::optional<std::string>) { ready.set_value(); });
    server.start();
    ready.get_future().wait();
    std::printf("PORT %u\n", server.boundPort());
    std::fflush(stdout);
    if (!hold) {
        // The parent reads no further: the rest of the output goes nowhere.
        int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(nowhere, 1);
        ::close(nowhere);
    }
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    server.stop();
}

// A server in another process, held by a descriptor limit far below the
// strangers' connections.
class FloodedServer {
public:
    explicit FloodedServer(int descriptorLimit, bool hold = false) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> env{"QUILLMET_FLOOD_CHILD=" + std::to_string(descriptorLimit)};
        if (hold) env.emplace_back("QUILLMET_FLOOD_HOLD=1");
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=FloodChild.Serve";
        char* argv[] = {self.data(), filter.data(), nullptr};
        if (posix_spawn(&pid_, self.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        // The port line, waited for at most 20 s.
        std::string line;
        auto portLine = [&] {
            const size_t at = line.find("PORT ");
            return at != std::string::npos && line.find('\n', at) != std::string::npos;
        };
        for (int round = 0; round < 200 && !portLine(); ++round) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[64];
            ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<size_t>(n));
        }
        if (portLine()) port_ = static_cast<uint16_t>(std::atoi(line.c_str() + line.find("PORT ") + 5));
        output_ = line.substr(line.find('\n', line.find("PORT ")) + 1);
        if (hold)
            out_ = out[0];
        else
            ::close(out[0]);
    }
    ~FloodedServer() {
        if (out_ >= 0) ::close(out_);
        if (input_ >= 0) ::close(input_);
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    uint16_t port() const { return port_; }
    // The lines it has printed after its port, waiting `seconds` at most for
    // `count` of them.
    std::vector<std::string> lines(size_t count, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        auto complete = [&] {
            return static_cast<size_t>(std::count(output_.begin(), output_.end(), '\n')) >= count;
        };
        while (out_ >= 0 && !complete() && std::chrono::steady_clock::now() < until) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[512];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) break;
            output_.append(buffer, static_cast<size_t>(n));
        }
        std::vector<std::string> result;
        for (size_t start = 0, end; (end = output_.find('\n', start)) != std::string::npos; start = end + 1)
            result.push_back(output_.substr(start, end - start));
        return result;
    }
    bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Closes its input and gives its exit status.
    int end() {
        ::close(input_);
        input_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int out_ = -1;
    std::string output_;
    uint16_t port_ = 0;
    bool ended_ = false;
};

// Does not wait for the connection, so a full accept queue cannot stall the flood. Failures are
// left to show in the later send; the caller closes the descriptor.
int connectTo(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

TEST(HookServerFlood, StrangersConnectionsBeyondTheDescriptorLimitNeverStopTheUsersRequests) {
    // Room for this side of the flood.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // The flood alone takes 1,120 sockets; the rest is for pipes, the user's client and what the
    // test program already holds.
    if (limit.rlim_max < 1400) GTEST_SKIP() << "needs 1400 descriptors";
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    // 64: the cap on strangers keeps the server within its descriptors. 24:
    // the cap alone is not enough and accepts fail for lack of descriptors.
    // The sanitizers' own checks need spare descriptors, so they see only 64.
#if defined(__SANITIZE_ADDRESS__)
    const std::vector<int> limits{64};
#else
    const std::vector<int> limits{64, 24};
#endif
    for (int descriptors : limits) {
        SCOPED_TRACE("descriptor limit " + std::to_string(descriptors));
        FloodedServer server(descriptors);
        ASSERT_NE(server.port(), 0);
        std::vector<int> strangers;
        // 1,100 idle connections, each with the start of a head.
        const std::string start = "POST /hook/Stop HTTP/1.1\r\n";
        for (int i = 0; i < 1100; ++i) {
            // Results of connect and send are ignored, as the server may drop any stranger.
            // MSG_NOSIGNAL keeps a send to a closed connection from killing the test with SIGPIPE.
            strangers.push_back(connectTo(server.port()));
            ::send(strangers.back(), start.data(), start.size(), MSG_NOSIGNAL);
        }
        // 20 slow ones: a head of tiny headers that stops just short of the budget.
        std::string tiny = start;
        // Starts at 26 bytes and grows by 5, ending at 60,001, with no blank line to complete the
        // head.
        while (tiny.size() < 60000)
            tiny += "a:b\r\n";
        for (int i = 0; i < 20; ++i) {
            strangers.push_back(connectTo(server.port()));
            ::send(strangers.back(), tiny.data(), tiny.size(), MSG_NOSIGNAL);
        }
        // The strangers' sockets stay open on this side throughout, so each round competes with
        // the whole flood.
        for (int round = 0; round < 3; ++round) {
            LoopbackClient own(server.port());
            own.send(hookRequest(token, "{\"session_id\":\"s\"}"));
            EXPECT_EQ(own.readAll().value_or("<timeout>"),
                      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                      "Connection: close\r\n\r\n{}")
                << "round " << round;
            // One more byte for each slow one, as a drip would send.
            for (size_t i = 1100; i < strangers.size(); ++i)
                ::send(strangers[i], "a", 1, MSG_NOSIGNAL);
        }
        EXPECT_TRUE(server.alive());
        // Closed before the next limit is tried: two floods together would need 2,240 descriptors.
        for (int fd : strangers)
            ::close(fd);
        // Status 0 means the child left its read loop and its own test passed.
        EXPECT_EQ(server.end(), 0);
    }
}

TEST(HookServerFlood, OutOfDescriptorsWithRequestsHeldAFurtherCallIsAnsweredEmptyAndReported) {
    FloodedServer server(48, true);
    ASSERT_NE(server.port(), 0);
    // One at a time, as agents' requests come: each is taken in before the next.
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) {
        clients.push_back(std::make_unique<LoopbackClient>(server.port()));
        clients.back()->send(hookRequest(token,
                                         R"({"session_id":"s)" + std::to_string(i) +
                                             R"(","tool_name":"Bash","tool_input":{"command":"ls"}})",
                                         "/hook/PermissionRequest"));
        lines = server.lines(clients.size(), 5);
        ASSERT_EQ(lines.size(), clients.size());
    }
    // The first ones are held; once only the descriptors left to the rest of
    // the process remain, each further one is answered at once, empty, and
    // reported.
    size_t heldCount = 0;
    while (heldCount < lines.size() && lines[heldCount] == "HELD s" + std::to_string(heldCount))
        ++heldCount;
    EXPECT_GT(heldCount, 20u);
    ASSERT_LT(heldCount, clients.size());
    for (size_t i = heldCount; i < clients.size(); ++i) {
        EXPECT_EQ(lines[i], "REFUSED PermissionRequest s" + std::to_string(i));
        EXPECT_EQ(clients[i]->readAll().value_or("<timeout>"), emptyOK) << i;
    }
    EXPECT_EQ(clients[heldCount - 1]->readAll(std::chrono::milliseconds(20)), std::nullopt) << "still held";
    // A held request that goes makes room again.
    clients[0]->close();
    EXPECT_EQ(server.lines(clients.size() + 1, 5).back(), "GONE s0");
    LoopbackClient again(server.port());
    again.send(hookRequest(token, R"({"session_id":"again"})", "/hook/PermissionRequest"));
    EXPECT_EQ(server.lines(clients.size() + 2, 5).back(), "HELD again");
    EXPECT_TRUE(server.alive());
    clients.clear();
    EXPECT_EQ(server.end(), 0);
}

// Runs `script` in python as another user; its standard output.
std::string asAnotherUser(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/setpriv",
                                  "--reuid=65534",
                                  "--regid=65534",
                                  "--clear-groups",
                                  "/usr/bin/python3",
                                  "-c",
                                  script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return quillmet::test::runProcess(argv, {}, "").output;
}

TEST_F(ServerFixture, AnotherUsersConnectionsAreClosedAtOnceWithoutAnAnswer) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    // A whole request, then a connection that sends nothing: for each, the
    // bytes received and the seconds until the server closed it.
    const char* script = R"PY(
import socket, sys, time
port = int(sys.argv[1])
for payload in [sys.argv[2].encode(), b""]:
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(payload)
    s.settimeout(5)
    start, got = time.monotonic(), b""
    try:
        while True:
            chunk = s.recv(4096)
            if not chunk: break
            got += chunk
    except socket.timeout:
        got = b"<timeout>"
    except ConnectionResetError:
        pass
    print(len(got), "%.2f" % (time.monotonic() - start), flush=True)
)PY";
    answerAtOnce_ = true;
    const std::string output =
        asAnotherUser(script, {std::to_string(server_->boundPort()), hookRequest("wrong", "{}")});
    std::istringstream lines(output);
    for (int connection = 0; connection < 2; ++connection) {
        size_t received = 99;
        double seconds = 99;
        ASSERT_TRUE(lines >> received >> seconds) << output;
        EXPECT_EQ(received, 0u) << "connection " << connection << ": not even a 401";
        EXPECT_LT(seconds, 1.0) << "connection " << connection;
    }
    // This user's connections are served as before.
    EXPECT_EQ(exchange(hookRequest(token, "{}")), emptyOK);
    EXPECT_EQ(exchange(hookRequest("wrong", "{}")), emptyAnswer(401, "Unauthorized"));
    EXPECT_EQ(callCount(), 1u);
}

// The unequal pairs differ in length, in the last character only and in the first only. The
// accented pair adds bytes outside ASCII.
TEST(HookServer, TokenComparison) {
    EXPECT_TRUE(HookServer::tokensEqual("abc", "abc"));
    EXPECT_TRUE(HookServer::tokensEqual("", ""));
    EXPECT_FALSE(HookServer::tokensEqual("abc", "abcd"));
    EXPECT_FALSE(HookServer::tokensEqual("abcd", "abce"));
    EXPECT_FALSE(HookServer::tokensEqual("xbcd", "abcd"));
    EXPECT_FALSE(HookServer::tokensEqual("é", "e"));
}

} // namespace
