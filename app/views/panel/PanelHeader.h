#pragma once

#include "Updater.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// The fixed elements around the panel's tabs: the header with its status
// line, the setup notice and the footer. French
// or English by the process language.

namespace quillmet {

class HeaderView {
public:
    using Date = std::chrono::system_clock::time_point;

    HeaderView() = delete;

    static constexpr int statusInterval = 5; // seconds between redraws of the status line

    // The status dot is green: Claude Code's hooks are in and the server runs.
    // Codex's hooks play no part.
    static bool connected(bool hooksInstalled, const std::optional<std::string>& serverError);
    // "Claude Code not connected", or the sessions and the last event:
    // "2 sessions · 3 min ago", "No sessions · listening"; while the hook
    // server is stopped, the sessions and "server stopped" instead.
    static std::string subtitle(bool hooksInstalled, bool serverStopped, size_t sessions,
                                const std::optional<Date>& lastEventAt, Date now);
    static std::string sessionCount(size_t sessions);

    static std::string refreshSymbol();
    static std::string refreshHelp();
    static std::string settingsSymbol(bool open);
    static std::string settingsHelp(bool open);
};

// The invitation to connect Claude Code.
class SetupNotice {
public:
    SetupNotice() = delete;

    static std::string title();
    static std::string message();
    static std::string installLabel();
};

class FooterView {
public:
    FooterView() = delete;

    static constexpr const char* versionKey = "CFBundleShortVersionString";

    // The application's declared version; else the version the running
    // application gives itself; else "dev".
    static std::string version(const Updater::Bundle& bundle, const std::string& applicationVersion);
    // "Quillmet 0.1.0".
    static std::string nameLine(const std::string& version);

    static std::string updateHelp();
    static std::string folderHelp();
    // Names this desktop's quit shortcut.
    static std::string quitHelp();
};

} // namespace quillmet
