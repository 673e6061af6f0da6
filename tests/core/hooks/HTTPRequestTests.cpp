/*
 * Checks HTTPRequest in its three roles: parsing one whole buffer, reading a stream piece by
 * piece, and writing a response. A parse ends in a variant holding a request, incomplete or
 * invalid, and the table rows compare that variant whole, so an extra header or a body one byte
 * too long fails a row. The size and prefix tests then move the end of the buffer around the
 * limits. The Reader tests take parse as the reference: the same bytes, fed in pieces to a fresh
 * reader, must end in an equal request. The last one also bounds the work the reader counts.
 */
#include "HTTPRequest.h"

#include <gtest/gtest.h>
#include <ostream>

namespace quillmet {
// Readable failures: the request's fields instead of raw bytes.
void PrintTo(const HTTPRequest& request, std::ostream* out) {
    *out << "HTTPRequest{" << ::testing::PrintToString(request.method) << ", "
         << ::testing::PrintToString(request.path) << ", " << ::testing::PrintToString(request.headers)
         << ", " << ::testing::PrintToString(request.body) << "}";
}
// GoogleTest finds these overloads by argument-dependent lookup, so they have to live in quillmet,
// the namespace of the class the two types are nested in. In the unnamed namespace below they
// would not be found when a variant is printed.
void PrintTo(const HTTPRequest::Incomplete&, std::ostream* out) {
    *out << "incomplete";
}
void PrintTo(const HTTPRequest::Invalid&, std::ostream* out) {
    *out << "invalid";
}
} // namespace quillmet

using quillmet::HTTPRequest;
using namespace std::string_literals;

namespace {

// Wraps the fields in the variant that parse returns, so both sides of EXPECT_EQ have one type.
// Header names must be given in lower case, as parse stores them: "Content-Length" in a buffer is
// expected as "content-length".
HTTPRequest::ParseResult complete(std::string method, std::string path,
                                  std::map<std::string, std::string> headers, std::string body) {
    return HTTPRequest{std::move(method), std::move(path), std::move(headers), std::move(body)};
}
// Typed as the variant, not as the bare alternative, so that a comparison also checks which
// alternative is held.
const HTTPRequest::ParseResult incomplete = HTTPRequest::Incomplete{};
const HTTPRequest::ParseResult invalid = HTTPRequest::Invalid{};

struct ParseCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    // A row with a NUL byte needs the s suffix on its literal; without it the string would end at
    // the first NUL and the row would test a shorter buffer.
    std::string buffer;
    HTTPRequest::ParseResult expected;
};
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, Gives) {
    // Comparing the variants covers outcome and contents in one step: a request with the right
    // body but an extra header still fails.
    EXPECT_EQ(HTTPRequest::parse(GetParam().buffer), GetParam().expected);
}

