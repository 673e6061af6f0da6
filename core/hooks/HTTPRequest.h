#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillmet {

// One HTTP/1.1 request of the relay: just enough HTTP for a request line,
// headers and a Content-Length body. Pure logic, no I/O.
struct HTTPRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names trimmed and lower-cased
    std::string body;                           // raw bytes

    static constexpr size_t maxSize = 4194304;

    struct Incomplete {
        bool operator==(const Incomplete&) const = default;
    };
    struct Invalid {
        bool operator==(const Invalid&) const = default;
    };
    using ParseResult = std::variant<HTTPRequest, Incomplete, Invalid>;

    // Called again with the whole, longer buffer after more bytes arrive.
    static ParseResult parse(std::string_view buffer);

    // The value of a header, looked up without regard to case.
    std::optional<std::string> header(std::string_view name) const;

    // A complete answer: status line, JSON content type, length, "Connection: close".
    static std::string response(int status, std::string_view body);

    bool operator==(const HTTPRequest&) const = default;

    class Reader;
};

// One request read as its bytes arrive, for a server that must not pay again
// for what it has already seen: each byte is looked at a bounded number of
// times however finely the request is split. The head is decoded once, as soon
// as its end arrives, so the caller can judge it before any body is read.
class HTTPRequest::Reader {
public:
    enum class State { head, body, complete, invalid };

    // A head longer than `headLimit` bytes (its closing empty line included)
    // is invalid; the whole request never exceeds maxSize.
    explicit Reader(size_t headLimit = maxSize);

    // Takes the next bytes; bytes after the body are ignored.
    State feed(std::string_view bytes);
    State state() const { return state_; }
    // Method, path and headers once past the head; the body once complete.
    const HTTPRequest& request() const { return request_; }
    // Bytes held for the request so far.
    size_t buffered() const { return buffer_.size() + request_.body.size(); }
    // How many byte visits the reader has made, for checking that the cost
    // stays linear in the bytes fed.
    size_t work() const { return work_; }

private:
    void finishHead(size_t headEnd);

    size_t headLimit_;
    State state_ = State::head;
    std::string buffer_; // the head so far
    int matched_ = 0;    // bytes of CR LF CR LF matched at the buffer's end
    size_t bodyLength_ = 0;
    HTTPRequest request_;
    size_t work_ = 0;
};

} // namespace quillmet
