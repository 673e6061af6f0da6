#pragma once

#include "UsageAlerts.h"

#include <QColor>

#include <string>

namespace quillmet {

// The wording and the choices of the island's usage alert card.
class IslandUsageAlert {
public:
    using Date = std::chrono::system_clock::time_point;

    IslandUsageAlert() = delete;

    static constexpr double width = 400;

    // The level a displayed share is tinted with.
    enum class Tint { crit, warn, gauge };

    // Brake choices are offered for a critical alert while agents of its provider work.
    static bool hasChoices(const UsageAlert& alert, int workingCount);
    // "Claude · Week".
    static std::string title(const UsageAlert& alert);
    // "Under 20% left · resets in 2h 10m", "Limit reset · 100% available", …
    static std::string subtitle(const UsageAlert& alert, Date now);
    // "Claude Code is still working. What now?", "3 Claude Code sessions are still working. What now?"
    static std::string question(const std::string& agentName, int workingCount);
    // "Click to dismiss" without choices; nothing with them (each button has its own).
    static std::string tooltip(bool hasChoices);
    // The icon tile's symbol and colour.
    static std::string symbol(UsageAlert::Kind kind);
    static QColor tileColor(UsageAlert::Kind kind);
    // The big number: the share rounded half away from zero.
    static int number(double shown);
    // Tinted by the exact share, not by the rounded number.
    static Tint tint(double shown);
    static QColor tintColor(double shown);
    // The agent named in the question: the first working session's, else the provider's.
    static std::string agentName(const UsageAlert& alert, const std::string* firstWorkingAgent);
};

} // namespace quillmet