// Content-Length decides where the body ends. With 6, "ab\r\n\r\ncd" gives "ab\r\n\r\n" and leaves
// "cd"; with no length the body is empty. The value is trimmed and read as a signed 64-bit
// decimal: 9223372036854775807 is valid and waits for more bytes, while one more overflows and is
// invalid. The sent text is kept in the map, so "+4" stays "+4" though it counts as 4. The request
// line splits at spaces alone, so "POST\t/a HTTP/1.1" has the method "POST\t/a" and the path
// "HTTP/1.1".
INSTANTIATE_TEST_SUITE_P(
    Requests, Parse,
    ::testing::Values(
        ParseCase{"NoHeadersNoBody", "POST /hook/Stop HTTP/1.1\r\n\r\n",
                  complete("POST", "/hook/Stop", {}, "")},
        ParseCase{"EmptyBuffer", "", incomplete},
        ParseCase{"HeadNotEnded", "POST /hook/Stop HTTP/1.1\r\nContent-Length: 0\r\n", incomplete},
        ParseCase{"BodyShort", "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc", incomplete},
        ParseCase{"BodyExact", "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcde",
                  complete("POST", "/a", {{"content-length", "5"}}, "abcde")},
        ParseCase{"BodyLongerIsCut", "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcdefg",
                  complete("POST", "/a", {{"content-length", "5"}}, "abcde")},
        ParseCase{"BodyWithoutLengthIgnored", "POST /a HTTP/1.1\r\n\r\n{\"x\":1}",
                  complete("POST", "/a", {}, "")},
        ParseCase{"BodyHoldsBlankLine", "POST /a HTTP/1.1\r\nContent-Length: 6\r\n\r\nab\r\n\r\ncd",
                  complete("POST", "/a", {{"content-length", "6"}}, "ab\r\n\r\n")},
        ParseCase{"BinaryBody", "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\n\xff\0\xfe"s,
                  complete("POST", "/a", {{"content-length", "3"}}, "\xff\0\xfe"s)},
        // Content-Length.
        ParseCase{"LengthNegative", "POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\nabc", invalid},
        ParseCase{"LengthLetters", "POST /a HTTP/1.1\r\nContent-Length: five\r\n\r\nabcde", invalid},
        ParseCase{"LengthHex", "POST /a HTTP/1.1\r\nContent-Length: 0x5\r\n\r\nabcde", invalid},
        ParseCase{"LengthTwoNumbers", "POST /a HTTP/1.1\r\nContent-Length: 5 5\r\n\r\nabcde", invalid},
        ParseCase{"LengthEmpty", "POST /a HTTP/1.1\r\nContent-Length:\r\n\r\n", invalid},
        ParseCase{"LengthTwoSigns", "POST /a HTTP/1.1\r\nContent-Length: +-0\r\n\r\n", invalid},
        ParseCase{"LengthOverflow", "POST /a HTTP/1.1\r\nContent-Length: 9223372036854775808\r\n\r\n",
                  invalid},
        ParseCase{"LengthHugeButValid", "POST /a HTTP/1.1\r\nContent-Length: 9223372036854775807\r\n\r\nab",
                  incomplete},
        ParseCase{"LengthPlusSign", "POST /a HTTP/1.1\r\nContent-Length: +4\r\n\r\nabcdef",
                  complete("POST", "/a", {{"content-length", "+4"}}, "abcd")},
        ParseCase{"LengthMinusZero", "POST /a HTTP/1.1\r\nContent-Length: -0\r\n\r\nab",
                  complete("POST", "/a", {{"content-length", "-0"}}, "")},
        ParseCase{"LengthLeadingZeros", "POST /a HTTP/1.1\r\ncontent-length:\t 003 \r\n\r\nabcd",
                  complete("POST", "/a", {{"content-length", "003"}}, "abc")},
        // Headers.
        ParseCase{"HeaderCaseLastWins",
                  "POST /a HTTP/1.1\r\nX-Quillmet-Token: one\r\nx-quillmet-token: two\r\nX-QUILLMET-TOKEN: "
                  "three\r\n\r\n",
                  complete("POST", "/a", {{"x-quillmet-token", "three"}}, "")},
        ParseCase{"HeaderBlanksTrimmed", "POST /a HTTP/1.1\r\n \tHost\t : \t127.0.0.1:47823 \t\r\n\r\n",
                  complete("POST", "/a", {{"host", "127.0.0.1:47823"}}, "")},
        ParseCase{"HeaderEmptyValue", "POST /a HTTP/1.1\r\nX-Empty:\r\n\r\n",
                  complete("POST", "/a", {{"x-empty", ""}}, "")},
        ParseCase{"HeaderWithoutColonSkipped", "POST /a HTTP/1.1\r\ngarbage line\r\nA: b\r\n\r\n",
                  complete("POST", "/a", {{"a", "b"}}, "")},
        ParseCase{"HeaderEmptyName", "POST /a HTTP/1.1\r\n: b\r\n\r\n",
                  complete("POST", "/a", {{"", "b"}}, "")},
        ParseCase{"HeaderLoneLineEndsStayInside", "POST /a HTTP/1.1\r\nA: b\nc: d\rX\r\n\r\n",
                  complete("POST", "/a", {{"a", "b\nc: d\rX"}}, "")},
        ParseCase{"HeaderValueKeepsCase", "POST /a HTTP/1.1\r\nX-Quillmet-Agent: Codex\r\n\r\n",
                  complete("POST", "/a", {{"x-quillmet-agent", "Codex"}}, "")},
        ParseCase{"HeaderUTF8", "POST /a HTTP/1.1\r\nX-Quillmet-Term: Café\r\n\r\n",
                  complete("POST", "/a", {{"x-quillmet-term", "Café"}}, "")},
        // Request line.
        ParseCase{"SeveralSpaces", "POST   /hook/Stop    HTTP/1.1\r\n\r\n",
                  complete("POST", "/hook/Stop", {}, "")},
        ParseCase{"NoVersion", "POST /hook/Stop\r\n\r\n", complete("POST", "/hook/Stop", {}, "")},
        ParseCase{"ExtraParts", "get /x HTTP/1.1 extra\r\n\r\n", complete("get", "/x", {}, "")},
        ParseCase{"PathKeptAsSent", "POST /hook/a%20b?x=1#f HTTP/1.1\r\n\r\n",
                  complete("POST", "/hook/a%20b?x=1#f", {}, "")},
        ParseCase{"TabIsNotASeparator", "POST\t/a HTTP/1.1\r\n\r\n",
                  complete("POST\t/a", "HTTP/1.1", {}, "")},
        ParseCase{"MethodOnly", "POST\r\n\r\n", invalid},
        ParseCase{"MethodAndSpaces", "POST   \r\n\r\n", invalid},
        ParseCase{"EmptyRequestLine", "\r\n\r\n", invalid},
        ParseCase{"EmptyRequestLineWithHeaders", "\r\nA: b\r\n\r\n", invalid},
        // Line ends and encoding.
        ParseCase{"LineFeedsOnly", "POST /a HTTP/1.1\nContent-Length: 0\n\n", incomplete},
        ParseCase{"InvalidUTF8InHead", "POST /\xff HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", invalid},
        ParseCase{"InvalidUTF8InHeader", "POST /a HTTP/1.1\r\nX-Quillmet-Tty: \xc3\r\n\r\n", invalid},
        ParseCase{"NulInHead", "POST /a\0b HTTP/1.1\r\n\r\n"s, complete("POST", "/a\0b"s, {}, "")}),
    [](const auto& info) { return info.param.name; });

