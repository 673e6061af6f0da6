// Feeds arbitrary bytes to the incremental request reader the hook server uses:
// all at once, byte by byte and in random splits, under a head budget taken
// from the input. Checks what the server relies on: the same verdict and the
// same request however the bytes are split, a cost linear in the bytes fed, a
// complete request only from bytes that were there and unchanged by bytes
// after it, and agreement with the whole-buffer parser where their rules meet.
#include "HTTPRequest.h"

#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <random>
#include <string>
#include <string_view>

using quillmet::HTTPRequest;
using Reader = HTTPRequest::Reader;
using State = Reader::State;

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

// Feeds `bytes` in pieces of the sizes `next` gives, as the server does: it
// stops once the request is whole or refused. Checks at every step that the
// reader holds no more than a request may be.
template <typename Sizes> Reader feedInPieces(std::string_view bytes, size_t headLimit, Sizes next) {
    Reader reader(headLimit);
    while (!bytes.empty() && (reader.state() == State::head || reader.state() == State::body)) {
        const size_t piece = std::min(bytes.size(), next());
        reader.feed(bytes.substr(0, piece));
        bytes.remove_prefix(piece);
        check(reader.buffered() <= HTTPRequest::maxSize);
    }
    return reader;
}

void checkSame(const Reader& a, const Reader& b) {
    check(a.state() == b.state());
    if (a.state() == State::complete) check(a.request() == b.request());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The server's budget, a small one, or none but the whole request's limit.
    const size_t budgets[] = {65536, 64, HTTPRequest::maxSize};
    const size_t headLimit = budgets[input.ConsumeIntegralInRange<size_t>(0, 2)];
    const uint64_t seed = input.ConsumeIntegral<uint64_t>();
    const size_t largestPiece = input.ConsumeIntegralInRange<size_t>(1, 4096);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const Reader whole = feedInPieces(bytes, headLimit, [&] { return bytes.size(); });
    const Reader single = feedInPieces(bytes, headLimit, [] { return size_t{1}; });
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<size_t> pieceSize(1, largestPiece);
    const Reader split = feedInPieces(bytes, headLimit, [&] { return pieceSize(random); });
    checkSame(whole, single);
    checkSame(whole, split);
    // Each byte is looked at a bounded number of times, however fine the split.
    check(single.work() <= 4 * bytes.size() + 16);
    check(split.work() <= 4 * bytes.size() + 16);

    if (whole.state() == State::complete) {
        const HTTPRequest& request = whole.request();
        check(!request.method.empty() && !request.path.empty());
        check(request.body.size() <= bytes.size());
        check(std::string_view(bytes).find(request.body) != std::string_view::npos);
        for (const auto& [name, value] : request.headers) {
            check(isLowerTrimmed(name));
            check(request.header(name) == value);
        }
        // Bytes after a whole request change nothing.
        Reader longer(headLimit);
        longer.feed(bytes);
        longer.feed("\r\n\r\nPOST /x HTTP/1.1\r\n\r\n");
        checkSame(whole, longer);

        const std::string answer = HTTPRequest::response(200, request.body);
        check(std::string_view(answer).substr(answer.size() - request.body.size()) == request.body);
    }

    // The whole-buffer parser reads by the same rules; the reader also refuses
    // at once a body that could never fit, where the parser waits for it.
    const auto parsed = HTTPRequest::parse(bytes);
    if (const auto* request = std::get_if<HTTPRequest>(&parsed)) {
        if (headLimit == HTTPRequest::maxSize)
            check(whole.state() == State::complete && whole.request() == *request);
    } else if (std::holds_alternative<HTTPRequest::Invalid>(parsed)) {
        check(whole.state() == State::invalid);
    } else {
        check(whole.state() != State::complete);
    }
    if (whole.state() == State::complete) check(std::holds_alternative<HTTPRequest>(parsed));
    return 0;
}
