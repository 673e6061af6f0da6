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
};

} // namespace quillmet