// Works on its own copy of the head. The size must be at least the head's length, since resize
// would otherwise cut the head instead of adding filler.
std::string padded(std::string head, size_t size) {
    head.resize(size, 'x');
    return head;
}

// The limit applies to the whole buffer, not to the request found in it. The head asks for 5
// bytes, so at the limit the surplus filler is dropped, yet one byte more refuses the same request
// although it is complete near the start.
TEST(ParseSize, ExactlyMaxSizeIsParsedOneMoreIsInvalid) {
    const std::string head = "POST /hook/Stop HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
    EXPECT_EQ(HTTPRequest::parse(padded(head, HTTPRequest::maxSize)),
              complete("POST", "/hook/Stop", {{"content-length", "5"}}, "xxxxx"));
    EXPECT_EQ(HTTPRequest::parse(padded(head, HTTPRequest::maxSize + 1)), invalid);

    // A body filling the buffer to the limit is still read whole.
    const std::string full = "POST /a HTTP/1.1\r\nContent-Length: 4194259\r\n\r\n";
    // The head is 45 bytes and 45 + 4194259 = 4194304. The length is written into the literal, so
    // a change of maxSize must change it too; this stops the test with a clear failure if they
    // drift apart.
    ASSERT_EQ(full.size() + 4194259, HTTPRequest::maxSize);
    auto result = HTTPRequest::parse(padded(full, HTTPRequest::maxSize));
    // Has to be an ASSERT: std::get on another alternative would throw instead of reporting the
    // mismatch.
    ASSERT_TRUE(std::holds_alternative<HTTPRequest>(result));
    EXPECT_EQ(std::get<HTTPRequest>(result).body.size(), 4194259u);
}

// Without "\r\n\r\n" the head never ends, so the Content-Length in it is not acted on and more
// bytes could still complete it. Passing the size limit is what finally turns the wait into a
// refusal.
TEST(ParseSize, LineFeedOnlyHeadStaysIncompleteUntilTheLimit) {
    const std::string head = "POST /a HTTP/1.1\nContent-Length: 0\n\n";
    EXPECT_EQ(HTTPRequest::parse(padded(head, HTTPRequest::maxSize)), incomplete);
    EXPECT_EQ(HTTPRequest::parse(padded(head, HTTPRequest::maxSize + 1)), invalid);
}

