// The real application as a child process, for the benchmarks that measure it
// from outside: its own home folder and settings, the descriptor limit most
// desktops give (1024), and hook calls sent to it the way the relay sends them.
// It needs a display (run under xvfb-run) and port 47823 free (run inside
// `unshare -n`, with `ip link set lo up`, to keep it apart from the machine's).
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quillmet::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline int connectTo(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the peer closes or `seconds` pass; the whole answer.
inline std::string readAll(int fd, double seconds) {
    std::string answer;
    char buffer[4096];
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    return answer;
}

inline std::string hookBody(const std::string& event, const std::string& session, const std::string& extra) {
    return R"({"hook_event_name":")" + event + R"(","session_id":")" + session + R"(","cwd":"/tmp/project-)" +
           session + "\"" + extra + "}";
}

// A process's user and system CPU time so far, in seconds.
inline double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14 || index == 15) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class AppProcess {
public:
    // `settings`: the JSON object of the application's user defaults.
    AppProcess(const std::string& binary, const std::string& settings) {
        char pattern[] = "/tmp/quillmet-bench-XXXXXX";
        home_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(home_ / ".config" / "Quillmet");
        std::filesystem::create_directories(home_ / "runtime");
        std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
        std::ofstream(home_ / ".config" / "Quillmet" / "Quillmet.json") << settings;

        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("HOME", home_.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
            ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &limit);
            ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            std::perror("exec");
            std::_Exit(127);
        }
    }
    ~AppProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code error;
        std::filesystem::remove_all(home_, error);
    }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    pid_t pid() const { return pid_; }
    const std::filesystem::path& home() const { return home_; }

    // One call through the real relay, as an agent makes it: the seconds until
    // the relay ended, or a negative number when it ended without an answer
    // (it gives up on a call it may not answer after 3 s, and prints nothing).
    double relay(const std::string& event, const std::string& session) const {
        const std::string input = hookBody(event, session, "");
        const std::string script = (home_ / ".quillmet" / "hook.sh").string();
        const std::string homeVariable = "HOME=" + home_.string();
        std::vector<std::string> variables{homeVariable};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (std::strncmp(*variable, "HOME=", 5) != 0) variables.emplace_back(*variable);
        }
        std::vector<char*> environment;
        for (auto& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);
        int in[2];
        if (::pipe(in) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const char* arguments[] = {"bash", script.c_str(), event.c_str(), nullptr};
        const auto start = Clock::now();
        pid_t child = -1;
        const int spawned = posix_spawnp(&child, "bash", &actions, nullptr, const_cast<char**>(arguments),
                                         environment.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        if (spawned != 0) {
            ::close(in[1]);
            return -1;
        }
        ::write(in[1], input.data(), input.size());
        ::close(in[1]);
        ::waitpid(child, nullptr, 0);
        const double seconds = secondsSince(start);
        return seconds < 2.9 ? seconds : -1;
    }

    // Waits for the token and an answering server; false after `seconds`.
    bool waitReady(double seconds) {
        const auto start = Clock::now();
        while (secondsSince(start) < seconds) {
            std::ifstream file(home_ / ".quillmet" / "token");
            std::getline(file, token_);
            if (!token_.empty()) {
                const int fd = connectTo(port);
                if (fd >= 0) {
                    ::close(fd);
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Opens a connection and sends one hook call; the connection stays open.
    int send(const std::string& event, const std::string& session, const std::string& extra = "") const {
        const int fd = connectTo(port);
        if (fd < 0) return -1;
        const std::string body = hookBody(event, session, extra);
        const std::string request =
            "POST /hook/" + event + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Quillmet-Token: " + token_ +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        return fd;
    }

    // One call and its answer; the seconds it took, or a negative number when
    // no answer came within `timeout`.
    double roundTrip(const std::string& event, const std::string& session, double timeout = 60) const {
        const auto start = Clock::now();
        const int fd = send(event, session);
        if (fd < 0) return -1;
        const std::string answer = readAll(fd, timeout);
        ::close(fd);
        return answer.rfind("HTTP/1.1 200", 0) == 0 ? secondsSince(start) : -1;
    }

    // Resident memory in MB.
    double residentMB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
        }
        return -1;
    }

    // User and system CPU time so far, in seconds.
    double cpuSeconds() const { return bench::cpuSeconds(pid_); }

    // The time the main thread has run so far, in seconds, to the nanosecond
    // (the scheduler's own count, finer than the clock ticks of cpuSeconds()).
    double mainThreadRunSeconds() const {
        const std::string process = std::to_string(pid_);
        std::ifstream schedstat("/proc/" + process + "/task/" + process + "/schedstat");
        double nanoseconds = -1;
        schedstat >> nanoseconds;
        return nanoseconds / 1e9;
    }

    // The share of one core used over the next `seconds`.
    double coreShare(double seconds) const {
        const double before = cpuSeconds();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return (cpuSeconds() - before) / secondsSince(start);
    }

    bool running() const {
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }

    static constexpr uint16_t port = 47823;

private:
    std::filesystem::path home_;
    std::string token_;
    pid_t pid_ = -1;
};

} // namespace quillmet::bench
