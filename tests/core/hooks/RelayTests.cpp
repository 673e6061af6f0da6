// The written relay script, run by a real bash against a real server.
#include "HookServer.h"
#include "ProcessIdentity.h"
#include "QuillmetPaths.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace quillmet;
using namespace quillmet::test;

namespace {

// Wraps text in single quotes, where a shell expands nothing. A quote inside closes the string,
// adds an escaped quote and opens it again, so quoted text can itself be quoted once more.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command as the leader of a new session whose controlling
// terminal is a fresh pseudo-terminal, as an agent in a terminal window runs;
// returns the terminal's path once the command has ended.
std::string runOnTerminal(const std::string& command, const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        if (auto eq = entry.find('='); eq != std::string::npos)
            merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env)
        merged[name] = value;
    // All strings are in place before their pointers are taken below; a later push_back could move
    // them and leave envp dangling. This happens before the fork because the child of a process
    // with several threads may only call async-signal-safe functions until it execs.
    std::vector<std::string> entries;
    for (const auto& [name, value] : merged)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string shell = "sh", dashC = "-c", script = command;
    char* argv[] = {shell.data(), dashC.data(), script.data(), nullptr};

    int master = -1;
    char terminal[128] = {0};
    pid_t pid = ::forkpty(&master, terminal, nullptr, nullptr);
    if (pid < 0) return "";
    if (pid == 0) {
        ::execve("/bin/sh", argv, envp.data());
        ::_exit(127);
    }
    // Drain the terminal until every process on it is gone (EIO on Linux).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[4096];
    // The 200 ms poll lets the deadline be checked while the terminal is silent. After 20 seconds
    // the loop gives up, and closing the master hangs up the terminal.
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 200) < 0 && errno != EINTR) break;
        // A hang-up also sets revents, so the read is tried and its error or end of file ends the
        // loop. The bytes are thrown away; reading them keeps a writer from blocking on a full
        // terminal buffer.
        if (fd.revents && ::read(master, buffer, sizeof buffer) <= 0) break;
    }
    ::close(master);
    ::waitpid(pid, nullptr, 0);
    return terminal;
}

class RelayFixture : public ::testing::Test {
protected:
    using Answer = std::function<void(const HookEvent&, std::shared_ptr<HookReply>)>;

    void SetUp() override {
        // The port file is written once the server listens, as the app does.
        std::promise<void> ready;
        QuillmetPaths paths(home_.path());
        token_ = paths.prepare();
        server_ = std::make_unique<HookServer>(0, token_,
                                               [this](HookEvent event, std::shared_ptr<HookReply> reply) {
                                                   Answer answer;
                                                   {
                                                       std::lock_guard guard(mutex_);
                                                       events_.push_back(event);
                                                       answer = answer_;
                                                   }
                                                   changed_.notify_all();
                                                   if (answer) answer(event, reply);
                                               });
        server_->setOnBound([paths](uint16_t port) { paths.publishPort(port); });
        server_->setOnStateChange([&](std::optional<std::string>) { ready.set_value(); });
        server_->start();
        ready.get_future().wait();
    }

