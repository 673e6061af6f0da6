// The hook server under a stranger's flood, side by side in one run:
// - the relay's round trip ("PreToolUse", 2 KB) with no flood, then while
//   1,100 idle and 20 slow-drip connections from another user are open;
// - the server's resident memory while 300 connections each push a head of
//   up to 4 MB that never ends;
// - 40 relays, one every 50 ms, while 4 processes of another user connect
//   and close again in a loop, 256 connections under way each: how many were
//   answered, the slowest, the server's share of a core and the listen
//   queue's overflows meanwhile;
// - whether the server is still alive after each.
// The server runs in its own process, as in the application. The stranger is
// this program again, under user 65534 through setpriv when run as root.
// Run by hand, in a network namespace of its own (unshare -n, with
// `ip link set lo up`): bench_FloodBench [rounds]
// With applications given, the churn alone against each of them in turn (say,
// an earlier build and this one), under xvfb-run: a relay then counts as
// answered when its call reached the journal.
//   bench_FloodBench --apps BINARY...
#include "AppProcess.h"
#include "BenchStats.h"
#include "DescriptorLimit.h"
#include "HookServer.h"
#include "OtherUserProcess.h"
#include "QuillmetPaths.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Passed to both spawns below, so the children also get the HOME that main points at its temporary
// folder.
extern char** environ;
using namespace quillmet;
using Clock = std::chrono::steady_clock;

