#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quillmet::test {

// A small HTTP/1.1 server on 127.0.0.1 (a free port) that stands in for a web
// service: one connection at a time, one request per connection, answers from
// a handler, records every request it gets.
class LocalHTTPServer {
public:
    struct Request {
        std::string method;
        std::string target;                                       // path and query, as sent
        std::vector<std::pair<std::string, std::string>> headers; // in the order received
        std::string body;

        // First value of a header, looked up without regard to case.
        std::optional<std::string> header(std::string_view name) const;
        // Position of a header in the request, or -1.
        int headerIndex(std::string_view name) const;
    };

    struct Response {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers; // beyond Content-Length and Connection
    };

    using Handler = std::function<Response(const Request&)>;

    // Answers every request with 200 and an empty JSON object until a handler is set.
    LocalHTTPServer();
    explicit LocalHTTPServer(Handler handler);
    ~LocalHTTPServer();
    LocalHTTPServer(const LocalHTTPServer&) = delete;
    LocalHTTPServer& operator=(const LocalHTTPServer&) = delete;

    void setHandler(Handler handler);
    // Every request gets this answer.
    void respond(int status, std::string body);

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>", no trailing "/".
    std::string baseURL() const;

    std::vector<Request> requests() const;
    size_t requestCount() const;

private:
    void run();
    void serve(int fd);

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<Request> requests_;
    std::thread thread_;
};

} // namespace quillmet::test
