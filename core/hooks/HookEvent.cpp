/*
 * Turns a relay request into a HookEvent, words the agent's tool calls for people and renders the
 * answer to a permission request as JSON. The constructor taking an HTTPRequest checks the raw
 * body, parses it and fills the fields from payload and headers, throwing Error when the body is
 * refused. The accessors read the payload on demand through textAt, so a key of the wrong type
 * looks like a missing one. toolSummary passes name, input and folder to ToolSummary::describe,
 * which ends in generalSummary when no known key helps. PermissionDecision is independent of the
 * event and carries only a kind and a message.
 */
#include "HookEvent.h"

#include "Error.h"
#include "L10n.h"
#include "Text.h"

#include <charconv>
#include <vector>

namespace quillmet {
namespace {

using nlohmann::json;

} // namespace

// A single pass with a counter and no recursion, so the check itself uses no extra stack on deep
// text. With a limit of 2, "[[1]]" reaches depth 2 and passes, while "[[[" returns true at its
// third bracket.
bool HookEvent::nestedDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The byte after a backslash is skipped whatever it is: in "a\"[" the inner quote does
            // not end the string, so the bracket stays uncounted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            // Stray closers stop at zero. Going negative would let "]]][[[" end at depth 0 and
            // hide three open levels.
            if (depth > 0) --depth;
        }
    }
    return false;
}

