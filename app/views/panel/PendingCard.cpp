#include "PendingCard.h"

#include "CountdownRing.h"
#include "L10n.h"

#include <algorithm>
#include <limits>

namespace quillmet {

std::string PendingCard::title(const std::optional<AgentSession>& session) {
    return session ? session->projectName() : "Session";
}

std::string PendingCard::subtitle(const std::optional<AgentSession>& session, const std::string& tool) {
    const std::string agent = session ? session->agent : "Agent";
    return agent + " · " + tool + tr(" · demande ta permission", " · asking for permission");
}

int64_t PendingCard::remainingSeconds(Date deadline, Date now) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    // A deadline that is reached or past gives 0, so the rounding below only sees positive values.
    if (left <= 0) return 0;
    constexpr int64_t second = 1'000'000'000;
    // Adding one nanosecond less than a second rounds up: 41.2 s left shows 42, exactly 41 s stays
    // 41, and 0 appears only at the deadline.
    return (left + second - 1) / second;
}

std::string PendingCard::countdown(Date deadline, Date now) {
    return std::to_string(remainingSeconds(deadline, now)) + " s";
}

std::string PendingCard::countdownSpoken(Date deadline, Date now) {
    return CountdownRing::help(static_cast<int>(
        std::min<int64_t>(remainingSeconds(deadline, now), std::numeric_limits<int>::max())));
}

std::string PendingCard::terminalHelp(const AgentSession& session) {
    return tr("Afficher ", "Show ") + session.terminalName();
}

std::string PendingCard::leaveLabel() {
    return tr("Laisser au terminal", "Leave to the terminal");
}

std::string PendingCard::leaveHelp() {
    return tr("Ne pas répondre ici : Claude Code posera la question dans le terminal",
              "Don't answer here: the agent will ask in the terminal");
}

std::string PendingCard::blockLabel() {
    return tr("Bloquer", "Block");
}

std::string PendingCard::allowLabel() {
    return tr("Autoriser", "Allow");
}

bool PendingCard::guarded(Clock::Duration armedAt, Clock::Duration now) {
    // Strictly less: a press exactly answerGuardSeconds after arming is accepted.
    return now - armedAt < Clock::seconds(answerGuardSeconds);
}

std::string DecisionToast::title(const SessionStore::DecisionFeedback& decision) {
    return (decision.allowed ? tr("Autorisé · ", "Allowed · ") : tr("Refusé · ", "Blocked · ")) +
           decision.project;
}

std::string DecisionToast::symbol(bool allowed) {
    return allowed ? "checkmark.circle.fill" : "xmark.circle.fill";
}

} // namespace quillmet
