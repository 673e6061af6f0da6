/*
 * Turns a usage alert, a count of working sessions and a displayed share into the card's text,
 * symbols and colours, with no state of its own. Two gradings run side by side: the alert's kind
 * picks the subtitle, symbol and tile colour, while the displayed share picks the big number and
 * its tint.
 */
#include "IslandUsageAlert.h"

#include "L10n.h"
#include "RelativeTime.h"
#include "Theme.h"

#include <algorithm>
#include <cmath>

namespace quillmet {
namespace {

// Shares are percentages; anything else (NaN, infinities) shows as 0.
long rounded(double value) {
    // The finite test comes first because clamping a NaN leaves it NaN. The bounds of one billion
    // keep the result within a 32-bit long and within the int that number() casts to.
    return std::isfinite(value) ? std::lround(std::clamp(value, -1e9, 1e9)) : 0;
}

} // namespace

bool IslandUsageAlert::hasChoices(const UsageAlert& alert, int workingCount) {
    return alert.kind == UsageAlert::Kind::critical && workingCount > 0;
}

std::string IslandUsageAlert::title(const UsageAlert& alert) {
    return usageProviderDisplayName(alert.provider) + " · " + alert.windowTitle;
}

std::string IslandUsageAlert::subtitle(const UsageAlert& alert, Date now) {
    // Returns before the reset time is looked at, so this wording never includes one. A
    // toRemaining of 99.6 reads "100% available".
    if (alert.kind == UsageAlert::Kind::regenerated) {
        const std::string n = std::to_string(rounded(alert.toRemaining));
        return tr("Limite régénérée · " + n + " % disponible", "Limit reset · " + n + "% available");
    }
    // The percentages are fixed text chosen by kind, not figures read from the alert.
    std::string text = alert.kind == UsageAlert::Kind::critical
                           ? tr("Moins de 20 % restant", "Under 20% left")
                           : tr("Moins de 50 % restant", "Under 50% left");
    // Without a known reset time the subtitle ends after the share.
    if (alert.resetsAt) text += tr(" · réinit. ", " · resets ") + RelativeTime::reset(*alert.resetsAt, now);
    return text;
}

std::string IslandUsageAlert::question(const std::string& agentName, int workingCount) {
    // Zero would take the plural wording; hasChoices() is false for that count.
    if (workingCount == 1)
        return tr(agentName + " travaille encore. On fait quoi ?",
                  agentName + " is still working. What now?");
    const std::string n = std::to_string(workingCount);
    return tr(n + " sessions " + agentName + " travaillent encore. On fait quoi ?",
              n + " " + agentName + " sessions are still working. What now?");
}

std::string IslandUsageAlert::tooltip(bool hasChoices) {
    return hasChoices ? std::string() : tr("Clique pour masquer", "Click to dismiss");
}

std::string IslandUsageAlert::symbol(UsageAlert::Kind kind) {
    switch (kind) {
    case UsageAlert::Kind::low:
        return "gauge.with.dots.needle.33percent";
    case UsageAlert::Kind::critical:
        return "exclamationmark.triangle.fill";
    case UsageAlert::Kind::regenerated:
        return "arrow.clockwise";
    }
    // Reached by a value that matches no case; it gets the same symbol as low.
    return "gauge.with.dots.needle.33percent";
}

QColor IslandUsageAlert::tileColor(UsageAlert::Kind kind) {
    const Theme::Colors& colors = Theme::colors(true);
    switch (kind) {
    case UsageAlert::Kind::low:
        return colors.orange;
    case UsageAlert::Kind::critical:
        return colors.red;
    case UsageAlert::Kind::regenerated:
        return colors.green;
    }
    return colors.orange;
}

int IslandUsageAlert::number(double shown) {
    return static_cast<int>(rounded(shown));
}

// The bounds are strict and the share unrounded: 19.6 is crit although number() gives 20, 20 is
// warn and 35 is gauge. NaN fails both comparisons and ends as gauge, while number() gives 0.
IslandUsageAlert::Tint IslandUsageAlert::tint(double shown) {
    if (shown < 20) return Tint::crit;
    if (shown < 35) return Tint::warn;
    return Tint::gauge;
}

QColor IslandUsageAlert::tintColor(double shown) {
    switch (tint(shown)) {
    case Tint::crit:
        return Theme::crit(true);
    case Tint::warn:
        return Theme::warn(true);
    case Tint::gauge:
        return Theme::gauge(true);
    }
    return Theme::gauge(true);
}

// Null means no working session to name. The string is copied, so the pointer need only be valid
// during the call.
std::string IslandUsageAlert::agentName(const UsageAlert& alert, const std::string* firstWorkingAgent) {
    return firstWorkingAgent ? *firstWorkingAgent : usageProviderDisplayName(alert.provider);
}

} // namespace quillmet
