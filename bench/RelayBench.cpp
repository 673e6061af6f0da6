// Relay round trip for "PreToolUse" with a 2 KB payload against the running hook
// server answering empty, side by side with a bare curl POST of the same payload
// to a static loopback listener. Run by hand: bench_RelayBench [rounds]
#include "HTTPRequest.h"
#include "HookServer.h"
#include "QuillmetPaths.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;
using namespace quillmet;

namespace {

// Answers every connection with an empty 200 once the request is whole.
class StaticListener {
public:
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
        thread_ = std::thread([this] {
            while (true) {
                int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) return;
                std::string buffer;
                char chunk[65536];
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

// Runs a command with `input` on its standard input, output discarded.
void run(const std::vector<std::string>& argv, const std::string& input) {
    int in[2];
    if (::pipe(in) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    auto home = std::filesystem::temp_directory_path() / ("quillmet-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);

    QuillmetPaths paths(home);
    std::string token = paths.prepare(QuillmetPaths::defaultPort);
    HookServer server(0, token, [](HookEvent, std::shared_ptr<HookReply> reply) { reply->send(std::nullopt); });
    std::promise<void> ready;
    server.setOnStateChange([&](std::optional<std::string>) { ready.set_value(); });
    server.start();
    ready.get_future().wait();
    paths.prepare(server.boundPort());
    StaticListener listener;

    std::string payload = R"({"session_id":"bench","hook_event_name":"PreToolUse","tool_name":"Bash",)"
                          R"("tool_input":{"command":")" +
                          std::string(1900, 'x') + "\"}}";
    std::vector<std::string> relay = {"bash", paths.hookScript().string(), "PreToolUse"};
    std::vector<std::string> curl = {"curl", "-s", "-X", "POST", "--data-binary", "@-",
                                     "http://127.0.0.1:" + std::to_string(listener.port()) + "/"};

    using Clock = std::chrono::steady_clock;
    Clock::duration relayTime{}, curlTime{};
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        run(relay, payload);
        auto middle = Clock::now();
        run(curl, payload);
        auto end = Clock::now();
        relayTime += middle - start;
        curlTime += end - middle;
    }
    auto ms = [&](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / rounds; };
    std::printf("rounds %d, payload %zu bytes\n", rounds, payload.size());
    std::printf("relay    %.2f ms per call\n", ms(relayTime));
    std::printf("bare curl %.2f ms per call\n", ms(curlTime));
    std::printf("ratio    %.2f (bound 1.5)\n", ms(relayTime) / ms(curlTime));
    server.stop();
    std::filesystem::remove_all(home);
    return 0;
}
