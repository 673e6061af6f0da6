#include <gtest/gtest.h>

#include "AppModel.h"
#include "LoopbackClient.h"
#include "ProcessIdentity.h"
#include "TempDir.h"
#include "platform/ManualClock.h"
#include "platform/NotificationsMemory.h"

#include <QCoreApplication>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmet::test {
namespace {

using nlohmann::json;

// A listening socket on 127.0.0.1 that holds a port for the length of a test.
class TakenPort {
public:
    // Binding to port 0 lets the system choose, and getsockname reads the choice back. A failure
    // at any step leaves port_ at 0, which the test using it must check. The descriptor is closed
    // by the destructor in either case.
    TakenPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 1) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~TakenPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// The model is declared last, and TearDown destroys it before the other members. That matters
// because its focus callback holds a pointer to this fixture.
class AppModelTest : public ::testing::Test {
protected:
    TempDir home;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<MemoryNotifications> notifications = std::make_shared<MemoryNotifications>();
    // Shared with the fetch callback, which keeps its own reference, and atomic because a fetch
    // may run on another thread.
    std::shared_ptr<std::atomic<int>> fetches = std::make_shared<std::atomic<int>>(0);
    std::vector<std::string> focused;
    std::unique_ptr<AppModel> model;

    void TearDown() override {
        // Lets running fetches finish before the model goes away. The wait is bounded, so a stuck
        // fetch cannot hang the test run.
        if (model) waitUntil([this] { return model->usage().refreshing().empty(); });
        model.reset();
    }

    // Port 0: the system picks a free one.
    void makeModel(uint16_t port = 0) {
        AppModel::Environment environment;
        environment.home = home.path();
        environment.port = port;
        environment.session.clock = clock;
        environment.session.defaults = defaults;
        environment.session.journalPath = home / "journal.jsonl";
        // No process is ever reported as ended, so the made-up sessions do not depend on what runs
        // on the test machine.
        environment.session.processHasEnded = [](int32_t) { return false; };
        environment.usage.clock = clock;
        environment.usage.defaults = defaults;
        auto counter = fetches;
        environment.usage.fetch = [counter](UsageProvider) -> UsageSnapshot {
            // Counted before the throw: each fetch ends in an error without touching the network,
            // yet tests can still tell how many were made.
            ++*counter;
            throw UsageError::unreadable();
        };
        environment.usage.cursorInstalled = [] { return false; };
        environment.notifications = notifications;
        environment.focus = [this](const AgentSession& session) { focused.push_back(session.id); };
        model = std::make_unique<AppModel>(std::move(environment));
    }

    // Returns true as soon as the condition holds, and false after about 10 seconds. The limit
    // uses the real steady clock, since the fixture's manual clock would not move during the wait.
    // It must be called on the main thread, whose events it processes.
    static bool waitUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }

    std::filesystem::path claudeSettings() const { return home / ".claude/settings.json"; }
    std::filesystem::path codexSettings() const { return home / ".codex/hooks.json"; }
    // Works on the same home folder but apart from the model, so a test can prepare or inspect an
    // installation without the model's knowledge.
    HookInstaller installer(HookInstaller::Agent agent) const {
        return HookInstaller(agent, std::nullopt, QuillmetPaths(home.path()), {home.path(), {}});
    }
};