namespace {

// The socket is non-blocking, so connect may still be in progress on return; a connection that
// fails later shows up in the caller's next send or recv. Only a failure to create the socket
// gives -1.
int connectTo(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

// Looks without waiting. A recv of 0 is an orderly close, and an error other than "nothing yet" is
// a broken connection. Up to 512 bytes of any answer are consumed on the way, so a close queued
// behind a longer answer is found on a later call.
bool closedByPeer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char buffer[512];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || (p.revents & (POLLHUP | POLLERR));
}

// The stranger. "idle": connections that send the start of a head and wait,
// reopened when the server drops them; "drip": connections that send a head
// of tiny headers one byte every 2 ms each; "heads": connections that push a
// head of up to 4 MB that never ends. Ends when its standard input closes,
// or after 10 minutes at most.
int stranger(uint16_t port, int idleCount, int dripCount, int headCount) {
    // Has to come before the first socket: 1,120 connections are more than the common soft limit
    // of 1,024 descriptors.
    DescriptorLimit::raise();
    std::vector<int> idle(idleCount, -1), drip(dripCount, -1), heads(headCount, -1);
    std::vector<size_t> headSent(headCount, 0);
    const std::string start = "POST /hook/Stop HTTP/1.1\r\n";
    // The 26 bytes of the request line plus 838,856 headers of 5 bytes make 4,194,306 bytes. Each
    // line end is followed by another "a", so the empty line that would close the head never
    // appears.
    std::string tiny = start;
    while (tiny.size() < 4 * 1024 * 1024)
        tiny += "a:b\r\n";
    std::vector<size_t> dripAt(dripCount, 0);
    const auto end = Clock::now() + std::chrono::minutes(10);
    // Replaces a slot's connection and sends the request line at once. The slot is taken by
    // reference, so the vectors hold the new descriptor afterwards.
    auto open = [&](int& fd) {
        if (fd >= 0) ::close(fd);
        fd = connectTo(port);
        if (fd >= 0) ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    };
    for (auto& fd : idle)
        open(fd);
    for (auto& fd : drip)
        open(fd);
    for (auto& fd : heads)
        fd = connectTo(port);
    // The parent blocks on this line before it starts measuring, so it comes after all the
    // connections are opened. Standard output is a pipe here and fully buffered, hence the flush.
    std::puts("READY");
    std::fflush(stdout);
    auto nextCheck = Clock::now();
    while (Clock::now() < end) {
        // This wait is also the clock of the loop: a 2 ms timeout per pass gives each drip
        // connection about one byte per 2 ms. The parent writes nothing, so any event is the
        // hang-up; poll reports that even when only POLLIN is asked for.
        pollfd in{0, POLLIN, 0};
        if (::poll(&in, 1, 2) > 0) break; // the parent closed our input
        for (int i = 0; i < dripCount; ++i) {
            if (drip[i] < 0) continue;
            if (::send(drip[i], tiny.data() + dripAt[i] % tiny.size(), 1, MSG_NOSIGNAL) == 1) {
                ++dripAt[i];
            } else if (errno != EAGAIN) {
                open(drip[i]);
                // The reopened connection has already been sent the request line, so the drip goes
                // on with the first header byte, at offset 26.
                dripAt[i] = start.size();
            }
        }
        for (int i = 0; i < headCount; ++i) {
            // A head that has been pushed in full is left open and silent, so the server goes on
            // waiting for its end.
            if (heads[i] < 0 || headSent[i] >= tiny.size()) continue;
            // Takes only what the socket buffer has room for; headSent remembers where the next
            // pass goes on.
            ssize_t n = ::send(heads[i], tiny.data() + headSent[i], tiny.size() - headSent[i], MSG_NOSIGNAL);
            if (n > 0)
                headSent[i] += static_cast<size_t>(n);
            else if (errno != EAGAIN) {
                heads[i] = connectTo(port); // dropped: a new one takes its place
                // Unlike open, connectTo sends nothing, so the new connection starts from the
                // request line.
                headSent[i] = 0;
            }
        }
        if (Clock::now() >= nextCheck) {
            for (auto& fd : idle)
                if (closedByPeer(fd)) open(fd);
            nextCheck = Clock::now() + std::chrono::milliseconds(200);
        }
    }
    return 0;
}

// The churning stranger: keeps 256 connections under way at once and closes
// each as soon as it is made, or after 100 ms when it is not, opening another
// in its place, until its standard input closes.
int churner(uint16_t port) {
    DescriptorLimit::raise();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> flying;
    std::vector<Clock::time_point> started;
    std::puts("READY");
    std::fflush(stdout);
    for (unsigned round = 0;; ++round) {
        if (round % 16 == 0) {
            pollfd in{0, POLLIN, 0};
            if (::poll(&in, 1, 0) > 0) return 0;
        }
        while (flying.size() < 256) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) break;
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            flying.push_back({fd, POLLOUT, 0});
            started.push_back(Clock::now());
        }
        ::poll(flying.data(), flying.size(), 10);
        const auto now = Clock::now();
        for (size_t i = 0; i < flying.size();) {
            if (flying[i].revents != 0 || now - started[i] > std::chrono::milliseconds(100)) {
                ::close(flying[i].fd);
                flying[i] = flying.back();
                started[i] = started.back();
                flying.pop_back();
                started.pop_back();
            } else {
                ++i;
            }
        }
    }
}

// The kernel's count of connections dropped for a full listen queue, in this
// network namespace.
long listenOverflows() {
    std::ifstream netstat("/proc/net/netstat");
    std::string names, values;
    while (std::getline(netstat, names) && std::getline(netstat, values)) {
        if (names.rfind("TcpExt:", 0) != 0) continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value)
            if (name == "ListenOverflows") return std::atol(value.c_str());
    }
    return -1;
}

// The hook server in its own process; serves until killed.
struct ServerProcess {
    pid_t pid = -1;
    uint16_t port = 0;

    ServerProcess(const QuillmetPaths& paths, const std::string& token) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            DescriptorLimit::raise();
            HookServer server(0, token, [](HookEvent, std::shared_ptr<HookReply> reply) {
                reply->send(std::string("{}"));
            });
            std::promise<void> ready;
            server.setOnBound([&](uint16_t port) { paths.publishPort(port); });
            server.setOnStateChange([&](std::optional<std::string>) { ready.set_value(); });
            server.start();
            ready.get_future().wait();
            uint16_t bound = server.boundPort();
            ::write(out[1], &bound, sizeof bound);
            ::close(out[1]);
            for (;;)
                ::pause();
        }
        ::close(out[1]);
        ::read(out[0], &port, sizeof port);
        ::close(out[0]);
    }
    ~ServerProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    bool alive() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    double residentMB() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
        return -1;
    }
};

