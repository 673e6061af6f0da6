#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "Usage.h"

namespace quillmet {

// The user's answer to a critical usage alert.
enum class UsageChoice { keepGoing, finishStep, pause };

// "keepGoing", "finishStep", "pause".
std::string usageChoiceRawValue(UsageChoice choice);
// Exact match of the raw value; anything else gives nothing.
std::optional<UsageChoice> usageChoiceFromRawValue(std::string_view text);

// A brake set on one agent session. Its texts go to the agent and its model,
// so they are English whatever the application's language.
struct UsageBrake {
    using Date = std::chrono::system_clock::time_point;

    UsageChoice choice = UsageChoice::pause; // a stored brake is finishStep or pause
    UsageProvider provider = UsageProvider::claude;
    std::string windowTitle; // in the application's language at the time of the alert
    int usedPercent = 0;
    std::optional<Date> resetsAt;

    // "claude" and "codex" for their providers; nothing for the others, whose
    // agents cannot be braked.
    static std::optional<std::string> agentKey(UsageProvider provider);

    // The line shown to the user through the agent.
    std::string userMessage() const;
    // The context for the agent's model.
    std::string modelContext(Date now) const;
    // The compact, key-sorted JSON answer for this hook event, or nothing when
    // the brake has nothing to say for it.
    std::optional<std::string> hookOutput(std::string_view event, std::string_view agent, Date now) const;

    bool operator==(const UsageBrake&) const = default;

private:
    std::string resetText(Date now) const;
};

} // namespace quillmet
