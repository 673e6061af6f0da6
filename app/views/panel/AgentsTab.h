#pragma once

#include "AgentSession.h"
#include "DailyStats.h"

#include <QUrl>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What the agents tab shows: its empty state, the session rows and today's
// counts. French or English by the process language.

namespace quillmet {

// Shows a folder in the desktop's file manager. The folder goes to the desktop's
// opener as a file URL argument (never through a shell), and only when it is an
// absolute path to a folder that exists: a session's folder comes from the
// agent, and may be gone, be a file, or be relative to nothing we know.
class FolderOpener {
public:
    using Desktop = std::function<void(const QUrl&)>;

    FolderOpener() = delete;

    // True when the folder was handed to the desktop.
    static bool open(const std::filesystem::path& folder, const Desktop& desktop);
    // The desktop's own opener (QDesktopServices).
    static void openWithDesktop(const QUrl& url);
};

class AgentsView {
public:
    AgentsView() = delete;

    static std::string emptyTitle();
    // What to do next: start an agent, or first connect Claude Code.
    static std::string emptyMessage(bool hooksInstalled);
};

class SessionRow {
public:
    using Date = std::chrono::system_clock::time_point;

    SessionRow() = delete;

    static constexpr int timeInterval = 1; // seconds between redraws of the time

    // State · agent · terminal · folder (when there is one), joined by " · ".
    static std::string meta(const AgentSession& session);
    static std::string meta(const AgentSession& session, std::string_view home);
    // How long the current work has lasted, or how long ago the last event came.
    static std::string time(const AgentSession& session, Date now);
    static bool showsToolLine(const AgentSession& session);
    // The tool's name, two spaces, its summary.
    static std::string toolLine(const AgentSession& session);
    static bool showsActivity(const AgentSession& session);
    // What assistive technology reads after the row's title: the meta line, the
    // time and, when it shows, the tool line, joined by " · ".
    static std::string spoken(const AgentSession& session, Date now);
    // "Show Ghostty": the tooltip and the menu's first item.
    static std::string terminalHelp(const AgentSession& session);
    // The menu item that shows the working folder, worded for this desktop.
    static std::string showFolderLabel();
    static std::string removeLabel();
    // Hands the session's working folder to the desktop; false when there is
    // none or it is not an existing folder.
    static bool openFolder(const AgentSession& session, const FolderOpener::Desktop& desktop);
};

class TodaySummary {
public:
    enum class Dot { none, green, red, gray };

    struct Stat {
        int count = 0;
        std::string label;
        Dot dot = Dot::none;
        bool operator==(const Stat&) const = default;
    };

    TodaySummary() = delete;

    // Requests, allowed, blocked, left to the terminal.
    static std::vector<Stat> stats(const DailyStats& stats);
    static std::string help();
    // The four counts as assistive technology reads them: "requests 3 · allowed 1 · …".
    static std::string spoken(const DailyStats& stats);
};

} // namespace quillmet
