// The written relay script, run by a real bash against a real server.
#include "HookServer.h"
#include "QuillmetPaths.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <condition_variable>
#include <dirent.h>
#include <future>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace quillmet;
using namespace quillmet::test;

namespace {

class RelayFixture : public ::testing::Test {
protected:
    using Answer = std::function<void(const HookEvent&, std::shared_ptr<HookReply>)>;

    void SetUp() override {
        // The token is only known once the folder is prepared, and the port once
        // the server listens: prepare twice.
        std::promise<void> ready;
        QuillmetPaths paths(home_.path());
        token_ = paths.prepare(QuillmetPaths::defaultPort);
        server_ = std::make_unique<HookServer>(0, token_, [this](HookEvent event, std::shared_ptr<HookReply> reply) {
            Answer answer;
            {
                std::lock_guard guard(mutex_);
                events_.push_back(event);
                answer = answer_;
            }
            changed_.notify_all();
            if (answer) answer(event, reply);
        });
        server_->setOnStateChange([&](std::optional<std::string>) { ready.set_value(); });
        server_->start();
        ready.get_future().wait();
        paths.prepare(server_->boundPort());
    }

    ProcessResult relay(const std::vector<std::string>& args, const std::string& input,
                        std::map<std::string, std::string> env = {}) {
        std::vector<std::string> argv = {"bash", (home_ / ".quillmet/hook.sh").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        env["HOME"] = home_.path().string();
        env.try_emplace("TERM_PROGRAM", "");
        return runProcess(argv, env, input);
    }

    void answerWith(Answer answer) {
        std::lock_guard guard(mutex_);
        answer_ = std::move(answer);
    }

    std::vector<HookEvent> events() {
        std::lock_guard guard(mutex_);
        return events_;
    }

    TempDir home_;
    std::string token_;
    std::unique_ptr<HookServer> server_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<HookEvent> events_;
    Answer answer_;
};

TEST_F(RelayFixture, AnswerBodyReachesStandardOutput) {
    answerWith([](const HookEvent&, auto reply) { reply->send(std::string(R"({"decision":"x/y"})")); });
    std::string payload = R"({"session_id":"abc","tool_name":"Bash","tool_input":{"command":"ls"},"pad":")" +
                          std::string(2000, 'p') + "\"}";
    auto result = relay({"PreToolUse"}, payload, {{"TERM_PROGRAM", "iTerm.app"}});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, R"({"decision":"x/y"})");
    auto seen = events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "PreToolUse");
    EXPECT_EQ(seen[0].sessionID(), "abc");
    EXPECT_EQ(seen[0].agent, "claude");
    EXPECT_EQ(seen[0].termProgram, "iTerm.app");
    EXPECT_FALSE(seen[0].tty) << "no process walk for PreToolUse";
    EXPECT_FALSE(seen[0].agentPID);
    EXPECT_EQ(seen[0].payload["pad"].get<std::string>().size(), 2000u);
}

TEST_F(RelayFixture, EmptyAnswerPrintsNothingAndCodexIsNamed) {
    answerWith([](const HookEvent&, auto reply) { reply->send(std::nullopt); });
    auto result = relay({"Stop", "codex"}, R"({"session_id":"s"})");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "");
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].agent, "codex");
    // Not a tool event: the walk ran and fell back on the relay's parent.
    EXPECT_EQ(events()[0].agentPID, static_cast<int32_t>(::getpid()));
}

TEST_F(RelayFixture, HeldPermissionRequestNeverShowsTheTokenInArguments) {
    std::promise<std::shared_ptr<HookReply>> held;
    answerWith([&](const HookEvent&, auto reply) { held.set_value(reply); });
    auto running = std::async(std::launch::async, [&] { return relay({"PermissionRequest"}, "{}"); });
    auto reply = held.get_future();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    int scanned = 0;
    while (dirent* entry = ::readdir(proc.get())) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        std::string arguments = readFile(std::string("/proc/") + entry->d_name + "/cmdline");
        EXPECT_EQ(arguments.find(token_), std::string::npos) << "process " << entry->d_name;
        ++scanned;
    }
    EXPECT_GT(scanned, 2);

    reply.get()->send(std::string("{\"ok\":true}"));
    auto result = running.get();
    EXPECT_EQ(result.output, "{\"ok\":true}");
    EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(RelayFixture, ClosedServerOrMissingTokenPrintsNothing) {
    answerWith([](const HookEvent&, auto reply) { reply->send(std::string("{}")); });
    uint16_t port = server_->boundPort();
    server_->stop();
    auto closed = relay({"PreToolUse"}, "{}");
    EXPECT_EQ(closed.exitStatus, 0);
    EXPECT_EQ(closed.output, "");

    server_ = std::make_unique<HookServer>(port, token_, [this](HookEvent event, std::shared_ptr<HookReply> reply) {
        std::lock_guard guard(mutex_);
        events_.push_back(event);
        reply->send(std::string("{}"));
    });
    server_->start();
    std::filesystem::remove(home_ / ".quillmet/token");
    auto noToken = relay({"PreToolUse"}, std::string(100000, 'x'));
    EXPECT_EQ(noToken.exitStatus, 0);
    EXPECT_EQ(noToken.output, "");
    writeFile(home_ / ".quillmet/token", "");
    EXPECT_EQ(relay({"PreToolUse"}, "{}").output, "");
    EXPECT_TRUE(events().empty());
}

TEST_F(RelayFixture, ListenerOfAnotherUserGetsNothing) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    // Another user's listener on a free port: it reports whether anyone connected.
    const char* listener = R"PY(
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
s.settimeout(4)
try:
    c, _ = s.accept(); print("connected", flush=True)
except socket.timeout:
    print("none", flush=True)
)PY";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
                listener, nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[64] = {0};
    ASSERT_TRUE(::fgets(line, sizeof line, lines));
    writeFile(home_ / ".quillmet/port", std::to_string(std::atoi(line)));
    auto result = relay({"PermissionRequest"}, "{}");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "");
    ASSERT_TRUE(::fgets(line, sizeof line, lines));
    EXPECT_STREQ(line, "none\n");
    ::fclose(lines);
    ::waitpid(pid, nullptr, 0);
}

} // namespace
