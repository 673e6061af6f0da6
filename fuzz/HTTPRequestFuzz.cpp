// Feeds arbitrary bytes to the request parser and checks what a caller relies on:
// no crash, a complete request only from bytes that were there, and a complete
// request unchanged by bytes that arrive after it.
#include "HTTPRequest.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using quillmet::HTTPRequest;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool isLowerTrimmed(const std::string& name) {
    for (char c : name)
        if (c >= 'A' && c <= 'Z') return false;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    return name.empty() || (!blank(name.front()) && !blank(name.back()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view buffer(reinterpret_cast<const char*>(data), size);
    auto result = HTTPRequest::parse(buffer);
    auto* request = std::get_if<HTTPRequest>(&result);
    if (!request) return 0;

    check(!request->method.empty() && !request->path.empty());
    check(request->body.size() <= size);
    check(buffer.find(request->body) != std::string_view::npos);
    for (const auto& [name, value] : request->headers) {
        check(isLowerTrimmed(name));
        check(request->header(name) == value);
    }

    // More bytes after a whole request change nothing.
    if (size + 7 <= HTTPRequest::maxSize) {
        std::string longer(buffer);
        longer += "\r\n\r\nxyz";
        check(HTTPRequest::parse(longer) == result);
    }

    std::string answer = HTTPRequest::response(200, request->body);
    check(answer.size() >= request->body.size());
    check(std::string_view(answer).substr(answer.size() - request->body.size()) == request->body);
    return 0;
}
