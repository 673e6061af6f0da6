/*
 * Checks the path from a hook's HTTP request to what is shown and answered. HookEvent takes its
 * name from the payload or the path, its agent and terminal details from headers, and the rest
 * from the JSON body through accessors that fall back when a key is missing or of another type.
 * ToolSummary turns the tool's name, input and working directory into one text, both through the
 * event and when called directly. PermissionDecision gives the JSON answer, or none. The language
 * setting is shared between tests, so the one that changes it must put it back.
 */
#include "HookEvent.h"

#include "Error.h"
#include "L10n.h"
#include "Text.h"

#include <gtest/gtest.h>

using nlohmann::json;
using quillmet::Error;
using quillmet::HookEvent;
using quillmet::HTTPRequest;
using quillmet::PermissionDecision;
using quillmet::Text;
using quillmet::ToolSummary;
using namespace std::string_literals;

namespace {

// Builds the request directly, without the HTTP parser, so inputs the parser would refuse, such as
// an empty path, can reach HookEvent. No Content-Length is needed for the body.
HTTPRequest post(std::string path, std::string body, std::map<std::string, std::string> headers = {}) {
    return HTTPRequest{"POST", std::move(path), std::move(headers), std::move(body)};
}

// --- Decoding a request ---------------------------------------------------

struct DecodeCase {
    const char* name;
    HTTPRequest request;
    // Compared as exact text: an empty name is a valid result and differs from "unknown".
    std::string eventName;
    std::string agent;
};
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Decode : public ::testing::TestWithParam<DecodeCase> {};

// Both values are checked in each row, so a row about the name also shows that the agent keeps its
// default.
TEST_P(Decode, NamesTheEventAndAgent) {
    HookEvent event(GetParam().request);
    EXPECT_EQ(event.name, GetParam().eventName);
    EXPECT_EQ(event.agent, GetParam().agent);
}

// A string in hook_event_name wins, even an empty one. A missing or non-string value falls back to
// the last non-empty part of the path: "/hook/Notification//" gives "Notification" and "/hook"
// gives "hook". The query is not split off, so "Stop?x=1" stays whole, and a path with no parts
// gives "unknown". The agent is put in lower case and becomes "claude" when its header is missing
// or empty.
INSTANTIATE_TEST_SUITE_P(
    Requests, Decode,
    ::testing::Values(
        DecodeCase{"EmptyBodyTakesPath", post("/hook/Stop", ""), "Stop", "claude"},
        DecodeCase{"PayloadNameWins", post("/hook/Stop", R"({"hook_event_name":"PreToolUse"})"), "PreToolUse",
                   "claude"},
        DecodeCase{"EmptyPayloadNameWins", post("/hook/Stop", R"({"hook_event_name":""})"), "", "claude"},
        DecodeCase{"NumericNameFallsBackToPath", post("/hook", R"({"hook_event_name":7})"), "hook", "claude"},
        DecodeCase{"TrailingSlashes", post("/hook/Notification//", "{}"), "Notification", "claude"},
        DecodeCase{"QueryStaysInName", post("/hook/Stop?x=1", "{}"), "Stop?x=1", "claude"},
        DecodeCase{"RootPathIsUnknown", post("/", "{}"), "unknown", "claude"},
        DecodeCase{"EmptyPathIsUnknown", post("", "{}"), "unknown", "claude"},
        DecodeCase{"AgentLowered", post("/hook/Stop", "{}", {{"x-quillmet-agent", "Codex"}}), "Stop",
                   "codex"},
        DecodeCase{"AgentEmptyIsClaude", post("/hook/Stop", "{}", {{"x-quillmet-agent", ""}}), "Stop",
                   "claude"},
        DecodeCase{"WhitespaceAroundBody", post("/hook/Stop", " \r\n {} \n"), "Stop", "claude"}),
    [](const auto& info) { return info.param.name; });

// A body of no bytes counts as {}, while one of spaces alone is refused in the BadBody table. The
// session falls back to the text "unknown"; the header fields have no default and stay nullopt.
TEST(Decode, EmptyBodyGivesEmptyPayload) {
    HookEvent event(post("/hook/Stop", ""));
    EXPECT_EQ(event.payload, json::object());
    EXPECT_EQ(event.sessionID(), "unknown");
    EXPECT_EQ(event.tty, std::nullopt);
    EXPECT_EQ(event.agentPID, std::nullopt);
    EXPECT_EQ(event.termProgram, std::nullopt);
    EXPECT_EQ(event.termBundleID, std::nullopt);
}

TEST(Decode, ReadsRelayHeadersAndKeepsWholePayload) {
    // Header names as parsed: lower case. The lookup itself ignores case.
    HookEvent event(
        post("/hook/PermissionRequest",
             R"({"session_id":"s1","tool_name":"Bash","tool_input":{"command":"ls"},"extra":[1,{"a":null}]})",
             {{"x-quillmet-tty", "/dev/ttys004"},
              {"x-quillmet-pid", "4242"},
              {"x-quillmet-term", "iTerm.app"},
              {"x-quillmet-bundle", "com.googlecode.iterm2"},
              {"x-quillmet-agent", "CLAUDE"}}));
    EXPECT_EQ(event.name, "PermissionRequest");
    EXPECT_EQ(event.tty, "/dev/ttys004");
    EXPECT_EQ(event.agentPID, 4242);
    EXPECT_EQ(event.termProgram, "iTerm.app");
    EXPECT_EQ(event.termBundleID, "com.googlecode.iterm2");
    // The agent is the one header value here that changes case; "iTerm.app" above keeps its
    // capital.
    EXPECT_EQ(event.agent, "claude");
    // Keys without an accessor survive too, nested null included, so the payload can be used as
    // the complete original.
    EXPECT_EQ(event.payload["extra"], json::parse(R"([1,{"a":null}])"));
    EXPECT_EQ(event.toolSummary(), "ls");
}

// HTTPRequest::header gives "" for a header sent without a value, so the event has to turn that
// into nullopt itself. Otherwise a caller would take an empty terminal path for a real one.
TEST(Decode, EmptyHeaderValuesCountAsAbsent) {
    HookEvent event(post("/hook/Stop", "{}",
                         {{"x-quillmet-tty", ""},
                          {"x-quillmet-pid", ""},
                          {"x-quillmet-term", ""},
                          {"x-quillmet-bundle", ""}}));
    EXPECT_EQ(event.tty, std::nullopt);
    EXPECT_EQ(event.agentPID, std::nullopt);
    EXPECT_EQ(event.termProgram, std::nullopt);
    EXPECT_EQ(event.termBundleID, std::nullopt);
}

struct PIDCase {
    const char* header;
    // nullopt stands for a header that is present but unusable; the event is still built.
    std::optional<int32_t> pid;
};
// Printed as a std::string to get quoted text, which shows inner spaces and leaves out the
// pointer's address.
void PrintTo(const PIDCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.header));
}

