/*
 * Brings a session's terminal forward by trying three routes in order and stopping at the first
 * that works: a script aimed at the session's tty, a tmux pane selection, then plain activation of
 * an application. The script text and the candidate lists are built by static functions that
 * depend only on their arguments; the focus overloads are what act on the desktop and tmux. The
 * two shorter overloads fill in a standard desktop and a default TmuxFocus, then hand over to the
 * longest one. Nothing is remembered between calls.
 */
#include "TerminalFocus.h"

#include <array>
#include <utility>

namespace quillmet {

namespace {

constexpr std::string_view appleTerminal = "Apple_Terminal";
constexpr std::string_view iTerm = "iTerm.app";

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> programBundles{{
    {"Apple_Terminal", "com.apple.Terminal"},
    {"iTerm.app", "com.googlecode.iterm2"},
    {"vscode", "com.microsoft.VSCode"},
    {"WarpTerminal", "dev.warp.Warp-Stable"},
    {"ghostty", "com.mitchellh.ghostty"},
}};

} // namespace

// A single pass is enough, because a backslash that was added is never read again: a"b becomes
// a\"b and a\b becomes a\\b.
std::string TerminalFocus::escapedTTY(std::string_view tty) {
    std::string result;
    result.reserve(tty.size());
    for (char c : tty) {
        if (c == '\\' || c == '"') result += '\\';
        result += c;
    }
    return result;
}

// The argument goes into the literal unchanged, so it must already have passed through
// escapedTTY(). The script ends at the first matching tab with true; the closing "return false" is
// reached when no tab matched, and focus() then tries its next route.
std::string TerminalFocus::terminalScript(std::string_view escapedTTY) {
    std::string script;
    script += "tell application \"Terminal\"\n";
    script += "    repeat with w in windows\n";
    script += "        repeat with t in tabs of w\n";
    script += "            if tty of t is \"";
    script += escapedTTY;
    script += "\" then\n";
    script += "                set selected of t to true\n";
    script += "                set index of w to 1\n";
    script += "                activate\n";
    script += "                return true\n";
    script += "            end if\n";
    script += "        end repeat\n";
    script += "    end repeat\n";
    script += "end tell\n";
    script += "return false";
    return script;
}

// One loop deeper than the Terminal script, because the tty belongs to a session (a split pane)
// here and not to the tab. Window, tab and session are selected from the outside in.
std::string TerminalFocus::iTermScript(std::string_view escapedTTY) {
    std::string script;
    script += "tell application \"iTerm2\"\n";
    script += "    repeat with w in windows\n";
    script += "        repeat with t in tabs of w\n";
    script += "            repeat with s in sessions of t\n";
    script += "                if tty of s is \"";
    script += escapedTTY;
    script += "\" then\n";
    script += "                    select w\n";
    script += "                    tell t to select\n";
    script += "                    tell s to select\n";
    script += "                    activate\n";
    script += "                    return true\n";
    script += "                end if\n";
    script += "            end repeat\n";
    script += "        end repeat\n";
    script += "    end repeat\n";
    script += "end tell\n";
    script += "return false";
    return script;
}

std::optional<std::string> TerminalFocus::script(const AgentSession& session) {
    if (!session.tty || !session.termProgram) return std::nullopt;
    if (*session.termProgram == appleTerminal) return terminalScript(escapedTTY(*session.tty));
    if (*session.termProgram == iTerm) return iTermScript(escapedTTY(*session.tty));
    return std::nullopt;
}

std::optional<std::string> TerminalFocus::bundleIdentifier(std::string_view termProgram) {
    for (const auto& [program, bundle] : programBundles)
        if (program == termProgram) return std::string(bundle);
    return std::nullopt;
}

std::vector<std::string> TerminalFocus::candidateBundleIdentifiers(const AgentSession& session) {
    std::vector<std::string> candidates;
    // The session's own identifier goes first, so the table only adds an alternative. With neither
    // an identifier nor a known program the list is empty.
    if (session.termBundleID) candidates.push_back(*session.termBundleID);
    if (session.termProgram)
        if (auto mapped = bundleIdentifier(*session.termProgram)) candidates.push_back(*mapped);
    return candidates;
}

ActivationTarget TerminalFocus::activationTarget(const AgentSession& session) {
    return ActivationTarget{candidateBundleIdentifiers(session), session.pid};
}

void TerminalFocus::focus(const AgentSession& session) {
    auto desktop = WindowActivation::standard();
    focus(session, *desktop);
}

void TerminalFocus::focus(const AgentSession& session, WindowActivation& desktop) {
    focus(session, desktop, TmuxFocus());
}

void TerminalFocus::focus(const AgentSession& session, WindowActivation& desktop, const TmuxFocus& tmux) {
    // A script that does not report success falls through to tmux, as happens when the tty is a
    // pane's and no tab owns it.
    if (auto source = script(session))
        if (desktop.runAppleScript(*source)) return;
    // The agent's tty is a tmux pane's: that pane, then the terminal its client runs in.
    if (session.tty)
        if (auto selected = tmux.focus(*session.tty, session.pid); selected && selected->clientPID) {
            // The client's process id replaces the session's, because a process inside tmux
            // descends from the tmux server and not from the terminal that shows it.
            desktop.activate(ActivationTarget{candidateBundleIdentifiers(session), selected->clientPID});
            return;
        }
    // No script, no tab or pane matched: the terminal application itself.
    desktop.activate(activationTarget(session));
}

} // namespace quillmet
