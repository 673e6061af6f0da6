// Relay round trip for every event kind the agents' hooks send, with the agent
// as the relay's parent and with no agent among its ancestors, side by side
// with a bare curl POST of the same 2 KB payload to a static loopback listener,
// interleaved round by round. Given another relay script, times it in the same
// rounds too (say, an earlier version). Then the same for three events while
// another user holds 20,000 listening sockets (this user's when not run as
// root), whose number the relay's cost must not depend on. Run by hand, best
// in a network namespace of its own (unshare -n, with `ip link set lo up`):
//   bench_RelayBench [rounds] [other-relay.sh]
#include "BenchStats.h"
#include "HTTPRequest.h"
#include "HookServer.h"
#include "OtherUserProcess.h"
#include "QuillmetPaths.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawnp, so the relays and curl run with the HOME that main sets.
extern char** environ;
using namespace quillmet;

namespace {

// Answers every connection with an empty 200 once the request is whole.
class StaticListener {
public:
    // Binds to port 0 and reads the chosen port back. The socket is listening before the thread
    // starts, so a client that comes at once waits in the queue.
    StaticListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 64);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Serves one connection at a time, which is enough because run waits for curl to exit
        // before the next call.
        thread_ = std::thread([this] {
            while (true) {
                int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) return;
                std::string buffer;
                char chunk[65536];
                // Parses the whole buffer again after each read. When the client stops sending
                // before the request is complete, the loop ends and the answer is sent all the
                // same.
                while (!std::holds_alternative<HTTPRequest>(HTTPRequest::parse(buffer))) {
                    ssize_t n = ::read(client, chunk, sizeof chunk);
                    if (n <= 0) break;
                    buffer.append(chunk, static_cast<size_t>(n));
                }
                std::string answer = HTTPRequest::response(200, "");
                ::write(client, answer.data(), answer.size());
                ::close(client);
            }
        });
    }
    // The shutdown wakes the thread blocked in accept, which then fails and ends the loop. The
    // join has to come after it, or it would wait forever.
    ~StaticListener() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    uint16_t port() const { return port_; }

private:
    int fd_;
    uint16_t port_;
    std::thread thread_;
};

using Clock = std::chrono::steady_clock;

// Runs a command with `input` on its standard input, output discarded; returns
// the wall time from spawn to exit.
double run(const std::vector<std::string>& argv, const std::string& input) {
    // The clock starts before the pipe and the spawn are set up; relay and curl both pass through
    // here, so this cost is the same in both figures.
    auto start = Clock::now();
    int in[2];
    if (::pipe(in) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // Without this the child would hold the write end of its own input and never see it end.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    // Output goes to the null device, so no time is spent reading it and a full pipe can't stall
    // the command.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    ::waitpid(pid, nullptr, 0);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
    double median, min, max;
};

// Needs at least one time, since the iterators are dereferenced; main makes sure of it by raising
// the rounds to 1 or more.
Spread spread(std::vector<double> times) {
    const auto [low, high] = std::minmax_element(times.begin(), times.end());
    return {quillmet::bench::median(times), *low, *high};
}

// Fixed widths keep the columns of the table in line.
std::string shown(const Spread& s) {
    char text[64];
    std::snprintf(text, sizeof text, "%6.2f (%5.2f-%6.2f)", s.median, s.min, s.max);
    return text;
}

// The names of this process's ancestors, nearest first, as far as a walk of
// eight rounds goes: what the relay passes through when no agent is found.
std::string ancestry() {
    std::string names;
    pid_t pid = ::getpid();
    for (int round = 0; round < 8 && pid > 1; ++round) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The name stands in parentheses and may itself hold blanks or parentheses, so the last
        // ")" is the one that closes it. From "812 (tmux: server) S 1" comes the name "tmux:
        // server".
        auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) break;
        names += (names.empty() ? "" : " < ") + stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        // After the name come the state and then the parent's ID, which is the next process to
        // visit. In the example above it is 1, so the walk stops there, before the first process
        // is named.
        rest >> state >> pid;
    }
    return names;
}

// The other user: `count` sockets listening on 127.0.0.1, on ports below the
// range the system picks connections' own ports from. Ends when its input closes.
int holdListeners(int count) {
    std::vector<int> sockets;
    for (int port = 2000; port < 32768 && static_cast<int>(sockets.size()) < count; ++port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
            ::close(fd);
            continue;
        }
        sockets.push_back(fd);
    }
    std::printf("READY %zu\n", sockets.size());
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}

// holdListeners in a child process, under user 65534 when this runs as root.
struct Listeners {
    int count = 0;
    bool otherUser = false;
    std::unique_ptr<quillmet::bench::OtherUserProcess> process;

