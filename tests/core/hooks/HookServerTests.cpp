#include "HookServer.h"
#include "L10n.h"
#include "LoopbackClient.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quillmet;
using quillmet::test::hookRequest;
using quillmet::test::LoopbackClient;

namespace {

const std::string token(64, 'a');

const std::string emptyOK = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
                            "Connection: close\r\n\r\n";

std::string emptyAnswer(int status, const char* reason) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// A server on a port of the system's choosing, whose handed-over calls are kept.
class ServerFixture : public ::testing::Test {
protected:
    struct Call {
        HookEvent event;
        std::shared_ptr<HookReply> reply;
    };

    void SetUp() override { startServer(0); }

    void startServer(uint16_t port, bool answerAtOnce = false) {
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
        server_->setOnStateChange([&ready, done = false](std::optional<std::string> text) mutable {
            if (!done) ready.set_value(text);
            done = true;
        });
        server_->start();
        ASSERT_EQ(state.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        stateText_ = state.get();
    }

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
    ASSERT_EQ(callCount(), 2u);
    EXPECT_EQ(waitForCall(0).event.name, "hookx");
    EXPECT_EQ(waitForCall(1).event.name, "Stop");
}

TEST_F(ServerFixture, WholeRequestAcrossSeveralReadsIsAnsweredOnce) {
    std::string request = hookRequest(token, R"({"hook_event_name":"PreToolUse","session_id":"s1"})");
    LoopbackClient client(server_->boundPort());
    for (size_t i = 0; i < request.size(); i += 7) {
        client.send(request.substr(i, 7));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto call = waitForCall();
    EXPECT_EQ(call.event.name, "PreToolUse");
    EXPECT_EQ(call.event.sessionID(), "s1");
    call.reply->send(std::string(R"({"x":1})"));
    call.reply->send(std::string(R"({"second":1})"));
    auto answer = client.readAll();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n"
                       "Connection: close\r\n\r\n{\"x\":1}");
    EXPECT_EQ(callCount(), 1u);
}

TEST_F(ServerFixture, HalfRequestThenCloseGets400) {
    LoopbackClient client(server_->boundPort());
    client.send(hookRequest(token, "{\"a\":1}").substr(0, 40));
    client.shutdownWrite();
    EXPECT_EQ(client.readAll().value_or(""), emptyAnswer(400, "Bad Request"));
}

TEST_F(ServerFixture, OversizedRequestGets400) {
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
    std::atomic<int> cancels{0};
    call.reply->setOnCancel([&] {
        if (cancels++ == 0) cancelled.set_value();
    });
    EXPECT_FALSE(call.reply->isDone());
    client.close();
    ASSERT_EQ(cancelled.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(call.reply->isDone());
    call.reply->send(std::string("{}")); // dropped, no failure
    call.reply->markGone();
    EXPECT_EQ(cancels.load(), 1);
}

TEST_F(ServerFixture, DisconnectionBeforeOnCancelIsSetReportsNothing) {
    LoopbackClient client(server_->boundPort());
    client.send(hookRequest(token, "{}", "/hook/PermissionRequest"));
    auto call = waitForCall();
    client.close();
    for (int i = 0; i < 200 && !call.reply->isDone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(call.reply->isDone());
    bool called = false;
    call.reply->setOnCancel([&] { called = true; });
    call.reply->send(std::nullopt);
    EXPECT_FALSE(called);
}

TEST_F(ServerFixture, IdleClientDoesNotBlockOthers) {
    LoopbackClient idle(server_->boundPort());
    idle.send("POST /hook/Stop HTTP/1.1\r\n");
    LoopbackClient held(server_->boundPort());
    held.send(hookRequest(token, "{}", "/hook/PermissionRequest"));
    waitForCall(0);
    answerAtOnce_ = true;
    EXPECT_EQ(exchange(hookRequest(token, "{}")), emptyOK);
}

TEST(HookServer, PortTakenIsReportedAfterStart) {
    int other = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(other, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(other, reinterpret_cast<sockaddr*>(&address), &length);
    uint16_t port = ntohs(address.sin_port);

    HookServer server(port, token, [](HookEvent, std::shared_ptr<HookReply>) {});
    std::promise<std::optional<std::string>> state;
    server.setOnStateChange([&](std::optional<std::string> text) { state.set_value(text); });
    EXPECT_NO_THROW(server.start());
    auto future = state.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto text = future.get();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Port " + std::to_string(port) + " unavailable: address already in use");
    ::close(other);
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
    // Another error keeps the system's wording after the port.
    const std::error_code other = std::make_error_code(std::errc::too_many_files_open);
    EXPECT_EQ(HookServer::listenError(1, other), "Port 1 unavailable: " + other.message());
}

TEST(HookServer, TokenComparison) {
    EXPECT_TRUE(HookServer::tokensEqual("abc", "abc"));
    EXPECT_TRUE(HookServer::tokensEqual("", ""));
    EXPECT_FALSE(HookServer::tokensEqual("abc", "abcd"));
    EXPECT_FALSE(HookServer::tokensEqual("abcd", "abce"));
    EXPECT_FALSE(HookServer::tokensEqual("xbcd", "abcd"));
    EXPECT_FALSE(HookServer::tokensEqual("é", "e"));
}

} // namespace
