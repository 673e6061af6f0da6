// Holds 1,000 permission requests open at once (connections open, replies not
// yet given), reports the resident memory, then answers every one and checks
// each client got its own answer. Run by hand: bench_HeldRequestsBench [count]
#include "HookServer.h"

#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace quillmet;

namespace {

// Server and clients share this process, so the figure includes what the client side holds. The
// kernel gives it in kB; stol skips the blanks and stops at the unit.
long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

int connectTo(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    size_t count = argc > 1 ? std::stoul(argv[1]) : 1000;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Both ends of each connection live in this process, so a request takes two descriptors. The
    // default of 1,000 asks for 4,256, cut to the hard limit if that is lower.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4 * count + 256);
    ::setrlimit(RLIMIT_NOFILE, &limit);

    const std::string token(64, 'f');
    std::mutex mutex;
    // Keeping the reply objects here is what holds the requests open: nothing is sent until the
    // loop further down.
    std::vector<std::pair<std::string, std::shared_ptr<HookReply>>> held;
    std::promise<void> allHeld;
    HookServer server(0, token, [&](HookEvent event, std::shared_ptr<HookReply> reply) {
        std::lock_guard guard(mutex);
        held.emplace_back(event.sessionID(), std::move(reply));
        // Entries are only added, so the size equals count once; a second set_value on the same
        // promise would throw.
        if (held.size() == count) allHeld.set_value();
    });
    std::promise<void> ready;
    server.setOnStateChange([&](std::optional<std::string>) { ready.set_value(); });
    server.start();
    ready.get_future().wait();
    // Taken once the server is up, so the difference to the later figure comes from the requests
    // and their clients.
    long before = residentKilobytes();

    std::vector<int> clients;
    for (size_t i = 0; i < count; ++i) {
        int fd = connectTo(server.boundPort());
        if (fd < 0) {
            std::printf("connection %zu failed\n", i);
            return 1;
        }
        // The session ID is the client's index, which is also its place in clients; the check at
        // the end relies on this match.
        std::string body = R"({"hook_event_name":"PermissionRequest","session_id":")" + std::to_string(i) +
                           R"(","tool_name":"Bash","tool_input":{"command":")" + std::string(1500, 'x') + "\"}}";
        std::string request = "POST /hook/PermissionRequest HTTP/1.1\r\nX-Quillmet-Token: " + token +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        ::send(fd, request.data(), request.size(), 0);
        clients.push_back(fd);
    }
    allHeld.get_future().wait();
    long during = residentKilobytes();
    std::printf("%zu held requests: resident %.1f MB (%.1f MB before the requests; bound 60 MB)\n", count,
                during / 1024.0, before / 1024.0);

    {
        std::lock_guard guard(mutex);
        for (auto& [session, reply] : held) reply->send("{\"session\":\"" + session + "\"}");
    }
    size_t correct = 0;
    for (size_t i = 0; i < clients.size(); ++i) {
        std::string answer;
        char buffer[4096];
        pollfd p{clients[i], POLLIN, 0};
        // Reads until the server closes the connection, or gives up after 5 seconds of silence.
        while (::poll(&p, 1, 5000) > 0) {
            ssize_t n = ::recv(clients[i], buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
        std::string expected = "{\"session\":\"" + std::to_string(i) + "\"}";
        // The answer starts with the response head, so only its tail is compared. The size check
        // comes first because the subtraction would wrap around on a short answer. Client 7
        // expects {"session":"7"}; the opening quote keeps an answer for 17 from matching.
        if (answer.size() >= expected.size() && answer.compare(answer.size() - expected.size(), expected.size(),
                                                               expected) == 0)
            ++correct;
        ::close(clients[i]);
    }
    std::printf("answered correctly: %zu of %zu\n", correct, count);
    server.stop();
    return correct == count ? 0 : 1;
}
