/*
 * Serves HTTP to tests from one background thread. The constructor opens a loopback socket and
 * starts run, which waits on both the socket and a wake pipe and passes each accepted connection
 * to serve. serve reads one whole request, records it, asks the current handler for a response and
 * writes that back. The handler and the recorded requests are shared between the test's threads
 * and the server thread, so mutex_ guards both. The destructor stops the thread through the pipe
 * before it closes the descriptors.
 */
#include "LocalHTTPServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmet::test {
namespace {

// Strips blanks at both ends, and a carriage return at the back. For " 42 " start is 1 and end is
// 2, so substr(1, 2) gives "42"; text made up of blanks alone gives an empty string.
std::string trim(std::string_view text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return "";
    size_t end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(start, end - start + 1));
}

// A status outside this list still gets a phrase, so the status line keeps its three parts.
const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool writeAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop over what is left. MSG_NOSIGNAL
        // turns a connection closed by the client into an error return, where SIGPIPE would by
        // default end the test process.
        ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<size_t>(count);
    }
    return true;
}

// Reads with a deadline so a stuck client never hangs the test.
bool readSome(int fd, std::string& buffer) {
    pollfd entry{fd, POLLIN, 0};
    // The ten seconds count for this one call. Timeout, end of stream and error all come back as
    // false, and buffer is then left as it was.
    if (::poll(&entry, 1, 10000) <= 0) return false;
    char chunk[8192];
    ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
    if (count <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(count));
    return true;
}

} // namespace

// Hands back a copy, so the value may outlive the request; a header that is present but empty
// gives an empty string, not nullopt.
std::optional<std::string> LocalHTTPServer::Request::header(std::string_view name) const {
    int index = headerIndex(name);
    if (index < 0) return std::nullopt;
    return headers[static_cast<size_t>(index)].second;
}

int LocalHTTPServer::Request::headerIndex(std::string_view name) const {
    for (size_t i = 0; i < headers.size(); ++i) {
        const auto& key = headers[i].first;
        // The sizes are compared first because strncasecmp looks at name.size() characters only:
        // without that check, "Content" would match the key "Content-Length".
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

LocalHTTPServer::LocalHTTPServer()
    : LocalHTTPServer([](const Request&) {
          return Response{200, "{}", {}};
      }) {}

// The thread starts last, since run uses the socket and the pipe at once. The socket is already
// listening when the constructor returns, so a client may connect straight away. A constructor
// that throws gets no destructor call, which is why the failure paths close the socket by hand.
LocalHTTPServer::LocalHTTPServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("bind or listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("pipe failed");
    }
    thread_ = std::thread([this] { run(); });
}

// The byte wakes the poll in run, which then returns. The join has to come before the closes
// because the thread still uses these descriptors; a request being served is finished first.
LocalHTTPServer::~LocalHTTPServer() {
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = ::write(wakeFds_[1], &byte, 1);
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

// serve copies the handler under the same lock, so a request already being answered keeps the old
// one and later requests get the new one.
void LocalHTTPServer::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void LocalHTTPServer::respond(int status, std::string body) {
    // The lambda keeps the body and copies it into each response, so it can answer repeatedly.
    setHandler([status, body = std::move(body)](const Request&) { return Response{status, body, {}}; });
}

std::string LocalHTTPServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Returns a copy, which the caller can inspect while the server thread goes on adding requests.
// serve records a request before answering it, so a client that has its answer will find its
// request here.
std::vector<LocalHTTPServer::Request> LocalHTTPServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t LocalHTTPServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void LocalHTTPServer::run() {
    while (true) {
        pollfd entries[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        // There is no timeout: the thread sleeps until a client connects or the destructor writes
        // to the pipe.
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is checked first, so shutdown wins over connections that are still
        // waiting.
        if (entries[1].revents) return;
        if (entries[0].revents & POLLIN) {
            int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            serve(client);
            ::close(client);
        }
    }
}

// A request that is cut short, or whose first line lacks two spaces, is dropped: serve returns,
// run closes the connection, and nothing is recorded or answered.
void LocalHTTPServer::serve(int fd) {
    std::string buffer;
    size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!readSome(fd, buffer)) return;
    }

    Request request;
    // head and the views cut from it point into buffer. Reading the body can move that memory, so
    // everything needed from the headers is copied into request before the next readSome.
    std::string_view head(buffer.data(), headerEnd);
    size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    size_t firstSpace = requestLine.find(' ');
    // With no first space, npos + 1 wraps round to 0 and this search does no harm; the test below
    // rejects the line either way.
    size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return;
    request.method = std::string(requestLine.substr(0, firstSpace));
    // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target starts at 4 and is 10 - 3
    // - 1 = 6 characters long.
    request.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));

    size_t contentLength = 0;
    size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        // headerEnd lies before the final line break, so the last header line has none within head
        // and is taken up to the end.
        size_t next = head.find("\r\n", pos);
        std::string_view line =
            head.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string name(line.substr(0, colon));
            std::string value = trim(line.substr(colon + 1));
            if (::strcasecmp(name.c_str(), "Content-Length") == 0) contentLength = std::stoul(value);
            request.headers.emplace_back(std::move(name), std::move(value));
        }
        if (next == std::string_view::npos) break;
        pos = next + 2;
    }

    // The first reads may already have brought in some of the body, so only the missing bytes are
    // awaited. Without a Content-Length the body is taken as empty.
    size_t bodyStart = headerEnd + 4;
    while (buffer.size() < bodyStart + contentLength) {
        if (!readSome(fd, buffer)) return;
    }
    request.body = buffer.substr(bodyStart, contentLength);

    // The handler is copied under the lock but called outside it. It may then call setHandler or
    // requests itself, which would deadlock if the lock were still held.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        handler = handler_;
    }
    // Calling an empty std::function would throw, so an empty handler gives the default response,
    // status 200 with no body.
    Response response = handler ? handler(request) : Response{};

    std::string answer =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        answer += name + ": " + value + "\r\n";
    // The length is counted from the body here, so a handler need not supply it.
    answer += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    answer += response.body;
    writeAll(fd, answer);
}

} // namespace quillmet::test
