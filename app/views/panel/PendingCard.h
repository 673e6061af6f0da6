#pragma once

#include "AgentSession.h"
#include "IslandRequest.h"
#include "SessionStore.h"
#include "platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quillmet {

// What the panel's card of one held permission request shows and when it may
// answer. French or English by the process language.
class PendingCard {
public:
    using Date = std::chrono::system_clock::time_point;

    PendingCard() = delete;

    // After a card starts showing another request, or moves to another place in
    // the column (a card above it was answered), its buttons and the Return key
    // ignore presses this long: they were aimed at what was there before. The
    // island's request card keeps the same guard.
    static constexpr double answerGuardSeconds = IslandRequest::answerGuardSeconds;
    static constexpr int summaryLines = 4;
    static constexpr int countdownInterval = 1; // seconds between redraws

    // The project, or "Session" for a session no longer tracked.
    static std::string title(const std::optional<AgentSession>& session);
    // "Claude Code · Bash · asking for permission"; "Agent · …" without a session.
    static std::string subtitle(const std::optional<AgentSession>& session, const std::string& tool);
    // Whole seconds left, rounded up, never below 0.
    static int64_t remainingSeconds(Date deadline, Date now);
    // "42 s" in both languages.
    static std::string countdown(Date deadline, Date now);
    // "Back to the terminal in 42s", as the island's ring says it.
    static std::string countdownSpoken(Date deadline, Date now);
    // "Show Ghostty".
    static std::string terminalHelp(const AgentSession& session);

    static std::string leaveLabel();
    static std::string leaveHelp();
    static std::string blockLabel();
    static std::string allowLabel();

    // True while a press must be ignored: less than the guard's time has passed
    // since `armedAt` (both on the same monotonic clock).
    static bool guarded(Clock::Duration armedAt, Clock::Duration now);
};

// The short confirmation after a request was allowed or blocked.
class DecisionToast {
public:
    DecisionToast() = delete;

    // "Allowed · quillmet" / "Blocked · quillmet".
    static std::string title(const SessionStore::DecisionFeedback& decision);
    // A white mark on a green (allowed) or red (blocked) disc.
    static std::string symbol(bool allowed);
};

} // namespace quillmet