// The stranger, started under another user when that is possible.
struct StrangerProcess : quillmet::bench::OtherUserProcess {
    StrangerProcess(const std::string& self, uint16_t port, int idle, int drip, int heads)
        : OtherUserProcess({self, "--stranger", std::to_string(port), std::to_string(idle),
                            std::to_string(drip), std::to_string(heads)}) {}
};

// Runs the relay with `input` on its standard input; what it printed.
std::string relayOutput(const std::vector<std::string>& argv, const std::string& input) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    return printed;
}

// Whether the relay printed the bench server's answer.
bool runRelay(const std::vector<std::string>& argv, const std::string& input) {
    return relayOutput(argv, input) == "{}";
}

struct RoundTrips {
    double milliseconds = 0;
    int answered = 0;
};

// The figure is the mean over all rounds, and calls without the right answer count in the time
// too.
RoundTrips relayRoundTrip(const std::vector<std::string>& relay, const std::string& payload, int rounds) {
    RoundTrips result;
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        result.answered += runRelay(relay, payload) ? 1 : 0;
    result.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;
    return result;
}

struct Churn {
    std::vector<std::string> printed; // by each relay
    int answered = 0;
    int calls = 0;
    double medianMs = 0, worstMs = 0;
    double serverCores = 0;
    long overflows = 0;
    bool otherUser = false;
};

// 40 relays, one every 50 ms, while 4 processes of another user churn. The
// relay's call for round i is `payload(i)`; `answered` counts the answers.
Churn churn(const std::string& self, uint16_t port, pid_t server, const std::vector<std::string>& relay,
            const std::function<std::string(int)>& payload,
            const std::function<int(const Churn&)>& answered) {
    Churn result;
    std::vector<std::unique_ptr<quillmet::bench::OtherUserProcess>> churners;
    for (int i = 0; i < 4; ++i)
        churners.push_back(std::make_unique<quillmet::bench::OtherUserProcess>(
            std::vector<std::string>{self, "--churner", std::to_string(port)}));
    result.otherUser = churners.front()->otherUser;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long overflows = listenOverflows();
    const double cpu = quillmet::bench::cpuSeconds(server);
    const auto start = Clock::now();
    std::vector<double> times;
    for (int i = 0; i < 40; ++i) {
        const auto call = Clock::now();
        result.printed.push_back(relayOutput(relay, payload(i)));
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - call).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.serverCores = (quillmet::bench::cpuSeconds(server) - cpu) / seconds;
    result.overflows = listenOverflows() - overflows;
    churners.clear();
    result.calls = static_cast<int>(times.size());
    result.answered = answered(result);
    result.medianMs = quillmet::bench::median(times);
    result.worstMs = *std::max_element(times.begin(), times.end());
    return result;
}

void printChurn(const char* what, const Churn& c) {
    std::printf("%-26s %d of %d answered, median %.1f ms, slowest %.1f ms (bound 1000), server %.0f%% of a "
                "core, %ld listen overflows\n",
                what, c.answered, c.calls, c.medianMs, c.worstMs, 100 * c.serverCores, c.overflows);
}