class PID : public ::testing::TestWithParam<PIDCase> {};

TEST_P(PID, IsASigned32BitDecimal) {
    HookEvent event(post("/hook/Stop", R"({"session_id":"s"})", {{"x-quillmet-pid", GetParam().header}}));
    EXPECT_EQ(event.agentPID, GetParam().pid) << GetParam().header;
    EXPECT_EQ(event.sessionID(), "s"); // a bad pid changes nothing else
}

// One optional sign, then digits to the end: "12a" is refused, not read as 12. The range is that
// of int32_t, and a value outside is dropped, not wrapped or clamped: 2147483647 is kept,
// 2147483648 gives nullopt. Zero and negative numbers pass, so whoever uses the pid has to decide
// what they mean.
INSTANTIATE_TEST_SUITE_P(
    Headers, PID,
    ::testing::Values(PIDCase{"123", 123}, PIDCase{"+7", 7}, PIDCase{"-5", -5}, PIDCase{"0", 0},
                      PIDCase{"2147483647", 2147483647}, PIDCase{"-2147483648", INT32_MIN},
                      PIDCase{"2147483648", std::nullopt}, PIDCase{"-2147483649", std::nullopt},
                      PIDCase{"99999999999999999999", std::nullopt}, PIDCase{"abc", std::nullopt},
                      PIDCase{"12 3", std::nullopt}, PIDCase{"12a", std::nullopt},
                      PIDCase{"0x10", std::nullopt}, PIDCase{"+", std::nullopt}, PIDCase{"-", std::nullopt},
                      PIDCase{"+-5", std::nullopt}, PIDCase{"++5", std::nullopt},
                      PIDCase{"1.5", std::nullopt}));

