// Decodes arbitrary relay requests into hook events and words their tool calls.
// A bad body must end in quillmet::Error; anything else escaping, a crash, or a
// summary that is not UTF-8 is a fault. Deny answers must always be valid JSON.
#include "Error.h"
#include "HookEvent.h"
#include "Text.h"

#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

using nlohmann::json;
using quillmet::HookEvent;
using quillmet::HTTPRequest;
using quillmet::PermissionDecision;
using quillmet::Text;
using quillmet::ToolSummary;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkDeny(const std::string& message) {
    auto output = PermissionDecision::deny(message).hookOutput();
    check(output.has_value());
    check(output->find('/') == std::string::npos || output->find("\\/") != std::string::npos);
    json parsed = json::parse(*output); // throws, and so fails, if the answer is not JSON
    const json& decision = parsed.at("hookSpecificOutput").at("decision");
    check(decision.at("behavior") == "deny");
    if (Text::isValidUTF8(message)) check(decision.at("message") == message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    HTTPRequest request;
    request.method = "POST";
    request.path = input.ConsumeRandomLengthString(64);
    const char* headerNames[] = {"x-quillmet-pid", "x-quillmet-agent", "x-quillmet-tty", "x-quillmet-term",
                                 "x-quillmet-bundle"};
    for (const char* name : headerNames)
        request.headers[name] = input.ConsumeRandomLengthString(32);
    std::string cwd = input.ConsumeRandomLengthString(32);
    request.body = input.ConsumeRemainingBytesAsString();

    checkDeny(request.headers["x-quillmet-tty"]);

    std::optional<HookEvent> event;
    try {
        event.emplace(request);
    } catch (const quillmet::Error&) {
        return 0;
    }
    check(event->payload.is_object());
    check(!event->agent.empty());
    (void)event->sessionID();
    (void)event->prompt();
    (void)event->message();
    (void)event->reason();

    check(Text::isValidUTF8(event->toolSummary()));
    json toolInput = event->toolInput();
    check(toolInput.is_object());
    // The same input under every wording rule, with the payload's own folder and another.
    const char* tools[] = {"Bash",      "Edit", "NotebookEdit",    "apply_patch", "WebFetch",
                           "WebSearch", "Grep", "mcp__srv__do_it", "mcp__",       "Task"};
    for (const char* tool : tools) {
        check(Text::isValidUTF8(ToolSummary::describe(tool, toolInput, event->cwd())));
        if (Text::isValidUTF8(cwd)) check(Text::isValidUTF8(ToolSummary::describe(tool, toolInput, cwd)));
        // The whole payload as if it were the input: deeper and wider than tool_input.
        (void)ToolSummary::describe(tool, event->payload, cwd);
    }
    (void)ToolSummary::label(event->name);
    if (auto tool = event->toolName()) (void)ToolSummary::label(*tool);
    if (auto message = event->message()) checkDeny(*message);
    return 0;
}