TEST(ParseChunks, EveryPrefixIsIncompleteUntilTheLastByte) {
    // The body holds backslash, r, backslash, n as four plain characters, not a line end, which
    // makes it 13 bytes long.
    const std::string request = "POST /hook/PreToolUse HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 13\r\n"
                                "X-Quillmet-Pid: 42\r\n\r\n{\"a\":\"b\\r\\n\"}";
    // Starts at the empty prefix and stops one byte short of the whole, so it also cuts inside a
    // "\r\n", inside the blank line and inside the length's digits.
    for (size_t n = 0; n < request.size(); ++n)
        EXPECT_EQ(HTTPRequest::parse(std::string_view(request).substr(0, n)), incomplete) << "prefix " << n;
    EXPECT_EQ(HTTPRequest::parse(request),
              complete("POST", "/hook/PreToolUse",
                       {{"host", "127.0.0.1"}, {"content-length", "13"}, {"x-quillmet-pid", "42"}},
                       "{\"a\":\"b\\r\\n\"}"));
}

TEST(Header, LookupIgnoresCase) {
    auto result = HTTPRequest::parse("POST /a HTTP/1.1\r\nX-Quillmet-Token: Secret\r\nEmpty:\r\n\r\n");
    ASSERT_TRUE(std::holds_alternative<HTTPRequest>(result));
    const auto& request = std::get<HTTPRequest>(result);
    EXPECT_EQ(request.header("x-quillmet-token"), "Secret");
    EXPECT_EQ(request.header("X-QUILLMET-TOKEN"), "Secret");
    // A header sent without a value is present and empty; one that was not sent gives nullopt.
    // Callers can tell the two apart.
    EXPECT_EQ(request.header("empty"), "");
    EXPECT_EQ(request.header("x-quillmet-tty"), std::nullopt);
}

struct ResponseCase {
    int status;
    std::string body;
    // The full bytes on the wire, so a change in header order, spacing or line ends fails the row.
    std::string expected;
};
void PrintTo(const ResponseCase& c, std::ostream* os) {
    *os << c.status;
}

// GoogleTest registers the instantiated suite as Statuses/Response, so the plain TEST(Response,
// ...) further down can share the name without mixing two fixture classes.
class Response : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(Response, IsByteForByte) {
    EXPECT_EQ(HTTPRequest::response(GetParam().status, GetParam().body), GetParam().expected);
}