struct BadBodyCase {
    const char* name;
    // A std::string rather than a C string, since one row ends in a NUL byte that must be part of
    // the body.
    std::string body;
};
void PrintTo(const BadBodyCase& c, std::ostream* os) {
    *os << c.name;
}

class BadBody : public ::testing::TestWithParam<BadBodyCase> {};

TEST_P(BadBody, ThrowsAReadableError) {
    // Written out instead of using EXPECT_THROW because the message is examined as well. An
    // exception of another type is not caught here and GoogleTest reports it as a failure, so the
    // JSON library's own errors must be turned into Error.
    try {
        HookEvent event(post("/hook/Stop", GetParam().body));
        // With the default handler, dump would throw on invalid UTF-8 and hide the failure it
        // should describe; replace puts a substitute character in its place.
        FAIL() << "decoded " << event.payload.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const Error& error) {
        std::string text = error.what();
        EXPECT_FALSE(text.empty());
        // The message is ours, never a quote of the input.
        EXPECT_TRUE(Text::isValidUTF8(text));
        EXPECT_LT(text.size(), 100u);
    }
}

// Valid JSON is not enough: the top level must be an object, so arrays, numbers, strings and null
// are refused. Nothing but whitespace may follow it, and text that is not UTF-8 is refused in keys
// as well as in values. The deep rows must end in the same Error as the small ones, even with
// 1048576 opening braces and no closing one.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BadBody,
    ::testing::Values(BadBodyCase{"NotJSON", "hello"}, BadBodyCase{"Truncated", R"({"a":)"},
                      BadBodyCase{"TrailingGarbage", "{} {}"}, BadBodyCase{"TopLevelArray", "[1,2]"},
                      BadBodyCase{"TopLevelNumber", "3"}, BadBodyCase{"TopLevelString", R"("x")"},
                      BadBodyCase{"TopLevelNull", "null"}, BadBodyCase{"OnlySpaces", "   "},
                      BadBodyCase{"InvalidUTF8InString", "{\"a\":\"\xff\xfe\"}"},
                      BadBodyCase{"InvalidUTF8InKey", "{\"\xc3\":1}"},
                      BadBodyCase{"UnpairedSurrogate", R"({"a":"\ud800"})"},
                      BadBodyCase{"NulByte", "{\"a\":1}\0"s}, BadBodyCase{"SingleQuotes", "{'a':1}"},
                      BadBodyCase{"DeepArrays", std::string(100000, '[') + std::string(100000, ']')},
                      BadBodyCase{"DeepObjects",
                                  [] {
                                      std::string body;
                                      // 600 objects around a 1, each one closed. The text is
                                      // well-formed, so its depth is the sole reason to refuse it.
                                      for (int i = 0; i < 600; ++i)
                                          body += R"({"a":)";
                                      body += "1";
                                      return body + std::string(600, '}');
                                  }()},
                      BadBodyCase{"DeepUnclosed", std::string(1 << 20, '{')}),
    [](const auto& info) { return info.param.name; });

// Counts the innermost {} as one level, so nested(1) is {} and nested(3) is {"a":{"a":{}}}. The
// depth must be at least 1: with 0, depth - 1 would become a huge count when cast to size_t.
std::string nested(int depth) {
    std::string body;
    for (int i = 0; i < depth - 1; ++i)
        body += R"({"a":)";
    body += "{}";
    return body + std::string(static_cast<size_t>(depth - 1), '}');
}

