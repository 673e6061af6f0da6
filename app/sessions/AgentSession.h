#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmet {

// What an agent session is doing now.
enum class AgentState { working, waitingPermission, waitingInput, idle, done };

// "Travaille" / "Working", … in the process language.
std::string agentStateLabel(AgentState state);
// The case name ("working", "waitingPermission", …).
std::string_view agentStateName(AgentState state);
// The order of the session lists: lower first (waitingPermission 0 … idle 4).
int agentStateRank(AgentState state);

// One agent session as the session store keeps it, keyed by the agent's session id.
struct AgentSession {
    using Date = std::chrono::system_clock::time_point;

    std::string id;
    std::string agent = "Claude Code"; // display name
    std::string agentKey = "claude";   // "claude" or "codex"
    std::optional<std::string> cwd;
    std::optional<std::string> title; // never empty when present
    AgentState state = AgentState::idle;
    Date startedAt;
    Date lastActivity;
    std::optional<Date> workingSince;
    std::optional<std::string> lastTool;
    std::optional<std::string> lastToolSummary;
    std::optional<std::string> lastPrompt;
    std::optional<std::string> tty;
    std::optional<int32_t> pid;
    std::optional<std::string> termProgram;
    std::optional<std::string> termBundleID;
    std::optional<std::string> permissionMode;

    AgentSession() = default;
    // A session first seen at `now`: idle, Claude Code, nothing else known.
    AgentSession(std::string id, Date now) : id(std::move(id)), startedAt(now), lastActivity(now) {}

    // The working folder's last component, else "Session " and the id's first 6 characters.
    std::string projectName() const;
    // The display name of the session's terminal.
    std::string terminalName() const;
    // The working folder with the home folder written "~"; nothing without a folder.
    std::optional<std::string> shortPath() const;
    std::optional<std::string> shortPath(std::string_view home) const;

    bool operator==(const AgentSession&) const = default;
};

} // namespace quillmet