TEST_F(AppModelTest, CreatingTheModelStartsNothing) {
    // Building the model may work out paths, but it must not write files, ask for permission or
    // fetch.
    makeModel();
    EXPECT_FALSE(model->servicesStarted());
    EXPECT_EQ(model->server(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(home / ".quillmet"));
    EXPECT_FALSE(notifications->authorizationRequested);
    EXPECT_EQ(*fetches, 0);
    EXPECT_EQ(model->installer().settingsURL(), claudeSettings());
    EXPECT_EQ(model->codexInstaller().settingsURL(), codexSettings());
}

TEST_F(AppModelTest, StartBringsTheServicesUpOnce) {
    makeModel();
    model->start();
    // The server object can exist before it has a port, so both are awaited.
    ASSERT_TRUE(waitUntil([this] { return model->server() && model->server()->boundPort() != 0; }));
    HookServer* server = model->server();
    // The first round of fetches must be over before the second start. Otherwise a repeated round
    // could be missed or mixed up with the first when the count is checked.
    ASSERT_TRUE(waitUntil([this] { return model->usage().refreshing().empty(); }));

    model->start();
    EXPECT_TRUE(model->servicesStarted());
    // The same pointer shows that the second start kept the running server instead of replacing
    // it.
    EXPECT_EQ(model->server(), server);
    EXPECT_EQ(*fetches, 2); // claude and codex, once each
    EXPECT_TRUE(model->usage().refreshing().empty());
    EXPECT_FALSE(model->store().serverError().has_value());

    // The notifier and the store know each other; the centre is set up.
    EXPECT_EQ(model->notifier().store(), &model->store());
    EXPECT_EQ(model->store().notifier().get(), &model->notifier());
    EXPECT_TRUE(notifications->authorizationRequested);
    EXPECT_EQ(notifications->categories.size(), 1u);
    EXPECT_TRUE(notifications->hasResponseHandler());

    // The support folder is ready and no first installation was made.
    EXPECT_TRUE(std::filesystem::exists(home / ".quillmet/hook.sh"));
    EXPECT_FALSE(std::filesystem::exists(claudeSettings()));
    EXPECT_FALSE(std::filesystem::exists(codexSettings()));
    EXPECT_FALSE(model->store().hooksInstalled());
    EXPECT_FALSE(model->store().codexHooksInstalled());

    // A hook call reaches the session store on the main thread.
    const std::string token = readFile(home / ".quillmet/token");
    LoopbackClient client(server->boundPort());
    ASSERT_TRUE(client.connected());
    client.send(hookRequest(token, R"({"session_id":"s1","cwd":"/work/demo"})", "/hook/SessionStart"));
    // waitUntil turns the event loop that carries the call to the store, so the session is awaited
    // before the answer is read.
    ASSERT_TRUE(waitUntil([this] { return model->store().sessions().count("s1") == 1; }));
    const auto answer = client.readAll();
    ASSERT_TRUE(answer.has_value());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(answer->rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(AppModelTest, AnUnpreparedSupportFolderStillUpgradesAndRecordsTheFlags) {
    // The relay cannot be written: its place is taken by a folder.
    writeFile(home / ".quillmet/hook.sh/keep", "");
    // Claude Code has one of our entries left: an incomplete installation.
    writeFile(
        claudeSettings(),
        json{{"hooks",
              {{"Stop",
                json::array({{{"hooks", json::array({{{"type", "command"},
                                                      {"command", "'/old/.quillmet/hook.sh' Stop"}}})}}})}}}}
            .dump());
    // Codex is fully installed already.
    installer(HookInstaller::Agent::codex).install();
    // Kept so that the file can be compared byte for byte after start.
    const std::string codexBefore = readFile(codexSettings());

    makeModel();
    model->start();

    ASSERT_TRUE(model->store().serverError().has_value());
    EXPECT_FALSE(model->store().serverError()->empty());
    // Without a usable support folder there is no server, but the checks below show that the
    // incomplete installation is still completed and both flags are still set.
    EXPECT_EQ(model->server(), nullptr);
    EXPECT_TRUE(installer(HookInstaller::Agent::claude).isInstalled());
    EXPECT_TRUE(model->store().hooksInstalled());
    EXPECT_TRUE(model->store().codexHooksInstalled());
    EXPECT_EQ(readFile(codexSettings()), codexBefore); // complete: left alone
    EXPECT_FALSE(model->installError().has_value());
    // Usage polling runs all the same.
    EXPECT_TRUE(waitUntil([this] { return *fetches == 2; }));
}

TEST_F(AppModelTest, APortAlreadyTakenMovesToTheNextFreeOneAndThePortFileNamesIt) {
    TakenPort taken;
    ASSERT_NE(taken.port(), 0);
    makeModel(taken.port());
    model->start();

    ASSERT_TRUE(waitUntil([this] { return model->server() && model->server()->boundPort() != 0; }));
    const uint16_t bound = model->server()->boundPort();
    EXPECT_GT(bound, taken.port());
    EXPECT_LT(bound, taken.port() + 10);
    // Written before the first connection could be taken, with this process
    // as the port's holder: the relay finds it.
    EXPECT_EQ(readFile(home / ".quillmet/port"),
              std::to_string(bound) + "\n" + ProcessIdentity::self().text());
    EXPECT_FALSE(model->store().serverError().has_value()) << *model->store().serverError();
    EXPECT_TRUE(waitUntil([this] { return *fetches == 2; }));
}

TEST_F(AppModelTest, InstallActionsReportTheirFailureAndRefreshBothFlags) {
    makeModel();

    // Claude Code installed behind the model's back shows at the next action on Codex.
    installer(HookInstaller::Agent::claude).install();
    // The model is never started here: the install actions have to work without the services.
    model->installCodexHooks();
    EXPECT_TRUE(installer(HookInstaller::Agent::codex).isInstalled());
    EXPECT_TRUE(model->store().codexHooksInstalled());
    EXPECT_TRUE(model->store().hooksInstalled());
    EXPECT_FALSE(model->installError().has_value());

    model->uninstallHooks();
    EXPECT_FALSE(model->store().hooksInstalled());
    EXPECT_TRUE(model->store().codexHooksInstalled());

    // A settings file that is not an object: the installer's own text.
    writeFile(codexSettings(), "[1]");
    model->installCodexHooks();
    // A refused installation must report the reason, lower the flag raised by the earlier success
    // and leave the file's content as it was.
    ASSERT_TRUE(model->installError().has_value());
    EXPECT_NE(model->installError()->find(HookInstaller::rootNotObjectReason()), std::string::npos);
    EXPECT_FALSE(model->store().codexHooksInstalled());
    EXPECT_EQ(readFile(codexSettings()), "[1]");

    // A later success clears it.
    model->installHooks();
    // Success with one agent clears the error left by the other, even though the Codex file is
    // still not an object. That same file makes the uninstall below fail and brings an error back.
    EXPECT_FALSE(model->installError().has_value());
    EXPECT_TRUE(model->store().hooksInstalled());
    model->uninstallCodexHooks();
    EXPECT_TRUE(model->installError().has_value());
}

TEST_F(AppModelTest, ANotificationClickFocusesOnlyASessionStillKnown) {
    makeModel();
    model->start();
    AgentSession session("s1", clock->now());
    session.tty = "/dev/pts/3";
    // Puts the session straight into the store, so no hook call is needed.
    model->store().injectDemo({session}, {}, DailyStats{});

    // The callback is invoked directly, in place of a real click. An id the store does not know
    // and a click without an id must both leave `focused` unchanged.
    const auto& open = model->notifier().onOpen();
    ASSERT_TRUE(open);
    open(std::string("s1"));
    open(std::string("ended"));
    open(std::nullopt);
    EXPECT_EQ(focused, std::vector<std::string>{"s1"});
}

// MARK: - Updater

class CountingController : public UpdaterController {
public:
    // The updater owns the controller, so the count lives in a shared integer that the test can
    // still read.
    explicit CountingController(std::shared_ptr<int> checks) : checks_(std::move(checks)) {}
    void checkForUpdates() override { ++*checks_; }

private:
    std::shared_ptr<int> checks_;
};

TEST(Updater, AControllerExistsOnlyWithAFeedAKeyAFrameworkAndOutsideSnapshotMode) {
    auto checks = std::make_shared<int>(0);
    // Builds a new controller on each call, all adding to the same count.
    const Updater::ControllerFactory framework = [checks] {
        return std::make_unique<CountingController>(checks);
    };
    const std::map<std::string, std::string> both{{Updater::feedURLKey, ""}, {Updater::publicKeyKey, ""}};
    struct Case {
        const char* name;
        std::map<std::string, std::string> info;
        bool snapshot;
        Updater::ControllerFactory factory;
        bool controller;
    };
    const std::vector<Case> cases{
        {"declared", both, false, framework, true},
        {"no key", {{Updater::feedURLKey, "https://example.invalid/feed"}}, false, framework, false},
        {"no feed", {{Updater::publicKeyKey, "key"}}, false, framework, false},
        {"snapshot mode", both, true, framework, false},
        {"no framework (Linux)", both, false, nullptr, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Updater updater(Updater::Bundle{test.info}, test.snapshot, test.factory);
        EXPECT_EQ(updater.canCheckForUpdates(), test.controller);
        // The count carries over from case to case, so only the difference is compared. The check
        // is requested in every case, which also shows that it does nothing when there is no
        // controller.
        const int before = *checks;
        updater.checkForUpdates();
        EXPECT_EQ(*checks, before + (test.controller ? 1 : 0));
    }
    EXPECT_FALSE(Updater(Updater::Bundle::main()).canCheckForUpdates());
}

} // namespace
} // namespace quillmet::test
