/*
 * Turns a session's state and optional details into what lists show: labels, a sort rank, a
 * project name, a terminal name and a short path. The state functions are plain switches without a
 * default, with a fallback after the switch for a value outside the enum. The member functions
 * only read the session, and they test each optional field before using it, so a session of which
 * little is known still gets a name.
 */
#include "AgentSession.h"

#include "L10n.h"
#include "QuillmetPaths.h"
#include "Text.h"

namespace quillmet {

std::string agentStateLabel(AgentState state) {
    switch (state) {
    case AgentState::working:
        return tr("Travaille", "Working");
    case AgentState::waitingPermission:
        return tr("Attend ta permission", "Waiting for your permission");
    case AgentState::waitingInput:
        return tr("Attend ta réponse", "Waiting for your reply");
    case AgentState::idle:
        return tr("Prêt", "Ready");
    case AgentState::done:
        return tr("Fini", "Done");
    }
    return {};
}

std::string_view agentStateName(AgentState state) {
    switch (state) {
    case AgentState::working:
        return "working";
    case AgentState::waitingPermission:
        return "waitingPermission";
    case AgentState::waitingInput:
        return "waitingInput";
    case AgentState::idle:
        return "idle";
    case AgentState::done:
        return "done";
    }
    return {};
}

// Sorted in ascending order, sessions that need the user come first: waitingPermission (0)
// precedes working (2) and idle (4).
int agentStateRank(AgentState state) {
    switch (state) {
    case AgentState::waitingPermission:
        return 0;
    case AgentState::waitingInput:
        return 1;
    case AgentState::working:
        return 2;
    case AgentState::done:
        return 3;
    case AgentState::idle:
        return 4;
    }
    return 4;
}

std::string AgentSession::projectName() const {
    if (!cwd) return "Session " + Text::prefix(id, 6);
    // The view only narrows what is seen of cwd and copies nothing. "/home/ana/app//" is trimmed
    // to "/home/ana/app" and gives "app"; an empty folder gives an empty name.
    std::string_view path = *cwd;
    // Trailing slashes are not a component; a path of slashes only is the root.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/") return "/";
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string AgentSession::terminalName() const {
    if (termProgram) {
        const std::string& program = *termProgram;
        if (program == "Apple_Terminal") return "Terminal";
        if (program == "iTerm.app") return "iTerm";
        if (program == "vscode") {
            // Both editors report "vscode" here, so the bundle id tells them apart; without one
            // the answer is "VS Code".
            return termBundleID && termBundleID->find("todesktop") != std::string::npos ? "Cursor"
                                                                                        : "VS Code";
        }
        if (program == "WarpTerminal") return "Warp";
        if (program == "ghostty") return "Ghostty";
        return program;
    }
    if (termBundleID && termBundleID->find("anthropic") != std::string::npos)
        return tr("App Claude", "Claude app");
    return "Terminal";
}

std::optional<std::string> AgentSession::shortPath() const {
    if (!cwd) return std::nullopt;
    return shortPath(QuillmetPaths::homeFolder().string());
}

std::optional<std::string> AgentSession::shortPath(std::string_view home) const {
    if (!cwd) return std::nullopt;
    // A home of slashes only shrinks to nothing, and the path is then returned whole. With home
    // "/home/ana/", "/home/ana/app" becomes "~/app" and "/home/ana" becomes "~".
    while (!home.empty() && home.back() == '/')
        home.remove_suffix(1);
    const std::string& path = *cwd;
    // Only the whole home folder counts: /home/ana is no prefix of /home/anabel.
    if (home.empty() || !Text::startsWith(path, home)) return path;
    if (path.size() == home.size() || path[home.size()] == '/') return "~" + path.substr(home.size());
    return path;
}

} // namespace quillmet
