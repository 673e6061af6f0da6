/*
 * Reads HTTP requests and builds the responses to them. A request can be parsed from a buffer that
 * holds all bytes so far, or fed piece by piece to a Reader, which keeps its place between calls
 * and goes from head to body to complete, or to invalid. Both ways hand the finished head to
 * readHead, so they share one set of rules for request line, headers and length. The Reader looks
 * at new bytes only, while parse starts over on each call.
 */
#include "HTTPRequest.h"

#include "Text.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace quillmet {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 can be.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A decimal with an optional sign, within a signed 64-bit integer.
std::optional<int64_t> readLength(std::string_view text) {
    // from_chars doesn't accept a plus sign, so "+5" is cut to "5".
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1); // not "+-0"
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12a" and values beyond 64 bits are refused. "-5" passes
    // here and is turned down by readHead.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Request line and header lines of a head (without its closing empty line);
// false when they can never form an acceptable request. `visits` counts the
// bytes looked at.
bool readHead(std::string_view head, HTTPRequest& request, int64_t& length, size_t& visits) {
    visits += head.size();
    if (!Text::isValidUTF8(head)) return false;

    std::vector<std::string_view> lines;
    // Yields at least one line even for an empty head, so lines.front() below is valid.
    for (size_t start = 0;;) {
        size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(head.substr(start));
            break;
        }
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
    visits += head.size();

    std::vector<std::string_view> parts;
    std::string_view requestLine = lines.front();
    // Runs of spaces count as one separator. Method and path are required; a version after them
    // isn't looked at.
    for (size_t start = 0; start <= requestLine.size();) {
        size_t end = requestLine.find(' ', start);
        if (end == std::string_view::npos) end = requestLine.size();
        if (end > start) parts.push_back(requestLine.substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() < 2) return false;

    request.method = std::string(parts[0]);
    request.path = std::string(parts[1]);
    for (size_t i = 1; i < lines.size(); ++i) {
        size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos) continue;
        // Names are stored in lower case and a repeated header overwrites the earlier one: lengths
        // of 5 and then 7 leave 7.
        request.headers[lowered(trimBlanks(lines[i].substr(0, colon)))] =
            std::string(trimBlanks(lines[i].substr(colon + 1)));
    }
    visits += head.size();

    auto lengthHeader = request.headers.find("content-length");
    // A missing length means no body, but one that is present and empty is refused.
    auto value = readLength(lengthHeader == request.headers.end() ? "0" : lengthHeader->second);
    if (!value || *value < 0) return false;
    length = *value;
    return true;
}

} // namespace

HTTPRequest::ParseResult HTTPRequest::parse(std::string_view buffer) {
    if (buffer.size() > maxSize) return Invalid{};
    size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return Incomplete{};

    HTTPRequest request;
    int64_t length = 0;
    size_t visits = 0;
    if (!readHead(buffer.substr(0, headEnd), request, length, visits)) return Invalid{};

    std::string_view rest = buffer.substr(headEnd + 4);
    // Bytes after the body are ignored. Until the declared length has arrived the caller has to
    // come back with a longer buffer.
    if (rest.size() < static_cast<uint64_t>(length)) return Incomplete{};
    request.body = std::string(rest.substr(0, static_cast<size_t>(length)));
    return request;
}

HTTPRequest::Reader::Reader(size_t headLimit) : headLimit_(std::min(headLimit, maxSize)) {}

HTTPRequest::Reader::State HTTPRequest::Reader::feed(std::string_view bytes) {
    static constexpr char end[] = "\r\n\r\n";
    while (!bytes.empty() && state_ == State::head) {
        // Only the new bytes are searched; the match carries over a split.
        size_t i = 0;
        // matched_ counts how much of the closing sequence has been seen, so "\r\n\r" in one call
        // and "\n" in the next still match. After a mismatch a "\r" may begin a new match and
        // counts as 1.
        for (; i < bytes.size() && matched_ < 4; ++i) {
            ++work_;
            const char c = bytes[i];
            if (c == end[matched_])
                ++matched_;
            else
                matched_ = c == '\r' ? 1 : 0;
        }
        // Checked before appending, so the buffer never grows past the limit; the four closing
        // bytes count too.
        if (buffer_.size() + i > headLimit_) {
            state_ = State::invalid;
            break;
        }
        buffer_.append(bytes.data(), i);
        bytes.remove_prefix(i);
        if (matched_ == 4) finishHead(buffer_.size() - 4);
    }
    if (state_ == State::body && !bytes.empty()) {
        // Takes no more than the body still lacks; surplus bytes are dropped.
        const size_t wanted = bodyLength_ - request_.body.size();
        const size_t taken = std::min(wanted, bytes.size());
        work_ += taken;
        request_.body.append(bytes.data(), taken);
    }
    if (state_ == State::body && request_.body.size() == bodyLength_) state_ = State::complete;
    return state_;
}

void HTTPRequest::Reader::finishHead(size_t headEnd) {
    int64_t length = 0;
    // The buffer still holds the head with its end, so head and body together stay within maxSize.
    // It is no larger than headLimit_, so the subtraction can't wrap.
    if (!readHead(std::string_view(buffer_).substr(0, headEnd), request_, length, work_) ||
        static_cast<uint64_t>(length) > maxSize - buffer_.size()) {
        state_ = State::invalid;
    } else {
        bodyLength_ = static_cast<size_t>(length);
        state_ = bodyLength_ == 0 ? State::complete : State::body;
        // Reserves 64 KiB at most, so a large declared length costs no memory before the bytes
        // arrive.
        if (bodyLength_ > 0) request_.body.reserve(std::min<size_t>(bodyLength_, 65536));
    }
    // readHead has copied what it needs into request_, so the head's memory can be given back.
    buffer_.clear();
    buffer_.shrink_to_fit();
}

std::optional<std::string> HTTPRequest::header(std::string_view name) const {
    auto found = headers.find(lowered(name));
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

// Any status other than 200, 401 and 404 gets the reason "Bad Request".
std::string HTTPRequest::response(int status, std::string_view body) {
    const char* reason = status == 200   ? "OK"
                         : status == 401 ? "Unauthorized"
                         : status == 404 ? "Not Found"
                                         : "Bad Request";
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

} // namespace quillmet
