#pragma once

#include "AgentSession.h"
#include "TmuxFocus.h"
#include "platform/WindowActivation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmet {

// Brings the terminal an agent session runs in to the front: in Terminal and
// iTerm2 the very tab (and split pane) whose tty is the agent's, by script;
// inside tmux the agent's pane, then the terminal showing that tmux client;
// otherwise, or when nothing matches, the terminal application itself. Reports
// nothing to the caller. Main thread only; scripts and tmux run synchronously.
class TerminalFocus {
public:
    TerminalFocus() = delete;

    // On this desktop.
    static void focus(const AgentSession& session);
    static void focus(const AgentSession& session, WindowActivation& desktop);
    static void focus(const AgentSession& session, WindowActivation& desktop, const TmuxFocus& tmux);

    // The script that selects the session's tab; nothing when the session has
    // no tty or its terminal is not a scripted one.
    static std::optional<std::string> script(const AgentSession& session);
    // The tty as the inside of an AppleScript string literal: backslashes
    // doubled first, then double quotes escaped.
    static std::string escapedTTY(std::string_view tty);
    static std::string terminalScript(std::string_view escapedTTY);
    static std::string iTermScript(std::string_view escapedTTY);

    // The bundle identifier of a terminal program (TERM_PROGRAM), exact match.
    static std::optional<std::string> bundleIdentifier(std::string_view termProgram);
    // The session's own bundle identifier, then its program's; may repeat.
    static std::vector<std::string> candidateBundleIdentifiers(const AgentSession& session);
    static ActivationTarget activationTarget(const AgentSession& session);
};

} // namespace quillmet
