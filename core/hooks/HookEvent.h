#pragma once

#include "HTTPRequest.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quillmet {

// One decoded hook call of an agent: the event's name, its whole JSON object and
// what the relay learnt about the agent's process and terminal.
struct HookEvent {
    std::string name = "unknown";
    nlohmann::json payload = nlohmann::json::object(); // always an object
    std::optional<std::string> tty;
    std::optional<int32_t> agentPID;
    std::optional<std::string> termProgram;
    std::optional<std::string> termBundleID;
    std::string agent = "claude"; // lower case

    // Bodies nested deeper than this are refused: every later copy or dump of the
    // payload recurses once per level.
    static constexpr int maxDepth = 512;
    // Whether brackets outside strings ever open more than `limit` levels. Only
    // a bound: malformed text is left for the parser to reject.
    static bool nestedDeeperThan(std::string_view text, int limit);

    HookEvent() = default;

    // Field by field, for tests and demo data. A payload that is not an object is
    // replaced by an empty one.
    HookEvent(std::string name, nlohmann::json payload, std::optional<std::string> tty = std::nullopt,
              std::optional<int32_t> agentPID = std::nullopt,
              std::optional<std::string> termProgram = std::nullopt,
              std::optional<std::string> termBundleID = std::nullopt, std::string agent = "claude");

    // Decodes an accepted relay request. Throws Error when the body is not a JSON
    // object (or is nested deeper than maxDepth).
    explicit HookEvent(const HTTPRequest& request);

    // Payload keys. A text accessor gives nil when the key is missing or holds
    // anything but text; nothing is converted.
    std::string sessionID() const; // "unknown" when missing
    std::optional<std::string> cwd() const;
    std::optional<std::string> toolName() const;
    nlohmann::json toolInput() const; // always an object, empty when missing
    std::optional<std::string> prompt() const;
    std::optional<std::string> notificationType() const;
    std::optional<std::string> message() const;
    std::optional<std::string> permissionMode() const;
    std::optional<std::string> sessionTitle() const;
    std::optional<std::string> lastAssistantMessage() const;
    std::optional<std::string> reason() const;

    // ToolSummary::describe of the tool name ("?" when missing), input and cwd.
    std::string toolSummary() const;

    bool operator==(const HookEvent&) const = default;

private:
    std::optional<std::string> text(const char* key) const;
};

// Words a tool call for people: a one-line description and a short label.
class ToolSummary {
public:
    ToolSummary() = delete;

    // The summary of a call of `tool` with `input` (an object; anything else counts
    // as empty) in the working folder `cwd`. Only the fallback JSON form is cut, to
    // 200 characters and "…"; commands keep their line breaks.
    static std::string describe(std::string_view tool, const nlohmann::json& input,
                                const std::optional<std::string>& cwd);

    // "MCP · <server>" for an MCP tool, else the name unchanged.
    static std::string label(std::string_view tool);
};

// The answer to a permission request.
class PermissionDecision {
public:
    enum class Kind { allow, deny, passToTerminal };

    static PermissionDecision allow() { return PermissionDecision(Kind::allow, {}); }
    static PermissionDecision deny(std::string message) {
        return PermissionDecision(Kind::deny, std::move(message));
    }
    static PermissionDecision passToTerminal() { return PermissionDecision(Kind::passToTerminal, {}); }

    Kind kind() const { return kind_; }
    // The message shown to the agent; empty unless kind() is deny.
    const std::string& message() const { return message_; }

    // The JSON the agent reads (compact, sorted keys, "/" written "\/"); nil for
    // passToTerminal, which is answered with an empty body.
    std::optional<std::string> hookOutput() const;

    bool operator==(const PermissionDecision&) const = default;

private:
    PermissionDecision(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

} // namespace quillmet
