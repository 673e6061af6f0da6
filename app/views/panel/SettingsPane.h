#pragma once

#include <optional>
#include <string>
#include <vector>

// The settings page of the panel: its groups, rows, choices and hints. Every
// setting is a plain value in the user defaults, written when its control
// changes; each reader reads it with the same default shown here. French or
// English by the process language.

namespace quillmet {

class SettingsView {
public:
    SettingsView() = delete;

    struct WaitChoice {
        std::string label;
        double seconds = 0;
    };
    struct LanguageChoice {
        std::string label;
        std::string value;
    };
    // A switch row: its title, its user-default key and what it shows while the
    // key holds no Bool.
    struct Switch {
        std::string title;
        std::string key;
        bool fallback = true;
        // Switching it fetches usage again at once.
        bool refreshesUsage = false;
    };

    static constexpr const char* waitKey = "waitSeconds";
    static constexpr const char* languageKey = "appLanguage";
    static constexpr double defaultWaitSeconds = 60;
    static constexpr const char* systemLanguage = "system";

    // 15 s, 30 s, 1 min, 2 min, 5 min.
    static const std::vector<WaitChoice>& waitChoices();
    // The choice the stored number matches (60 while none is stored); nothing
    // for another number, which stays stored until a choice is picked.
    static std::optional<size_t> waitIndex(const std::optional<double>& stored);
    // What the picker reads for a stored number that matches no choice: "45 s".
    static std::string waitText(double seconds);

    // System, Français, English.
    static std::vector<LanguageChoice> languageChoices();
    // "system" while none is stored; nothing for another text.
    static std::optional<size_t> languageIndex(const std::optional<std::string>& stored);
    // The relaunch hint shows when the stored language is neither the running
    // one nor "system".
    static bool relaunchHint(const std::string& stored, bool runningEnglish);

    // Island, usage alerts, then the three notifications.
    static std::vector<Switch> notificationSwitches();
    // Claude, Codex, Cursor (on while the editor is installed), Grok (off).
    static std::vector<Switch> usageSwitches(bool cursorInstalled);

    static std::string permissionsTitle();
    static std::string waitTitle();
    // "Claude Code connected" / "Codex not connected".
    static std::string connectionTitle(const std::string& agent, bool installed);
    static std::string connectionButton(bool installed);
    static std::string codexHint();
    static std::string notificationsTitle();
    static std::string usageTitle();
    static std::string languageTitle();
    static std::string languageRowTitle();
    static std::string relaunchText();
    static std::string testAlertsLabel();
    static std::string testAlertsHelp();
    static std::string removeFinishedLabel();
};

} // namespace quillmet
