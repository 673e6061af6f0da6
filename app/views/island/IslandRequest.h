#pragma once

#include "AgentSession.h"

#include <optional>
#include <string>

namespace quillmet {

// The wording of the island's request card. A request whose session is no
// longer known still shows, as "Session" asked by "Agent".
class IslandRequest {
public:
    IslandRequest() = delete;

    static constexpr double width = 440;
    // After the request a card answers changes (a card updated in place for the
    // next request, or one that replaced another card), its buttons ignore
    // presses this long: the click was aimed at what was there before.
    static constexpr double answerGuardSeconds = 0.4;

    // The project, or "Session".
    static std::string title(const std::optional<AgentSession>& session);
    // "Claude Code · Bash · asking for permission".
    static std::string subtitle(const std::optional<AgentSession>& session, const std::string& tool);
    // "+3"; empty when nothing else waits.
    static std::string badge(int queued);
    // "3 more request(s) waiting".
    static std::string badgeHelp(int queued);
    static std::string terminalHelp();
};

} // namespace quillmet
