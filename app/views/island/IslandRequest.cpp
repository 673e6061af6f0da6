/*
 * Builds the request card's strings from an optional session, a tool name and a queue count,
 * keeping no state; tr takes the French wording first and the English second.
 */
#include "IslandRequest.h"

#include "L10n.h"

namespace quillmet {

std::string IslandRequest::title(const std::optional<AgentSession>& session) {
    return session ? session->projectName() : "Session";
}

std::string IslandRequest::subtitle(const std::optional<AgentSession>& session, const std::string& tool) {
    const std::string agent = session ? session->agent : "Agent";
    return agent + " · " + tool + tr(" · demande ta permission", " · asking for permission");
}

// A negative count takes the empty branch as well.
std::string IslandRequest::badge(int queued) {
    return queued > 0 ? "+" + std::to_string(queued) : "";
}

// Has no branch for zero, unlike badge(): 0 reads "0 more request(s) waiting".
std::string IslandRequest::badgeHelp(int queued) {
    const std::string n = std::to_string(queued);
    return tr(n + " autre(s) demande(s) en attente", n + " more request(s) waiting");
}

std::string IslandRequest::terminalHelp() {
    return tr("Ne pas répondre ici : Claude Code posera la question dans le terminal",
              "Don't answer here: the agent will ask in the terminal");
}

} // namespace quillmet