namespace {

// An empty header counts as absent, so the optional fields filled from it hold either nothing or a
// non-empty text.
std::optional<std::string> presentHeader(const HTTPRequest& request, std::string_view name) {
    auto value = request.header(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// A signed 32-bit decimal, with an optional sign and nothing else.
std::optional<int32_t> readPID(std::string_view text) {
    // from_chars reads a minus sign but rejects a plus, so the plus is taken off by hand.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt; // "+-5"
    }
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Reading must also end at the last character: "12a" yields 12 but stops early and is refused.
    // "2147483648" is refused through the error code, being one above the 32-bit maximum.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> textAt(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// An empty working folder would turn every absolute path into a relative-looking one.
std::string relative(const std::string& path, const std::optional<std::string>& cwd) {
    if (!cwd || cwd->empty()) return path;
    // The added slash makes the match stop at a folder boundary: with "/w/app", "/w/app/a.c"
    // becomes "a.c" but "/w/apple/a.c" stays whole.
    std::string base = *cwd + "/";
    if (Text::startsWith(path, base)) return path.substr(base.size());
    return path;
}

std::string joined(const std::vector<std::string_view>& parts, size_t from, std::string_view separator) {
    std::string out;
    for (size_t i = from; i < parts.size(); ++i) {
        if (i > from) out += separator;
        out += parts[i];
    }
    return out;
}

std::string generalSummary(std::string_view tool, const json& input) {
    if (Text::startsWith(tool, "mcp__")) {
        // The first two parts are the "mcp" prefix and the server, so "mcp__files__read_text" is
        // summed up as "read_text". With nothing after the server, the input's JSON is used
        // instead.
        auto parts = Text::nonEmptyParts(tool, '_');
        if (parts.size() > 2) return joined(parts, 2, "_");
    }
    try {
        // Strict: text that is not UTF-8 cannot be written, and then the name stands in.
        return Text::clipped(input.dump(), 200, "…");
    } catch (const json::exception&) {
        return std::string(tool);
    }
}

// Lists the files in patch order, separated by commas. A patch without any of these header lines
// gives nothing, which sends describe on to its general form.
std::optional<std::string> patchPaths(const std::string& patch, const std::optional<std::string>& cwd) {
    static constexpr std::string_view prefixes[] = {
        "*** Update File: ", "*** Add File: ", "*** Delete File: "};
    std::string out;
    for (std::string_view line : Text::nonEmptyParts(patch, '\n')) {
        for (std::string_view prefix : prefixes) {
            if (!Text::startsWith(line, prefix)) continue;
            if (!out.empty()) out += ", ";
            out += relative(std::string(line.substr(prefix.size())), cwd);
            break;
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Writes "/" as "\/". In compact JSON a slash can only stand inside a string, and
// no escape sequence or UTF-8 sequence contains that byte, so every one is escaped.
std::string slashesEscaped(const std::string& compact) {
    std::string out;
    out.reserve(compact.size());
    for (char c : compact) {
        if (c == '/')
            out += "\\/";
        else
            out += c;
    }
    return out;
}

} // namespace

// Inside the initializers a bare name means the parameter, not the field, so is_object() tests the
// argument before it is moved.
HookEvent::HookEvent(std::string name, nlohmann::json payload, std::optional<std::string> tty,
                     std::optional<int32_t> agentPID, std::optional<std::string> termProgram,
                     std::optional<std::string> termBundleID, std::string agent)
    : name(std::move(name)), payload(payload.is_object() ? std::move(payload) : json::object()),
      tty(std::move(tty)), agentPID(agentPID), termProgram(std::move(termProgram)),
      termBundleID(std::move(termBundleID)), agent(std::move(agent)) {}

// Checks go from raw text to parsed value: depth, NUL bytes, syntax, type of the root. The depth
// check has to precede the parse to be of use, and a throw at any stage leaves no half-filled
// event behind.
HookEvent::HookEvent(const HTTPRequest& request) {
    // A request without a body still makes an event, with an empty payload and a name taken from
    // the path.
    std::string_view body = request.body.empty() ? std::string_view("{}") : std::string_view(request.body);
    if (nestedDeeperThan(body, maxDepth))
        throw Error(tr("Le corps de la requête est imbriqué trop profondément.",
                       "The request body is nested too deeply."));
    // The parser takes a NUL byte for the end of the text and would ignore what
    // follows; JSON never holds one.
    if (body.find('\0') != std::string_view::npos)
        throw Error(
            tr("Le corps de la requête n'est pas du JSON valide.", "The request body is not valid JSON."));
    json parsed;
    try {
        parsed = json::parse(body);
    } catch (const json::exception&) {
        // The parser's own text quotes the input, which may not even be UTF-8.
        throw Error(
            tr("Le corps de la requête n'est pas du JSON valide.", "The request body is not valid JSON."));
    }
    if (!parsed.is_object())
        throw Error(
            tr("Le corps de la requête n'est pas un objet JSON.", "The request body is not a JSON object."));
    payload = std::move(parsed);

    // The payload's own name wins over the path. Without one, "/hook/Stop" gives "Stop" and "/"
    // gives "unknown".
    if (auto named = textAt(payload, "hook_event_name")) {
        name = *named;
    } else {
        auto parts = Text::nonEmptyParts(request.path, '/');
        name = parts.empty() ? "unknown" : std::string(parts.back());
    }

    tty = presentHeader(request, "x-quillmet-tty");
    // A PID that does not parse leaves agentPID empty; the event is still accepted.
    if (auto pid = presentHeader(request, "x-quillmet-pid")) agentPID = readPID(*pid);
    termProgram = presentHeader(request, "x-quillmet-term");
    termBundleID = presentHeader(request, "x-quillmet-bundle");
    auto agentHeader = presentHeader(request, "x-quillmet-agent");
    agent = agentHeader ? Text::asciiLowered(*agentHeader) : "claude";
}

std::optional<std::string> HookEvent::text(const char* key) const {
    return textAt(payload, key);
}

std::string HookEvent::sessionID() const {
    return text("session_id").value_or("unknown");
}
std::optional<std::string> HookEvent::cwd() const {
    return text("cwd");
}
std::optional<std::string> HookEvent::toolName() const {
    return text("tool_name");
}
std::optional<std::string> HookEvent::prompt() const {
    return text("prompt");
}
std::optional<std::string> HookEvent::notificationType() const {
    return text("notification_type");
}
std::optional<std::string> HookEvent::message() const {
    return text("message");
}
std::optional<std::string> HookEvent::permissionMode() const {
    return text("permission_mode");
}
std::optional<std::string> HookEvent::sessionTitle() const {
    return text("session_title");
}
std::optional<std::string> HookEvent::lastAssistantMessage() const {
    return text("last_assistant_message");
}
std::optional<std::string> HookEvent::reason() const {
    return text("reason");
}

nlohmann::json HookEvent::toolInput() const {
    // payload is a public field and may have been replaced since construction, so its type is
    // tested again.
    if (payload.is_object()) {
        auto found = payload.find("tool_input");
        if (found != payload.end() && found->is_object()) return *found;
    }
    return json::object();
}

// The "?" matches no tool in describe, so a call with neither name nor input is summed up as "{}".
std::string HookEvent::toolSummary() const {
    return ToolSummary::describe(toolName().value_or("?"), toolInput(), cwd());
}

// A branch whose keys are missing or not text falls out of the chain to generalSummary. Bash is
// the exception: it returns its own name.
std::string ToolSummary::describe(std::string_view tool, const nlohmann::json& input,
                                  const std::optional<std::string>& cwd) {
    // Gives the reference below something lasting to bind to, so a valid input is used without a
    // copy.
    static const json empty = json::object();
    const json& in = input.is_object() ? input : empty;

    if (tool == "Bash") return textAt(in, "command").value_or("Bash");
    if (tool == "Edit" || tool == "MultiEdit" || tool == "Write" || tool == "Read" ||
        tool == "NotebookEdit") {
        auto path = textAt(in, "file_path");
        if (!path) path = textAt(in, "notebook_path");
        if (path) return relative(*path, cwd);
    } else if (tool == "apply_patch") {
        auto patch = textAt(in, "command");
        if (!patch) patch = textAt(in, "input");
        // A missing patch becomes an empty one, which holds no paths and so reaches
        // generalSummary.
        if (auto paths = patchPaths(patch.value_or(""), cwd)) return *paths;
    } else if (tool == "WebFetch") {
        if (auto url = textAt(in, "url")) return *url;
    } else if (tool == "WebSearch") {
        if (auto query = textAt(in, "query")) return "« " + *query + " »";
    } else if (tool == "Glob" || tool == "Grep") {
        if (auto pattern = textAt(in, "pattern")) return *pattern;
    }
    return generalSummary(tool, in);
}

std::string ToolSummary::label(std::string_view tool) {
    if (!Text::startsWith(tool, "mcp__")) return std::string(tool);
    // "mcp__files__read" gives "MCP · files", while a bare "mcp__" has no server part and gives
    // "MCP".
    auto parts = Text::nonEmptyParts(tool, '_');
    if (parts.size() < 2) return "MCP";
    return "MCP · " + std::string(parts[1]);
}

std::optional<std::string> PermissionDecision::hookOutput() const {
    if (kind_ == Kind::passToTerminal) return std::nullopt;
    // A braced list of pairs that start with a string becomes a JSON object, hence the double
    // braces. An allow ends up as
    // {"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}}.
    json decision = {{"behavior", kind_ == Kind::allow ? "allow" : "deny"}};
    if (kind_ == Kind::deny) decision["message"] = message_;
    json output = {{"hookSpecificOutput", {{"decision", decision}, {"hookEventName", "PermissionRequest"}}}};
    try {
        // A message that is not UTF-8 is repaired rather than dropped: a block must
        // stay a block, not turn into an empty answer.
        return slashesEscaped(output.dump(-1, ' ', false, json::error_handler_t::replace));
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

} // namespace quillmet