// The churn against real applications, one after the other; each relay's
// call is a PostToolUse whose journal line shows it was taken in.
int churnApplications(const std::string& self, const std::vector<std::string>& binaries) {
    for (const std::string& binary : binaries) {
        quillmet::bench::AppProcess app(binary, "{}");
        if (!app.waitReady(30)) {
            std::fprintf(stderr, "%s did not start\n", binary.c_str());
            return 1;
        }
        ::setenv("HOME", app.home().c_str(), 1);
        const auto journal = app.home() / ".quillmet" / "journal.jsonl";
        const Churn c = churn(
            self, quillmet::bench::AppProcess::port, app.pid(),
            {"bash", (app.home() / ".quillmet" / "hook.sh").string(), "PostToolUse"},
            [](int i) {
                return R"({"session_id":"churn","cwd":"/tmp/churn","hook_event_name":"PostToolUse",)"
                       R"("tool_name":"Bash","tool_input":{"command":"echo churn-)" +
                       std::to_string(i) + "\"}}";
            },
            [&](const Churn&) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                std::ifstream lines(journal);
                std::string line;
                int seen = 0;
                while (std::getline(lines, line))
                    seen += line.find("echo churn-") != std::string::npos;
                return seen;
            });
        std::printf("%s\n", binary.c_str());
        std::printf("stranger: %s\n", c.otherUser ? "user 65534" : "same user (not root or no setpriv)");
        printChurn("relay, 4 churning", c);
        std::printf("application alive after churn %s\n", app.running() ? "yes" : "NO");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--churner") == 0)
        return churner(static_cast<uint16_t>(std::atoi(argv[2])));
    if (argc >= 3 && std::strcmp(argv[1], "--apps") == 0)
        return churnApplications(std::filesystem::canonical("/proc/self/exe").string(),
                                 std::vector<std::string>(argv + 2, argv + argc));
    if (argc == 6 && std::strcmp(argv[1], "--stranger") == 0)
        return stranger(static_cast<uint16_t>(std::atoi(argv[2])), std::atoi(argv[3]), std::atoi(argv[4]),
                        std::atoi(argv[5]));
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    auto home = std::filesystem::temp_directory_path() / ("quillmet-flood-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    QuillmetPaths paths(home);
    const std::string token = paths.prepare();
    ServerProcess server(paths, token);
    if (server.port == 0) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }

    const std::string payload = R"({"session_id":"bench","hook_event_name":"PreToolUse","tool_name":"Bash",)"
                                R"("tool_input":{"command":")" +
                                std::string(1900, 'x') + "\"}}";
    const std::vector<std::string> relay = {"bash", paths.hookScript().string(), "PreToolUse"};

    const double baselineMB = server.residentMB();
    const RoundTrips quiet = relayRoundTrip(relay, payload, rounds);
    RoundTrips flooded;
    bool otherUser = false;
    {
        StrangerProcess flood(self, server.port, 1100, 20, 0);
        otherUser = flood.otherUser;
        flooded = relayRoundTrip(relay, payload, rounds);
    }
    const bool aliveAfterFlood = server.alive();
    double headsMB = 0;
    {
        StrangerProcess heads(self, server.port, 0, 0, 300);
        // Time for the heads to arrive; the highest figure of a few looks.
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            headsMB = std::max(headsMB, server.residentMB());
        }
    }
    const bool aliveAfterHeads = server.alive();
    const Churn churned = churn(
        self, server.port, server.pid, relay, [&](int) { return payload; },
        [](const Churn& c) {
            return static_cast<int>(std::count(c.printed.begin(), c.printed.end(), "{}"));
        });
    const bool aliveAfterChurn = server.alive();

    std::printf("stranger: %s\n", otherUser ? "user 65534" : "same user (not root or no setpriv)");
    std::printf("relay, no flood            %.2f ms per call, %d of %d answered\n", quiet.milliseconds,
                quiet.answered, rounds);
    std::printf("relay, 1100 idle + 20 drip %.2f ms per call, %d of %d answered\n", flooded.milliseconds,
                flooded.answered, rounds);
    std::printf("ratio                      %.2f (bound 1.5)\n", flooded.milliseconds / quiet.milliseconds);
    std::printf("server alive after flood   %s\n", aliveAfterFlood ? "yes" : "NO");
    std::printf("resident memory, quiet     %.1f MB\n", baselineMB);
    std::printf("resident, 300 4 MB heads   %.1f MB (bound 60)\n", headsMB);
    std::printf("server alive after heads   %s\n", aliveAfterHeads ? "yes" : "NO");
    printChurn("relay, 4 churning", churned);
    std::printf("server alive after churn   %s\n", aliveAfterChurn ? "yes" : "NO");
    std::filesystem::remove_all(home);
    const bool allAnswered = quiet.answered == rounds && flooded.answered == rounds;
    return aliveAfterFlood && aliveAfterHeads && allAnswered ? 0 : 1;
}