// The two calls differ by a single level, which pins the limit as inclusive: maxDepth is accepted,
// maxDepth + 1 throws.
TEST(Depth, AcceptsUpToTheLimit) {
    EXPECT_NO_THROW(HookEvent(post("/hook/Stop", nested(HookEvent::maxDepth))));
    EXPECT_THROW(HookEvent(post("/hook/Stop", nested(HookEvent::maxDepth + 1))), Error);
    // Brackets inside strings are text, not nesting.
    std::string inString = R"({"a":")" + std::string(5000, '[') + R"(\"{{{{"})";
    // 5000 brackets, one quote and four braces make 5005. The escaped quote is one character once
    // decoded and does not end the string, so the braces after it are text as well.
    EXPECT_EQ(HookEvent(post("/hook/Stop", inString)).payload["a"].get<std::string>().size(), 5005u);
}

// A shell command is given back in full, however long. The cut at 200 characters belongs to
// summaries made from JSON, so 3 MiB must come out at the same size.
TEST(Depth, LargeFlatPayloadIsRead) {
    std::string command(3 * 1024 * 1024, 'x');
    HookEvent event(
        post("/hook/PreToolUse", json{{"tool_name", "Bash"}, {"tool_input", {{"command", command}}}}.dump()));
    EXPECT_EQ(event.toolSummary().size(), command.size());
}

TEST(Decode, ErrorTextFollowsTheLanguage) {
    quillmet::L10n::setEnglishForTesting(false);
    try {
        HookEvent event(post("/hook/Stop", "[]"));
        // Not FAIL, which would return from the test at once and leave French on for the tests
        // that run after it.
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Le corps de la requête n'est pas un objet JSON.");
    }
    quillmet::L10n::setEnglishForTesting(true);
}

// --- Accessors --------------------------------------------------------------

TEST(Accessors, ReadTheirKeys) {
    // This constructor takes the name and payload as they are, with no request, path or headers
    // involved.
    HookEvent event("Notification", json::parse(R"({
        "session_id": "abc", "cwd": "/p", "tool_name": "Edit", "tool_input": {"file_path": "/p/a.txt"},
        "prompt": "fix it", "notification_type": "idle_prompt", "message": "waiting",
        "permission_mode": "plan", "session_title": "Title", "last_assistant_message": "done",
        "reason": "exit"})"));
    EXPECT_EQ(event.sessionID(), "abc");
    EXPECT_EQ(event.cwd(), "/p");
    EXPECT_EQ(event.toolName(), "Edit");
    EXPECT_EQ(event.toolInput(), json({{"file_path", "/p/a.txt"}}));
    EXPECT_EQ(event.prompt(), "fix it");
    EXPECT_EQ(event.notificationType(), "idle_prompt");
    EXPECT_EQ(event.message(), "waiting");
    EXPECT_EQ(event.permissionMode(), "plan");
    EXPECT_EQ(event.sessionTitle(), "Title");
    EXPECT_EQ(event.lastAssistantMessage(), "done");
    EXPECT_EQ(event.reason(), "exit");
    // The event passes its own cwd on: "/p/a.txt" seen from "/p" is "a.txt".
    EXPECT_EQ(event.toolSummary(), "a.txt");
}