    Listeners(const std::string& self, int wanted) {
        // Room for them, given before the user changes.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        const rlim_t needed = static_cast<rlim_t>(wanted) + 256;
        if (limit.rlim_max < needed && ::geteuid() == 0) limit.rlim_max = needed;
        limit.rlim_cur = std::min(limit.rlim_max, std::max(limit.rlim_cur, needed));
        ::setrlimit(RLIMIT_NOFILE, &limit);
        process = std::make_unique<quillmet::bench::OtherUserProcess>(
            std::vector<std::string>{self, "--listeners", std::to_string(wanted)});
        otherUser = process->otherUser;
        if (process->ready.rfind("READY ", 0) == 0) count = std::atoi(process->ready.c_str() + 6);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--listeners") == 0) return holdListeners(std::atoi(argv[2]));
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    std::string other = argc > 2 ? argv[2] : "";
    auto home = std::filesystem::temp_directory_path() / ("quillmet-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);

    QuillmetPaths paths(home);
    std::string token = paths.prepare();
    HookServer server(0, token,
                      [](HookEvent, std::shared_ptr<HookReply> reply) { reply->send(std::nullopt); });
    std::promise<void> ready;
    server.setOnBound([&](uint16_t port) { paths.publishPort(port); });
    server.setOnStateChange([&](std::optional<std::string>) { ready.set_value(); });
    server.start();
    ready.get_future().wait();
    StaticListener listener;
    auto otherCopy = home / "other-relay.sh";
    if (!other.empty()) std::filesystem::copy_file(other, otherCopy);

    const char* events[] = {"SessionStart",      "SessionEnd",   "UserPromptSubmit",
                            "PreToolUse",        "PostToolUse",  "PostToolUseFailure",
                            "PermissionRequest", "Notification", "Stop"};
    std::vector<std::string> curl = {"curl",
                                     "-s",
                                     "-X",
                                     "POST",
                                     "--data-binary",
                                     "@-",
                                     "http://127.0.0.1:" + std::to_string(listener.port()) + "/"};

    auto payloadOf = [](const char* event) {
        return std::string(R"({"session_id":"bench","hook_event_name":")") + event +
               R"(","tool_name":"Bash","tool_input":{"command":")" + std::string(1900, 'x') + "\"}}";
    };
    std::map<std::string, std::pair<double, double>> unloaded; // event: relay, other relay

    char ownName[16] = {0};
    ::prctl(PR_GET_NAME, ownName);
    std::printf("rounds %d per case; times in ms per call: median (min-max)\n", rounds);
    std::printf("no agent: the walk passes %s\n", ancestry().c_str());
    std::printf("%-18s %-8s  %-22s %-22s %-5s", "event", "ancestor", "relay", "bare curl", "ratio");
    if (!other.empty()) std::printf("  %-22s %-5s", "other relay", "ratio");
    std::printf("\n");
    for (bool agent : {true, false}) {
        // The relay's parent is this process: named as the agent, or as itself.
        ::prctl(PR_SET_NAME, agent ? "claude" : ownName);
        for (const char* event : events) {
            const std::string payload = payloadOf(event);
            std::vector<std::string> relay = {"bash", paths.hookScript().string(), event};
            std::vector<std::string> previous = {"bash", otherCopy.string(), event};
            std::vector<double> relayTimes, curlTimes, otherTimes;
            for (int i = 0; i < rounds; ++i) {
                relayTimes.push_back(run(relay, payload));
                curlTimes.push_back(run(curl, payload));
                if (!other.empty()) otherTimes.push_back(run(previous, payload));
            }
            Spread r = spread(relayTimes), c = spread(curlTimes);
            if (agent) unloaded[event] = {r.median, other.empty() ? 0 : spread(otherTimes).median};
            std::printf("%-18s %-8s  %s %s %5.2f", event, agent ? "parent" : "none", shown(r).c_str(),
                        shown(c).c_str(), r.median / c.median);
            if (!other.empty()) {
                Spread o = spread(otherTimes);
                std::printf("  %s %5.2f", shown(o).c_str(), o.median / c.median);
            }
            std::printf("\n");
        }
    }
    std::printf("bounds: Stop 1.5 with the agent as parent, 2 with none\n");

    // The earlier relay may take seconds a call here: it gets fewer rounds.
    const int loadedRounds = std::max(5, rounds / 10);
    {
        Listeners load(std::filesystem::canonical("/proc/self/exe").string(), 20000);
        ::prctl(PR_SET_NAME, "claude");
        std::printf("\nwith %d listening sockets of %s; relay %d rounds, other relay %d\n", load.count,
                    load.otherUser ? "user 65534" : "this user (not root or no setpriv)", rounds,
                    other.empty() ? 0 : loadedRounds);
        std::printf("%-18s %-22s %-8s %-5s", "event", "relay loaded", "unloaded", "ratio");
        if (!other.empty()) std::printf("  %-22s %-8s %-5s", "other relay loaded", "unloaded", "ratio");
        std::printf("\n");
        for (const char* event : {"PreToolUse", "PermissionRequest", "Stop"}) {
            const std::string payload = payloadOf(event);
            std::vector<double> relayTimes, otherTimes;
            for (int i = 0; i < rounds; ++i) {
                relayTimes.push_back(run({"bash", paths.hookScript().string(), event}, payload));
                if (!other.empty() && i < loadedRounds)
                    otherTimes.push_back(run({"bash", otherCopy.string(), event}, payload));
            }
            const Spread r = spread(relayTimes);
            std::printf("%-18s %s %8.2f %5.2f", event, shown(r).c_str(), unloaded[event].first,
                        r.median / unloaded[event].first);
            if (!other.empty()) {
                const Spread o = spread(otherTimes);
                std::printf("  %s %8.2f %5.2f", shown(o).c_str(), unloaded[event].second,
                            o.median / unloaded[event].second);
            }
            std::printf("\n");
        }
        std::printf("bound: relay loaded within 1.5 of unloaded\n");
    }
    server.stop();
    std::filesystem::remove_all(home);
    return 0;
}