// Content-Length counts bytes, not characters: {"a":"é"} has 9 characters, but é takes two bytes
// in UTF-8, hence 10. An empty body still gets its header, with 0.
INSTANTIATE_TEST_SUITE_P(
    Statuses, Response,
    ::testing::Values(
        ResponseCase{200, "",
                     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n"},
        ResponseCase{200, "{\"a\":\"é\"}",
                     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n"
                     "Connection: close\r\n\r\n{\"a\":\"é\"}"},
        ResponseCase{401, "",
                     "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n"},
        ResponseCase{404, "",
                     "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n"},
        ResponseCase{400, "x",
                     "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 1\r\n"
                     "Connection: close\r\n\r\nx"},
        ResponseCase{500, "",
                     "HTTP/1.1 500 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n"}));

// The NUL in the middle would end a C string after one byte; the length of 3 and the last three
// bytes show that the body is handled by size.
TEST(Response, CarriesBinaryBodyWhole) {
    const std::string body = "a\0b"s;
    const std::string out = HTTPRequest::response(200, body);
    EXPECT_NE(out.find("Content-Length: 3\r\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 3), body);
}

} // namespace

namespace {

using State = HTTPRequest::Reader::State;

// The request read in pieces of `step` bytes, with the state after each.
std::vector<State> readInPieces(HTTPRequest::Reader& reader, std::string_view bytes, size_t step) {
    // Gets one entry per feed, so empty input gives an empty vector and callers that use back()
    // must pass at least one byte. The last piece may be short, as substr stops at the end: 118
    // bytes in steps of 64 make two feeds.
    std::vector<State> states;
    for (size_t at = 0; at < bytes.size(); at += step)
        states.push_back(reader.feed(bytes.substr(at, step)));
    return states;
}

TEST(Reader, AgreesWithParseHoweverTheBytesAreSplit) {
    const std::string request = "POST /hook/PreToolUse HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 13\r\n"
                                "X-Quillmet-Pid: 42\r\n\r\n{\"a\":\"b\\r\\n\"}trailing bytes";
    // The 14 trailing bytes lie beyond the Content-Length, so the reference request does not
    // contain them.
    const auto expected = std::get<HTTPRequest>(HTTPRequest::parse(request));
    // Step 1 splits every line end and goes on feeding 14 times after the request is complete,
    // which must change nothing. Step 64 ends its first piece inside the 91-byte head, and 4096
    // delivers everything at once.
    for (size_t step : {1u, 2u, 3u, 7u, 64u, 4096u}) {
        HTTPRequest::Reader reader;
        auto states = readInPieces(reader, request, step);
        EXPECT_EQ(states.back(), State::complete) << "step " << step;
        EXPECT_EQ(reader.request(), expected) << "step " << step;
    }
    // The head is decoded as soon as its empty line is in, before any body.
    HTTPRequest::Reader reader;
    // Points just past the blank line. Holding back its last byte shows that three of the four
    // bytes leave the state at head, and that the fourth alone moves it to body.
    const size_t headEnd = request.find("\r\n\r\n") + 4;
    EXPECT_EQ(reader.feed(std::string_view(request).substr(0, headEnd - 1)), State::head);
    EXPECT_EQ(reader.feed(std::string_view(request).substr(headEnd - 1, 1)), State::body);
    EXPECT_EQ(reader.request().header("x-quillmet-pid"), "42");
    EXPECT_EQ(reader.request().body, "");
}

TEST(Reader, RefusesWhatCanNeverBeAcceptable) {
    struct Case {
        const char* name;
        // Counts the head with its closing blank line.
        size_t headLimit;
        std::string bytes;
        State expected;
    };
    // 125 bytes: 18 for the request line, 3 for the name, 100 for the value, 4 for the ends. The
    // first two rows therefore set limits of 125 and 124 around it. The row with length 4194304
    // leaves no room for a head under the whole limit, so the reader refuses at once, where parse
    // answers incomplete to a huge length.
    const std::string head = "POST /a HTTP/1.1\r\nX: " + std::string(100, 'x') + "\r\n\r\n";
    for (const auto& c : std::vector<Case>{
             {"head at its limit", head.size(), head, State::complete},
             {"one byte over", head.size() - 1, head, State::invalid},
             {"no end within the limit", 64, std::string(65, 'x'), State::invalid},
             {"not UTF-8", 1024, "POST /\xff HTTP/1.1\r\n\r\n", State::invalid},
             {"negative length", 1024, "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", State::invalid},
             {"length beyond the whole limit", 1024, "POST / HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n",
              State::invalid},
             {"body to come", 1024, "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nab", State::body},
         }) {
        HTTPRequest::Reader reader(c.headLimit);
        EXPECT_EQ(reader.feed(c.bytes), c.expected) << c.name;
        // Nothing fed later changes a refusal.
        if (c.expected == State::invalid) {
            // These bytes would end a head that is still open, so they would expose a reader that
            // resumed after refusing.
            EXPECT_EQ(reader.feed("\r\n\r\n"), State::invalid) << c.name;
        }
    }
}

TEST(Reader, ADrippedHeadCostsLinearWork) {
    // Thousands of tiny headers, one byte per read: a reader that looked at the
    // whole buffer again after every read would make millions of visits.
    std::string head = "POST /hook/Stop HTTP/1.1\r\n";
    // The request line is 26 bytes and each header 5, so the loop stops at 60001 and the blank
    // line makes 60003, under the head limit of 65536 given to the reader.
    while (head.size() < 60000)
        head += "a:b\r\n";
    head += "\r\n";
    HTTPRequest::Reader reader(65536);
    auto states = readInPieces(reader, head, 1);
    EXPECT_EQ(states.back(), State::complete);
    // With no Content-Length there is no body to wait for: the state goes from head straight to
    // complete on the last byte.
    EXPECT_EQ(std::count(states.begin(), states.end(), State::head), static_cast<long>(head.size() - 1));
    // Allows about 300,000 visits, a fixed number per byte. Scanning again from the start on each
    // feed would need about 1.8 billion.
    EXPECT_LE(reader.work(), 5 * head.size());
    EXPECT_EQ(reader.request().headers.at("a"), "b");
}

} // namespace