TEST(Accessors, OtherTypesGiveDefaultsWithoutConverting) {
    HookEvent event("Stop", json::parse(R"({
        "session_id": 12, "cwd": true, "tool_name": null, "tool_input": "ls", "prompt": 3.5,
        "notification_type": ["a"], "message": {"text": "x"}, "permission_mode": false,
        "session_title": 0, "last_assistant_message": null, "reason": 1})"));
    // The number 12 does not become "12"; a value of the wrong type is treated like a missing key.
    EXPECT_EQ(event.sessionID(), "unknown");
    EXPECT_EQ(event.cwd(), std::nullopt);
    EXPECT_EQ(event.toolName(), std::nullopt);
    // The input falls back to an empty object rather than nullopt, so callers can look up keys in
    // it without a check.
    EXPECT_EQ(event.toolInput(), json::object());
    EXPECT_EQ(event.prompt(), std::nullopt);
    EXPECT_EQ(event.notificationType(), std::nullopt);
    EXPECT_EQ(event.message(), std::nullopt);
    EXPECT_EQ(event.permissionMode(), std::nullopt);
    EXPECT_EQ(event.sessionTitle(), std::nullopt);
    EXPECT_EQ(event.lastAssistantMessage(), std::nullopt);
    EXPECT_EQ(event.reason(), std::nullopt);
    EXPECT_EQ(event.toolSummary(), "{}"); // tool "?", general rule on the empty input
}

TEST(Accessors, FieldwiseEventNeverHoldsANonObject) {
    // Both an array and null are replaced by {}, without an error. This differs from decoding a
    // request, where a body of "[1,2]" or "null" throws.
    EXPECT_EQ(HookEvent("Stop", json::array({1})).payload, json::object());
    EXPECT_EQ(HookEvent("Stop", nullptr).sessionID(), "unknown");
    HookEvent defaulted;
    EXPECT_EQ(defaulted.name, "unknown");
    EXPECT_EQ(defaulted.agent, "claude");
    EXPECT_EQ(defaulted.payload, json::object());
    // A default event equals one built with the fallback name and an empty payload, so the two
    // ways of building agree on the fields left out.
    EXPECT_EQ(defaulted, HookEvent("unknown", json::object()));
}

// --- Tool summaries ---------------------------------------------------------

struct SummaryCase {
    const char* name;
    // Matched with its case: "Bash" gives the command, "bash" falls to the general JSON rule.
    // Names starting with "mcp__" are split at each underscore, empty parts are dropped, and what
    // follows the second part is joined again: "mcp____srv___do__it" has the parts mcp, srv, do,
    // it and gives "do_it".
    std::string tool;
    // In the rows a braced list of pairs that start with a string becomes a JSON object; an array
    // needs json::array.
    json input;
    // A path is shortened when it lies below this folder, compared up to a slash: from "/w/p",
    // "/w/p/src/a.txt" gives "src/a.txt" while "/w/p2/a" stays whole. A path equal to the folder
    // stays whole too, since nothing would be left. Both nullopt and "" keep the absolute path.
    std::optional<std::string> cwd;
    std::string expected;
};
void PrintTo(const SummaryCase& c, std::ostream* os) {
    *os << c.name;
}

class Describe : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(Describe, Words) {
    const auto& c = GetParam();
    EXPECT_EQ(ToolSummary::describe(c.tool, c.input, c.cwd), c.expected);
}

// One header of each kind, in an order that is not alphabetical. From "/w" the first two paths
// lose their prefix and the third, outside the folder, stays absolute, giving "src/main.c,
// docs/new.md, /elsewhere/x".
const std::string patch =
    "*** Begin Patch\n*** Update File: /w/src/main.c\n@@\n-old\n+new\n"
    "*** Add File: /w/docs/new.md\n+hi\n\n*** Delete File: /elsewhere/x\n*** End Patch\n";

