#include "UsageBrake.h"

#include <array>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

namespace quillmet {

std::string usageChoiceRawValue(UsageChoice choice) {
    switch (choice) {
    case UsageChoice::keepGoing:
        return "keepGoing";
    case UsageChoice::finishStep:
        return "finishStep";
    case UsageChoice::pause:
        return "pause";
    }
    return "keepGoing";
}

std::optional<UsageChoice> usageChoiceFromRawValue(std::string_view text) {
    for (auto choice : {UsageChoice::keepGoing, UsageChoice::finishStep, UsageChoice::pause}) {
        if (usageChoiceRawValue(choice) == text) return choice;
    }
    return std::nullopt;
}

std::optional<std::string> UsageBrake::agentKey(UsageProvider provider) {
    switch (provider) {
    case UsageProvider::claude:
        return "claude";
    case UsageProvider::codex:
        return "codex";
    case UsageProvider::cursor:
    case UsageProvider::grok:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string UsageBrake::resetText(Date now) const {
    if (!resetsAt) return "";
    std::time_t resetSeconds = std::chrono::system_clock::to_time_t(*resetsAt);
    std::time_t nowSeconds = std::chrono::system_clock::to_time_t(now);
    std::tm reset{};
    std::tm today{};
    if (!localtime_r(&resetSeconds, &reset) || !localtime_r(&nowSeconds, &today)) return "";

    // Fixed English names: the agent reads this, not the user's locale.
    static constexpr std::array<const char*, 7> weekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char clock[32];
    bool sameDay = reset.tm_year == today.tm_year && reset.tm_yday == today.tm_yday;
    if (sameDay) {
        std::snprintf(clock, sizeof clock, "%02d:%02d", reset.tm_hour, reset.tm_min);
    } else {
        std::snprintf(clock, sizeof clock, "%s %02d:%02d", weekdays[static_cast<size_t>(reset.tm_wday) % 7],
                      reset.tm_hour, reset.tm_min);
    }
    return std::string(" It resets at ") + clock + " local time.";
}

std::string UsageBrake::userMessage() const {
    std::string name = usageProviderDisplayName(provider);
    std::string used = std::to_string(usedPercent);
    switch (choice) {
    case UsageChoice::keepGoing:
        return "";
    case UsageChoice::finishStep:
        return "Quillmet: " + name + " usage at " + used + "%. Finishing the current step, then stopping.";
    case UsageChoice::pause:
        return "Quillmet: paused at " + used + "% of your " + name +
               " usage window. Send a message to resume.";
    }
    return "";
}

std::string UsageBrake::modelContext(Date now) const {
    if (choice == UsageChoice::keepGoing) return "";
    std::string text = "The user's " + usageProviderDisplayName(provider) + " usage window (" + windowTitle +
                       ") is " + std::to_string(usedPercent) + "% used." + resetText(now);
    if (choice == UsageChoice::finishStep) {
        text +=
            " Through Quillmet, the user chose to finish the step in progress and stop there to save usage. ";
        text += "The user wants the current step completed, the code left in a working state, and a short "
                "summary "
                "of what is done and what remains. ";
        text += "The user does not want new steps started in this turn.";
    } else {
        text +=
            " Through Quillmet, the user paused this session to save usage, so this tool call was not run. ";
        text += "The user will send a message when they want to resume. Until then the user wants no further "
                "tool "
                "calls.";
    }
    return text;
}

std::optional<std::string> UsageBrake::hookOutput(std::string_view event, std::string_view agent,
                                                  Date now) const {
    nlohmann::json answer;
    switch (choice) {
    case UsageChoice::keepGoing:
        return std::nullopt;
    case UsageChoice::finishStep:
        if (event != "PostToolUse") return std::nullopt;
        answer["hookSpecificOutput"] = {{"additionalContext", modelContext(now)},
                                        {"hookEventName", "PostToolUse"}};
        answer["systemMessage"] = userMessage();
        break;
    case UsageChoice::pause:
        if (event != "PreToolUse") return std::nullopt;
        answer["hookSpecificOutput"] = {{"hookEventName", "PreToolUse"},
                                        {"permissionDecision", "deny"},
                                        {"permissionDecisionReason", modelContext(now)}};
        if (agent == "claude") {
            // Claude Code stops the turn on "continue": false and shows the stop reason instead.
            answer["continue"] = false;
            answer["stopReason"] = userMessage();
        } else {
            answer["systemMessage"] = userMessage();
        }
        break;
    }
    try {
        // nlohmann's objects are key-sorted; dump() without indent is compact.
        return answer.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // a title that is not valid UTF-8
    }
}

} // namespace quillmet