    // Runs the script to its end, so a test that needs to act while the relay waits has to call
    // this on another thread. HOME is overwritten whatever the test passed, and leads the script
    // to this test's folder.
    ProcessResult relay(const std::vector<std::string>& args, const std::string& input,
                        std::map<std::string, std::string> env = {}) {
        std::vector<std::string> argv = {"bash", (home_ / ".quillmet/hook.sh").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        env["HOME"] = home_.path().string();
        // Keeps a value given by the test; otherwise an empty one stops the terminal the tests are
        // run from showing through.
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

TEST_F(RelayFixture, ControlCharactersNeverStartAHeaderOfTheirOwn) {
    answerWith([](const HookEvent&, auto reply) { reply->send(std::nullopt); });
    auto result = relay({"Stop", "claude\r\nX-Quillmet-Pid: 1"}, R"({"session_id":"s"})",
                        {{"TERM_PROGRAM", "Termé\r\nX-Quillmet-Agent: codex\x01\t"},
                         {"__CFBundleIdentifier", "org.term\nX-Quillmet-Tty: /dev/tty1\x7f"}});
    EXPECT_EQ(result.exitStatus, 0);
    auto seen = events();
    ASSERT_EQ(seen.size(), 1u);
    // The characters are dropped and the rest kept in its own header, UTF-8 included.
    EXPECT_EQ(seen[0].termProgram, "TerméX-Quillmet-Agent: codex");
    EXPECT_EQ(seen[0].termBundleID, "org.termX-Quillmet-Tty: /dev/tty1");
    EXPECT_EQ(seen[0].agent, "claudex-quillmet-pid: 1");
    EXPECT_EQ(seen[0].agentPID, static_cast<int32_t>(::getpid()));
    EXPECT_FALSE(seen[0].tty);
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
    // Keeps the reply instead of sending it, so the relay stays waiting while the process list is
    // read. It has to wait on another thread, since relay() returns only when the script has
    // ended.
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
    // A scan that found no processes would pass the loop above unnoticed.
    EXPECT_GT(scanned, 2);

    reply.get()->send(std::string("{\"ok\":true}"));
    auto result = running.get();
    EXPECT_EQ(result.output, "{\"ok\":true}");
    EXPECT_EQ(result.exitStatus, 0);
}

// The children of a process, as /proc lists them.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::istringstream list(
        readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    for (pid_t child; list >> child;)
        children.push_back(child);
    return children;
}

// Waits up to 5 s for a process of this one's to end; its wait status, or -1.
int reap(pid_t pid) {
    int status = -1;
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

TEST_F(RelayFixture, AHeldRequestEndsWhenTheProcessThatRanTheHookCommandIsKilled) {
    // An agent that ends only the process it started for the hook: a shell
    // that started the relay, which is left behind with its curl, or the relay
    // itself, whose curl is left behind. Either way the connection stays open,
    // and the request must end all the same.
    struct Case {
        const char* what;
        std::string script; // run by sh; prints the relay's pid
        bool killShell;
    } cases[] = {
        {"a shell that forked the relay",
         R"(bash "$HOOK" PermissionRequest <"$INPUT" >/dev/null & echo $! >"$PIDS"; wait)", true},
        {"the relay started by the agent itself",
         R"(echo $$ >"$PIDS"; exec bash "$HOOK" PermissionRequest <"$INPUT")", false},
    };
    writeFile(home_ / "input.json", R"({"session_id":"s","tool_name":"Bash"})");
    const auto pidFile = home_ / "relay.pid";
    std::vector<std::string> env{"HOME=" + home_.path().string(),
                                 "HOOK=" + (home_ / ".quillmet/hook.sh").string(),
                                 "INPUT=" + (home_ / "input.json").string(), "PIDS=" + pidFile.string(),
                                 "PATH=" + std::string(std::getenv("PATH"))};
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Processes left behind come to this one, which can then see how they end.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Shared with the server's thread, which may outlive this round.
        auto held = std::make_shared<std::promise<std::shared_ptr<HookReply>>>();
        auto cancelled = std::make_shared<std::promise<void>>();
        answerWith([held, cancelled](const HookEvent&, auto reply) {
            reply->setOnCancel([cancelled] { cancelled->set_value(); });
            held->set_value(reply);
        });
        std::filesystem::remove(pidFile);
        std::string shell = "/bin/sh", dashC = "-c", script = c.script;
        char* argv[] = {shell.data(), dashC.data(), script.data(), nullptr};
        pid_t sh = 0;
        ASSERT_EQ(::posix_spawn(&sh, shell.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        auto reply = held->get_future();
        ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const pid_t relay = std::atoi(readFile(pidFile).c_str());
        ASSERT_GT(relay, 0);
        const std::vector<pid_t> curl = childrenOf(relay);
        ASSERT_EQ(curl.size(), 1u);

        ::kill(c.killShell ? sh : relay, SIGTERM);
        const auto killed = std::chrono::steady_clock::now();
        ASSERT_EQ(cancelled->get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(1));
        EXPECT_TRUE(reply.get()->isDone());
        // What was left behind ends too, the relay quietly, once the server
        // has closed its curl's connection.
        reap(sh);
        if (c.killShell) {
            const int relayStatus = reap(relay);
            ASSERT_TRUE(WIFEXITED(relayStatus)) << relayStatus;
            EXPECT_EQ(WEXITSTATUS(relayStatus), 0);
        } else {
            EXPECT_TRUE(WIFEXITED(reap(curl[0])));
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(RelayFixture, ClosedServerOrMissingTokenPrintsNothing) {
    answerWith([](const HookEvent&, auto reply) { reply->send(std::string("{}")); });
    uint16_t port = server_->boundPort();
    server_->stop();
    auto closed = relay({"PreToolUse"}, "{}");
    EXPECT_EQ(closed.exitStatus, 0);
    EXPECT_EQ(closed.output, "");

    server_ =
        std::make_unique<HookServer>(port, token_, [this](HookEvent event, std::shared_ptr<HookReply> reply) {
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

// A process of this user's that has ended, as a previous run of the app.
ProcessIdentity endedProcess() {
    std::string program = "/bin/sleep", seconds = "30";
    char* argv[] = {program.data(), seconds.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return {};
    const ProcessIdentity identity = ProcessIdentity::of(pid).value_or(ProcessIdentity{});
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return identity;
}

TEST_F(RelayFixture, OnlyALiveHolderOfThePortOfThisUserIsTalkedTo) {
    answerWith([](const HookEvent&, auto reply) { reply->send(std::string(R"({"decision":"no"})")); });
    const std::string port = std::to_string(server_->boundPort());
    ProcessIdentity reused = ProcessIdentity::self();
    reused.startTime += 1;
    // Larger than a pipe holds: the relay has to read it all for the agent's write to end.
    const std::string input(1 << 20, 'i');
    const struct {
        const char* what;
        std::optional<std::string> file;
    } cases[] = {
        {"no port file", std::nullopt},
        {"the port alone", port},
        {"a holder that has ended", port + "\n" + endedProcess().text()},
        {"a later process with the holder's id", port + "\n" + reused.text()},
        {"a holder that is no number", port + "\nabc 12"},
        {"no start time", port + "\n" + std::to_string(::getpid())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(home_ / ".quillmet/port");
        if (c.file) writeFile(home_ / ".quillmet/port", *c.file);
        auto result = relay({"Stop"}, input);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.inputWritten, input.size());
    }
    EXPECT_TRUE(events().empty());
    QuillmetPaths(home_.path()).publishPort(server_->boundPort());
    EXPECT_EQ(relay({"Stop"}, "{}").output, R"({"decision":"no"})");
}

TEST_F(RelayFixture, ListenerOfAnotherUserGetsNothing) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    // Another user's listener on a free port: when its input closes, it tells
    // whether anyone connected.
    const char* listener = R"PY(
import select, socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
seen = 0
while True:
    ready, _, _ = select.select([s, sys.stdin], [], [], 20)
    if s in ready:
        s.accept(); seen += 1
    elif True:
        break
print("connections", seen, flush=True)
)PY";
    int out[2], in[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(in), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(in[0], 0);
        ::close(in[1]);
        ::execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                "/usr/bin/python3", "-c", listener, nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[64] = {0};
    ASSERT_TRUE(::fgets(line, sizeof line, lines));
    const std::string port = std::to_string(std::atoi(line));
    // The stranger names itself as the holder, or a run of the app that has
    // ended left its file behind.
    const auto stranger = ProcessIdentity::of(pid);
    ASSERT_TRUE(stranger);
    for (const std::string& holder : {stranger->text(), endedProcess().text()}) {
        SCOPED_TRACE(holder);
        writeFile(home_ / ".quillmet/port", port + "\n" + holder);
        auto result = relay({"PermissionRequest"}, "{}");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.output, "");
    }
    ::close(in[1]);
    ASSERT_TRUE(::fgets(line, sizeof line, lines));
    EXPECT_STREQ(line, "connections 0\n");
    ::fclose(lines);
    ::waitpid(pid, nullptr, 0);
}

TEST_F(RelayFixture, ProcessWalkFindsTheAgentOrTheNearestProcessThatIsNotAShell) {
    // Each chain runs from the terminal down: copies of bash under the given
    // names, then a short-lived `sh -c` that starts the relay, as a hook does.
    struct Case {
        std::vector<std::string> chain;
        size_t expected; // index in `chain` of the process the relay reports
    } cases[] = {
        {{"claude"}, 0},
        {{"codex", "a) 2 (b"}, 0}, // a name that looks like the fields after it
        {{"node", "zsh"}, 0},      // no agent: shells are passed over
        {{"node", "make"}, 1},     // the nearest one that is not a shell
    };
    auto bin = home_ / "bin";
    std::filesystem::create_directories(bin);
    writeFile(home_ / "input.json", R"({"session_id":"walk"})");
    answerWith([](const HookEvent&, auto reply) { reply->send(std::nullopt); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain.front() + " .. " + c.chain.back());
        // Every shell ends with exit 0 so that its child is not its last command: a shell may
        // otherwise replace itself with that command and vanish from the chain.
        std::string command = R"(sh -c 'bash "$HOOK" Stop <"$INPUT"; exit 0')";
        // Built from the inside out. For the chain node, make the first pass wraps the relay
        // command in make and the second wraps that in node, so node runs first and writes its
        // process id first: pids[0] is node and pids[1] is make, in step with the chain.
        for (auto name = c.chain.rbegin(); name != c.chain.rend(); ++name) {
            // Names such as node come back in a later case, and create_symlink fails on an
            // existing path. On Linux a process takes its short name from the file name it was
            // started by, so a link is enough.
            std::filesystem::remove(bin / *name);
            std::filesystem::create_symlink("/bin/bash", bin / *name);
            command = shellQuoted((bin / *name).string()) + " -c " +
                      shellQuoted(R"(echo $$ >>"$PIDS"; )" + command + "; exit 0");
        }
        auto pidsFile = home_ / "pids";
        // The shells append to this file, so ids from the case before have to go.
        std::filesystem::remove(pidsFile);
        // events_ keeps growing over the cases; the count taken here shows that this one added
        // exactly one.
        size_t before = events().size();
        std::string terminal = runOnTerminal(command, {{"HOME", home_.path().string()},
                                                       {"HOOK", (home_ / ".quillmet/hook.sh").string()},
                                                       {"INPUT", (home_ / "input.json").string()},
                                                       {"PIDS", pidsFile.string()}});
        std::vector<int32_t> pids;
        std::ifstream lines(pidsFile);
        for (int32_t pid; lines >> pid;)
            pids.push_back(pid);
        ASSERT_EQ(pids.size(), c.chain.size());
        auto seen = events();
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back().name, "Stop");
        EXPECT_EQ(seen.back().sessionID(), "walk");
        EXPECT_EQ(seen.back().agentPID, pids[c.expected]);
        ASSERT_TRUE(terminal.starts_with("/dev/pts/"));
        EXPECT_EQ(seen.back().tty, terminal);
    }
}

TEST_F(RelayFixture, UnusablePortFileLeavesTheRelayQuiet) {
    answerWith([](const HookEvent&, auto reply) { reply->send(std::string(R"({"decision":"no"})")); });
    // Larger than a pipe holds: the relay has to read it all for the agent's write to end.
    const std::string input(1 << 20, 'i');
    for (std::string port : {"47a23", "-1", "123456789", " 1", ""}) {
        SCOPED_TRACE(port);
        writeFile(home_ / ".quillmet/port", port + "\n" + ProcessIdentity::self().text());
        auto result = relay({"Stop"}, input);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.inputWritten, input.size());
    }
    EXPECT_TRUE(events().empty());
}

TEST_F(RelayFixture, TokenFileWithALeadingBlankLineIsMendedAtLaunch) {
    answerWith([](const HookEvent&, auto reply) { reply->send(std::string("{\"ok\":1}")); });
    writeFile(home_ / ".quillmet/token", "\n" + token_ + "\n");
    EXPECT_EQ(relay({"Stop"}, "{}").output, "") << "the relay takes the first line for the token";
    EXPECT_EQ(QuillmetPaths(home_.path()).prepare(), token_);
    EXPECT_EQ(readFile(home_ / ".quillmet/token"), token_);
    EXPECT_EQ(relay({"Stop"}, "{}").output, "{\"ok\":1}");
    EXPECT_EQ(events().size(), 1u);
}

} // namespace