// When the key a tool needs is missing or not a string, most tools fall back to their input as
// compact JSON with sorted keys and plain slashes; Bash gives its own name instead. file_path
// comes before notebook_path, and a patch in command before one in input, but a numeric file_path
// is passed over. A patch line counts when its marker stands at the very start: one leading space
// is enough to send the whole input to the JSON rule.
INSTANTIATE_TEST_SUITE_P(
    Tools, Describe,
    ::testing::Values(
        SummaryCase{"BashCommand", "Bash", {{"command", "ls -la"}}, std::nullopt, "ls -la"},
        SummaryCase{"BashKeepsLineBreaksAndLength",
                    "Bash",
                    {{"command", "a\nb\n" + std::string(300, 'c')}},
                    std::nullopt,
                    "a\nb\n" + std::string(300, 'c')},
        SummaryCase{"BashWithoutCommand", "Bash", {{"cmd", "ls"}}, std::nullopt, "Bash"},
        SummaryCase{"BashNumericCommand", "Bash", {{"command", 3}}, std::nullopt, "Bash"},
        SummaryCase{
            "ToolNameIsCaseSensitive", "bash", {{"command", "ls"}}, std::nullopt, R"({"command":"ls"})"},
        SummaryCase{"EditRelative", "Edit", {{"file_path", "/w/p/src/a.txt"}}, "/w/p", "src/a.txt"},
        SummaryCase{"EditOtherFolder", "Edit", {{"file_path", "/w/p/src/a.txt"}}, "/w/q", "/w/p/src/a.txt"},
        SummaryCase{"EditPathIsCwd", "Edit", {{"file_path", "/w/p"}}, "/w/p", "/w/p"},
        SummaryCase{"EditSiblingWithCommonPrefix", "Edit", {{"file_path", "/w/p2/a"}}, "/w/p", "/w/p2/a"},
        SummaryCase{"EditNoCwd", "Write", {{"file_path", "/w/p/a"}}, std::nullopt, "/w/p/a"},
        SummaryCase{"EmptyCwdKeepsAbsolutePath", "Read", {{"file_path", "/etc/hosts"}}, "", "/etc/hosts"},
        SummaryCase{"NotebookPath", "NotebookEdit", {{"notebook_path", "/w/n.ipynb"}}, "/w", "n.ipynb"},
        SummaryCase{"FilePathBeforeNotebookPath",
                    "MultiEdit",
                    {{"file_path", "/w/a"}, {"notebook_path", "/w/b"}},
                    "/w",
                    "a"},
        SummaryCase{"NumericFilePathFallsToNotebook",
                    "Read",
                    {{"file_path", 1}, {"notebook_path", "/w/b"}},
                    "/w",
                    "b"},
        SummaryCase{
            "EditWithoutPath", "Edit", {{"old_string", "a/b"}}, std::nullopt, R"({"old_string":"a/b"})"},
        SummaryCase{"PatchPathsInOrder",
                    "apply_patch",
                    {{"command", patch}},
                    "/w",
                    "src/main.c, docs/new.md, /elsewhere/x"},
        SummaryCase{"PatchFromInput", "apply_patch", {{"input", "*** Add File: b\n"}}, std::nullopt, "b"},
        SummaryCase{"PatchCommandBeforeInput",
                    "apply_patch",
                    {{"command", "*** Add File: a"}, {"input", "*** Add File: b"}},
                    std::nullopt,
                    "a"},
        SummaryCase{"PatchPrefixMustStartLine",
                    "apply_patch",
                    {{"command", " *** Add File: a\n"}},
                    std::nullopt,
                    R"({"command":" *** Add File: a\n"})"},
        SummaryCase{"PatchWithoutFiles",
                    "apply_patch",
                    {{"command", "nothing"}},
                    std::nullopt,
                    R"({"command":"nothing"})"},
        SummaryCase{"PatchMissing", "apply_patch", json::object(), std::nullopt, "{}"},
        SummaryCase{"WebFetch",
                    "WebFetch",
                    {{"url", "https://example.com/a"}},
                    std::nullopt,
                    "https://example.com/a"},
        SummaryCase{"WebFetchWithoutURL", "WebFetch", {{"prompt", "x"}}, std::nullopt, R"({"prompt":"x"})"},
        SummaryCase{"WebSearch", "WebSearch", {{"query", "c++ json"}}, std::nullopt, "« c++ json »"},
        SummaryCase{"WebSearchWithoutQuery", "WebSearch", json::object(), std::nullopt, "{}"},
        SummaryCase{"Glob", "Glob", {{"pattern", "**/*.h"}}, std::nullopt, "**/*.h"},
        SummaryCase{"Grep", "Grep", {{"pattern", "TODO"}, {"path", "/w"}}, "/w", "TODO"},
        SummaryCase{"OtherToolSortedCompactUnescapedSlash",
                    "Task",
                    {{"b", "x/y"}, {"a", {1, 2}}},
                    std::nullopt,
                    R"({"a":[1,2],"b":"x/y"})"},
        SummaryCase{"OtherToolEmptyInput", "TodoWrite", json::object(), std::nullopt, "{}"},
        SummaryCase{"NonObjectInputCountsAsEmpty", "Task", json::array({1}), std::nullopt, "{}"},
        SummaryCase{
            "McpToolName", "mcp__github__create_issue", {{"title", "x"}}, std::nullopt, "create_issue"},
        SummaryCase{"McpShortNameUsesJSON", "mcp__x", {{"a", 1}}, std::nullopt, R"({"a":1})"},
        SummaryCase{"McpBareUsesJSON", "mcp__", json::object(), std::nullopt, "{}"},
        SummaryCase{"McpEmptyPartsDropped", "mcp____srv___do__it", json::object(), std::nullopt, "do_it"},
        SummaryCase{"McpNotForBuiltins", "Bash", json::object(), std::nullopt, "Bash"}),
    [](const auto& info) { return info.param.name; });

