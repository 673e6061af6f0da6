#include <gtest/gtest.h>

#include "HookServer.h"
#include "QuillmetPaths.h"
#include "SessionStore.h"
#include "TempDir.h"
#include "platform/SystemClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>

#include <asio.hpp>
#include <csignal>
#include <unistd.h>

namespace quillmet::test {
namespace {

// The whole road of a permission request: the real relay script posts it to a
// real hook server, whose handler feeds a real session store.
class HookRoad : public ::testing::Test {
protected:
    // Has to be declared before paths, which is built from it. Being first, the folder also
    // outlives the store and the server.
    TempDir home;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<HookServer> server;
    QuillmetPaths paths{home.path()};

    void SetUp() override {
        const uint16_t port = freePort();
        const std::string token = paths.prepare();

        SessionStore::Environment environment;
        environment.clock = std::make_shared<SystemClock>();
        environment.defaults = defaults;
        environment.journalPath = paths.journalFile();
        store = std::make_unique<SessionStore>(environment);

        server = std::make_unique<HookServer>(port, token, store->hookHandler());
        server->setOnBound([this](uint16_t bound) { paths.publishPort(bound); });
        std::optional<std::string> failure;
        server->setOnStateChange([&failure](std::optional<std::string> text) {
            if (text) failure = text;
        });
        server->start();
        runUntil([&] { return server->boundPort() != 0 || failure.has_value(); }, 5000);
        ASSERT_EQ(server->boundPort(), port) << failure.value_or("");
        server->setOnStateChange(nullptr);
    }

    void TearDown() override {
        // The server goes before the store, because its handler feeds the store.
        if (server) server->stop();
        server.reset();
        store.reset();
    }

    // Binding to port 0 makes the system choose a free port. The acceptor closes on return, which
    // leaves that number for the server to bind.
    static uint16_t freePort() {
        asio::io_context io;
        asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        return acceptor.local_endpoint().port();
    }

    // Returns the same way on success and on timeout, so callers check their condition again
    // afterwards.
    static void runUntil(const std::function<bool()>& done, int limit) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done() && elapsed.elapsed() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }

    // Starts the relay as the agent would, with the hook JSON on its input.
    std::unique_ptr<QProcess> relay(const std::string& event, const nlohmann::json& payload) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME points into the temporary folder, which keeps the relay away from the files of the
        // user who runs the tests.
        environment.insert("HOME", QString::fromStdString(home.path().string()));
        process->setProcessEnvironment(environment);
        // Its own process group, so the agent's interruption can end curl too.
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        process->start("bash",
                       {QString::fromStdString(paths.hookScript().string()), QString::fromStdString(event)});
        EXPECT_TRUE(process->waitForStarted(5000));
        process->write(QByteArray::fromStdString(payload.dump()));
        // Gives the relay the end of its input; a reader waiting for the whole JSON would block
        // without it.
        process->closeWriteChannel();
        return process;
    }

    // The state is read first because a process that has already ended sends no further finished
    // signal, and the wait would then run to its limit.
    static std::string finish(QProcess& process, int limit = 20000) {
        bool finished = process.state() == QProcess::NotRunning;
        QObject::connect(&process, &QProcess::finished, [&finished] { finished = true; });
        runUntil([&] { return finished; }, limit);
        EXPECT_TRUE(finished);
        return process.readAllStandardOutput().toStdString();
    }

    static nlohmann::json permissionRequest() {
        return {{"session_id", "road"},
                {"cwd", "/work/shop"},
                {"hook_event_name", "PermissionRequest"},
                {"tool_name", "Bash"},
                {"tool_input", {{"command", "npm publish"}}}};
    }
};

TEST_F(HookRoad, AllowedInTheApplicationTheRelayPrintsTheAllowAnswer) {
    auto process = relay("PermissionRequest", permissionRequest());
    runUntil([&] { return !store->pending().empty(); }, 10000);
    ASSERT_EQ(store->pending().size(), 1u);
    EXPECT_EQ(store->pending()[0].tool, "Bash");
    EXPECT_EQ(store->sessions().at("road").state, AgentState::waitingPermission);
    store->resolve(store->pending()[0].id, SessionStore::Choice::allow, JournalEntry::Source::island, true);
    // The comparison is exact, so the relay may not add even a newline to the answer.
    EXPECT_EQ(finish(*process), *PermissionDecision::allow().hookOutput());
    EXPECT_EQ(store->stats().allowedFromBar, 1);
    EXPECT_EQ(store->sessions().at("road").state, AgentState::working);
}

TEST_F(HookRoad, LeftToTheCountdownTheRelayPrintsNothing) {
    // Set before the request arrives, so that its countdown ends well within the 20 seconds
    // finish() allows.
    defaults->setValue("waitSeconds", 1);
    auto process = relay("PermissionRequest", permissionRequest());
    runUntil([&] { return !store->pending().empty(); }, 10000);
    ASSERT_EQ(store->pending().size(), 1u);
    EXPECT_EQ(finish(*process), "");
    EXPECT_TRUE(store->pending().empty());
    ASSERT_FALSE(store->journal().empty());
    EXPECT_EQ(store->journal().back().decision, JournalEntry::Decision::terminal);
    EXPECT_EQ(store->journal().back().source, JournalEntry::Source::timeout);
    EXPECT_EQ(store->stats().passedToTerminal, 1);
}

// The relay leads its own process group, so a kill with the negated pid ends bash and its children
// together.
TEST_F(HookRoad, AnAgentThatGivesUpIsJournalledAsCancelled) {
    auto process = relay("PermissionRequest", permissionRequest());
    runUntil([&] { return !store->pending().empty(); }, 10000);
    ASSERT_EQ(store->pending().size(), 1u);
    // The agent is interrupted: its relay and the relay's curl go away.
    ::kill(-static_cast<pid_t>(process->processId()), SIGKILL);
    finish(*process);
    // The end of the relay does not mean that the server has already noticed the closed
    // connection, so the store needs a wait of its own.
    runUntil([&] { return store->pending().empty(); }, 10000);
    ASSERT_TRUE(store->pending().empty());
    EXPECT_EQ(store->journal().back().decision, JournalEntry::Decision::cancelled);
    EXPECT_EQ(store->stats().passedToTerminal + store->stats().allowedFromBar, 0);
}

} // namespace
} // namespace quillmet::test