TEST(Describe, LongJSONIsCutAtTwoHundredCharacters) {
    // {"k":"…"} with the value padded so the JSON is exactly 200 characters.
    const std::string exact = std::string(200 - 8, 'x');
    // {"k":" and "} take 8 characters, so 192 in the value make exactly 200, and nothing is cut.
    EXPECT_EQ(ToolSummary::describe("Task", {{"k", exact}}, std::nullopt), R"({"k":")" + exact + R"("})");

    // One more makes 201. The first 200 are kept, which drops the closing brace, and the ellipsis
    // is added on top of them; the result is display text and no longer valid JSON.
    const std::string longer = exact + "y";
    EXPECT_EQ(ToolSummary::describe("Task", {{"k", longer}}, std::nullopt), R"({"k":")" + exact + "y\"…");
}

TEST(Describe, CutCountsUserPerceivedCharacters) {
    // "é" written as e and a combining accent: one character, three bytes.
    std::string accented;
    for (int i = 0; i < 300; ++i)
        accented += "e\xCC\x81";
    std::string expected = R"({"k":")";
    // The cut leaves 200 characters, of which {"k":" takes 6, so 194 accented letters remain, 582
    // bytes. Counting bytes or code points would stop earlier and could part an e from its accent.
    for (int i = 0; i < 194; ++i)
        expected += "e\xCC\x81";
    EXPECT_EQ(ToolSummary::describe("Task", {{"k", accented}}, std::nullopt), expected + "…");
}

// The JSON library throws when asked to write invalid UTF-8, and a summary must still come out, so
// the tool's name stands in. "mcp__x" has no tool part, takes the JSON rule, and so ends the same
// way.
TEST(Describe, InputThatCannotBeWrittenGivesToolName) {
    EXPECT_EQ(ToolSummary::describe("Task", {{"k", "\xff\xfe"}}, std::nullopt), "Task");
    EXPECT_EQ(ToolSummary::describe("mcp__x", {{"k", "\xc3"}}, std::nullopt), "mcp__x");
}

struct LabelCase {
    std::string tool;
    std::string label;
};
void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.tool;
}

class Label : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Label, IsShort) {
    EXPECT_EQ(ToolSummary::label(GetParam().tool), GetParam().label);
}

// The label names the second underscore-separated part, so "mcp__my_server__run" gives "my", not
// "my_server". With no such part, "mcp__" gives plain "MCP". The prefix needs lower case and two
// underscores: "mcp_x" and "MCP__x" come back unchanged, as does an empty name.
INSTANTIATE_TEST_SUITE_P(Tools, Label,
                         ::testing::Values(LabelCase{"mcp__github__create_issue", "MCP · github"},
                                           LabelCase{"mcp__x", "MCP · x"}, LabelCase{"mcp__", "MCP"},
                                           LabelCase{"mcp__my_server__run", "MCP · my"},
                                           LabelCase{"mcp_x", "mcp_x"}, LabelCase{"Bash", "Bash"},
                                           LabelCase{"", ""}, LabelCase{"MCP__x", "MCP__x"}));

// --- Permission decisions ---------------------------------------------------

TEST(PermissionDecision, AllowIsExactBytes) {
    // Compared as text, so key order counts: "decision" sorts before "hookEventName". An allow
    // carries no message key.
    EXPECT_EQ(
        PermissionDecision::allow().hookOutput(),
        R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})");
}

TEST(PermissionDecision, PassToTerminalHasNoOutput) {
    // No output is nullopt, not an empty string or an empty object, so the caller can tell that
    // there is nothing to send.
    EXPECT_EQ(PermissionDecision::passToTerminal().hookOutput(), std::nullopt);
}

TEST(PermissionDecision, DenyEscapesQuotesAndSlashes) {
    const std::string message = R"(Blocked "rm -rf /" from C:\tmp/x)";
    auto output = PermissionDecision::deny(message).hookOutput();
    // Stops here if there is no output, because dereferencing an empty optional below would be
    // undefined.
    ASSERT_TRUE(output);
    // Slashes are written as \/ in a denial, unlike in tool summaries; JSON allows both. A quote
    // becomes \" and a backslash \\, so the message cannot end its own string early.
    EXPECT_EQ(*output,
              R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"Blocked \"rm -rf \/\" )"
              R"(from C:\\tmp\/x"},"hookEventName":"PermissionRequest"}})");
    // Parsing the output back gives the original message, so the escaping loses nothing.
    EXPECT_EQ(json::parse(*output)["hookSpecificOutput"]["decision"]["message"], message);
}

TEST(PermissionDecision, DenyWithControlAndNonASCIIStaysValid) {
    // A line break, a tab and a control byte have to be escaped in JSON, while the accents and the
    // emoji may stay as they are. The test checks the round trip and leaves the choice of escapes
    // open.
    const std::string message = "Refusé\n\t\x01 « ok » 🚫";
    auto output = PermissionDecision::deny(message).hookOutput();
    ASSERT_TRUE(output);
    EXPECT_EQ(json::parse(*output)["hookSpecificOutput"]["decision"]["message"], message);
}

// A message that cannot be written as it stands must not cost the decision itself. The bad byte
// becomes U+FFFD, EF BF BD in UTF-8, and the rest of the text is kept.
TEST(PermissionDecision, DenyWithInvalidUTF8IsStillADenial) {
    auto output = PermissionDecision::deny("bad \xff byte / here").hookOutput();
    ASSERT_TRUE(output);
    json parsed = json::parse(*output);
    EXPECT_EQ(parsed["hookSpecificOutput"]["decision"]["behavior"], "deny");
    EXPECT_EQ(parsed["hookSpecificOutput"]["decision"]["message"], "bad \xEF\xBF\xBD byte / here");
}

TEST(PermissionDecision, EqualityByCaseAndMessage) {
    EXPECT_EQ(PermissionDecision::allow(), PermissionDecision::allow());
    EXPECT_EQ(PermissionDecision::deny("a"), PermissionDecision::deny("a"));
    EXPECT_NE(PermissionDecision::deny("a"), PermissionDecision::deny("b"));
    // A denial with an empty message is still not an allow: the kind takes part in the comparison,
    // not just the text.
    EXPECT_NE(PermissionDecision::deny(""), PermissionDecision::allow());
    EXPECT_NE(PermissionDecision::allow(), PermissionDecision::passToTerminal());
    EXPECT_EQ(PermissionDecision::deny("m").kind(), PermissionDecision::Kind::deny);
    EXPECT_EQ(PermissionDecision::deny("m").message(), "m");
}

} // namespace
